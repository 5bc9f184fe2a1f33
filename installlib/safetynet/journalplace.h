#pragma once

#include <filesystem>
#include <optional>

#include "log/log.h"
#include "safetynet/recovery.h"

// Where an installation's journal lives, and the look for one at the start
// of every run.
//
// A run keeps its journal in its own folder (Platform::InstallerStateFolder)
// and looks into the folders of the player's other runs too (on Windows the
// other elevation's, on Linux under `sudo -E` the player's own): a journal
// there is an interrupted run that this one may not put right, and nothing
// new may start on top of it, or putting that run right later would undo
// this one.

// Where this run's journal of an installation in progress lives; none
// where the platform keeps none.
std::optional<std::filesystem::path> InstallationJournalPath();

// Under the run lock (safetynet/runlock.h), looks for interrupted
// installations in every folder: one that this account may act on is put
// right (RecoverInstallationJournal); one of another run, or one that
// cannot be read, is named with what to do, nothing changes, and the
// outcome is CannotPutBack. So is another run holding the lock.
Recovery RecoverInterruptedInstallation(bool simulate, InstallLog& log);
