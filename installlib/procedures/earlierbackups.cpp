/*
 * Moves a backup that is about to be overwritten to a numbered name, unless the same bytes are
 * found elsewhere. Content checks come first, then the choice of a number, then the rename. The
 * numbered files on disk are the only record, so each call probes them afresh.
 */
#include "procedures/earlierbackups.h"

#include <string>

#include "disk/disk.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// A file whose bytes can be compared: there (links followed), not a folder.
bool IsComparableFile(const fs::path& path)
{
    return disk::Exists(path) && !disk::IsDirectory(path);
}

} // namespace

fs::path EarlierBackupPath(const fs::path& backup, int number)
{
    // Built piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) about
    // "." + text.
    fs::path numbered = backup;
    numbered += ".";
    numbered += std::to_string(number);
    return numbered;
}

bool KeepEarlierBackup(const fs::path& file, const fs::path& backup, bool simulate, InstallLog& log)
{
    // The type test comes first, so a missing backup or a folder ends here and is never compared.
    if (!IsComparableFile(backup) || disk::SameContent(backup, file))
        return false;
    for (int number = 1; number <= EarlierBackupsKept; ++number) {
        const fs::path earlier = EarlierBackupPath(backup, number);
        if (IsComparableFile(earlier) && disk::SameContent(earlier, backup))
            return false;
    }

    // Stands only if no number is free: with .1 and .2 taken the loop picks .3; with .3 taken too,
    // .3 is replaced while .1 and .2 stay.
    fs::path target = EarlierBackupPath(backup, EarlierBackupsKept);
    bool replaces = true;
    for (int number = 1; number <= EarlierBackupsKept; ++number) {
        const fs::path earlier = EarlierBackupPath(backup, number);
        if (!disk::EntryExists(earlier)) {
            target = earlier;
            replaces = false;
            break;
        }
    }
    if (replaces)
        log.Warning("Keeping the earlier backup " + QuotedPathText(backup) + " as " + QuotedPathText(target) +
                    " in place of an older one");
    else
        log.Info("Keeping the earlier backup " + QuotedPathText(backup) + " as " + QuotedPathText(target));

    if (simulate)
        log.Notice("Simulate: std::filesystem::rename");
    else
        disk::Rename(backup, target);
    // True in a simulation too, so BackupFile then logs no removal of the backup.
    return true;
}
