#pragma once

#include <array>
#include <filesystem>

#include "log/log.h"

// The system libraries MOXI's DLL needs, looked for in the game's binary
// folder first and in the system folder otherwise, and test-loaded.
// Checked in this order; dbghelp.dll is in the list twice.
extern const std::array<const char*, 12> RequisiteLibraries;

bool CheckRequisiteLibraries(const std::filesystem::path& installDir, InstallLog& log);

// Loads the library and releases it at once; reports both in the log.
bool TestLoadLibrary(InstallLog& log, const std::filesystem::path& library);
