#include "safetynet/recovery.h"

#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "safetynet/journal.h"
#include "safetynet/journalfile.h"
#include "disk/primitives.h"
#include "platform/platform.h"
#include "procedures/install.h"
#include "safetynet/installundo.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

using disk::Intent;
using disk::JournalEntry;
using Kind = JournalEntry::Kind;

// Whether `path` lies inside `folder` (not the folder itself), by the text
// alone.
bool IsUnder(const fs::path& path, const fs::path& folder)
{
    return IsAtOrUnder(path, folder) && !IsAtOrUnder(folder, path);
}

// Whether the path lies inside one of the run's folders, by its text alone
// (no ".." that leads out).
bool Inside(const fs::path& path, const std::vector<fs::path>& folders)
{
    if (!path.is_absolute())
        return false;
    for (const fs::path& folder : folders)
        if (IsUnder(path, folder))
            return true;
    return false;
}

// Whether a tree's move is one an installation makes: the release's data
// folder or its mod folder, each to its place in the documents.
bool IsInstallationTree(const fs::path& from, const fs::path& to, const std::vector<fs::path>& folders)
{
    const fs::path& docs = folders[1];
    const fs::path& release = folders[2];
    const auto same = [](const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); };
    return (same(from, release / DataItem) && same(to, docs / DataItem)) ||
           (same(from, release / ModItem) && same(to, docs / "Mods" / ModItem));
}

// A journal that cannot be acted on: why, and which path.
struct Refused {
    std::string why;
};

// One announced step of the journal.
struct Step {
    Intent::Kind kind;
    fs::path path;     // the folder made, the file moved to, set aside, written, copied to, the stream
    fs::path from{};   // where a moved file came from
    fs::path aside{};  // the set-aside name, or empty
    std::string bytes{};
    // A tree's move: the folders it makes above `path`, and what `path`
    // held before, with the set-aside name of each file it replaces.
    std::vector<fs::path> foldersAbove{};
    std::map<fs::path, fs::path> held{};
};

// The steps of the journal, first first; refused when it cannot be trusted.
std::vector<Step> Steps(const std::vector<Intent>& intents, bool& committed)
{
    // Cut off while its first record was written: nothing was changed yet.
    committed = false;
    if (intents.empty())
        return {};
    if (intents.front().kind != Intent::Kind::Folders || intents.front().fields.size() != 3)
        throw Refused{"it does not name its folders"};
    std::vector<fs::path> folders;
    for (const std::string& field : intents.front().fields)
        folders.push_back(disk::FieldPath(field));
    auto path = [&](const std::string& field) {
        const fs::path p = disk::FieldPath(field);
        if (!Inside(p, folders))
            throw Refused{"it names " + QuotedPathText(p) + ", outside the folders of its installation"};
        return p;
    };
    auto optionalPath = [&](const std::string& field) { return field.empty() ? fs::path() : path(field); };
    // A folder made may also be one of the run's folders or lie above
    // them: a game never started has no documents folder yet.
    auto madeFolderPath = [&](const std::string& field) {
        const fs::path p = disk::FieldPath(field);
        for (const fs::path& folder : folders)
            if (p.is_absolute() && IsAtOrUnder(folder, p))
                return p;
        return path(field);
    };

    std::vector<Step> steps;
    for (std::size_t i = 1; i < intents.size(); ++i) {
        const Intent& intent = intents[i];
        const auto& f = intent.fields;
        auto need = [&](std::size_t n) {
            if (f.size() != n)
                throw Refused{"a record of it is not whole"};
        };
        switch (intent.kind) {
        case Intent::Kind::Folders:
            throw Refused{"it names its folders twice"};
        case Intent::Kind::Committed:
            committed = true;
            break;
        case Intent::Kind::MakeFolders:
            for (const std::string& field : f)
                steps.push_back({.kind = intent.kind, .path = madeFolderPath(field)});
            break;
        case Intent::Kind::Moves:
            // "m" moves; "d" folders made, with the moves of a whole tree as
            // installers before the tree's own record wrote them.
            for (std::size_t at = 0; at < f.size();) {
                if (f[at] == "d" && at + 1 < f.size()) {
                    steps.push_back({.kind = Intent::Kind::MakeFolders, .path = madeFolderPath(f[at + 1])});
                    at += 2;
                } else if (f[at] == "m" && at + 3 < f.size()) {
                    steps.push_back({.kind = intent.kind,
                                     .path = path(f[at + 2]),
                                     .from = path(f[at + 1]),
                                     .aside = optionalPath(f[at + 3])});
                    at += 4;
                } else {
                    throw Refused{"a record of it is not whole"};
                }
            }
            break;
        case Intent::Kind::Tree: {
            if (f.size() < 2)
                throw Refused{"a record of it is not whole"};
            Step tree{.kind = intent.kind, .path = path(f[1]), .from = path(f[0])};
            if (!IsInstallationTree(tree.from, tree.path, folders))
                throw Refused{"it moves " + QuotedPathText(tree.from) + " to " + QuotedPathText(tree.path) +
                              ", which no installation does"};
            for (std::size_t at = 2; at < f.size();) {
                if (f[at] == "d" && at + 1 < f.size()) {
                    tree.foldersAbove.push_back(madeFolderPath(f[at + 1]));
                    at += 2;
                } else if (f[at] == "e" && at + 2 < f.size()) {
                    tree.held[path(f[at + 1])] = optionalPath(f[at + 2]);
                    at += 3;
                } else {
                    throw Refused{"a record of it is not whole"};
                }
            }
            steps.push_back(std::move(tree));
            break;
        }
        case Intent::Kind::SetAside:
        case Intent::Kind::Write:
            need(2);
            steps.push_back({.kind = intent.kind, .path = path(f[0]), .aside = optionalPath(f[1])});
            break;
        case Intent::Kind::Copy:
            need(2);
            steps.push_back({.kind = intent.kind, .path = path(f[1]), .from = path(f[0])});
            break;
        case Intent::Kind::KeepBytes:
            need(2);
            steps.push_back({.kind = intent.kind, .path = path(f[0]), .bytes = f[1]});
            break;
        }
    }
    return steps;
}

// Everything in a folder and its folders as it lies now, links as links;
// each with whether it is a folder.
std::map<fs::path, bool> ListedTree(const fs::path& folder)
{
    std::map<fs::path, bool> listed;
    if (!disk::primitives::IsDirectory(folder))
        return listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const bool isFolder = disk::primitives::IsListedDirectory(entry);
        listed.emplace(entry.path(), isFolder);
        if (isFolder)
            listed.merge(ListedTree(entry.path()));
    }
    return listed;
}

// The changes of the journal as they lie now, first change first. The steps
// are read last first, each as if the later ones were undone already (a
// name a later step used again is told apart so): from where each file is
// now, how far each step came.
std::vector<JournalEntry> EntriesNow(const std::vector<Step>& steps)
{
    std::map<fs::path, bool> undone; // what is there once the later steps are undone
    auto there = [&](const fs::path& path) {
        if (path.empty())
            return false;
        const auto found = undone.find(path);
        return found != undone.end() ? found->second : disk::primitives::EntryExists(path);
    };
    std::vector<JournalEntry> reversed;
    auto add = [&](JournalEntry entry) {
        switch (entry.kind) {
        case Kind::Moved:
            undone[entry.Path()] = false;
            undone[entry.Other()] = true;
            break;
        case Kind::SetAside:
            undone[entry.Other()] = false;
            undone[entry.Path()] = true;
            break;
        case Kind::KeptBytes:
            undone[entry.Path()] = true;
            break;
        case Kind::Created:
        case Kind::CreatedFolder:
            undone[entry.Path()] = false;
            break;
        }
        reversed.push_back(std::move(entry));
    };
    auto madeFolder = [&](const fs::path& folder) {
        if (there(folder) && disk::primitives::IsDirectory(folder))
            add({Kind::CreatedFolder, folder});
    };
    auto moved = [&](const fs::path& from, const fs::path& to, const fs::path& aside) {
        // `to` is ours only once what was there has been set aside (or
        // when nothing was); a source still there means a copy across
        // volumes that did not finish.
        if (!aside.empty() && !there(aside))
            return;
        if (there(to))
            add(there(from) ? JournalEntry{Kind::Created, to} : JournalEntry{Kind::Moved, to, from});
        if (!aside.empty())
            add({Kind::SetAside, to, aside});
    };
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        switch (step->kind) {
        case Intent::Kind::MakeFolders:
            madeFolder(step->path);
            break;
        case Intent::Kind::Moves:
            moved(step->from, step->path, step->aside);
            break;
        case Intent::Kind::Tree: {
            // What lies in the tree's place once the later steps are undone:
            // what it did not hold before came from its source, or is a
            // folder the move made; deepest first.
            std::map<fs::path, bool> inTree = ListedTree(step->path); // path -> whether a folder
            for (const auto& [path, isThere] : undone) {
                if (!IsUnder(path, step->path))
                    continue;
                if (isThere)
                    inTree.emplace(path, false);
                else
                    inTree.erase(path);
            }
            std::set<fs::path> asides;
            for (const auto& [path, aside] : step->held) {
                if (!aside.empty()) {
                    inTree.emplace(path, false);
                    asides.insert(aside);
                }
            }
            for (auto entry = inTree.rbegin(); entry != inTree.rend(); ++entry) {
                const auto& [path, folder] = *entry;
                const fs::path from = step->from / path.lexically_relative(step->path);
                if (const auto held = step->held.find(path); held != step->held.end()) {
                    if (!held->second.empty())
                        moved(from, path, held->second);
                } else if (folder) {
                    madeFolder(path);
                } else if (!asides.contains(path)) {
                    moved(from, path, {});
                }
            }
            for (auto folder = step->foldersAbove.rbegin(); folder != step->foldersAbove.rend(); ++folder)
                madeFolder(*folder);
            break;
        }
        case Intent::Kind::SetAside:
            if (there(step->aside))
                add({Kind::SetAside, step->path, step->aside});
            break;
        case Intent::Kind::Write:
            if (!step->aside.empty() && !there(step->aside))
                break; // never set aside: the file is the earlier one
            if (there(step->path))
                add({Kind::Created, step->path});
            if (!step->aside.empty())
                add({Kind::SetAside, step->path, step->aside});
            break;
        case Intent::Kind::Copy:
            if (there(step->path))
                add({Kind::Created, step->path});
            break;
        case Intent::Kind::KeepBytes:
            if (!there(step->path))
                add({Kind::KeptBytes, step->path, {}, step->bytes});
            break;
        case Intent::Kind::Folders:
        case Intent::Kind::Committed:
            break;
        }
    }
    return {reversed.rbegin(), reversed.rend()};
}

} // namespace

Recovery RecoverInstallationJournal(const fs::path& journalPath, bool simulate, InstallLog& log)
{
    std::unique_ptr<disk::primitives::LockedFile> file;
    try {
        file = disk::primitives::LockedFile::OpenExisting(journalPath);
    } catch (const std::exception& error) {
        log.Error("The record of an earlier installation of MOXI " + QuotedPathText(journalPath) +
                  " cannot be used: " + error.what() + ". Nothing was changed.");
        return Recovery::CannotPutBack;
    }
    if (!file)
        return Recovery::NothingToDo;

    bool committed = false;
    std::vector<JournalEntry> entries;
    try {
        const std::vector<Step> steps = Steps(disk::DecodeIntents(file->ReadAll()), committed);
        entries = EntriesNow(steps);
    } catch (const Refused& refused) {
        log.Error("The record of an earlier installation of MOXI " + QuotedPathText(journalPath) +
                  " is refused: " + refused.why + ". Nothing was changed; remove the record to go on.");
        return Recovery::CannotPutBack;
    }

    if (committed) {
        // It went through: only what it replaced is left to remove.
        bool allRemoved = true;
        for (const JournalEntry& entry : entries) {
            if (entry.kind != Kind::SetAside)
                continue;
            log.Warning("Removing " + QuotedPathText(entry.Other()) + ", the earlier " + QuotedPathText(entry.Path()) +
                        " that an installation of MOXI replaced");
            if (simulate) {
                log.Notice("Simulate: std::filesystem::remove");
                continue;
            }
            try {
                disk::RemoveSetAside(entry.Other());
            } catch (const std::exception& error) {
                log.Error("Could not remove " + QuotedPathText(entry.Other()) + ": " + error.what());
                allRemoved = false;
            }
        }
        if (!allRemoved)
            return Recovery::CannotPutBack;
        if (!simulate)
            file->RemoveFile();
        return Recovery::PutBack;
    }

    log.Warning(InterruptedLine);
    if (simulate) {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            log.Notice("Simulate: would put back " + QuotedPathText(entry->Path()));
        log.Notice("Simulate: the interrupted installation was not put back.");
        return Recovery::PutBack;
    }
    if (!UndoEntries(entries, log))
        return Recovery::CannotPutBack;
    file->RemoveFile();
    return Recovery::PutBack;
}
