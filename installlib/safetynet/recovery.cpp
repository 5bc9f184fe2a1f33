#include "safetynet/recovery.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "disk/primitives.h"
#include "detection/gamefolders.h"
#include "procedures/install.h"
#include "safetynet/installundo.h"
#include "safetynet/journal.h"
#include "safetynet/journalfile.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

using disk::JournalRecord;
using Kind = JournalRecord::Kind;

// A journal that cannot be acted on, and why.
struct Refused {
    std::string why;
};

// The places an installation changes, from the run's folders in the
// journal's first record: its three items and what lies in them, the
// names beside each that it sets aside, writes or copies under, and the
// folders it makes.
class InstallationPlaces {
public:
    explicit InstallationPlaces(const std::vector<fs::path>& folders)
        : game(folders[0]), docs(folders[1]), release(folders[2]), bin((game / GameBinDir).parent_path())
    {
        for (const fs::path& folder : folders)
            if (!Plain(folder))
                throw Refused{"it names " + QuotedPathText(folder) + " as a folder of its installation"};
    }

    // A file an installation changes: MOXI's DLL and the names beside it in
    // the game and the release, anything inside the two data folders on
    // either side, and the game's options beside the documents' Mods.
    void File(const fs::path& path) const
    {
        const bool item = Plain(path) && (DllName(path, bin) || DllName(path, release) ||
                                          Beside(path, docs, "Options.ini") || Under(path, docs / DataItem) ||
                                          Under(path, docs / "Mods" / ModItem) || Under(path, release / DataItem) ||
                                          Under(path, release / ModItem));
        if (!item)
            throw Refused{"it names " + QuotedPathText(path) + ", which no installation changes"};
    }

    // A set-aside name of `path`: beside it, its name and the ending.
    void Aside(const fs::path& aside, const fs::path& path) const
    {
        if (aside.empty())
            return;
        File(aside);
        if (!Beside(aside, path.parent_path(), PathText(path.filename()) + disk::SetAsideEnding))
            throw Refused{"it names " + QuotedPathText(aside) + " as the set-aside name of " + QuotedPathText(path)};
    }

    // A folder an installation makes: one of the run's folders or one
    // above them (a game never started has no documents folder), the
    // documents' Mods, or a folder inside the two data folders.
    void MadeFolder(const fs::path& folder) const
    {
        if (Plain(folder) && (IsAtOrUnder(game, folder) || IsAtOrUnder(docs, folder) || IsAtOrUnder(release, folder) ||
                              folder == docs / "Mods" || IsAtOrUnder(folder, docs / DataItem) ||
                              IsAtOrUnder(folder, docs / "Mods" / ModItem)))
            return;
        throw Refused{"it names " + QuotedPathText(folder) + " as a folder made, which no installation makes"};
    }

    // The move of a whole tree: the release's data or mod folder to its
    // place in the documents; every name in it lies inside it.
    void Tree(const JournalRecord& record) const
    {
        const bool data = record.from == release / DataItem && record.path == docs / DataItem;
        const bool mod = record.from == release / ModItem && record.path == docs / "Mods" / ModItem;
        if (!data && !mod)
            throw Refused{"it moves " + QuotedPathText(record.from) + " to " + QuotedPathText(record.path) +
                          ", which no installation does"};
        for (const disk::TreeFile& file : record.files)
            Inside(file.name, record.path);
        for (const disk::TreeHeld& held : record.held) {
            Inside(held.name, record.path);
            Aside(held.aside, record.path / held.name);
        }
    }

private:
    // Absolute, and no ".." in it (the paths are in their normal form).
    static bool Plain(const fs::path& path)
    {
        return path.is_absolute() && std::find(path.begin(), path.end(), "..") == path.end();
    }
    // Strictly inside the folder: the folder itself is not.
    static bool Under(const fs::path& path, const fs::path& folder)
    {
        return IsAtOrUnder(path, folder) && path != folder;
    }
    static bool Beside(const fs::path& path, const fs::path& folder, const std::string& start)
    {
        return path.parent_path() == folder && PathText(path.filename()).starts_with(start);
    }
    static bool DllName(const fs::path& path, const fs::path& folder) { return Beside(path, folder, "d3d11.dll"); }
    static void Inside(const fs::path& name, const fs::path& tree)
    {
        if (name.empty() || name.has_root_path() || std::find(name.begin(), name.end(), "..") != name.end() ||
            name == ".")
            throw Refused{"it names " + QuotedPathText(tree / name) + " inside " + QuotedPathText(tree)};
    }

    fs::path game, docs, release, bin;
};

// A path in its normal form, without a separator at its end: the run's
// folders as the player gave them ("D:\\Games\\The Sims 4\\") and the paths
// made from them compare by their text.
fs::path Normal(const fs::path& path)
{
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

void Normalize(std::vector<JournalRecord>& records)
{
    for (JournalRecord& record : records) {
        for (fs::path* path : {&record.path, &record.from, &record.aside})
            if (!path->empty())
                *path = Normal(*path);
        for (fs::path& folder : record.folders)
            folder = Normal(folder);
        for (disk::TreeFile& file : record.files)
            file.name = fs::path(file.name).lexically_normal().native();
        for (disk::TreeHeld& held : record.held) {
            held.name = held.name.lexically_normal();
            if (!held.aside.empty())
                held.aside = Normal(held.aside);
        }
    }
}

// A record names only what its kind of change has: the undo and the
// removal of set-aside files read every record's set-aside names, so a
// committed record naming one, say, would remove a file no installation
// set aside.
void NamesOnlyItsOwn(const JournalRecord& record)
{
    struct Has {
        bool path = false, from = false, aside = false, folders = false, tree = false;
    };
    Has has;
    switch (record.kind) {
    case Kind::Folders:
    case Kind::MakeFolders:
        has = {.folders = true};
        break;
    case Kind::Move:
        has = {.path = true, .from = true, .aside = true};
        break;
    case Kind::Tree:
        has = {.path = true, .from = true, .folders = true, .tree = true};
        break;
    case Kind::SetAside:
    case Kind::Write:
        has = {.path = true, .aside = true};
        break;
    case Kind::Copy:
        has = {.path = true, .from = true};
        break;
    case Kind::KeepBytes:
        has = {.path = true};
        break;
    case Kind::Committed:
        break;
    }
    if ((!has.path && !record.path.empty()) || (!has.from && !record.from.empty()) ||
        (!has.aside && (!record.aside.empty() || !record.asideProof.empty())) ||
        (!has.folders && !record.folders.empty()) || (!has.tree && (!record.files.empty() || !record.held.empty())))
        throw Refused{"a record of it names more than its kind of change does"};
}

// Every path the records name is one an installation changes; the first
// record names the run's folders, and only the last can say it went
// through.
void Check(std::vector<JournalRecord>& records)
{
    Normalize(records);
    if (records.front().kind != Kind::Folders || records.front().folders.size() != 3)
        throw Refused{"it does not name its folders"};
    const InstallationPlaces places(records.front().folders);
    for (const JournalRecord& record : records)
        NamesOnlyItsOwn(record);
    for (std::size_t i = 1; i < records.size(); ++i) {
        const JournalRecord& record = records[i];
        switch (record.kind) {
        case Kind::Folders:
            throw Refused{"it names its folders twice"};
        case Kind::Committed:
            if (i + 1 != records.size())
                throw Refused{"it goes on after saying the installation went through"};
            break;
        case Kind::MakeFolders:
            for (const fs::path& folder : record.folders)
                places.MadeFolder(folder);
            break;
        case Kind::Tree:
            places.Tree(record);
            for (const fs::path& folder : record.folders)
                places.MadeFolder(folder);
            break;
        case Kind::Move:
        case Kind::Copy:
            places.File(record.from);
            [[fallthrough]];
        case Kind::SetAside:
        case Kind::Write:
        case Kind::KeepBytes:
            places.File(record.path);
            places.Aside(record.aside, record.path);
            break;
        }
    }
}

} // namespace

Recovery RecoverInstallationJournal(const fs::path& journalPath, bool simulate, InstallLog& log)
{
    std::unique_ptr<disk::primitives::LockedFile> file;
    std::vector<JournalRecord> records;
    try {
        file = disk::primitives::LockedFile::OpenExisting(journalPath);
        if (!file)
            return Recovery::NothingToDo;
        records = disk::DecodeRecords(file->ReadAll());
        if (!records.empty())
            Check(records);
    } catch (const Refused& refused) {
        log.Error("The record of an earlier installation of MOXI " + QuotedPathText(journalPath) +
                  " is refused: " + refused.why + ". Nothing was changed.");
        return Recovery::CannotPutBack;
    } catch (const std::exception& error) {
        log.Error("The record of an earlier installation of MOXI " + QuotedPathText(journalPath) +
                  " cannot be used: " + error.what() + ". Nothing was changed.");
        return Recovery::CannotPutBack;
    }

    const bool committed = !records.empty() && records.back().kind == Kind::Committed;
    if (!committed)
        log.Warning(InterruptedLine);
    try {
        if (simulate) {
            if (committed) {
                RemoveSetAsideFiles(records, log, true, true);
                return Recovery::PutBack;
            }
            for (auto record = records.rbegin(); record != records.rend(); ++record)
                if (!record->path.empty())
                    log.Notice("Simulate: would put back " + QuotedPathText(record->path));
            log.Notice("Simulate: the interrupted installation was not put back.");
            return Recovery::PutBack;
        }
        // It went through: only what it replaced is left to remove.
        const bool done = committed ? RemoveSetAsideFiles(records, log, false, true) : PutBackRecords(records, log);
        // Not all back: the journal stays, and the start names it with
        // the ways on (safetynet/wayson.h).
        if (!done)
            return Recovery::CannotPutBack;
        file->RemoveFile();
    } catch (const std::exception& error) {
        log.Error("Could not put back the interrupted installation: " + std::string(error.what()) + ".");
        return Recovery::CannotPutBack;
    }
    return Recovery::PutBack;
}
