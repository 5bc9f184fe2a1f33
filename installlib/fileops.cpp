#include "fileops.h"

#include <system_error>

#include "disk.h"
#include "installerror.h"
#include "pathtext.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) { return "\"" + PathText(path) + "\""; }

} // namespace

void BackupFile(const fs::path& file, bool simulate, InstallLog& log)
{
    // The backup keeps the whole file name: Settings.ini -> Settings.ini.backup
    fs::path backup = file;
    backup += ".backup";

    log.Info("Backing up file " + Quoted(file) + " to " + Quoted(backup) + "...");
    if (!disk::Exists(file)) {
        log.Warning("Backup failed. Source file doesn't exist.");
        return;
    }
    // The old backup is looked at as an entry of its own, so that a link
    // left there is removed, never copied through.
    if (disk::EntryExists(backup)) {
        if (simulate)
            log.Notice("Simulate: std::filesystem::remove");
        else
            disk::Remove(backup);
    }
    if (simulate)
        log.Notice("Simulate: std::filesystem::copy_file");
    else
        disk::Copy(file, backup);
}

void MovePath(const fs::path& from, const fs::path& to, bool simulate, InstallLog& log)
{
    log.Info("Moving " + Quoted(from) + " to " + Quoted(to));

    const fs::path parent = to.parent_path();
    if (simulate)
        log.Notice("Simulate: std::filesystem::create_directories");
    else if (disk::CreateDirectories(parent))
        log.Info("Created directory " + Quoted(parent));

    // A link to a folder is moved as the link: what it points to is not ours.
    if (disk::IsDirectory(from)) {
        log.Info("Recursively renaming directory " + Quoted(from) + "...");
        for (const fs::path& entry : disk::DirectoryEntries(from))
            MovePath(entry, to / entry.filename(), simulate, log);
        return;
    }

    if (disk::EntryExists(to)) {
        // Started from the destination itself (the release unpacked right
        // there): the file is already in place, and removing `to` would
        // remove the only copy.
        if (disk::IsSameEntry(from, to))
            return;
        log.Warning("Replacing file " + Quoted(to) + "...");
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

void MoveItem(const fs::path& source, const fs::path& destination, const fs::path& item, bool simulate,
              InstallLog& log)
{
    MovePath(source / item, destination / item, simulate, log);
}

void DeletePath(const fs::path& path, bool simulate, InstallLog& log)
{
    // A link is deleted as the link, never entered: a link in MOXI's folders
    // to a folder elsewhere must not cost that folder its content.
    if (disk::IsDirectory(path)) {
        log.Info("Recursively deleting directory " + Quoted(path));
        for (const fs::path& entry : disk::DirectoryEntries(path))
            DeletePath(path / entry.filename(), simulate, log);
        if (simulate) {
            log.Notice("Simulate: std::filesystem::remove");
            return;
        }
        if (!disk::Remove(path))
            throw InstallError("Unable to remove directory: directory doesn't exist");
        return;
    }

    log.Warning("Deleting " + Quoted(path));
    if (simulate) {
        log.Notice("Simulate: std::filesystem::remove");
        return;
    }
    if (!disk::Remove(path))
        throw InstallError("Unable to remove file: file doesn't exist");
}
