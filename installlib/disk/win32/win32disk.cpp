// The disk primitives of the Windows build. std::filesystem of the mingw
// runtime tests entries with _wstat, which follows links and cannot see a
// file's alternate data streams (the download mark); these primitives
// therefore ask Windows directly, with wide paths.

#include <windows.h>

#include <string>

#include "disk/primitives.h"

namespace fs = std::filesystem;

namespace {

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
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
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

} // namespace

namespace disk::primitives {

bool EntryExists(const fs::path& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const fs::path& path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !IsLink(path, attributes);
}

// The listing does not tell links from folders here: ask for each entry.
bool IsListedDirectory(const fs::directory_entry& entry) { return IsDirectory(entry.path()); }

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

bool IsSameEntry(const fs::path& a, const fs::path& b)
{
    EntryId first, second;
    return GetEntryId(a, first) && GetEntryId(b, second) && first == second;
}

std::error_code RenameOnVolume(const fs::path& from, const fs::path& to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return {};
    return Win32Error(GetLastError());
}

std::error_code RenameNoReplace(const fs::path& from, const fs::path& to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), 0))
        return {};
    return Win32Error(GetLastError());
}

void CopyOneFile(const fs::path& from, const fs::path& to)
{
    // Not std::filesystem::copy_file: mingw's returns normally after a short
    // write on a full disk. CopyFileExW reports it, and copies the file's
    // streams (its download mark) as a rename would keep them.
    if (!CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS))
        throw fs::filesystem_error("cannot copy file", from, to, Win32Error(GetLastError()));
}

fs::path VolumeRoot(const fs::path& path)
{
    wchar_t root[MAX_PATH + 1];
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1))
        throw fs::filesystem_error("cannot get volume", path, Win32Error(GetLastError()));
    return fs::path(root);
}

bool OnSameVolume(const fs::path& a, const fs::path& b)
{
    const std::wstring first = VolumeRoot(a).native();
    const std::wstring second = VolumeRoot(b).native();
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

std::uintmax_t FreeBytes(const fs::path& path)
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(VolumeRoot(path).c_str(), &available, nullptr, nullptr))
        throw fs::filesystem_error("cannot get free space", path, Win32Error(GetLastError()));
    return available.QuadPart;
}

std::uintmax_t ClusterBytes(const fs::path& path)
{
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (!GetDiskFreeSpaceW(VolumeRoot(path).c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters) ||
        sectorsPerCluster == 0 || bytesPerSector == 0)
        return 4096;
    return static_cast<std::uintmax_t>(sectorsPerCluster) * bytesPerSector;
}

// The folder opened (a junction or a link is followed) and its final path
// asked of the handle: "\\?\D:\Games" or "\\?\UNC\server\share".
fs::path ResolvedFolder(const fs::path& folder)
{
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw fs::filesystem_error("cannot open folder", folder, Win32Error(GetLastError()));
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (length >= path.size()) {
        path.resize(length);
        length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    }
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (length == 0 || length >= path.size())
        throw fs::filesystem_error("cannot resolve folder", folder, Win32Error(error));
    path.resize(length);
    if (path.starts_with(L"\\\\?\\UNC\\"))
        return fs::path(L"\\\\" + path.substr(8));
    if (path.starts_with(L"\\\\?\\"))
        return fs::path(path.substr(4));
    return fs::path(path);
}

} // namespace disk::primitives
