#include "disk/disk.h"

#include <fstream>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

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

#ifdef _WIN32

// std::filesystem of the mingw runtime tests entries with _wstat, which
// follows links and cannot see a file's alternate data streams (the download
// mark); these primitives therefore ask Windows directly, with wide paths.

std::error_code Win32Error(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_DIR_NOT_EMPTY:
        return std::make_error_code(std::errc::directory_not_empty);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_NOT_SAME_DEVICE:
        return std::make_error_code(std::errc::cross_device_link);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    default:
        return {static_cast<int>(error), std::system_category()};
    }
}

bool IsNothingThere(DWORD error)
{
    // ERROR_INVALID_NAME: a stream name on a volume without streams (FAT).
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

// The entry's attributes, or INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD Attributes(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (!IsNothingThere(error))
            throw fs::filesystem_error("cannot get file attributes", path, Win32Error(error));
    }
    return attributes;
}

// Symbolic links, junctions and WSL links are "name surrogates"; other
// reparse points (cloud placeholders of OneDrive, deduplicated files) are
// the folders and files they look like.
bool IsLink(const fs::path& path, DWORD attributes)
{
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    std::wstring name = path.native();
    while (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/'))
        name.pop_back();
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(name.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return true; // unknown: never enter it
    FindClose(find);
    return IsReparseTagNameSurrogate(data.dwReserved0);
}

bool EntryExistsHere(const fs::path& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectoryHere(const fs::path& path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !IsLink(path, attributes);
}

// Removes the entry itself: a link to a folder goes as the link.
bool RemoveEntry(const fs::path& path)
{
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                                 : DeleteFileW(path.c_str());
    if (!removed)
        throw fs::filesystem_error("cannot remove", path, Win32Error(GetLastError()));
    return true;
}

struct EntryId {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const EntryId&) const = default;
};

bool GetEntryId(const fs::path& path, EntryId& id)
{
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (known)
        id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return known;
}

bool IsSameEntryHere(const fs::path& a, const fs::path& b)
{
    EntryId first, second;
    return GetEntryId(a, first) && GetEntryId(b, second) && first == second;
}

// Renames on one volume; a cross-volume refusal comes back as
// errc::cross_device_link.
std::error_code RenameOnVolume(const fs::path& from, const fs::path& to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return {};
    return Win32Error(GetLastError());
}

#else

bool EntryExistsHere(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

bool IsDirectoryHere(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

bool RemoveEntry(const fs::path& path) { return fs::remove(path); }

bool IsSameEntryHere(const fs::path& a, const fs::path& b)
{
    struct stat first {};
    struct stat second {};
    return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::error_code RenameOnVolume(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    return error;
}

#endif

// A rename that the system refused across volumes: copy, then remove the
// source only when the copy is complete. Like a rename, it either moves the
// file or leaves it where it was: when the copy or the removal of the source
// fails, the copy is removed again and the source stays whole.
void MoveAcrossVolumes(const fs::path& from, const fs::path& to)
{
    const fs::file_status source = fs::symlink_status(from);
    if (!fs::exists(source))
        Fail("cannot move", from, to, std::errc::no_such_file_or_directory);
    if (IsDirectoryHere(to))
        Fail("cannot move", from, to, std::errc::is_a_directory);
    // A rename replaces what is at `to`; the copy below does not.
    if (EntryExistsHere(to)) {
        BeforeChange(Change::Remove, to);
        RemoveEntry(to);
    }
    try {
        BeforeChange(Change::Copy, from);
        if (fs::is_symlink(source))
            fs::copy_symlink(from, to);
        else
            fs::copy_file(from, to);
        BeforeChange(Change::Remove, from);
        RemoveEntry(from);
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
    return EntryExistsHere(path);
}

bool IsDirectory(const fs::path& path)
{
    BeforeRead(Read::IsDirectory, path);
    return IsDirectoryHere(path);
}

bool IsSameEntry(const fs::path& a, const fs::path& b)
{
    BeforeRead(Read::IsSameEntry, a);
    return IsSameEntryHere(a, b);
}

std::vector<Entry> DirectoryEntries(const fs::path& folder)
{
    BeforeRead(Read::DirectoryEntries, folder);
    std::vector<Entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
#ifdef _WIN32
        const bool isDirectory = IsDirectoryHere(entry.path());
#else
        // The listing's own entry type: no further query per entry.
        const bool isDirectory = !entry.is_symlink() && entry.is_directory();
#endif
        entries.push_back({entry.path(), isDirectory});
    }
    return entries;
}

fs::path CurrentFolder()
{
    BeforeRead(Read::CurrentFolder, {});
    return fs::current_path();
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
    return RemoveEntry(path);
}

void Rename(const fs::path& from, const fs::path& to)
{
    BeforeChange(Change::Rename, from);
    const std::error_code error = RenameOnVolume(from, to);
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
