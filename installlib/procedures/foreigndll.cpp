#include "procedures/foreigndll.h"

#include "disk/disk.h"
#include "procedures/install.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

bool MoxiIsInstalled(const fs::path& gameBinDir, const fs::path& moxiDocsDir, const fs::path& releaseFolder)
{
    // An earlier installation kept a DLL already: the one in its place now
    // came with that installation.
    if (disk::EntryExists(KeptDllPath(gameBinDir)))
        return true;
    return disk::EntryExists(moxiDocsDir) && !disk::IsSameEntry(releaseFolder / DataItem, moxiDocsDir);
}

} // namespace

fs::path KeptDllPath(const fs::path& gameBinDir)
{
    return gameBinDir / "d3d11.dll.before-moxi";
}

void KeepForeignDll(const fs::path& gameBinDir, const fs::path& moxiDocsDir, const fs::path& releaseFolder,
                    bool simulate, InstallLog& log)
{
    const fs::path dll = gameBinDir / DllItem;
    if (!disk::EntryExists(dll) || disk::IsDirectory(dll) || MoxiIsInstalled(gameBinDir, moxiDocsDir, releaseFolder))
        return;
    // MOXI's own DLL (the same release installed before, its data folder
    // since removed by hand) is no other program's: it is replaced.
    const fs::path releaseDll = releaseFolder / DllItem;
    if (disk::Exists(dll) && disk::Exists(releaseDll) && disk::SameContent(dll, releaseDll))
        return;

    const fs::path kept = KeptDllPath(gameBinDir);
    log.Warning("Keeping another program's DLL " + QuotedPathText(dll) + " as " + QuotedPathText(kept));
    if (simulate)
        log.Notice("Simulate: std::filesystem::rename");
    else
        disk::Rename(dll, kept);
}

void GiveBackForeignDll(const fs::path& gameBinDir, bool simulate, InstallLog& log)
{
    const fs::path kept = KeptDllPath(gameBinDir);
    if (!disk::EntryExists(kept))
        return;
    const fs::path dll = gameBinDir / DllItem;
    log.Info("Putting back another program's DLL " + QuotedPathText(kept) + " as " + QuotedPathText(dll));
    if (simulate)
        log.Notice("Simulate: std::filesystem::rename");
    else
        disk::Rename(kept, dll);
}
