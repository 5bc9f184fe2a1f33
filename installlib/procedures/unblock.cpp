#include "procedures/unblock.h"

#include "disk/disk.h"
#include "procedures/fileops.h"

bool UnblockFile(const std::filesystem::path& file, bool simulate, InstallLog& log)
{
    // Windows keeps the download mark in the file's stream "Zone.Identifier",
    // reached by its name right behind the file's own.
    std::filesystem::path mark = file;
    mark += ":Zone.Identifier";
    if (disk::EntryExists(mark)) {
        DeletePath(mark, simulate, log);
        log.Notice("MOXI DLL unblocked");
    } else {
        log.Info("MOXI DLL is not blocked");
    }
    return true;
}
