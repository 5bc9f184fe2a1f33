#pragma once

#include <filesystem>

#include "log/log.h"
#include "safetynet/recovery.h"

// The look for an interrupted installation at the start of every run, as
// both wizards and the command line make it: recovery, and when not
// everything could be put back, where its journal is and the two ways on
// (try again, or leave everything as it is: safetynet/leaveasitis.h).
// An error recovery raises ends it as CannotPutBack, with its line.
Recovery RecoverAtStart(bool simulate, InstallLog& log);

// The lines after a recovery that could not put everything back: where its
// journal is, that a release folder that is gone cannot take its files
// back, and the two ways on.
void LogWaysOn(const std::filesystem::path& journal, InstallLog& log);
