#pragma once

#include <filesystem>

#include "log/log.h"

// Another program's d3d11.dll in the game's binary folder (a shader
// injector, a Vulkan layer, an overlay) is not MOXI's to destroy: the
// installation keeps it under a name of its own, which the game does not
// load, and the uninstallation puts it back. Whose a DLL is: WhoseDll
// (procedures/moxidll.h).

// Where the other program's DLL waits while MOXI is installed:
// Game\Bin\d3d11.dll.before-moxi.
std::filesystem::path KeptDllPath(const std::filesystem::path& gameBinDir);

// Called before MOXI's DLL moves into gameBinDir. A DLL there that is
// another program's is moved to KeptDllPath, with one Warning. When a DLL
// is kept there already, from before an earlier installation, there is no
// room for a second: InstallError, before anything changes.
void KeepForeignDll(const std::filesystem::path& gameBinDir, const std::filesystem::path& moxiDocsDir,
                    const std::filesystem::path& releaseFolder, bool simulate, InstallLog& log);

// Called once MOXI's DLL is no longer in gameBinDir (removed, or never
// there): a kept DLL goes back to d3d11.dll, with one Info line. Without
// one, nothing is logged.
void GiveBackForeignDll(const std::filesystem::path& gameBinDir, bool simulate, InstallLog& log);

// Called when another program's DLL stays in gameBinDir: a kept DLL cannot
// go back over it and stays as it is, with one Warning.
void KeptDllStays(const std::filesystem::path& gameBinDir, InstallLog& log);
