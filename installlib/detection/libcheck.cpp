#include "detection/libcheck.h"

#include <optional>
#include <string>

#include "detection/gamefolders.h"
#include "platform/platform.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

const std::array<const char*, 12> RequisiteLibraries = {
    "dbghelp.dll", "kernel32.dll", "msvcrt.dll", "shell32.dll",   "user32.dll",        "ws2_32.dll",
    "dwmapi.dll",  "gdi32.dll",    "dbghelp.dll", "ole32.dll",    "windowscodecs.dll", "D3DCompiler_47.dll",
};

namespace {

std::optional<fs::path> SystemFolder()
{
    Platform::SystemFolderBuffer buffer{};
    const unsigned length = CurrentPlatform().SystemFolder(buffer);
    // A length that does not fit is the size the folder would need.
    if (length == 0 || length >= buffer.size())
        return std::nullopt;
    return fs::path(std::u16string(buffer.data(), length));
}

} // namespace

// The local copy in the game's binary folder wins; the system folder is
// looked at only without one. The first missing or unloadable library ends
// the check.
bool CheckRequisiteLibraries(const fs::path& installDir, InstallLog& log)
{
    // The game's folder may lie on a drive without its disk, and a library
    // that cannot load is a failed check: neither brings up a system box.
    const ScopedNoCriticalErrorBoxes quiet;
    const auto systemFolder = SystemFolder();
    if (!systemFolder) {
        log.Error("Unable to determine Windows' system directory");
        return false;
    }

    Platform& platform = CurrentPlatform();
    const fs::path binFolder = installDir / GameBinDir;
    for (const std::string name : RequisiteLibraries) {
        fs::path candidate = binFolder / name;
        if (platform.LibraryFileExists(candidate)) {
            log.Info("A local DLL was found. Using \"" + PathText(candidate) + "\" for library \"" + name + "\"");
        } else {
            candidate = *systemFolder / name;
            if (!platform.LibraryFileExists(candidate)) {
                log.Error("No local DLL found. No system DLL found. We can't find library \"" + name +
                          "\", which MOXI needs in order to function.");
                return false;
            }
            log.Info("System DLL found. Using \"" + PathText(candidate) + "\" for library \"" + name + "\"");
        }
        if (!TestLoadLibrary(log, candidate)) {
            log.Error("Requsite library found, but loading it failed");
            return false;
        }
    }
    return true;
}

// Loading runs the library's start-up code in our process; it is released
// again before anything else happens.
bool TestLoadLibrary(InstallLog& log, const fs::path& library)
{
    log.Info("Testing loading library \"" + PathText(library) + "\"...");
    const ScopedNoCriticalErrorBoxes quiet;
    Platform& platform = CurrentPlatform();
    const auto loaded = platform.LoadLibraryFile(library);
    if (loaded.module == nullptr) {
        log.Error("Unable to load library \"" + PathText(library) + "\". Error code: " + std::to_string(loaded.error));
        return false;
    }
    platform.FreeLibraryModule(loaded.module);
    log.Info("Loading succeeded.");
    return true;
}
