#include "procedures/uninstall.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>

#include "detection/gamefolders.h"
#include "disk/disk.h"
#include "procedures/fileops.h"
#include "procedures/foreigndll.h"
#include "procedures/install.h"
#include "procedures/moxidll.h"
#include "safetynet/oldleftovers.h"
#include "text/pathtext.h"

namespace {

// Before MOXI's DLL goes: a record of it, where an installation from
// before records left none, so that a run that fails later and is run
// again tells the DLL put back in its place from MOXI's. Only a help for
// that run: a record that cannot be written keeps nothing from going on.
void RecordBeforeRemoving(const std::filesystem::path& gameBinDir)
{
    if (disk::EntryExists(DllRecordPath(gameBinDir)))
        return;
    try {
        RecordDll(gameBinDir);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
}

} // namespace

void Uninstall(const std::filesystem::path& installDir, const std::filesystem::path& docsDir, bool simulate,
               InstallLog& log)
{
    log.Info("Uninstalling MOXI...");
    // Named before the folders that hold them go.
    PutRightOldLeftovers(installDir, docsDir, simulate, log);
    const std::filesystem::path gameBinDir = installDir / GameBinDir;
    const std::filesystem::path modsDir = docsDir / "Mods";
    const std::array<std::filesystem::path, 3> items = {gameBinDir / DllItem, modsDir / ModItem, docsDir / DataItem};

    // Only MOXI's DLL is removed; another program's stays where it is.
    // Decided, like everything here, before anything is removed, so that a
    // simulated run takes the same branches as the real one.
    const DllOwner owner = WhoseDll(gameBinDir, docsDir / DataItem, disk::CurrentFolder());

    // An antivirus program that quarantined the DLL, or a file deleted by
    // hand, must not keep the rest from ever being removed: while any item is
    // there, a missing one is only reported. With none there (wrong folders,
    // or nothing installed) the first item still fails as it always has.
    std::array<bool, 3> present{};
    std::transform(items.begin(), items.end(), present.begin(),
                   [](const std::filesystem::path& item) { return disk::EntryExists(item); });
    present[0] = present[0] && !owner.IsOthers();
    // Another program's DLL kept by the installation counts as left by it.
    const bool anyPresent = std::find(present.begin(), present.end(), true) != present.end() ||
                            disk::EntryExists(KeptDllPath(gameBinDir));

    // Each item goes whole; the first failure ends the run and reaches the
    // caller, leaving the items behind it in place.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 0 && owner.IsOthers()) {
            log.Info(LeftAloneLine(items[i], owner));
            KeptDllStays(gameBinDir, log); // nowhere to put a kept DLL back
            continue;
        }
        if (anyPresent && !present[i]) {
            log.Warning("Not found, nothing to remove: " + QuotedPathText(items[i]));
        } else {
            if (i == 0 && owner.IsMoxis() && !simulate)
                RecordBeforeRemoving(gameBinDir);
            DeletePath(items[i], simulate, log);
        }
        if (i == 0) // MOXI's DLL is gone: another program's takes its place again
            GiveBackForeignDll(gameBinDir, simulate, log);
    }
    // The record goes last: until then it tells a run that is run again
    // the DLL put back from MOXI's.
    if (!simulate)
        ForgetDll(gameBinDir);

    log.Info("Uninstallation complete. Thanks for trying MOXI.");
    if (simulate)
        log.Notice("Simulate: This is the end of the simulated uninstallation. Absolutely nothing was changed.");
}
