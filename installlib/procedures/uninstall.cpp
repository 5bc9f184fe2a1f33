#include "procedures/uninstall.h"

#include <algorithm>
#include <array>

#include "detection/gamefolders.h"
#include "disk/disk.h"
#include "procedures/fileops.h"
#include "procedures/foreigndll.h"
#include "procedures/install.h"
#include "procedures/oldleftovers.h"
#include "text/pathtext.h"

void Uninstall(const std::filesystem::path& installDir, const std::filesystem::path& docsDir, bool simulate,
               InstallLog& log)
{
    log.Info("Uninstalling MOXI...");
    // Named before the folders that hold them go.
    PutRightOldLeftovers(installDir, docsDir, simulate, log);
    const std::filesystem::path gameBinDir = installDir / GameBinDir;
    const std::filesystem::path modsDir = docsDir / "Mods";
    const std::array<std::filesystem::path, 3> items = {gameBinDir / DllItem, modsDir / ModItem, docsDir / DataItem};

    // An antivirus program that quarantined the DLL, or a file deleted by
    // hand, must not keep the rest from ever being removed: while any item is
    // there, a missing one is only reported. With none there (wrong folders,
    // or nothing installed) the first item still fails as it always has.
    // Looked at before anything is removed, so that a simulated run takes
    // the same branches as the real one.
    std::array<bool, 3> present{};
    std::transform(items.begin(), items.end(), present.begin(),
                   [](const std::filesystem::path& item) { return disk::EntryExists(item); });
    // Another program's DLL kept by the installation counts as left by it.
    const bool anyPresent = std::find(present.begin(), present.end(), true) != present.end() ||
                            disk::EntryExists(KeptDllPath(gameBinDir));

    // Each item goes whole; the first failure ends the run and reaches the
    // caller, leaving the items behind it in place.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (anyPresent && !present[i])
            log.Warning("Not found, nothing to remove: " + QuotedPathText(items[i]));
        else
            DeletePath(items[i], simulate, log);
        if (i == 0) // MOXI's DLL is gone: another program's takes its place again
            GiveBackForeignDll(gameBinDir, simulate, log);
    }

    log.Info("Uninstallation complete. Thanks for trying MOXI.");
    if (simulate)
        log.Notice("Simulate: This is the end of the simulated uninstallation. Absolutely nothing was changed.");
}
