// The disk unit's shared part: the hooks that tests use to make a read or a
// change fail, the checked copy, the move across volumes, and the recording
// of changes into an active journal (safetynet/journal.h). What each system
// answers its own way comes from its primitives (disk/primitives.h).

#include "disk/disk.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "safetynet/journal.h"
#include "safetynet/journalfile.h"
#include "safetynet/journalrecord.h"
#include "disk/primitives.h"
#include "disk/unhooked.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace disk {

namespace {

ChangeHook& TheChangeHook()
{
    static ChangeHook hook;
    return hook;
}

// Reversing or committing a journal is no change of the run: it passes no
// hook.
bool hooksOff = false;

void BeforeChange(Change change, const fs::path& path)
{
    // The steps of an undo's or a commit's own move (a copy and the removal
    // of its source across volumes) are changes of the undo.
    if (hooksOff) {
        unhooked::BeforeUndoChange();
        return;
    }
    if (const ChangeHook& hook = TheChangeHook())
        hook(change, path);
}

ReadHook& TheReadHook()
{
    static ReadHook hook;
    return hook;
}

void BeforeRead(Read read, const fs::path& path)
{
    if (const ReadHook& hook = TheReadHook())
        hook(read, path);
}

CopyHook& TheCopyHook()
{
    static CopyHook hook;
    return hook;
}

[[noreturn]] void Fail(const char* what, const fs::path& a, const fs::path& b, std::errc error)
{
    throw fs::filesystem_error(what, a, b, std::make_error_code(error));
}

// Copies a file and checks that all of it arrived. The copy is made under
// its part name and takes its own name only once it is whole and on the
// disk: a copy cut off, by a full disk or from outside, never passes for the
// file. Whatever goes wrong, the part is removed again.
void CopyWhole(const fs::path& from, const fs::path& to)
{
    if (primitives::EntryExists(to))
        Fail("cannot copy file", from, to, std::errc::file_exists);
    const fs::path part = PartName(to);
    try {
        // A part left by a copy cut off earlier.
        primitives::RemoveEntry(part);
        const std::uintmax_t size = fs::file_size(from);
        primitives::CopyOneFile(from, part);
        primitives::GiveToFolderOwner(part);
        if (const CopyHook& hook = TheCopyHook(); hook && !hooksOff)
            hook(from, part);
        const std::uintmax_t copied = fs::file_size(part);
        if (copied != size) {
            // A short copy: the disk ran full as it was written, unless there
            // is still room for what is missing.
            const std::uintmax_t room = primitives::FreeBytes(to.parent_path());
            const bool full = copied < size && room < size - copied + 4096;
            Fail("cannot copy file: the copy came out short", from, to,
                 full ? std::errc::no_space_on_device : std::errc::io_error);
        }
        primitives::FlushFile(part);
        CountFlush();
        if (hooksOff)
            unhooked::BeforeUndoChange();
        if (const std::error_code error = primitives::RenameNoReplace(part, to))
            throw fs::filesystem_error("cannot copy file", from, to, error);
    } catch (...) {
        std::error_code ignored;
        fs::remove(part, ignored);
        throw;
    }
}

// A rename that the system refused across volumes: copy, then remove the
// source only when the copy is complete. Like a rename, it either moves the
// file or leaves it where it was: when the copy or the removal of the source
// fails, the copy is removed again and the source stays whole.
void MoveAcrossVolumes(const fs::path& from, const fs::path& to)
{
    const fs::file_status source = fs::symlink_status(from);
    if (!fs::exists(source))
        Fail("cannot move", from, to, std::errc::no_such_file_or_directory);
    if (primitives::IsDirectory(to))
        Fail("cannot move", from, to, std::errc::is_a_directory);
    // A rename replaces what is at `to`; the copy below does not.
    if (primitives::EntryExists(to)) {
        BeforeChange(Change::Remove, to);
        primitives::RemoveEntry(to);
    }
    BeforeChange(Change::Copy, from);
    if (fs::is_symlink(source)) {
        fs::copy_symlink(from, to);
        primitives::GiveToFolderOwner(to);
    } else {
        CopyWhole(from, to);
    }
    try {
        // The copy is on the disk (CopyWhole) before its source goes.
        BeforeChange(Change::Remove, from);
        primitives::RemoveEntry(from);
    } catch (...) {
        std::error_code ignored;
        fs::remove(to, ignored);
        throw;
    }
}

// Sets aside what is at `path` (it exists): under the name already
// announced, else under a new one announced first.
void SetAside(ChangeJournal& journal, const fs::path& path, fs::path aside = {})
{
    if (aside.empty())
        aside = journal.TakePlannedAside(path);
    if (aside.empty()) {
        aside = SetAsideName(path);
        journal.Announce({.kind = JournalRecord::Kind::SetAside,
                          .path = path,
                          .aside = aside,
                          .asideProof = IdentityProof(path)});
    }
    if (const std::error_code error = primitives::RenameNoReplace(path, aside))
        throw fs::filesystem_error("cannot set aside", path, error);
}

// What identifies the file a move from `from` to `to` puts in place: the
// file itself where the rename stays on one volume, else its bytes.
std::string MoveProof(const fs::path& from, const fs::path& to)
{
    const fs::path folder = to.parent_path();
    if (primitives::IsDirectory(folder) && primitives::OnSameVolume(from, folder))
        return IdentityProof(from);
    return FileContentProof(from);
}

// A stream of a file (Windows' "file:stream") cannot be renamed to a name
// of its own: its bytes are kept instead.
bool IsStream([[maybe_unused]] const fs::path& path)
{
#ifdef _WIN32
    return path.filename().native().find(L':') != std::wstring::npos;
#else
    return false;
#endif
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in;
    in.exceptions(std::ios::failbit | std::ios::badbit);
    in.open(file, std::ios::in | std::ios::binary);
    std::string bytes;
    in.seekg(0, std::ios::end);
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteAll(const fs::path& file, std::string_view bytes)
{
    std::ofstream out;
    out.exceptions(std::ios::failbit | std::ios::badbit);
    const bool madeNow = primitives::GivesMadeEntriesAway() && !primitives::EntryExists(file);
    try {
        out.open(file, std::ios::out | std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (madeNow)
            primitives::GiveToFolderOwner(file);
    } catch (const std::ios_base::failure&) {
        // The system's reason is still in errno, set by the call that failed.
        const int reason = errno != 0 ? errno : EIO;
        throw WriteFailed(file, std::error_code(reason, std::generic_category()));
    }
}

// The folders that making `folder` makes, outermost first.
std::vector<fs::path> MissingFolders(const fs::path& folder)
{
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && !primitives::EntryExists(at); at = at.parent_path()) {
        missing.insert(missing.begin(), at);
        if (at == at.parent_path())
            break;
    }
    return missing;
}

bool MakeFolders(const fs::path& folder, const std::vector<fs::path>& missing)
{
    const bool made = fs::create_directories(folder);
    for (const fs::path& folderMade : missing)
        primitives::GiveToFolderOwner(folderMade);
    return made;
}

} // namespace

namespace unhooked {

void CreateDirectories(const fs::path& folder) { MakeFolders(folder, MissingFolders(folder)); }

void Move(const fs::path& from, const fs::path& to)
{
    const std::error_code error = primitives::RenameOnVolume(from, to);
    if (error == std::errc::cross_device_link)
        MoveAcrossVolumes(from, to);
    else if (error)
        throw fs::filesystem_error("cannot rename", from, to, error);
}

void MoveNoReplace(const fs::path& from, const fs::path& to)
{
    std::error_code error = primitives::RenameNoReplace(from, to);
    if (error == std::errc::cross_device_link) {
        if (!primitives::EntryExists(to)) {
            MoveAcrossVolumes(from, to);
            return;
        }
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error)
        throw fs::filesystem_error("cannot rename", from, to, error);
}

void WriteFile(const fs::path& file, std::string_view bytes) { WriteAll(file, bytes); }

namespace {
UndoHook& TheUndoHook()
{
    static UndoHook hook;
    return hook;
}
} // namespace

void BeforeUndoChange()
{
    if (const UndoHook& hook = TheUndoHook())
        hook();
}

UndoHook SetUndoHook(UndoHook hook) { return std::exchange(TheUndoHook(), std::move(hook)); }

HooksOff::HooksOff() : previous(std::exchange(hooksOff, true)) {}
HooksOff::~HooksOff() { hooksOff = previous; }

} // namespace unhooked

WriteFailed::WriteFailed(const fs::path& file, std::error_code reason)
    : std::ios_base::failure("cannot write " + QuotedPathText(file), reason), file(file)
{
}

bool Exists(const fs::path& path)
{
    BeforeRead(Read::Exists, path);
    return fs::exists(path);
}

bool EntryExists(const fs::path& path)
{
    BeforeRead(Read::EntryExists, path);
    return primitives::EntryExists(path);
}

bool IsDirectory(const fs::path& path)
{
    BeforeRead(Read::IsDirectory, path);
    return primitives::IsDirectory(path);
}

bool IsSameEntry(const fs::path& a, const fs::path& b)
{
    BeforeRead(Read::IsSameEntry, a);
    return primitives::IsSameEntry(a, b);
}

std::vector<Entry> DirectoryEntries(const fs::path& folder)
{
    BeforeRead(Read::DirectoryEntries, folder);
    std::vector<Entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries.push_back({entry.path(), primitives::IsListedDirectory(entry)});
    return entries;
}

fs::path CurrentFolder()
{
    BeforeRead(Read::CurrentFolder, {});
    return fs::current_path();
}

bool SameContent(const fs::path& a, const fs::path& b)
{
    BeforeRead(Read::SameContent, a);
    if (fs::file_size(a) != fs::file_size(b))
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second)
        Fail("cannot read", a, b, std::errc::io_error);
    // Compared a block at a time: a file may be larger than memory allows.
    std::vector<char> one(1 << 16);
    std::vector<char> other(one.size());
    while (first && second) {
        first.read(one.data(), static_cast<std::streamsize>(one.size()));
        second.read(other.data(), static_cast<std::streamsize>(other.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(one.begin(), one.begin() + first.gcount(), other.begin()))
            return false;
    }
    if (first.bad() || second.bad())
        Fail("cannot read", a, b, std::errc::io_error);
    return true;
}

std::string ReadFileBytes(const fs::path& file, std::size_t maxBytes)
{
    BeforeRead(Read::ReadFileBytes, file);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        Fail("cannot read", file, {}, std::errc::io_error);
    // A block at a time: the bound is a limit, not what the file holds.
    std::string bytes;
    std::vector<char> block(1 << 16);
    while (in && bytes.size() < maxBytes) {
        in.read(block.data(), static_cast<std::streamsize>(std::min(block.size(), maxBytes - bytes.size())));
        bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        Fail("cannot read", file, {}, std::errc::io_error);
    return bytes;
}

fs::path VolumeRoot(const fs::path& path) { return primitives::VolumeRoot(path); }

bool OnSameVolume(const fs::path& a, const fs::path& b) { return primitives::OnSameVolume(a, b); }

std::uintmax_t FreeBytes(const fs::path& path) { return primitives::FreeBytes(path); }

std::uintmax_t ClusterBytes(const fs::path& path) { return primitives::ClusterBytes(path); }

fs::path ResolvedFolder(const fs::path& folder) { return primitives::ResolvedFolder(folder); }

std::uintmax_t BytesToCopy(const fs::path& path, std::uintmax_t clusterBytes)
{
    const std::uintmax_t cluster = clusterBytes != 0 ? clusterBytes : 4096;
    const auto onVolume = [cluster](std::uintmax_t size) { return (size + cluster - 1) / cluster * cluster; };
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_regular_file(status))
        return onVolume(fs::file_size(path));
    if (!fs::is_directory(status))
        return 0;
    std::uintmax_t bytes = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
        if (!entry.is_symlink() && entry.is_regular_file())
            bytes += onVolume(entry.file_size());
    return bytes;
}

bool CreateDirectories(const fs::path& folder)
{
    BeforeChange(Change::CreateDirectories, folder);
    ChangeJournal* journal = ChangeJournal::Active();
    // A folder of an announced tree, or one above it, was announced with
    // the tree: the walk up is needed only to give folders away.
    const bool announced = journal == nullptr || journal->IsPlannedFolder(folder);
    if (announced && !primitives::GivesMadeEntriesAway())
        return fs::create_directories(folder);

    const std::vector<fs::path> missing = MissingFolders(folder);
    if (!announced) {
        JournalRecord record{.kind = JournalRecord::Kind::MakeFolders};
        for (const fs::path& made : missing)
            if (!journal->IsPlannedFolder(made))
                record.folders.push_back(made);
        if (!record.folders.empty())
            journal->Announce(std::move(record));
    }
    return MakeFolders(folder, missing);
}

void Copy(const fs::path& from, const fs::path& to)
{
    BeforeChange(Change::Copy, from);
    if (ChangeJournal* journal = ChangeJournal::Active()) {
        // Announced only for a place that is free: the undo removes it.
        if (primitives::EntryExists(to))
            Fail("cannot copy file", from, to, std::errc::file_exists);
        journal->Announce(
            {.kind = JournalRecord::Kind::Copy, .path = to, .from = from, .proof = FileContentProof(from)});
    }
    CopyWhole(from, to);
}

bool Remove(const fs::path& path)
{
    BeforeChange(Change::Remove, path);
    ChangeJournal* journal = ChangeJournal::Active();
    if (journal == nullptr)
        return primitives::RemoveEntry(path);
    if (!primitives::EntryExists(path))
        return false;
    if (IsStream(path)) {
        journal->Announce({.kind = JournalRecord::Kind::KeepBytes, .path = path, .proof = ReadAll(path)});
        primitives::RemoveEntry(path);
    } else {
        SetAside(*journal, path);
    }
    return true;
}

void Rename(const fs::path& from, const fs::path& to)
{
    BeforeChange(Change::Rename, from);
    ChangeJournal* journal = ChangeJournal::Active();
    if (journal == nullptr) {
        unhooked::Move(from, to);
        return;
    }
    // A move of its own is announced with the name that what it replaces
    // will have; one of an announced tree was announced with it.
    fs::path aside;
    if (!journal->IsPlannedMove(from, to)) {
        JournalRecord record{.kind = JournalRecord::Kind::Move, .path = to, .from = from, .proof = MoveProof(from, to)};
        if (primitives::EntryExists(to) && !primitives::IsDirectory(to)) {
            aside = record.aside = SetAsideName(to);
            record.asideProof = IdentityProof(to);
        }
        journal->Announce(std::move(record));
    }
    // What the rename would replace is set aside first. Asked of the rename
    // itself, so that the usual move into an empty place costs no more than
    // a plain rename.
    std::error_code error = primitives::RenameNoReplace(from, to);
    const bool occupied = error == std::errc::file_exists ||
                          (error == std::errc::cross_device_link && primitives::EntryExists(to));
    if (occupied && !primitives::IsDirectory(to)) {
        SetAside(*journal, to, aside);
        if (error == std::errc::file_exists)
            error = primitives::RenameNoReplace(from, to);
    }
    if (error == std::errc::cross_device_link)
        MoveAcrossVolumes(from, to);
    else if (error)
        throw fs::filesystem_error("cannot rename", from, to, error);
}

void WriteBytes(const fs::path& file, std::string_view bytes)
{
    BeforeChange(Change::WriteBytes, file);
    ChangeJournal* journal = ChangeJournal::Active();
    if (journal == nullptr) {
        WriteAll(file, bytes);
        return;
    }
    JournalRecord record{.kind = JournalRecord::Kind::Write, .path = file, .proof = ContentProof(bytes)};
    if (primitives::EntryExists(file)) {
        record.aside = SetAsideName(file);
        record.asideProof = IdentityProof(file);
    }
    const fs::path aside = record.aside;
    journal->Announce(std::move(record));
    if (!aside.empty())
        SetAside(*journal, file, aside);
    // Written under its part name, and given its own name once whole and
    // on the disk: a write cut off never passes for the file.
    const fs::path part = PartName(file);
    try {
        primitives::RemoveEntry(part);
        WriteAll(part, bytes);
        primitives::FlushFile(part);
        CountFlush();
        if (const std::error_code error = primitives::RenameNoReplace(part, file))
            throw fs::filesystem_error("cannot write", part, file, error);
    } catch (...) {
        std::error_code ignored;
        fs::remove(part, ignored);
        throw;
    }
}

std::vector<TreeEntry> ListTree(const fs::path& from)
{
    BeforeRead(Read::DirectoryEntries, from);
    return primitives::ListEntries(from);
}

std::uintmax_t ListTreeAhead(const fs::path& from, const fs::path& to)
{
    ChangeJournal* journal = ChangeJournal::Active();
    if (journal == nullptr || !primitives::IsDirectory(from))
        return 0;
    // A name and its proof, with room for a proof of the bytes (a move to
    // another drive) and the record's own framing.
    constexpr std::uintmax_t perFile = 96;
    constexpr std::uintmax_t unit = sizeof(fs::path::value_type);
    std::vector<TreeEntry> entries = ListTree(from);
    std::uintmax_t bytes = 0;
    for (const TreeEntry& entry : entries)
        if (!entry.isDirectory)
            bytes += entry.name.size() * unit + perFile;
    // What the destination holds is named too, and a file the move replaces
    // by its set-aside name beside it (a whole path) as well.
    const std::uintmax_t asideBytes = to.native().size() + 16;
    if (primitives::IsDirectory(to))
        for (const TreeEntry& held : ListTree(to))
            bytes += (2 * held.name.size() + asideBytes) * unit + 2 * perFile;
    journal->KeepListedAhead(from, std::move(entries));
    return bytes;
}

std::vector<TreeEntry> BeginTreeMove(const fs::path& from, const fs::path& to)
{
    ChangeJournal* journal = ChangeJournal::Active();
    std::optional<std::vector<TreeEntry>> listed;
    if (journal != nullptr)
        listed = journal->TakeListedAhead(from);
    if (!listed)
        listed = ListTree(from);
    if (journal == nullptr)
        return std::move(*listed);

    // One record for the whole tree: its files by name, each with what
    // identifies it, the folders the move makes above `to`, and what `to`
    // held already, with the set-aside name of each file the move replaces.
    JournalRecord record{.kind = JournalRecord::Kind::Tree, .path = to, .from = from};
    fs::path existing = to; // outermost first
    for (; !existing.empty() && !primitives::EntryExists(existing); existing = existing.parent_path()) {
        record.folders.insert(record.folders.begin(), existing);
        if (existing == existing.parent_path())
            break;
    }

    // Files that stay on their volume keep what identifies them on it;
    // those copied to another are known by their bytes.
    const bool oneVolume = primitives::IsDirectory(existing) && primitives::OnSameVolume(from, existing);
    // The proofs go to the record; the move needs the names only.
    for (TreeEntry& entry : *listed)
        if (!entry.isDirectory)
            record.files.push_back(
                {entry.name, oneVolume ? std::move(entry.proof) : FileContentProof(from / entry.name)});

    std::unordered_map<fs::path::string_type, fs::path> asides;
    const std::size_t toLength = to.native().size() + 1;
    const std::function<void(const fs::path&, const fs::path&)> held = [&](const fs::path& target,
                                                                          const fs::path& source) {
        for (const fs::directory_entry& entry : fs::directory_iterator(target)) {
            const fs::path name = entry.path().filename();
            const bool folder = primitives::IsListedDirectory(entry);
            TreeHeld was{entry.path().native().substr(toLength)};
            // A file that the move replaces gets its set-aside name now.
            if (!folder && primitives::EntryExists(source / name) && !primitives::IsDirectory(source / name)) {
                was.aside = SetAsideName(entry.path());
                was.asideProof = IdentityProof(entry.path());
                asides[entry.path().native()] = was.aside;
            }
            record.held.push_back(std::move(was));
            if (folder)
                held(entry.path(), source / name);
        }
    };
    if (record.folders.empty() && primitives::IsDirectory(to))
        held(to, from);
    std::vector<fs::path> foldersAbove = record.folders;
    journal->Announce(std::move(record));
    journal->PlanTree(from, to, std::move(foldersAbove), std::move(asides));
    return std::move(*listed);
}

ChangeHook SetChangeHook(ChangeHook hook)
{
    return std::exchange(TheChangeHook(), std::move(hook));
}

ReadHook SetReadHook(ReadHook hook)
{
    return std::exchange(TheReadHook(), std::move(hook));
}

CopyHook SetCopyHook(CopyHook hook)
{
    return std::exchange(TheCopyHook(), std::move(hook));
}

} // namespace disk
