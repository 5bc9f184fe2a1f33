#include "safetynet/oldleftovers.h"

#include <string>
#include <vector>

#include "detection/gamefolders.h"
#include "disk/disk.h"
#include "safetynet/journal.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// ".Settings.ini.moxi-undo-2" -> "Settings.ini"
fs::path OriginalName(const fs::path& leftover)
{
    const std::u8string name = leftover.filename().u8string();
    const std::u8string::size_type end = name.rfind(u8".moxi-undo");
    return leftover.parent_path() / fs::path(name.substr(1, end - 1));
}

void Collect(const fs::path& folder, bool inside, std::vector<fs::path>& found)
{
    if (!disk::IsDirectory(folder))
        return;
    for (const disk::Entry& entry : disk::DirectoryEntries(folder)) {
        if (entry.isDirectory) {
            if (inside)
                Collect(entry.path, true, found);
        } else if (disk::IsOldSetAsideName(entry.path.filename())) {
            found.push_back(entry.path);
        }
    }
}

void PutRight(const fs::path& leftover, bool simulate, InstallLog& log)
{
    const fs::path original = OriginalName(leftover);
    const std::string cut = ", left by an installation of MOXI that was cut off";
    if (!disk::EntryExists(original)) {
        log.Warning("Putting back " + QuotedPathText(original) + " from " + QuotedPathText(leftover) + cut);
        if (simulate)
            log.Notice("Simulate: std::filesystem::rename");
        else
            disk::Rename(leftover, original);
        return;
    }
    if (!disk::IsDirectory(original) && disk::SameContent(leftover, original)) {
        log.Warning("Removing " + QuotedPathText(leftover) + ", the same as " + QuotedPathText(original) + cut);
        if (simulate)
            log.Notice("Simulate: std::filesystem::remove");
        else
            disk::Remove(leftover);
        return;
    }
    fs::path kept = original;
    kept += ".interrupted";
    for (int n = 2; disk::EntryExists(kept); ++n) {
        kept = original;
        kept += ".interrupted." + std::to_string(n);
    }
    log.Warning("Keeping " + QuotedPathText(leftover) + cut + ", as " + QuotedPathText(kept) +
                ": it holds an earlier " + QuotedPathText(original.filename()));
    if (simulate)
        log.Notice("Simulate: std::filesystem::rename");
    else
        disk::Rename(leftover, kept);
}

} // namespace

void PutRightOldLeftovers(const fs::path& installDir, const fs::path& docsDir, bool simulate, InstallLog& log)
{
    std::vector<fs::path> found;
    Collect(installDir / GameBinDir, false, found);
    Collect(docsDir / "MOXI", true, found);
    Collect(docsDir / "Mods" / "MOXI Mod", true, found);
    for (const fs::path& leftover : found)
        PutRight(leftover, simulate, log);
}
