/*
 * Finds files left under set-aside names and gives each a place the player can see. FindLeftovers
 * gathers them from a fixed set of folders, SetAsideOriginal works out from the name alone which
 * file each stands for, and HandOverLeftover moves or removes it. PutRightOldLeftovers runs these
 * in turn, after asking whether the journal's own names may be touched. That matters because a
 * waiting journal still needs its set-aside files where it recorded them.
 */
#include "safetynet/oldleftovers.h"

#include <string>

#include "detection/gamefolders.h"
#include "disk/disk.h"
#include "procedures/install.h"
#include "safetynet/journal.h"
#include "safetynet/journalplace.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// The name's text without the ending at `at`, when all after the ending is
// a number (or nothing).
std::optional<std::string> BeforeNumberedEnding(const std::string& name, std::string_view ending,
                                                std::string_view numberMark)
{
    // For "Settings.ini.moxi-undo-2" with the mark "-", the ending is found at 12, the rest is
    // "-2", and "Settings.ini" is returned. An ending at 0 would leave no name at all.
    const auto at = name.rfind(ending);
    if (at == std::string::npos || at == 0)
        return std::nullopt;
    std::string_view rest = std::string_view(name).substr(at + ending.size());
    if (!rest.empty()) {
        if (!rest.starts_with(numberMark))
            return std::nullopt;
        rest.remove_prefix(numberMark.size());
        // A mark without a number, or with other text after it, is some other file's name.
        if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
    }
    return name.substr(0, at);
}

bool Wanted(const fs::path& name, LeftoverKinds kinds)
{
    // A hidden name is settled here and never counts as a journal's, whatever `kinds.journals`
    // says.
    if (disk::IsOldSetAsideName(name))
        return kinds.hidden;
    return kinds.journals && SetAsideOriginal(name).has_value();
}

// The set-aside files in a folder (and in its folders when `inside`); only
// those of `item` when one is named.
void Collect(const fs::path& folder, bool inside, LeftoverKinds kinds, std::vector<fs::path>& found,
             const fs::path& item = {})
{
    if (!disk::IsDirectory(folder))
        return;
    for (const disk::Entry& entry : disk::DirectoryEntries(folder)) {
        if (entry.isDirectory) {
            if (inside)
                Collect(entry.path, true, kinds, found);
            continue;
        }
        if (!Wanted(entry.path.filename(), kinds))
            continue;
        // In a folder that is not MOXI's alone, the name the file stands for must be the item's,
        // so that set-aside files of anything else there are left alone.
        if (item.empty() || SetAsideOriginal(entry.path)->filename() == item)
            found.push_back(entry.path);
    }
}

// Set-aside names of the journal are no one's when no journal waits for
// recovery and this run's own has changed nothing yet: what lies there now
// was set aside by a run that is over.
bool JournalsSetAsideNamesAreNoOnes()
{
    // While this run has a journal open, its records decide. Without one, the mere presence of a
    // journal file means that a run still waits for recovery.
    if (const disk::ChangeJournal* journal = disk::ChangeJournal::Active())
        return journal->Records().empty();
    const std::optional<fs::path> journal = InstallationJournalPath();
    return !journal || !disk::EntryExists(*journal);
}

} // namespace

std::optional<fs::path> SetAsideOriginal(const fs::path& leftover)
{
    const std::u8string wide = leftover.filename().u8string();
    // The name is handled as UTF-8 bytes and turned back the same way below, so characters outside
    // the system's code page survive.
    const std::string name(wide.begin(), wide.end());
    std::optional<std::string> original;
    // The hidden form has a dot in front, which is dropped before the ending is looked for.
    if (disk::IsOldSetAsideName(leftover))
        original = BeforeNumberedEnding(name.substr(1), ".moxi-undo", "-");
    else
        original = BeforeNumberedEnding(name, disk::SetAsideEnding, "");
    if (!original)
        return std::nullopt;
    return leftover.parent_path() / fs::path(std::u8string(original->begin(), original->end()));
}

std::vector<fs::path> FindLeftovers(const fs::path& installDir, const fs::path& docsDir, LeftoverKinds kinds)
{
    std::vector<fs::path> found;
    // Only the binary folder itself is searched, not the folders in it; MOXI's own two folders are
    // searched to the bottom.
    Collect(installDir / GameBinDir, false, kinds, found);
    Collect(docsDir / DataItem, true, kinds, found);
    Collect(docsDir / "Mods" / ModItem, true, kinds, found);
    // An item that was a file or a link where the release's folder went.
    Collect(docsDir, false, kinds, found, DataItem);
    Collect(docsDir / "Mods", false, kinds, found, ModItem);
    return found;
}

void HandOverLeftover(const fs::path& leftover, bool simulate, InstallLog& log)
{
    const fs::path original = SetAsideOriginal(leftover).value_or(leftover);
    const std::string cut = ", left by an installation of MOXI that was cut off";
    // With two leftovers of one file, the first handed over takes the free name and the second is
    // then compared with it.
    if (!disk::EntryExists(original)) {
        log.Warning("Putting back " + QuotedPathText(original) + " from " + QuotedPathText(leftover) + cut);
        if (simulate)
            log.Notice("Simulate: std::filesystem::rename");
        else
            disk::Rename(leftover, original);
        return;
    }
    // A folder under the original name has no bytes to compare, so the leftover is kept under
    // another name.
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
    // Tries "Settings.ini.interrupted", then "Settings.ini.interrupted.2" and so on, so that an
    // earlier kept file is not replaced.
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

void PutRightOldLeftovers(const fs::path& installDir, const fs::path& docsDir, bool simulate, InstallLog& log)
{
    // Asked once, before the first file is moved, and the list is complete before the loop starts.
    // An error from a hand-over ends the loop and reaches the caller.
    const LeftoverKinds kinds{.hidden = true, .journals = JournalsSetAsideNamesAreNoOnes()};
    for (const fs::path& leftover : FindLeftovers(installDir, docsDir, kinds))
        HandOverLeftover(leftover, simulate, log);
}
