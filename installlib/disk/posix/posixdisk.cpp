// The disk primitives of the Linux build: std::filesystem on the entries
// themselves (symlink_status), and lstat for an entry's identity.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "disk/primitives.h"

namespace fs = std::filesystem;

namespace {

struct stat StatOf(const fs::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        throw fs::filesystem_error("cannot get file status", path, std::error_code(errno, std::generic_category()));
    return info;
}

} // namespace

namespace disk::primitives {

bool EntryExists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

bool IsDirectory(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

// The listing's own entry type: no further query per entry.
bool IsListedDirectory(const fs::directory_entry& entry) { return !entry.is_symlink() && entry.is_directory(); }

bool RemoveEntry(const fs::path& path) { return fs::remove(path); }

bool IsSameEntry(const fs::path& a, const fs::path& b)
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

std::error_code RenameNoReplace(const fs::path& from, const fs::path& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    const int error = errno;
    // A file system that cannot tell (EINVAL), an older kernel (ENOSYS, which
    // glibc turns into EINVAL), a sandbox's filter (EPERM or ENOSYS): look
    // first, then rename. A real refusal (an immutable folder's EPERM) comes
    // back from the rename itself.
    if (error != EINVAL && error != ENOSYS && error != EPERM)
        return std::error_code(error, std::generic_category());
    if (EntryExists(to))
        return std::make_error_code(std::errc::file_exists);
    return RenameOnVolume(from, to);
}

void CopyOneFile(const fs::path& from, const fs::path& to) { fs::copy_file(from, to); }

// The mount point: the last folder upwards that is still on the same device.
fs::path VolumeRoot(const fs::path& path)
{
    fs::path root = fs::absolute(path).lexically_normal();
    const dev_t device = StatOf(root).st_dev;
    while (root.has_relative_path()) {
        fs::path parent = root.parent_path();
        if (parent == root || StatOf(parent).st_dev != device)
            break;
        root = std::move(parent);
    }
    return root;
}

bool OnSameVolume(const fs::path& a, const fs::path& b) { return StatOf(a).st_dev == StatOf(b).st_dev; }

std::uintmax_t FreeBytes(const fs::path& path)
{
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0)
        throw fs::filesystem_error("cannot get free space", path, std::error_code(errno, std::generic_category()));
    return static_cast<std::uintmax_t>(volume.f_bavail) * volume.f_frsize;
}

// The fragment size: the unit statvfs counts free room in.
std::uintmax_t ClusterBytes(const fs::path& path)
{
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0 || volume.f_frsize == 0)
        return 4096;
    return volume.f_frsize;
}

fs::path ResolvedFolder(const fs::path& folder) { return fs::canonical(folder); }

} // namespace disk::primitives
