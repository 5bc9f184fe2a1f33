#include "procedures/uninstall.h"

#include "procedures/fileops.h"
#include "detection/gamefolders.h"
#include "procedures/install.h"

void Uninstall(const std::filesystem::path& installDir, const std::filesystem::path& docsDir, bool simulate,
               InstallLog& log)
{
    log.Info("Uninstalling MOXI...");
    const std::filesystem::path gameBinDir = installDir / GameBinDir;
    const std::filesystem::path modsDir = docsDir / "Mods";

    // Each item goes whole; the first failure ends the run and reaches the
    // caller, leaving the items behind it in place.
    DeletePath(gameBinDir / DllItem, simulate, log);
    DeletePath(modsDir / ModItem, simulate, log);
    DeletePath(docsDir / DataItem, simulate, log);

    log.Info("Uninstallation complete. Thanks for trying MOXI.");
    if (simulate)
        log.Notice("Simulate: This is the end of the simulated uninstallation. Absolutely nothing was changed.");
}
