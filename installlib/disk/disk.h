#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ios>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The one place where the engine touches the disk. The file operations, the
// unblocking, the Sidecar settings, the procedures, the folder checks and the
// library check (through the platform's LibraryFileExists) call these and
// nothing else, so that the whole engine reads and changes the disk the same
// way on both systems, and a test can make any single read or change fail.
// (The Linux platform's own lookups in the Wine prefix stand for Windows and
// stay with it.)
//
// Links (symbolic links, junctions) are entries of their own here: a link to
// a folder is never taken for the folder, so nothing beyond it is entered.
namespace disk {

// --- Reads -----------------------------------------------------------------
// A failure other than "nothing there" raises std::filesystem::filesystem_error.
// Each consults the read hook first.

// Whether the path leads to something, links followed.
bool Exists(const std::filesystem::path& path);

// Whether there is an entry at the path itself; a link counts even when what
// it points to is gone.
bool EntryExists(const std::filesystem::path& path);

// Whether the path is a real folder; a link to a folder is not.
bool IsDirectory(const std::filesystem::path& path);

// Whether both paths name the same existing entry (links not followed).
bool IsSameEntry(const std::filesystem::path& a, const std::filesystem::path& b);

// One entry of a folder, with what the listing already tells about it.
struct Entry {
    std::filesystem::path path;
    bool isDirectory; // a real folder, as IsDirectory(path)
};

// The direct entries of a folder, in the order the system delivers them.
std::vector<Entry> DirectoryEntries(const std::filesystem::path& folder);

// An entry of a folder tree, by its name inside the tree (the system's
// separators between folders); in a tree's listing each folder comes before
// what it holds, in the order the system delivers them.
struct TreeEntry {
    std::filesystem::path::string_type name;
    std::string proof; // what identifies a file on its drive; empty for a folder
    bool isDirectory = false;
};

// The folder tree's entries, all of them, listed in one walk.
std::vector<TreeEntry> ListTree(const std::filesystem::path& from);

// The process's current working folder, as it is now.
std::filesystem::path CurrentFolder();

// Whether two files hold the same bytes (links followed).
bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b);

// The first `maxBytes` bytes of a file at most (links followed).
std::string ReadFileBytes(const std::filesystem::path& file, std::size_t maxBytes);

// --- Kinds of entry --------------------------------------------------------
// For a file that is read whole before it is changed (disk/entrykind.cpp): a
// pipe would never end, a link could lead anywhere. No hook.

enum class EntryKind {
    None,   // nothing at the path
    File,   // a regular file
    Folder, // a real folder
    Link,   // a symbolic link, to anything or to nothing
    Other,  // a pipe, a device, a socket
};

// What is at the path itself, links not followed.
EntryKind KindOfEntry(const std::filesystem::path& path);

// The file a link leads to, through every link on the way, as an absolute
// path; raises std::filesystem::filesystem_error when it leads nowhere.
std::filesystem::path ResolvedFile(const std::filesystem::path& path);

// --- Volumes ---------------------------------------------------------------
// Questions for a check before anything changes; no hook. Each path must
// exist; a failure raises std::filesystem::filesystem_error.

// The root of the volume that holds the path: "D:\" on Windows, the mount
// point on Linux.
std::filesystem::path VolumeRoot(const std::filesystem::path& path);

// Whether a rename from one path to the other stays on one volume.
bool OnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b);

// The bytes this program may still write on the path's volume.
std::uintmax_t FreeBytes(const std::filesystem::path& path);

// What a copy of a file, or of a folder with everything in it, takes on a
// volume: each file rounded up to whole clusters of the volume's size
// (ClusterBytes). Links are not followed.
std::uintmax_t BytesToCopy(const std::filesystem::path& path, std::uintmax_t clusterBytes = 4096);

// The size of one cluster (the unit a file takes room in) on the volume of
// an existing path: 4 KiB on most drives, 32 to 128 KiB on exFAT and FAT32.
std::uintmax_t ClusterBytes(const std::filesystem::path& path);

// An existing folder as the system resolves it: through links, and on
// Windows junctions, to the folder on the volume that holds it.
std::filesystem::path ResolvedFolder(const std::filesystem::path& folder);

// --- Changes ---------------------------------------------------------------
// Each raises std::filesystem::filesystem_error on failure (WriteBytes:
// std::ios_base::failure) and consults the change hook first. While a
// ChangeJournal (safetynet/journal.h) is active, each records what it changed
// there, and what it would remove or overwrite is set aside instead.

// Creates a folder and its missing parents; true when it created anything.
bool CreateDirectories(const std::filesystem::path& folder);

// Copies a file; fails when something is already at `to`. The copy counts
// only when it is complete: a copy that fails or comes out short is removed
// again and raises (errc::no_space_on_device when the disk ran full).
void Copy(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes one file, link or empty folder; false when nothing was there.
bool Remove(const std::filesystem::path& path);

// Moves one file or link to `to`, replacing a file already there. Across
// volumes it copies, and removes the source only once the copy is complete;
// when the copy or the removal of the source fails, the copy is removed
// again and the source stays as it was: the file is in one place only.
void Rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates or truncates a file and writes the bytes unchanged (binary).
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// Lists the folder tree `from` for the active journal ahead of its move to
// `to`: the move's record is made from this listing, and the move walks it.
// Returns the bytes that record takes in the journal at most, with what `to`
// holds already; 0 without an active journal or when `from` is not a folder.
std::uintmax_t ListTreeAhead(const std::filesystem::path& from, const std::filesystem::path& to);

// Begins the move of the whole folder tree `from` to `to` that MovePath
// makes file by file: an active journal gets one record of it, with the
// tree's files, the folders the move will make and the names of what it
// will replace. Returns the tree's entries as that record names them
// (listed ahead, or now), for the move to walk: it moves exactly what the
// record says.
std::vector<TreeEntry> BeginTreeMove(const std::filesystem::path& from, const std::filesystem::path& to);

// The std::ios_base::failure of a file that could not be written, with the
// file and the system's reason (code()), so that the cause can be named.
class WriteFailed : public std::ios_base::failure {
public:
    WriteFailed(const std::filesystem::path& file, std::error_code reason);

    const std::filesystem::path file;
};

// --- Fault injection -------------------------------------------------------

enum class Change { CreateDirectories, Copy, Remove, Rename, WriteBytes };

// Called with the change and its (first) path before each change is made; a
// hook that throws makes that change fail with its exception. Empty: none.
// A Rename that has to cross volumes then passes the hook again for each
// step: Remove of what is at `to` (when something is), Copy, Remove of the
// source.
using ChangeHook = std::function<void(Change change, const std::filesystem::path& path)>;

// Puts a hook in place for the whole process; returns the one it replaces.
ChangeHook SetChangeHook(ChangeHook hook);

enum class Read { Exists, EntryExists, IsDirectory, IsSameEntry, DirectoryEntries, CurrentFolder, SameContent, ReadFileBytes };

// Called with the read and its (first) path before each read above (an empty
// path for CurrentFolder); a hook that throws makes that read fail.
using ReadHook = std::function<void(Read read, const std::filesystem::path& path)>;

ReadHook SetReadHook(ReadHook hook);

// Called after the system has copied a file's bytes (Copy, or a Rename
// across volumes) and before the copy is checked: a test can cut the copy
// short, as a full disk does, by shortening `to`.
using CopyHook = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;

CopyHook SetCopyHook(CopyHook hook);

} // namespace disk
