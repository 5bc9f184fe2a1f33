/*
 * Puts back an installation whose journal is still on the disk, or finishes its cleanup if it had
 * been committed. The journal tells what was announced, not what was done, so EntriesNow compares
 * each intent with what exists now and lists the changes that did happen.
 * RecoverInstallationJournal then removes the files set aside or gives the list to UndoEntries.
 * The journal is removed last, and only after a real run that succeeded, so a recovery that fails
 * or is cut off can be tried again.
 */
#include "procedures/recovery.h"

#include <exception>
#include <string>
#include <vector>

#include "disk/journal.h"
#include "disk/journalfile.h"
#include "disk/primitives.h"
#include "platform/platform.h"
#include "procedures/installundo.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

using disk::Intent;
using disk::JournalEntry;
using Kind = JournalEntry::Kind;

// An empty path stands for "nothing was set aside" in the journal and so is never there.
bool There(const fs::path& path) { return !path.empty() && disk::primitives::EntryExists(path); }

// Whether the path lies inside one of the run's folders, by its text alone
// (no ".." that leads out).
bool Inside(const fs::path& path, const std::vector<fs::path>& folders)
{
    // A relative path would depend on the current folder, so it is never inside.
    if (!path.is_absolute())
        return false;
    // Normalizing first resolves inner ".." parts: C:\Game\Bin\..\..\Windows becomes C:\Windows,
    // which relative to C:\Game is ..\Windows and is turned down.
    const fs::path normal = path.lexically_normal();
    for (const fs::path& folder : folders) {
        // An empty result means there is no relative path, as between two drives; "." is the
        // folder itself, which does not count as inside.
        const fs::path relative = normal.lexically_relative(folder.lexically_normal());
        if (!relative.empty() && *relative.begin() != ".." && relative != ".")
            return true;
    }
    return false;
}

// A journal that cannot be acted on: why, and which path.
struct Refused {
    // Thrown by EntriesNow and its helpers, and caught in RecoverInstallationJournal by this very
    // type: it does not derive from std::exception.
    std::string why;
};

// The changes of the journal as they lie now, first change first: from
// where each file is, how far each announced step came.
std::vector<JournalEntry> EntriesNow(const std::vector<Intent>& intents, bool& committed)
{
    // The folders must come first because every later path is checked against them. A journal
    // without any intent is refused here too.
    if (intents.empty() || intents.front().kind != Intent::Kind::Folders || intents.front().fields.size() != 3)
        throw Refused{"it does not name its folders"};
    std::vector<fs::path> folders;
    for (const std::string& field : intents.front().fields)
        folders.push_back(disk::FieldPath(field));
    // One path outside refuses the whole journal. EntriesNow only looks at the disk, so at that
    // point nothing has been changed.
    auto path = [&](const std::string& field) {
        const fs::path p = disk::FieldPath(field);
        if (!Inside(p, folders))
            throw Refused{"it names " + QuotedPathText(p) + ", outside the folders of its installation"};
        return p;
    };
    auto optionalPath = [&](const std::string& field) { return field.empty() ? fs::path() : path(field); };

    std::vector<JournalEntry> entries;
    committed = false;
    for (std::size_t i = 1; i < intents.size(); ++i) {
        const Intent& intent = intents[i];
        const auto& f = intent.fields;
        // Guards the fixed indexes f[0] and f[1] used below; additional fields are tolerated.
        auto need = [&](std::size_t n) {
            if (f.size() < n)
                throw Refused{"a record of it is not whole"};
        };
        switch (intent.kind) {
        case Intent::Kind::Folders:
            throw Refused{"it names its folders twice"};
        case Intent::Kind::Committed:
            committed = true;
            break;
        // A folder announced but not there was not made yet, or is gone again, and needs no
        // undoing.
        case Intent::Kind::MakeFolders:
            for (const std::string& field : f)
                if (const fs::path folder = path(field); disk::primitives::IsDirectory(folder))
                    entries.push_back({Kind::CreatedFolder, folder});
            break;
        case Intent::Kind::Moves:
            // One record holds a flat list: "d" and a folder take two fields, "m" with source,
            // target and aside take four. For d, F, m, A, B and an empty aside, `at` goes 0, 2, 6
            // and the loop ends. A "d" without its folder falls through to the "m" test and is
            // refused.
            for (std::size_t at = 0; at < f.size();) {
                if (f[at] == "d" && at + 1 < f.size()) {
                    if (const fs::path folder = path(f[at + 1]); disk::primitives::IsDirectory(folder))
                        entries.push_back({Kind::CreatedFolder, folder});
                    at += 2;
                    continue;
                }
                if (f[at] != "m" || at + 3 >= f.size())
                    throw Refused{"a record of it is not whole"};
                const fs::path from = path(f[at + 1]);
                const fs::path to = path(f[at + 2]);
                const fs::path aside = optionalPath(f[at + 3]);
                at += 4;
                // `to` is ours only once what was there has been set aside
                // (or when nothing was); a source still there means a copy
                // across volumes that did not finish.
                if (!aside.empty()) {
                    // The aside was announced but never made, so whatever lies at `to` is the
                    // player's earlier file and must not be listed as ours.
                    if (!There(aside))
                        continue;
                    // Listed before the new file, in the order the changes happened: walked
                    // backwards, the list first clears `to` and then brings the earlier file back.
                    entries.push_back({Kind::SetAside, to, aside});
                }
                // With the source gone, `to` is the only copy left and has to be moved back;
                // deleting it as Created would lose the file.
                if (There(to))
                    entries.push_back(There(from) ? JournalEntry{Kind::Created, to} : JournalEntry{Kind::Moved, to, from});
            }
            break;
        case Intent::Kind::SetAside: {
            need(2);
            const fs::path at = path(f[0]);
            const fs::path aside = path(f[1]);
            if (There(aside))
                entries.push_back({Kind::SetAside, at, aside});
            break;
        }
        case Intent::Kind::Write: {
            need(2);
            const fs::path file = path(f[0]);
            const fs::path aside = optionalPath(f[1]);
            // Without an aside, nothing was there before the write, so a file found there now is
            // listed as created.
            if (!aside.empty()) {
                if (!There(aside))
                    break; // never set aside: the file is the earlier one
                entries.push_back({Kind::SetAside, file, aside});
            }
            if (There(file))
                entries.push_back({Kind::Created, file});
            break;
        }
        case Intent::Kind::Copy: {
            need(2);
            // Called only for its check: a source outside the folders refuses the journal, though
            // a copy leaves nothing to undo there.
            path(f[0]);
            if (const fs::path to = path(f[1]); There(to))
                entries.push_back({Kind::Created, to});
            break;
        }
        case Intent::Kind::KeepBytes: {
            need(2);
            // The bytes matter only once the stream is gone; while it still exists there is
            // nothing to restore. f[1] is content, not a path, and so is not checked as one.
            if (const fs::path stream = path(f[0]); !There(stream))
                entries.push_back({Kind::KeptBytes, stream, {}, f[1]});
            break;
        }
        }
    }
    return entries;
}

} // namespace

std::optional<fs::path> InstallationJournalPath()
{
    const std::optional<fs::path> folder = CurrentPlatform().InstallerStateFolder();
    if (!folder)
        return std::nullopt;
    return *folder / "installation.journal";
}

Recovery RecoverInstallationJournal(const fs::path& journalPath, bool simulate, InstallLog& log)
{
    // Held until the function returns. A null pointer means there is no journal, the usual case; a
    // failure to open one is an error, since the state of the installation is then unknown.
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
        entries = EntriesNow(disk::DecodeIntents(file->ReadAll()), committed);
    } catch (const Refused& refused) {
        log.Error("The record of an earlier installation of MOXI " + QuotedPathText(journalPath) +
                  " is refused: " + refused.why + ". Nothing was changed; remove the record to go on.");
        return Recovery::CannotPutBack;
    }

    if (committed) {
        // It went through: only what it replaced is left to remove.
        bool allRemoved = true;
        // Created and moved files are the wanted result of a committed run and stay; only the
        // earlier versions set aside are superfluous.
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
                // The loop goes on with the others, but the journal stays. At the next try the
                // files already removed are no longer there, so EntriesNow leaves them out.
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
    // Lists the last change first, the order of an undo. The journal stays, and the result is the
    // one a successful real run gives.
    if (simulate) {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            log.Notice("Simulate: would put back " + QuotedPathText(entry->Path()));
        log.Notice("Simulate: the interrupted installation was not put back.");
        return Recovery::PutBack;
    }
    // If the undo fails, the journal is kept, as it is the only account of what is still to be put
    // back.
    if (!UndoEntries(entries, log))
        return Recovery::CannotPutBack;
    file->RemoveFile();
    return Recovery::PutBack;
}

Recovery RecoverInterruptedInstallation(bool simulate, InstallLog& log)
{
    // Without a state folder there is no place for a journal, so there is nothing to recover.
    const std::optional<fs::path> journal = InstallationJournalPath();
    if (!journal)
        return Recovery::NothingToDo;
    return RecoverInstallationJournal(*journal, simulate, log);
}
