#pragma once

#include <filesystem>

#ifdef _WIN32
#include "winetesting.h"
#endif

// The DLLs with version resources that the test build makes (tests/dlls):
// "versioned_moxi.dll" (MOXI's release DLL) and "versioned_other.dll"
// (another program's d3d11.dll), beside the test programs.
inline std::filesystem::path VersionedDll(const char* name)
{
#ifdef _WIN32
    return winetesting::ThisExeFolder() / name;
#else
    return std::filesystem::path(MOXI_VERSIONED_DLL_DIR) / name;
#endif
}
