#pragma once

#include <filesystem>

#include "log/log.h"

// Removes the download mark (the Zone.Identifier stream) of a file.
bool UnblockFile(const std::filesystem::path& file, bool simulate, InstallLog& log);
