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
    if (hooksOff)
        return;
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

// Copies a file and checks that all of it arrived. Whatever goes wrong, the
// copy is removed again: a copy that is not whole never stays.
void CopyWhole(const fs::path& from, const fs::path& to)
{
    if (primitives::EntryExists(to))
        Fail("cannot copy file", from, to, std::errc::file_exists);
    try {
        const std::uintmax_t size = fs::file_size(from);
        primitives::CopyOneFile(from, to);
        if (const CopyHook& hook = TheCopyHook(); hook && !hooksOff)
            hook(from, to);
        const std::uintmax_t copied = fs::file_size(to);
        if (copied != size) {
            // A short copy: the disk ran full as it was written, unless there
            // is still room for what is missing.
            const std::uintmax_t room = primitives::FreeBytes(to.parent_path());
            const bool full = copied < size && room < size - copied + 4096;
            Fail("cannot copy file: the copy came out short", from, to,
                 full ? std::errc::no_space_on_device : std::errc::io_error);
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove(to, ignored);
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
    } else {
        CopyWhole(from, to);
    }
    try {
        // The copy is on the disk before its source goes.
        if (!fs::is_symlink(source) && ChangeJournal::Active() != nullptr && ChangeJournal::Active()->HasFile()) {
            primitives::FlushFile(to);
            CountFlush();
        }
        BeforeChange(Change::Remove, from);
        primitives::RemoveEntry(from);
    } catch (...) {
        std::error_code ignored;
        fs::remove(to, ignored);
        throw;
    }
}

// Sets aside what is at `path` (it exists) and records it: under the name
// already announced, else under a new one announced first.
void SetAside(ChangeJournal& journal, const fs::path& path, fs::path aside = {})
{
    if (aside.empty())
        aside = journal.TakePlannedAside(path);
    if (aside.empty()) {
        aside = SetAsideName(path);
        journal.Announce({Intent::Kind::SetAside, {PathField(path), PathField(aside)}});
    }
    if (const std::error_code error = primitives::RenameNoReplace(path, aside))
        throw fs::filesystem_error("cannot set aside", path, error);
    journal.Record({JournalEntry::Kind::SetAside, path, aside});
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
    try {
        out.open(file, std::ios::out | std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
    } catch (const std::ios_base::failure&) {
        // The system's reason is still in errno, set by the call that failed.
        const int reason = errno != 0 ? errno : EIO;
        throw WriteFailed(file, std::error_code(reason, std::generic_category()));
    }
}

} // namespace

namespace unhooked {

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
    if (journal == nullptr)
        return fs::create_directories(folder);

    // The folders that are missing, outermost first, to be recorded once
    // they are there.
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && !primitives::EntryExists(at); at = at.parent_path()) {
        missing.insert(missing.begin(), at);
        if (at == at.parent_path())
            break;
    }
    if (journal->HasFile()) {
        Intent intent{Intent::Kind::MakeFolders, {}};
        for (const fs::path& made : missing)
            if (!journal->IsPlannedFolder(made))
                intent.fields.push_back(PathField(made));
        if (!intent.fields.empty())
            journal->Announce(intent);
    }
    // Whatever part of the chain was made before a failure is recorded too.
    try {
        const bool created = fs::create_directories(folder);
        for (const fs::path& made : missing)
            journal->Record({JournalEntry::Kind::CreatedFolder, made});
        return created;
    } catch (...) {
        for (const fs::path& made : missing)
            if (primitives::IsDirectory(made))
                journal->Record({JournalEntry::Kind::CreatedFolder, made});
        throw;
    }
}

void Copy(const fs::path& from, const fs::path& to)
{
    BeforeChange(Change::Copy, from);
    ChangeJournal* journal = ChangeJournal::Active();
    if (journal != nullptr && journal->HasFile()) {
        // Announced only for a place that is free: the undo removes it.
        if (primitives::EntryExists(to))
            Fail("cannot copy file", from, to, std::errc::file_exists);
        journal->Announce({Intent::Kind::Copy, {PathField(from), PathField(to)}});
    }
    CopyWhole(from, to);
    if (journal != nullptr) {
        journal->Record({JournalEntry::Kind::Created, to});
        // On the disk before a later step relies on it.
        if (journal->HasFile()) {
            primitives::FlushFile(to);
            CountFlush();
        }
    }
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
        std::string bytes = ReadAll(path);
        journal->Announce({Intent::Kind::KeepBytes, {PathField(path), bytes}});
        primitives::RemoveEntry(path);
        journal->Record({JournalEntry::Kind::KeptBytes, path, {}, std::move(bytes)});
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
    if (journal->HasFile() && !journal->IsPlannedMove(from, to)) {
        if (primitives::EntryExists(to) && !primitives::IsDirectory(to))
            aside = SetAsideName(to);
        journal->Announce({Intent::Kind::Moves, {"m", PathField(from), PathField(to), PathField(aside)}});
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
    journal->Record({JournalEntry::Kind::Moved, to, from});
}

void WriteBytes(const fs::path& file, std::string_view bytes)
{
    BeforeChange(Change::WriteBytes, file);
    ChangeJournal* journal = ChangeJournal::Active();
    if (journal != nullptr) {
        const bool there = primitives::EntryExists(file);
        const fs::path aside = there && journal->HasFile() ? SetAsideName(file) : fs::path();
        journal->Announce({Intent::Kind::Write, {PathField(file), PathField(aside)}});
        if (there)
            SetAside(*journal, file, aside.empty() ? SetAsideName(file) : aside);
        // Recorded before the write: a write that breaks off leaves a part
        // of the file, which goes again with the rest.
        journal->Record({JournalEntry::Kind::Created, file});
    }
    WriteAll(file, bytes);
    if (journal != nullptr && journal->HasFile()) {
        primitives::FlushFile(file);
        CountFlush();
    }
}

void AnnounceTreeMove(const fs::path& from, const fs::path& to)
{
    ChangeJournal* journal = ChangeJournal::Active();
    if (journal == nullptr || !journal->HasFile())
        return;
    // One record for the whole tree, naming its files only where `to` held
    // something already: what recovery finds under `to` that it did not
    // hold came from `from`. A move into a new place costs one record.
    Intent intent{Intent::Kind::Tree, {PathField(from), PathField(to)}};
    std::vector<fs::path> foldersAbove; // outermost first
    for (fs::path at = to; !at.empty() && !primitives::EntryExists(at); at = at.parent_path()) {
        foldersAbove.insert(foldersAbove.begin(), at);
        if (at == at.parent_path())
            break;
    }
    for (const fs::path& folder : foldersAbove)
        intent.fields.insert(intent.fields.end(), {"d", PathField(folder)});

    std::unordered_map<fs::path::string_type, fs::path> asides;
    const std::function<void(const fs::path&, const fs::path&)> held = [&](const fs::path& target,
                                                                          const fs::path& source) {
        for (const fs::directory_entry& entry : fs::directory_iterator(target)) {
            const fs::path name = entry.path().filename();
            const bool folder = primitives::IsListedDirectory(entry);
            // A file that the move replaces gets its set-aside name now.
            fs::path aside;
            if (!folder && primitives::EntryExists(source / name) && !primitives::IsDirectory(source / name)) {
                aside = SetAsideName(entry.path());
                asides[entry.path().native()] = aside;
            }
            intent.fields.insert(intent.fields.end(), {"e", PathField(entry.path()), PathField(aside)});
            if (folder)
                held(entry.path(), source / name);
        }
    };
    if (foldersAbove.empty() && primitives::IsDirectory(to))
        held(to, from);
    journal->Announce(intent);
    journal->PlanTree(from, to, std::move(foldersAbove), std::move(asides));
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
