#pragma once

#include <vector>

#include "safetynet/journal.h"
#include "log/log.h"

// The end of a real installation's changes, recorded in a journal.

// After a failure: reverses every change, last first, a Warning line each,
// then one line on the outcome: the game and the release as they were
// before (Info), or, for what could not be put back, where it is now
// (Error). Returns whether everything was put back.
bool UndoInstallation(disk::ChangeJournal& journal, InstallLog& log);

// The lines and steps of that undo for a list of entries, first change
// first, and its closing line; returns whether everything was put back.
bool UndoEntries(const std::vector<disk::JournalEntry>& entries, InstallLog& log);

// After success: removes for good what the installation replaced. What
// cannot be removed stays under its hidden name, a Warning line each.
void CommitInstallation(disk::ChangeJournal& journal, InstallLog& log);
