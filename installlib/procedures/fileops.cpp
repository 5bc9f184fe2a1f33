#include "procedures/fileops.h"

#include <system_error>

#include "disk/disk.h"
#include "log/installerror.h"
#include "procedures/earlierbackups.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

void BackupFile(const fs::path& file, bool simulate, InstallLog& log)
{
    // The backup keeps the whole file name: Settings.ini -> Settings.ini.backup
    fs::path backup = file;
    backup += ".backup";

    log.Info("Backing up file " + QuotedPathText(file) + " to " + QuotedPathText(backup) + "...");
    if (!disk::Exists(file)) {
        log.Warning("Backup failed. Source file doesn't exist.");
        return;
    }
    // The old backup is looked at as an entry of its own, so that a link
    // left there is removed, never copied through. One that holds settings
    // found nowhere else is kept under a numbered name instead.
    if (disk::EntryExists(backup) && !KeepEarlierBackup(file, backup, simulate, log)) {
        if (simulate)
            log.Notice("Simulate: std::filesystem::remove");
        else
            disk::Remove(backup);
    }
    if (simulate) {
        log.Notice("Simulate: std::filesystem::copy_file");
        return;
    }
    // Copied under a name of its own and given the backup's name only when
    // whole: a copy cut off half way never passes for the player's backup.
    fs::path partial = backup;
    partial += ".partial";
    if (disk::EntryExists(partial)) {
        log.Warning("Removing an unfinished backup " + QuotedPathText(partial) + " of an earlier run");
        disk::Remove(partial);
    }
    disk::Copy(file, partial);
    disk::Rename(partial, backup);
}

namespace {

// What a move knows about the folder its destination goes into, shared by
// the entries of one folder: once one entry has made sure the folder exists,
// the others need not ask again; and a folder this run has just created
// holds nothing that an entry could replace.
enum class DestinationFolder { Unknown, Exists, CreatedNow };

// A tree's listing as the move walks it: what a folder holds follows the
// folder, each name beginning with the folder's own and a separator.
struct TreeWalk {
    const std::vector<disk::TreeEntry>& entries;
    std::size_t next = 0;

    // The name of the next entry inside the folder whose name inside the
    // tree is `prefix` (with a separator after it; empty for the tree
    // itself), as that folder's entry; null when the folder has no more.
    const fs::path::value_type* NextInside(const fs::path::string_type& prefix) const
    {
        if (next == entries.size())
            return nullptr;
        const fs::path::string_type& name = entries[next].name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            return nullptr;
        return name.c_str() + prefix.size();
    }
};

void MoveEntry(const fs::path& from, bool fromIsDirectory, const fs::path& to, DestinationFolder& folder,
               TreeWalk& walk, bool simulate, InstallLog& log)
{
    log.Info("Moving " + QuotedPathText(from) + " to " + QuotedPathText(to));

    if (simulate) {
        log.Notice("Simulate: std::filesystem::create_directories");
    } else if (folder == DestinationFolder::Unknown) {
        const fs::path parent = to.parent_path();
        if (disk::CreateDirectories(parent)) {
            log.Info("Created directory " + QuotedPathText(parent));
            folder = DestinationFolder::CreatedNow;
        } else {
            folder = DestinationFolder::Exists;
        }
    }

    // A link to a folder is moved as the link: what it points to is not ours.
    if (fromIsDirectory) {
        log.Info("Recursively renaming directory " + QuotedPathText(from) + "...");
        DestinationFolder inside = DestinationFolder::Unknown;
        // The folder's own entry is the one taken last; none for the tree.
        fs::path::string_type prefix;
        if (walk.next > 0) {
            prefix = walk.entries[walk.next - 1].name;
            prefix += fs::path::preferred_separator;
        }
        while (const fs::path::value_type* name = walk.NextInside(prefix)) {
            const bool isDirectory = walk.entries[walk.next++].isDirectory;
            MoveEntry(from / name, isDirectory, to / name, inside, walk, simulate, log);
        }
        return;
    }

    if (folder != DestinationFolder::CreatedNow && disk::EntryExists(to)) {
        // Started from the destination itself (the release unpacked right
        // there): the file is already in place, and removing `to` would
        // remove the only copy.
        if (disk::IsSameEntry(from, to))
            return;
        log.Warning("Replacing file " + QuotedPathText(to) + "...");
        if (simulate) {
            log.Notice("Simulate: std::filesystem::remove");
            log.Notice("Simulate: std::filesystem::rename");
            return;
        }
        // Without a source the rename would fail after the old file had gone.
        if (!disk::EntryExists(from))
            throw fs::filesystem_error("cannot move", from, to,
                                       std::make_error_code(std::errc::no_such_file_or_directory));
        disk::Remove(to);
    } else if (simulate) {
        log.Notice("Simulate: std::filesystem::rename");
        return;
    }
    disk::Rename(from, to);
}

void DeleteEntry(const fs::path& path, bool isDirectory, bool simulate, InstallLog& log)
{
    // A link is deleted as the link, never entered: a link in MOXI's folders
    // to a folder elsewhere must not cost that folder its content.
    if (isDirectory) {
        log.Info("Recursively deleting directory " + QuotedPathText(path));
        for (const disk::Entry& entry : disk::DirectoryEntries(path))
            DeleteEntry(path / entry.path.filename(), entry.isDirectory, simulate, log);
        if (simulate) {
            log.Notice("Simulate: std::filesystem::remove");
            return;
        }
        if (!disk::Remove(path))
            throw InstallError("Unable to remove directory: directory doesn't exist");
        return;
    }

    log.Warning("Deleting " + QuotedPathText(path));
    if (simulate) {
        log.Notice("Simulate: std::filesystem::remove");
        return;
    }
    if (!disk::Remove(path))
        throw InstallError("Unable to remove file: file doesn't exist");
}

} // namespace

void MovePath(const fs::path& from, const fs::path& to, bool simulate, InstallLog& log)
{
    DestinationFolder folder = DestinationFolder::Unknown;
    const bool directory = disk::IsDirectory(from);
    // A whole tree is announced in one record, before its first file moves,
    // and moved as that record names it.
    std::vector<disk::TreeEntry> entries;
    if (directory)
        entries = simulate ? disk::ListTree(from) : disk::BeginTreeMove(from, to);
    TreeWalk walk{entries};
    MoveEntry(from, directory, to, folder, walk, simulate, log);
}

void MoveItem(const fs::path& source, const fs::path& destination, const fs::path& item, bool simulate,
              InstallLog& log)
{
    MovePath(source / item, destination / item, simulate, log);
}

void DeletePath(const fs::path& path, bool simulate, InstallLog& log)
{
    DeleteEntry(path, disk::IsDirectory(path), simulate, log);
}
