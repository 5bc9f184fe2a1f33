#pragma once

#include <filesystem>

#include "log/log.h"
#include "procedures/failurecause.h"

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
//
// A real installation that fails puts back everything it changed (the
// release's files, what they replaced, the settings and their backup, the
// folders it made) and says so in the log, after the failure, its cause as
// far as it can be told (into *cause too, when given) and the further
// information. Before its first change it checks that every volume a move
// across volumes writes to has room for it.
bool Install(const std::filesystem::path& installDir, const std::filesystem::path& docsDir, bool simulate,
             InstallLog& log, FailureCause* cause = nullptr);
