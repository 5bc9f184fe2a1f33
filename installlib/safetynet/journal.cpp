#include "safetynet/journal.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "disk/primitives.h"

namespace fs = std::filesystem;

namespace disk {

namespace {

ChangeJournal* active = nullptr;

} // namespace

ChangeJournal::ChangeJournal()
{
    if (active != nullptr)
        throw std::logic_error("a change journal is already active");
    active = this;
}

ChangeJournal::~ChangeJournal() { Close(); }

ChangeJournal* ChangeJournal::Active() { return active; }

void ChangeJournal::Close()
{
    if (active == this)
        active = nullptr;
}

void ChangeJournal::Announce(JournalRecord record)
{
    if (file) {
        try {
            file->Append(record);
        } catch (...) {
            commitMayStand = record.kind == JournalRecord::Kind::Committed && file->MayEndWithAFailedRecord();
            throw;
        }
    }
    records.push_back(std::move(record));
}

void ChangeJournal::AttachFile(std::unique_ptr<JournalFile> attached) { file = std::move(attached); }

void ChangeJournal::FinishFile(bool remove)
{
    if (file && remove)
        file->Remove();
    file.reset();
}

void ChangeJournal::KeepListedAhead(const fs::path& from, std::vector<TreeEntry> entries)
{
    listedAhead[from.native()] = std::move(entries);
}

std::optional<std::vector<TreeEntry>> ChangeJournal::TakeListedAhead(const fs::path& from)
{
    const auto found = listedAhead.find(from.native());
    if (found == listedAhead.end())
        return std::nullopt;
    std::vector<TreeEntry> entries = std::move(found->second);
    listedAhead.erase(found);
    return entries;
}

void ChangeJournal::PlanTree(const fs::path& from, const fs::path& to, std::vector<fs::path> foldersAbove,
                            std::unordered_map<fs::path::string_type, fs::path> asides)
{
    tree = {from.native(), to.native(), std::move(foldersAbove), std::move(asides)};
}

namespace {

bool IsSeparator(fs::path::value_type c) { return c == '/' || c == fs::path::preferred_separator; }

// What follows `folder` in `path` when `path` lies inside it ("/x/y" in
// "/a/x/y" inside "/a"), by the text alone; null when it does not.
const fs::path::value_type* InsideText(const fs::path::string_type& path, const fs::path::string_type& folder)
{
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        !IsSeparator(path[folder.size()]))
        return nullptr;
    return path.c_str() + folder.size();
}

} // namespace

bool ChangeJournal::IsPlannedMove(const fs::path& from, const fs::path& to) const
{
    const auto* fromRest = InsideText(from.native(), tree.from);
    const auto* toRest = InsideText(to.native(), tree.to);
    return fromRest != nullptr && toRest != nullptr &&
           std::basic_string_view<fs::path::value_type>(fromRest) == toRest;
}

bool ChangeJournal::IsPlannedFolder(const fs::path& folder) const
{
    if (folder.native() == tree.to || InsideText(folder.native(), tree.to) != nullptr)
        return true;
    for (const fs::path& above : tree.foldersAbove)
        if (above.native() == folder.native())
            return true;
    return false;
}

fs::path ChangeJournal::TakePlannedAside(const fs::path& path)
{
    const auto found = tree.asides.find(path.native());
    if (found == tree.asides.end())
        return {};
    return std::exchange(found->second, {});
}

void RemoveSetAside(const fs::path& aside)
{
    primitives::MakeDeletable(aside);
    primitives::RemoveEntry(aside);
}

fs::path PartName(const fs::path& path)
{
    fs::path part = path;
    part += PartEnding;
    return part;
}

fs::path SetAsideName(const fs::path& path)
{
    // Beside the original, a short ending that says whose it is and makes
    // the path only a few characters longer: Settings.ini ->
    // Settings.ini.~moxi (~moxi2, ~moxi3, ... when taken). Not hidden by a
    // leading dot: that hides nothing on Windows, and a file that stays
    // after a cut is one the player should be able to see.
    fs::path aside = path;
    aside += SetAsideEnding;
    for (int n = 2; primitives::EntryExists(aside); ++n) {
        aside = path;
        aside += SetAsideEnding;
        aside += std::to_string(n);
    }
    return aside;
}

bool IsOldSetAsideName(const fs::path& name)
{
    // ".Settings.ini.moxi-undo", ".Settings.ini.moxi-undo-2": the hidden
    // names of installers before the journal on disk.
    const std::u8string wide = name.filename().u8string();
    const std::string text(wide.begin(), wide.end());
    const auto at = text.rfind(".moxi-undo");
    if (text.size() < 2 || text[0] != '.' || at == std::string::npos || at < 2)
        return false;
    const std::string rest = text.substr(at + 10);
    return rest.empty() || (rest[0] == '-' && rest.size() > 1 &&
                            rest.find_first_not_of("0123456789", 1) == std::string::npos);
}

} // namespace disk
