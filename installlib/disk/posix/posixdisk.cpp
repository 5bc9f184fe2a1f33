// The disk primitives of the Linux build: std::filesystem on the entries
// themselves (symlink_status), and lstat for an entry's identity.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>

#include "disk/owneraccount.h"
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

namespace {

// Not the device number: it may change when the drive is mounted again
// (after a restart), the inode and the time of the last write do not. An
// inode that a new file is given again has a time of its own.
std::string Identity(const struct stat& entry)
{
    std::string identity = std::to_string(entry.st_ino);
    identity += ':';
    identity += std::to_string(entry.st_mtim.tv_sec);
    identity += '.';
    identity += std::to_string(entry.st_mtim.tv_nsec);
    return identity;
}

} // namespace

std::string EntryIdentity(const fs::path& path)
{
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0)
        return {};
    return Identity(entry);
}

namespace {

std::int64_t Nanoseconds(const struct statx_timestamp& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::int64_t NowNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Listing {
    Listing(fs::path listed, bool byBirth) : folder(std::move(listed)), byBirth(byBirth)
    {
        madeBy += std::to_string(NowNanoseconds());
    }

    // "b<inode>:<time>": the file with that inode that was made by the
    // time the listing began.
    std::string BirthProof(ino_t inode) const
    {
        std::string proof(1, 'b');
        proof.append(std::to_string(inode));
        proof.append(madeBy);
        return proof;
    }

    fs::path folder;            // the folder listed
    std::string madeBy = ":";   // ":<time>", when the listing began
    bool byBirth;               // the volume keeps when each file was made
    bool inodeChecked = false;
    std::vector<TreeEntry> entries{};

    [[noreturn]] void Fail(const char* what, const std::string& name) const
    {
        throw fs::filesystem_error(what, folder / name, std::error_code(errno, std::generic_category()));
    }
};

// The folder `name` inside the listed one ("" for itself), opened from the
// open folder above it: no walk along the whole path again.
DIR* OpenFolder(int above, const char* entry, const std::string& name, const Listing& listing)
{
    const int fd = openat(above, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* const open = fd < 0 ? nullptr : fdopendir(fd);
    if (open == nullptr) {
        const int error = errno;
        if (fd >= 0)
            close(fd);
        errno = error;
        listing.Fail("cannot list", name);
    }
    return open;
}

void ListEntriesInto(DIR* open, const std::string& prefix, Listing& listing);

// The folder `entry` of the open one, `name` inside the listed one: listed
// itself, then what it holds.
void ListFolderInto(DIR* above, const char* entry, std::string name, Listing& listing)
{
    const std::string prefix = name + '/';
    listing.entries.push_back({std::move(name), {}, true});
    ListEntriesInto(OpenFolder(dirfd(above), entry, listing.entries.back().name, listing), prefix, listing);
}

// `prefix` is the folder's name inside the listed one with a slash after
// it, or "" for the listed one itself.
void ListEntriesInto(DIR* open, const std::string& prefix, Listing& listing)
{
    struct Closer {
        DIR* open;
        ~Closer() { closedir(open); }
    } closer{open};
    while (const dirent* entry = readdir(open)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        std::string name = prefix;
        name.append(entryName);
        if (entry->d_type == DT_DIR) {
            ListFolderInto(open, entry->d_name, std::move(name), listing);
            continue;
        }
        // The listing's inode is the file's own on the usual file systems;
        // asked once of the first file, in case this one lists others.
        const bool askFile = entry->d_type == DT_UNKNOWN || !listing.byBirth || !listing.inodeChecked;
        struct stat status {};
        if (askFile && fstatat(dirfd(open), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            listing.Fail("cannot read", name);
        if (askFile && S_ISDIR(status.st_mode)) {
            ListFolderInto(open, entry->d_name, std::move(name), listing);
            continue;
        }
        if (askFile && listing.byBirth && !listing.inodeChecked) {
            listing.inodeChecked = true;
            listing.byBirth = status.st_ino == entry->d_ino;
        }
        std::string proof;
        if (listing.byBirth) {
            proof = listing.BirthProof(askFile ? status.st_ino : entry->d_ino);
        } else {
            proof.assign(1, 'i');
            proof.append(Identity(status));
        }
        listing.entries.push_back({std::move(name), std::move(proof)});
    }
}

} // namespace

std::optional<EntryBirth> BirthOf(const fs::path& path)
{
    struct statx status {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0 ||
        (status.stx_mask & STATX_BTIME) == 0)
        return std::nullopt;
    return EntryBirth{status.stx_ino, Nanoseconds(status.stx_btime)};
}

std::vector<TreeEntry> ListEntries(const fs::path& folder)
{
    // A file made after the listing began is made later by the file
    // system's clock too: it never passes for one listed, even under an
    // inode the listed one had. So the listing's own inode and its time
    // identify each file, without asking the file.
    // The folder's own birth time says whether its volume keeps them.
    Listing listing(folder, BirthOf(folder).has_value());
    ListEntriesInto(OpenFolder(AT_FDCWD, folder.c_str(), {}, listing), {}, listing);
    return std::move(listing.entries);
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

bool GivesMadeEntriesAway() { return geteuid() == 0; }

void GiveToFolderOwner(const fs::path& made)
{
    // The folder the entry lies in, through a link to it (a prefix's
    // Documents).
    struct stat folder {};
    if (geteuid() != 0 || stat(made.parent_path().c_str(), &folder) != 0 || folder.st_uid == 0)
        return;
    // A drive that keeps no owners (FAT) refuses: the entry stays as the
    // drive gives it.
    [[maybe_unused]] const int refused = lchown(made.c_str(), folder.st_uid, folder.st_gid);
}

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

// --- The journal on disk ------------------------------------------------------

#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace {

[[noreturn]] void Raise(const std::string& what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// What a player does about a folder of another account where this one
// keeps its journal: one that an earlier run as root (sudo -E) made.
std::string GiveBack(const fs::path& folder)
{
    const std::string text = folder.string();
    return "\"" + text + "\" belongs to the account \"" + disk::primitives::OwnerAccountName(folder) +
           "\", not to this one (a run of the installer as that account made it, for example with sudo): give it "
           "back to this account (for example: sudo chown -R \"$USER:\" \"" + text +
           "\") or remove it as that account, then run again";
}

// Only this account, and nobody else, may write it.
bool OwnOnly(const struct stat& info)
{
    return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

class PosixLockedFile final : public disk::primitives::LockedFile {
public:
    PosixLockedFile(fs::path file, int fd) : path(std::move(file)), descriptor(fd) {}

    void AppendDurably(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const ssize_t written = write(descriptor.fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                Raise("cannot write the journal", path, errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        if (fdatasync(descriptor.fd) != 0)
            Raise("cannot flush the journal", path, errno);
    }

    bool CutBackDurably(std::uintmax_t size) noexcept override
    {
        const auto length = static_cast<off_t>(size);
        return ftruncate(descriptor.fd, length) == 0 && lseek(descriptor.fd, length, SEEK_SET) == length &&
               fdatasync(descriptor.fd) == 0;
    }

    std::string ReadAll() override
    {
        std::string bytes;
        char buffer[65536];
        if (lseek(descriptor.fd, 0, SEEK_SET) < 0)
            Raise("cannot read the journal", path, errno);
        for (;;) {
            const ssize_t got = read(descriptor.fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                Raise("cannot read the journal", path, errno);
            }
            if (got == 0)
                return bytes;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }

    void RemoveFile() override
    {
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            Raise("cannot remove the journal", path, errno);
        disk::primitives::FlushFolder(path.parent_path());
    }

private:
    fs::path path;
    Descriptor descriptor;
};

int LockOrRaise(int fd, const fs::path& file)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        Raise("the journal is in use", file, error);
    }
    return fd;
}

} // namespace

namespace disk::primitives {

void FlushFile(const fs::path& file)
{
    const Descriptor descriptor(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (descriptor.fd < 0)
        Raise("cannot open to flush", file, errno);
    if (fsync(descriptor.fd) != 0)
        Raise("cannot flush", file, errno);
}

void FlushFolder(const fs::path& folder)
{
    const Descriptor descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.fd < 0)
        Raise("cannot open to flush", folder, errno);
    // Some file systems cannot flush a folder (EINVAL): their renames are
    // as durable as they get.
    if (fsync(descriptor.fd) != 0 && errno != EINVAL)
        Raise("cannot flush", folder, errno);
}

void MakePrivateFolder(const fs::path& folder)
{
    fs::create_directories(folder.parent_path());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        struct stat parent {};
        if (error == EACCES && lstat(folder.parent_path().c_str(), &parent) == 0 && parent.st_uid != geteuid())
            Raise("cannot create the folder: " + GiveBack(folder.parent_path()), folder, error);
        Raise("cannot create the folder", folder, error);
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        Raise("cannot get file status", folder, errno);
    if (S_ISDIR(info.st_mode) && info.st_uid != geteuid())
        Raise("the folder is not this account's own: " + GiveBack(folder), folder, EACCES);
    if (!S_ISDIR(info.st_mode) || !OwnOnly(info))
        Raise("the folder is not this account's own", folder, EACCES);
}

std::unique_ptr<LockedFile> LockedFile::CreateNew(const fs::path& file)
{
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        Raise("cannot create the journal", file, errno);
    auto locked = std::make_unique<PosixLockedFile>(file, LockOrRaise(fd, file));
    FlushFolder(file.parent_path());
    return locked;
}

std::unique_ptr<LockedFile> LockedFile::OpenExisting(const fs::path& file)
{
    const int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return nullptr;
        Raise("cannot open the journal", file, errno == ELOOP ? EACCES : errno);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !OwnOnly(info)) {
        close(fd);
        Raise("the journal is not this account's own", file, EACCES);
    }
    return std::make_unique<PosixLockedFile>(file, LockOrRaise(fd, file));
}

} // namespace disk::primitives

void disk::primitives::MakeDeletable(const fs::path&) {}
