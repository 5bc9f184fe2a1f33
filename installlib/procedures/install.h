#pragma once

#include <filesystem>

#include "log/log.h"

// The three items of a MOXI release, relative to the release folder and to
// their destination folders.
inline const std::filesystem::path DllItem = "d3d11.dll";
inline const std::filesystem::path DataItem = "MOXI";
inline const std::filesystem::path ModItem = "MOXI Mod";

// The day the engine was built, as "Mmm dd yyyy" (" 5" for a one-digit day).
const char* InstallLibraryBuildDate();

// Installs the release from the current working folder. Failures end up in
// the log; Install returns normally, true when the installation went through
// to its end, false when a step failed. Only std::bad_alloc, and anything
// that is no std::exception, is raised.
bool Install(const std::filesystem::path& installDir, const std::filesystem::path& docsDir, bool simulate,
             InstallLog& log);
