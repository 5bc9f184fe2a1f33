#pragma once

#include <filesystem>
#include <optional>

#include "log/log.h"

// An installation cut off from outside (the program killed, the power cut)
// leaves its journal on disk. The next start of either wizard or of the
// command line looks for it before anything else, and puts back what it
// changed.

enum class Recovery {
    NothingToDo,  // no interrupted installation
    PutBack,      // there was one; everything it changed is back (or, simulated, reported)
    CannotPutBack // something is not back (the log says what and where): no new installation on top
};

// Undoes the interrupted installation of the journal at `journal` in reverse order, a
// line for each step as the undo of a failed installation writes them, then
// removes its journal. A simulated run only reports it. A journal that names
// a path outside its run's folders, or that another account could have
// written, is refused: nothing changes, and it counts as CannotPutBack.
// (safetynet/journalplace.h finds the journal.)
Recovery RecoverInstallationJournal(const std::filesystem::path& journal, bool simulate, InstallLog& log);

// The first line of a recovery.
inline constexpr const char* InterruptedLine =
    "An earlier installation of MOXI was interrupted. Putting back what it changed...";
