#pragma once

#include <vector>

#include "log/log.h"
#include "safetynet/journal.h"

// The end of a real installation's changes, recorded in a journal: the one
// undo that a failed run and the next start's recovery share, and the
// commit.

// After a failure: reverses every change, last first (PutBackRecords); the
// journal on disk goes when everything is back, else it stays for the next
// start. Returns whether everything was put back.
bool UndoInstallation(disk::ChangeJournal& journal, InstallLog& log);

// Puts back the changes of the records, last first, a Warning line each,
// then one line on the outcome: the game and the release as they were
// before (Info), or, for what could not be put back, where it is now
// (Error). A file is moved or removed only when it is the one its record
// identifies; anything else stays where it lies, is named, and counts as
// not put back. Returns whether everything was put back.
bool PutBackRecords(const std::vector<disk::JournalRecord>& records, InstallLog& log);

// After success: the journal says, on the disk, that the installation went
// through (raises when it cannot: the installation must then be undone).
// Once said, a cut leaves the installation as it is.
void RecordCommitted(disk::ChangeJournal& journal);

// Then removes for good what the installation replaced (RecordCommitted
// first, when it was not yet). What cannot be removed stays under its
// set-aside name, a Warning line each, and so does the journal, so that the
// next start removes it.
void CommitInstallation(disk::ChangeJournal& journal, InstallLog& log);

// Removes the set-aside files of the records, each only when it is the
// file that was set aside; whether all of them are gone. `named`: a Warning
// line for each (what the next start removes after a cut).
bool RemoveSetAsideFiles(const std::vector<disk::JournalRecord>& records, InstallLog& log, bool simulate,
                         bool named);
