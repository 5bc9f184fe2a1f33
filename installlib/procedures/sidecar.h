#pragma once

#include <filesystem>

#include "log/log.h"

// Writes Sidecar.ini into MOXI's documents folder with the game's
// installation folder as its only setting.
void WriteSidecarSettings(const std::filesystem::path& moxiDocsDir, const std::filesystem::path& installDir,
                          bool simulate, InstallLog& log);
