#pragma once

#include <filesystem>

#include "log/log.h"

// Another program's d3d11.dll in the game's binary folder (a shader
// injector, a Vulkan layer, an overlay) is not MOXI's to destroy: the
// installation keeps it under a name of its own, which the game does not
// load, and the uninstallation puts it back.

// Where the other program's DLL waits while MOXI is installed:
// Game\Bin\d3d11.dll.before-moxi.
std::filesystem::path KeptDllPath(const std::filesystem::path& gameBinDir);

// Called before MOXI's DLL moves into gameBinDir. The DLL there is another
// program's when MOXI is not installed: no MOXI data folder in the documents
// folder (the release's own folder, unpacked right there, does not count),
// no DLL kept by an earlier installation, and not the very bytes of the
// release's DLL. Such a DLL is moved to KeptDllPath, with one Warning.
void KeepForeignDll(const std::filesystem::path& gameBinDir, const std::filesystem::path& moxiDocsDir,
                    const std::filesystem::path& releaseFolder, bool simulate, InstallLog& log);

// Called after MOXI's DLL has been removed from gameBinDir: a kept DLL goes
// back to d3d11.dll, with one Info line. Without one, nothing is logged.
void GiveBackForeignDll(const std::filesystem::path& gameBinDir, bool simulate, InstallLog& log);
