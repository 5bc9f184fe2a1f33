// The disk primitives of the Linux build: std::filesystem on the entries
// themselves (symlink_status), and lstat for an entry's identity.

#include <sys/stat.h>

#include "disk/primitives.h"

namespace fs = std::filesystem;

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

} // namespace disk::primitives
