#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "disk/disk.h"

// The few disk questions and changes that each system answers its own way;
// disk.cpp builds the disk unit from them (hooks, moves across volumes).
// Exactly one implementation is linked: posix/posixdisk.cpp or
// win32/win32disk.cpp. None consults a hook. Links are entries of their own.
namespace disk::primitives {

// Whether there is an entry at the path itself, a dangling link included.
bool EntryExists(const std::filesystem::path& path);

// Whether the path is a real folder; a link to a folder is not.
bool IsDirectory(const std::filesystem::path& path);

// Whether an entry of a folder listing is a real folder.
bool IsListedDirectory(const std::filesystem::directory_entry& entry);

// Whether both paths name the same existing entry (links not followed).
bool IsSameEntry(const std::filesystem::path& a, const std::filesystem::path& b);

// What tells the entry at the path (links not followed) from every other
// on its volume, and stays with it through a rename on the volume: the
// volume's serial number, the file's index and the time of the last write
// (Windows), the inode and the time of the last write (Linux); empty when
// nothing is there. The time tells a file made anew under a number used
// again.
std::string EntryIdentity(const std::filesystem::path& path);

// The entries of a folder and of its folders, each by its name inside the
// folder, each folder before what it holds and in the order the system
// lists them; a link to a folder is a file here and is not entered. Each
// file comes with what identifies it: "i" and its EntryIdentity, or, where
// the volume keeps when each file was made (Linux), "b", its inode and the
// time the listing began, both from the listing itself. Raises
// filesystem_error.
std::vector<TreeEntry> ListEntries(const std::filesystem::path& folder);

// The inode of the entry at the path (links not followed) and when the
// volume says it was made, in nanoseconds since 1970; none where the volume
// does not keep that, and on Windows, where nothing lists files by it.
struct EntryBirth {
    std::uint64_t inode;
    std::int64_t madeAt;
};
std::optional<EntryBirth> BirthOf(const std::filesystem::path& path);

// Removes the entry itself (a link to a folder goes as the link); false when
// nothing was there.
bool RemoveEntry(const std::filesystem::path& path);

// Renames on one volume; a cross-volume refusal comes back as
// errc::cross_device_link.
std::error_code RenameOnVolume(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames on one volume only when nothing is at `to`: errc::file_exists
// when something is, errc::cross_device_link across volumes. One call to
// the system where it can tell this itself.
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies one file with the system's own copy (on Windows the one that
// reports a full disk); raises filesystem_error. May leave part of the copy
// behind when it fails: the caller removes it.
void CopyOneFile(const std::filesystem::path& from, const std::filesystem::path& to);

// A run as root (sudo) gives what it makes inside a folder of another
// account to that account, as the folder is: the player keeps the say over
// their own folders, and the game, running as the player, can change what
// is there. Nothing for any other run, nor on Windows, where a new entry
// takes its folder's permissions.
bool GivesMadeEntriesAway();
void GiveToFolderOwner(const std::filesystem::path& made);

// The folder at the root of the volume that holds an existing path: "D:\"
// on Windows, the mount point on Linux.
std::filesystem::path VolumeRoot(const std::filesystem::path& path);

// Whether two existing paths lie on one volume, so that a rename between
// them needs no copy.
bool OnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b);

// The bytes this program may still write on the volume of an existing path.
std::uintmax_t FreeBytes(const std::filesystem::path& path);

// The bytes of one cluster on the volume of an existing path (4096 where
// the system does not tell).
std::uintmax_t ClusterBytes(const std::filesystem::path& path);

// An existing folder resolved through links (and junctions); raises
// filesystem_error.
std::filesystem::path ResolvedFolder(const std::filesystem::path& folder);

// Makes a file deletable where the system can refuse it for an attribute
// (read-only on Windows); nothing elsewhere.
void MakeDeletable(const std::filesystem::path& path);

// --- The journal on disk ----------------------------------------------------

// Makes sure a file's bytes are on the disk (fsync, FlushFileBuffers).
void FlushFile(const std::filesystem::path& file);

// Makes sure the entries of a folder (a rename, a new file) are on the disk
// where the system needs that asked for (Linux); nothing where a file's own
// flush carries its name (Windows).
void FlushFolder(const std::filesystem::path& folder);

// Creates the folder and its missing parents; the folder itself only this
// account can write to. Raises filesystem_error (permission_denied) when it
// is there and another account owns it or could write into it.
void MakePrivateFolder(const std::filesystem::path& folder);

// A journal file, open and locked for this process for as long as the
// object lives: another process finds it busy.
class LockedFile {
public:
    virtual ~LockedFile() = default;
    // Creates the file; errc::file_exists when one is there already.
    static std::unique_ptr<LockedFile> CreateNew(const std::filesystem::path& file);
    // Opens a file that is there: null when none is; errc::device_or_resource_busy
    // while another process has it open; errc::permission_denied when
    // another account owns it or could have written it.
    static std::unique_ptr<LockedFile> OpenExisting(const std::filesystem::path& file);

    // Appends and flushes: the bytes are on the disk when it returns.
    virtual void AppendDurably(std::string_view bytes) = 0;
    // Cuts the file back to its first `size` bytes, on the disk too: after an
    // append that failed, whose bytes may still reach the disk. False when
    // the system refused either.
    virtual bool CutBackDurably(std::uintmax_t size) noexcept = 0;
    virtual std::string ReadAll() = 0;
    // Removes the file (it stays locked until the object goes).
    virtual void RemoveFile() = 0;
};

} // namespace disk::primitives
