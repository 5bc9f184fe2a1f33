/*
 * Sets another program's DLL aside by renaming it within the game's binary folder, and later
 * renames it back. The file under the kept name is the only state that links the two steps, so it
 * has to outlast the run that made it. Keeping comes before MOXI's DLL arrives, giving back after
 * it has left.
 */
#include "procedures/foreigndll.h"

#include "disk/disk.h"
#include "log/installerror.h"
#include "procedures/install.h"
#include "procedures/moxidll.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

fs::path KeptDllPath(const fs::path& gameBinDir)
{
    return gameBinDir / "d3d11.dll.before-moxi";
}

void KeepForeignDll(const fs::path& gameBinDir, const fs::path& moxiDocsDir, const fs::path& releaseFolder,
                    bool simulate, InstallLog& log)
{
    const fs::path dll = gameBinDir / DllItem;
    // MOXI's own DLL is replaced; a folder of that name is no DLL to keep.
    if (!WhoseDll(gameBinDir, moxiDocsDir, releaseFolder).IsOthers() || disk::IsDirectory(dll))
        return;

    const fs::path kept = KeptDllPath(gameBinDir);
    // Tested before the rename, and in a simulation too: a second DLL is not moved onto the first,
    // and the throw leaves both where they are.
    if (disk::EntryExists(kept))
        throw InstallError("Another program's DLL is kept already as " + QuotedPathText(kept) + ": move " +
                           QuotedPathText(dll) + " or that one out of the folder first");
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
    // Whatever is at this name is not looked at here, so the caller has to know that MOXI's DLL is
    // gone.
    const fs::path dll = gameBinDir / DllItem;
    log.Info("Putting back another program's DLL " + QuotedPathText(kept) + " as " + QuotedPathText(dll));
    if (simulate)
        log.Notice("Simulate: std::filesystem::rename");
    else
        disk::Rename(kept, dll);
}

void KeptDllStays(const fs::path& gameBinDir, InstallLog& log)
{
    const fs::path kept = KeptDllPath(gameBinDir);
    // Only reports and changes nothing on disk, hence no simulate flag.
    if (disk::EntryExists(kept))
        log.Warning("Leaving the kept DLL " + QuotedPathText(kept) + " as it is: another program's DLL is at " +
                    QuotedPathText(gameBinDir / DllItem));
}
