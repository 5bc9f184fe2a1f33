#pragma once

#include <filesystem>

#include "log/log.h"

// The only ways the procedures change the disk. Each logs its steps and, when
// simulate is set, logs "Simulate: ..." in place of every change it would
// make while still reading the real disk.
// A link is an entry of its own: it is moved or deleted as the link, and what
// it points to is never entered.

// Copies file to "<file>.backup", replacing an older backup; an older backup
// whose content is found nowhere else is kept under a numbered name
// (procedures/earlierbackups.h).
void BackupFile(const std::filesystem::path& file, bool simulate, InstallLog& log);

// Moves a file to `to`, replacing a file already there (also across volumes);
// moves a folder's content, entry by entry, into `to`, leaving the emptied
// folders behind.
void MovePath(const std::filesystem::path& from, const std::filesystem::path& to, bool simulate,
              InstallLog& log);

// MovePath(source / item, destination / item).
void MoveItem(const std::filesystem::path& source, const std::filesystem::path& destination,
              const std::filesystem::path& item, bool simulate, InstallLog& log);

// Deletes a file, or a folder with everything in it.
void DeletePath(const std::filesystem::path& path, bool simulate, InstallLog& log);
