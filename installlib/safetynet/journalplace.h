#pragma once

#include <filesystem>
#include <optional>

#include "log/log.h"
#include "safetynet/recovery.h"

// Where an installation's journal lives, and the look for one at the start
// of every run.

// Where this account's journal of an installation in progress lives; none
// where the platform keeps none.
std::optional<std::filesystem::path> InstallationJournalPath();

// Looks for an interrupted installation and puts it right
// (RecoverInstallationJournal).
Recovery RecoverInterruptedInstallation(bool simulate, InstallLog& log);
