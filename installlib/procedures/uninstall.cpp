#include "procedures/uninstall.h"

#include <algorithm>
#include <array>

#include "detection/gamefolders.h"
#include "disk/disk.h"
#include "procedures/fileops.h"
#include "procedures/gamedll.h"
#include "procedures/install.h"
#include "safetynet/oldleftovers.h"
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

    // Only MOXI's DLL is removed; another program's, or what is no file,
    // stays where it is. Decided, like everything here, before anything is
    // removed, so that a simulated run takes the same branches as the real
    // one.
    const DllOwner owner = WhoseDll(gameBinDir, docsDir / DataItem, disk::CurrentFolder());

    // An antivirus program that quarantined the DLL, a file deleted by hand,
    // or a run cut off half way must not keep the rest from ever being
    // removed: while anything of MOXI's is there, a missing item is only
    // reported. The installer's own leftovers count: another program's DLL
    // kept by the installation, and the DLL's record (which goes last). With
    // nothing there (wrong folders, or nothing installed) the first item
    // still fails as it always has.
    std::array<bool, 3> present{};
    std::transform(items.begin(), items.end(), present.begin(),
                   [](const std::filesystem::path& item) { return disk::EntryExists(item); });
    present[0] = present[0] && !owner.StaysInPlace();
    const bool anyPresent = std::find(present.begin(), present.end(), true) != present.end() ||
                            disk::EntryExists(KeptDllPath(gameBinDir)) ||
                            disk::EntryExists(DllRecordPath(gameBinDir));

    // Each item goes whole; the first failure ends the run and reaches the
    // caller, leaving the items behind it in place.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 0 && owner.StaysInPlace()) {
            log.Info(LeftAloneLine(items[i], owner));
            KeptDllStays(gameBinDir, log); // nowhere to put a kept DLL back
        } else if (anyPresent && !present[i]) {
            log.Warning("Not found, nothing to remove: " + QuotedPathText(items[i]));
        } else {
            DeletePath(items[i], simulate, log);
        }
    }
    // Another program's DLL takes MOXI's place again only once nothing of
    // MOXI's is left to tell it by: a run that fails or is cut off before
    // finds it still kept, never in the place of MOXI's DLL beside MOXI's
    // data folder. The record goes last of all.
    if (!owner.StaysInPlace())
        GiveBackForeignDll(gameBinDir, simulate, log);
    if (!simulate)
        ForgetDll(gameBinDir);

    log.Info("Uninstallation complete. Thanks for trying MOXI.");
    if (simulate)
        log.Notice("Simulate: This is the end of the simulated uninstallation. Absolutely nothing was changed.");
}
