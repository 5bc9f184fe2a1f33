#include "safetynet/installundo.h"

#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "disk/primitives.h"
#include "disk/unhooked.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

using disk::JournalRecord;
using Kind = JournalRecord::Kind;
namespace primitives = disk::primitives;

// The undo of one run: its lines, and whether everything so far is back.
class Undo {
public:
    Undo(InstallLog& log, fs::path release) : log(log), release(std::move(release)) {}

    // Undoes the record, the `step`-th of `records` (first is 0).
    void Record(const std::vector<JournalRecord>& records, std::size_t step);
    bool AllBack() const { return allBack; }
    void Failed(const std::string& line)
    {
        log.Error(line);
        allBack = false;
    }

private:
    // The file `proof` names goes from `at` back to `place`: what the step
    // moved there, or (`restore`) what it set aside.
    void PutBackFile(const fs::path& at, const fs::path& place, const std::string& proof,
                     const std::string& wasThereProof, bool restore);
    void Restore(const fs::path& aside, const fs::path& place, const std::string& proof)
    {
        PutBackFile(aside, place, proof, {}, true);
    }
    void RemoveFile(const fs::path& path, const std::string& proof, const std::string& wasThereProof);
    void RemoveMadeFolder(const fs::path& folder);
    void Tree(const JournalRecord& record);
    bool HoldsWhatAnEarlierStepPutBack(const fs::path& path) const;

    InstallLog& log;
    fs::path release;
    bool allBack = true;
    // The steps before the one being undone, whose undo comes after it.
    const JournalRecord* earlierBegin = nullptr;
    const JournalRecord* earlierEnd = nullptr;
};

// A copy or a write cut off leaves its part: the installer's own name.
void RemovePart(const fs::path& path)
{
    const fs::path part = disk::PartName(path);
    if (primitives::EntryExists(part)) {
        disk::unhooked::BeforeUndoChange();
        primitives::RemoveEntry(part);
    }
}

// The file `proof` names goes from `at` back to `place`. When it is not at
// `at`, the step was never made or is undone already; what else is at `at`
// stays, and counts as not put back unless `place` holds the file or `at`
// holds what was there before the step (`wasThereProof`).
void Undo::PutBackFile(const fs::path& at, const fs::path& place, const std::string& proof,
                       const std::string& wasThereProof, bool restore)
{
    RemovePart(place);
    if (!primitives::EntryExists(at))
        return;
    if (!disk::IsProvenBy(at, proof)) {
        if (!disk::IsProvenBy(place, proof) && !disk::IsProvenBy(at, wasThereProof) &&
            !HoldsWhatAnEarlierStepPutBack(at))
            Failed("Leaving " + QuotedPathText(at) + " as it is: it is not what this installation put there.");
        return;
    }
    // A copy across volumes that was cut off before its source went: the
    // source is whole where it was, and this is a second copy of it.
    if (proof.starts_with('h') && disk::IsProvenBy(place, proof)) {
        log.Warning("Removing " + QuotedPathText(at) + " created by this installation");
        disk::unhooked::BeforeUndoChange();
        primitives::RemoveEntry(at);
        return;
    }
    if (restore)
        log.Warning("Restoring " + QuotedPathText(place) + " from " + QuotedPathText(at));
    else
        log.Warning("Putting back " + QuotedPathText(at) + " as " + QuotedPathText(place));
    // Nothing is ever put back over what is there now.
    if (primitives::EntryExists(place)) {
        if (restore)
            Failed("Could not restore " + QuotedPathText(place) + " from " + QuotedPathText(at) +
                   ": something else is there now. Both are left as they are: the earlier file is " +
                   QuotedPathText(at) + ".");
        else
            Failed("Could not put back " + QuotedPathText(at) + " as " + QuotedPathText(place) +
                   ": something else is there now. Both are left as they are: the one from this installation is " +
                   QuotedPathText(at) + ".");
        return;
    }
    // The release's folders come back with its files: a release folder
    // removed after the cut is no dead end.
    disk::unhooked::BeforeUndoChange();
    if (!release.empty() && IsAtOrUnder(place, release) && !primitives::EntryExists(place.parent_path()))
        disk::unhooked::CreateDirectories(place.parent_path());
    disk::unhooked::MoveNoReplace(at, place);
}

void Undo::RemoveFile(const fs::path& path, const std::string& proof, const std::string& wasThereProof)
{
    RemovePart(path);
    if (!primitives::EntryExists(path) || disk::IsProvenBy(path, wasThereProof) ||
        HoldsWhatAnEarlierStepPutBack(path))
        return;
    if (!disk::IsProvenBy(path, proof)) {
        Failed("Leaving " + QuotedPathText(path) + " as it is: it is not what this installation put there.");
        return;
    }
    log.Warning("Removing " + QuotedPathText(path) + " created by this installation");
    disk::unhooked::BeforeUndoChange();
    primitives::RemoveEntry(path);
}

// With everything of this installation back so far, what a folder it made
// still holds was put there by someone else (the game, started since): the
// folder stays with it.
void Undo::RemoveMadeFolder(const fs::path& folder)
{
    // A folder announced and never made may have a name the system refuses.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error == std::errc::filename_too_long || !fs::is_directory(status))
        return;
    if (fs::is_empty(folder)) {
        log.Warning("Removing directory " + QuotedPathText(folder) + " created by this installation");
        disk::unhooked::BeforeUndoChange();
        primitives::RemoveEntry(folder);
    } else if (allBack) {
        log.Info("Leaving directory " + QuotedPathText(folder) +
                 ", created by this installation: it holds files that the installation did not put there");
    } else {
        Failed("Could not remove directory " + QuotedPathText(folder) +
               ", created by this installation: it still holds files. It is still there.");
    }
}

void Undo::Tree(const JournalRecord& record)
{
    std::set<fs::path> releaseFolders; // by name inside the tree
    for (auto file = record.files.rbegin(); file != record.files.rend(); ++file) {
        PutBackFile(record.path / file->name, record.from / file->name, file->proof, {}, false);
        for (fs::path folder = fs::path(file->name).parent_path(); !folder.empty(); folder = folder.parent_path())
            releaseFolders.insert(folder);
    }
    std::set<fs::path> heldNames;
    for (const disk::TreeHeld& held : record.held) {
        heldNames.insert(held.name);
        if (!held.aside.empty())
            Restore(held.aside, record.path / held.name, held.asideProof);
    }
    // The folders the move made inside the tree, deepest first.
    for (auto folder = releaseFolders.rbegin(); folder != releaseFolders.rend(); ++folder)
        if (!heldNames.contains(*folder))
            RemoveMadeFolder(record.path / *folder);
    for (auto folder = record.folders.rbegin(); folder != record.folders.rend(); ++folder)
        RemoveMadeFolder(*folder);
}

// An undo that failed a step and went on, or one cut off, may have put
// back already what an earlier step moved or set aside: the step that came
// after it finds the earlier file in its place, and that is no stranger's.
bool Undo::HoldsWhatAnEarlierStepPutBack(const fs::path& path) const
{
    for (const JournalRecord* earlier = earlierBegin; earlier != earlierEnd; ++earlier) {
        if (!earlier->aside.empty() && earlier->path == path && disk::IsProvenBy(path, earlier->asideProof))
            return true;
        if (earlier->kind == Kind::Move && earlier->from == path && disk::IsProvenBy(path, earlier->proof))
            return true;
        for (const disk::TreeHeld& held : earlier->held)
            if (!held.aside.empty() && earlier->path / held.name == path && disk::IsProvenBy(path, held.asideProof))
                return true;
    }
    return false;
}

void Undo::Record(const std::vector<JournalRecord>& records, std::size_t step)
{
    const JournalRecord& record = records[step];
    earlierBegin = records.data();
    earlierEnd = records.data() + step;
    switch (record.kind) {
    case Kind::Move:
        PutBackFile(record.path, record.from, record.proof, record.asideProof, false);
        if (!record.aside.empty())
            Restore(record.aside, record.path, record.asideProof);
        break;
    case Kind::SetAside:
        Restore(record.aside, record.path, record.asideProof);
        break;
    case Kind::Write:
    case Kind::Copy:
        RemoveFile(record.path, record.proof, record.asideProof);
        if (!record.aside.empty())
            Restore(record.aside, record.path, record.asideProof);
        break;
    case Kind::KeepBytes: {
        // A stream comes back only onto its file: never a file made anew
        // for it (an empty d3d11.dll where something removed the DLL).
        const std::string text = record.path.filename().string();
        const fs::path file = record.path.parent_path() / text.substr(0, text.find(':'));
        if (!primitives::EntryExists(record.path) && primitives::EntryExists(file)) {
            log.Warning("Restoring " + QuotedPathText(record.path));
            disk::unhooked::BeforeUndoChange();
            disk::unhooked::WriteFile(record.path, record.proof);
        }
        break;
    }
    case Kind::MakeFolders:
        for (auto folder = record.folders.rbegin(); folder != record.folders.rend(); ++folder)
            RemoveMadeFolder(*folder);
        break;
    case Kind::Tree:
        Tree(record);
        break;
    case Kind::Folders:
    case Kind::Committed:
        break;
    }
}

} // namespace

bool PutBackRecords(const std::vector<JournalRecord>& records, InstallLog& log)
{
    const disk::unhooked::HooksOff noHooks;
    fs::path release;
    if (!records.empty() && records.front().kind == Kind::Folders && records.front().folders.size() == 3)
        release = records.front().folders[2];
    Undo undo(log, release);
    for (std::size_t step = records.size(); step-- > 0;) {
        // A step that fails is named; the rest is still put back.
        try {
            undo.Record(records, step);
        } catch (const std::exception& error) {
            undo.Failed("Could not put back " + QuotedPathText(records[step].path) + ": " + error.what() + ".");
        }
    }
    if (undo.AllBack())
        log.Info("The game and the MOXI release are as they were before the installation.");
    else
        log.Error("Not everything could be put back: the lines above say what, and where it is now.");
    return undo.AllBack();
}

bool UndoInstallation(disk::ChangeJournal& journal, InstallLog& log)
{
    journal.Close();
    // Undone now, a journal that says on the disk that the installation
    // went through would make the next start remove what it set aside: the
    // installation stays whole, and the next start finishes it, or puts it
    // all back, by what the journal says.
    if (journal.CommitMayStand()) {
        log.Error("The installation is complete, but the record that says so could not be made certain. Nothing "
                  "is undone now: the next start of the installer finishes it or puts everything back.");
        journal.FinishFile(false);
        return false;
    }
    log.Info("Undoing the changes of this installation...");
    const bool allBack = PutBackRecords(journal.Records(), log);
    journal.FinishFile(allBack);
    return allBack;
}

void RecordCommitted(disk::ChangeJournal& journal)
{
    journal.Close();
    if (journal.Records().empty() || journal.Records().back().kind != Kind::Committed)
        journal.Announce({.kind = Kind::Committed});
}

bool RemoveSetAsideFiles(const std::vector<JournalRecord>& records, InstallLog& log, bool simulate, bool named)
{
    const disk::unhooked::HooksOff noHooks;
    bool allRemoved = true;
    const auto remove = [&](const fs::path& place, const fs::path& aside, const std::string& proof) {
        if (aside.empty() || !primitives::EntryExists(aside) || !disk::IsProvenBy(aside, proof))
            return;
        if (named)
            log.Warning("Removing " + QuotedPathText(aside) + ", the earlier " + QuotedPathText(place) +
                        " that an installation of MOXI replaced");
        if (simulate) {
            log.Notice("Simulate: std::filesystem::remove");
            return;
        }
        try {
            disk::unhooked::BeforeUndoChange();
            disk::RemoveSetAside(aside);
        } catch (const std::exception& error) {
            log.Warning("Could not remove " + QuotedPathText(aside) + ", the earlier " + QuotedPathText(place) +
                        " that the installation replaced: " + error.what() +
                        ". The next start of the installer removes it.");
            allRemoved = false;
        }
    };
    for (const JournalRecord& record : records) {
        remove(record.path, record.aside, record.asideProof);
        for (const disk::TreeHeld& held : record.held)
            remove(record.path / held.name, held.aside, held.asideProof);
    }
    return allRemoved;
}

void CommitInstallation(disk::ChangeJournal& journal, InstallLog& log)
{
    RecordCommitted(journal);
    journal.FinishFile(RemoveSetAsideFiles(journal.Records(), log, false, false));
}
