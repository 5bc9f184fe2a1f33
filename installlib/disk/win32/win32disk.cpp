// The disk primitives of the Windows build. std::filesystem of the mingw
// runtime tests entries with _wstat, which follows links and cannot see a
// file's alternate data streams (the download mark); these primitives
// therefore ask Windows directly, with wide paths.

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include <string>

#include "disk/primitives.h"
#include "platform/win32/elevation.h"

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
    bool operator==(const EntryId& other) const
    {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
    // Not part of what makes two paths one entry: the time of the last
    // write, which a rename keeps and a file made anew under a file index
    // used again (as Wine's inode numbers are) does not.
    FILETIME lastWrite{};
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
        id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.ftLastWriteTime};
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

std::string EntryIdentity(const fs::path& path)
{
    EntryId id;
    if (!GetEntryId(path, id))
        return {};
    std::string identity = std::to_string(id.volume);
    for (const DWORD part : {id.indexHigh, id.indexLow, id.lastWrite.dwHighDateTime, id.lastWrite.dwLowDateTime}) {
        identity += ':';
        identity += std::to_string(part);
    }
    return identity;
}

std::optional<EntryBirth> BirthOf(const fs::path&) { return std::nullopt; }

namespace {

// Each folder is listed before what it holds, and entered only when it is
// a real folder: a link or junction to one is a file of the listing.
void ListEntriesInto(const fs::path& folder, const fs::path::string_type& prefix, std::vector<TreeEntry>& entries)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        fs::path::string_type name = prefix + entry.path().filename().native();
        if (IsListedDirectory(entry)) {
            const fs::path::string_type inside = name + L'\\';
            entries.push_back({std::move(name), {}, true});
            ListEntriesInto(entry.path(), inside, entries);
            continue;
        }
        const std::string identity = EntryIdentity(entry.path());
        std::string proof;
        if (!identity.empty()) {
            proof = "i";
            proof.append(identity);
        }
        entries.push_back({std::move(name), std::move(proof)});
    }
}

} // namespace

std::vector<TreeEntry> ListEntries(const fs::path& folder)
{
    std::vector<TreeEntry> entries;
    ListEntriesInto(folder, {}, entries);
    return entries;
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

bool GivesMadeEntriesAway() { return false; }

void GiveToFolderOwner(const fs::path&) {}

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

// --- The journal on disk ------------------------------------------------------
// An elevated run keeps its journal in a folder that only administrators and
// the system can write, owned by the administrators: a process of the same
// user without elevation can neither write there nor make a file owned by
// them. A run without elevation trusts only what its own account owns.

namespace {

[[noreturn]] void RaiseLast(const char* what, const fs::path& path)
{
    throw fs::filesystem_error(what, path, Win32Error(GetLastError()));
}

// Under Wine every process of the user runs elevated: there is no less
// privileged process of it that could plant a journal, and Wine shows the
// user as the owner of what an elevated process makes.
bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether the owner is one this run may trust: the administrators or the
// system when elevated, else this account itself.
bool TrustedOwner(PSID owner)
{
    if (owner == nullptr)
        return false;
    if (ProcessRunsElevated() && !UnderWine()) {
        return IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid);
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return known && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

bool OwnedByTrusted(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    const bool trusted = TrustedOwner(owner);
    LocalFree(descriptor);
    return trusted;
}

class Win32LockedFile final : public disk::primitives::LockedFile {
public:
    Win32LockedFile(fs::path file, HANDLE handle) : path(std::move(file)), handle(handle) {}
    ~Win32LockedFile() override
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }

    void AppendDurably(std::string_view bytes) override
    {
        LARGE_INTEGER end{};
        SetFilePointerEx(handle, end, nullptr, FILE_END);
        while (!bytes.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
            if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr))
                RaiseLast("cannot write the journal", path);
            bytes.remove_prefix(written);
        }
        if (!FlushFileBuffers(handle))
            RaiseLast("cannot flush the journal", path);
    }

    bool CutBackDurably(std::uintmax_t size) noexcept override
    {
        LARGE_INTEGER length{};
        length.QuadPart = static_cast<LONGLONG>(size);
        return SetFilePointerEx(handle, length, nullptr, FILE_BEGIN) && SetEndOfFile(handle) &&
               FlushFileBuffers(handle);
    }

    std::string ReadAll() override
    {
        LARGE_INTEGER start{};
        SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
        std::string bytes;
        char buffer[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr))
                RaiseLast("cannot read the journal", path);
            if (got == 0)
                return bytes;
            bytes.append(buffer, got);
        }
    }

    void RemoveFile() override
    {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            RaiseLast("cannot remove the journal", path);
    }

private:
    fs::path path;
    HANDLE handle;
};

} // namespace

namespace disk::primitives {

void FlushFile(const fs::path& file)
{
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        RaiseLast("cannot open to flush", file);
    const bool flushed = FlushFileBuffers(handle);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!flushed)
        throw fs::filesystem_error("cannot flush", file, Win32Error(error));
}

// NTFS logs a rename as it makes it: the flush of a file that follows in the
// journal carries it too.
void FlushFolder(const fs::path&) {}

void MakePrivateFolder(const fs::path& folder)
{
    fs::create_directories(folder.parent_path());
    // Full control for the system and the administrators, and for the
    // account itself when it runs without elevation; nothing inherited.
    const wchar_t* const sddl = ProcessRunsElevated() ? L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
                                           : L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        RaiseLast("cannot describe the folder's access", folder);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool created = CreateDirectoryW(folder.c_str(), &attributes);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (!created && error != ERROR_ALREADY_EXISTS)
        throw fs::filesystem_error("cannot create the folder", folder, Win32Error(error));
    const HANDLE handle = CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        RaiseLast("cannot open the folder", folder);
    const DWORD attributesNow = GetFileAttributesW(folder.c_str());
    const bool trusted = OwnedByTrusted(handle) && attributesNow != INVALID_FILE_ATTRIBUTES &&
                         !(attributesNow & FILE_ATTRIBUTE_REPARSE_POINT);
    CloseHandle(handle);
    if (!trusted)
        throw fs::filesystem_error("the folder is not this account's own", folder,
                                   std::make_error_code(std::errc::permission_denied));
}

std::unique_ptr<LockedFile> LockedFile::CreateNew(const fs::path& file)
{
    // Shared for reading only: another run finds it busy.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        RaiseLast("cannot create the journal", file);
    return std::make_unique<Win32LockedFile>(file, handle);
}

std::unique_ptr<LockedFile> LockedFile::OpenExisting(const fs::path& file)
{
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return nullptr;
        throw fs::filesystem_error("cannot open the journal", file, Win32Error(error));
    }
    if (!OwnedByTrusted(handle)) {
        CloseHandle(handle);
        throw fs::filesystem_error("the journal is not this account's own", file,
                                   std::make_error_code(std::errc::permission_denied));
    }
    return std::make_unique<Win32LockedFile>(file, handle);
}

} // namespace disk::primitives

void disk::primitives::MakeDeletable(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}
