#pragma once

#include <filesystem>

#include "log/log.h"

// Removes the three installed items. Failures are raised to the caller.
void Uninstall(const std::filesystem::path& installDir, const std::filesystem::path& docsDir, bool simulate,
               InstallLog& log);
