#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "log/log.h"

// The other way on after an interrupted installation that recovery could
// not put back (a release folder the player deleted, a file that cannot be
// moved): everything stays where it lies. What the installation had set
// aside goes to a name the player sees (oldleftovers.h: back to its own
// name when that is free, away when it is the same as the file there,
// else "<name>.interrupted"), then the journal goes, and the next run
// starts afresh.

enum class Leaving {
    NothingToDo, // no interrupted installation
    Left,        // its set-aside files have names the player sees, its journal is gone (simulated: reported)
    NotLeft,     // something could not be done (the log says what): the journal stays
};

// Leaves the installation of the journal at `journal` as it is, a log line
// for each step, holding the journal's lock meanwhile. A simulated run only
// reports.
Leaving LeaveInterruptedInstallation(const std::filesystem::path& journal, bool simulate, InstallLog& log);
// The same for this account's journal (safetynet/journalplace.h).
Leaving LeaveInterruptedInstallation(bool simulate, InstallLog& log);

// The run's folders that a journal's first record names; none when it
// names none (cut off while that record was written: nothing was changed
// then) or the journal cannot be read.
struct RunFolders {
    std::filesystem::path game, docs, release;
};
std::optional<RunFolders> JournalFolders(const std::string& journalBytes);
