// The disk unit's shared part: the hooks that tests use to make a read or a
// change fail, and the move across volumes. What each system answers its own
// way comes from its primitives (disk/primitives.h).

#include "disk/disk.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include "disk/primitives.h"

namespace fs = std::filesystem;

namespace disk {

namespace {

ChangeHook& TheChangeHook()
{
    static ChangeHook hook;
    return hook;
}

void BeforeChange(Change change, const fs::path& path)
{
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

[[noreturn]] void Fail(const char* what, const fs::path& a, const fs::path& b, std::errc error)
{
    throw fs::filesystem_error(what, a, b, std::make_error_code(error));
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
    try {
        BeforeChange(Change::Copy, from);
        if (fs::is_symlink(source))
            fs::copy_symlink(from, to);
        else
            fs::copy_file(from, to);
        BeforeChange(Change::Remove, from);
        primitives::RemoveEntry(from);
    } catch (...) {
        std::error_code ignored;
        fs::remove(to, ignored);
        throw;
    }
}

} // namespace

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

bool CreateDirectories(const fs::path& folder)
{
    BeforeChange(Change::CreateDirectories, folder);
    return fs::create_directories(folder);
}

void Copy(const fs::path& from, const fs::path& to)
{
    BeforeChange(Change::Copy, from);
    fs::copy_file(from, to);
}

bool Remove(const fs::path& path)
{
    BeforeChange(Change::Remove, path);
    return primitives::RemoveEntry(path);
}

void Rename(const fs::path& from, const fs::path& to)
{
    BeforeChange(Change::Rename, from);
    const std::error_code error = primitives::RenameOnVolume(from, to);
    if (error == std::errc::cross_device_link)
        MoveAcrossVolumes(from, to);
    else if (error)
        throw fs::filesystem_error("cannot rename", from, to, error);
}

void WriteBytes(const fs::path& file, std::string_view bytes)
{
    BeforeChange(Change::WriteBytes, file);
    std::ofstream out;
    out.exceptions(std::ios::failbit | std::ios::badbit);
    out.open(file, std::ios::out | std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
}

ChangeHook SetChangeHook(ChangeHook hook)
{
    return std::exchange(TheChangeHook(), std::move(hook));
}

ReadHook SetReadHook(ReadHook hook)
{
    return std::exchange(TheReadHook(), std::move(hook));
}

} // namespace disk
