#pragma once

#include <filesystem>

#include "log/log.h"

// A new backup must not cost the player an earlier one: the settings they
// changed before the first installation are backed up once, and the next
// installation would otherwise back up the release's defaults over them.
// Earlier backups that differ from the new one are kept beside it, numbered
// in the order they were made: "Settings.ini.backup.1" is the first and stays,
// then ".2"; the last number holds the latest earlier backup and is replaced
// by the next one once every number is taken.
inline constexpr int EarlierBackupsKept = 3;

// "<backup>.<number>", number from 1 to EarlierBackupsKept.
std::filesystem::path EarlierBackupPath(const std::filesystem::path& backup, int number);

// Called before `file` is backed up over `backup`. Moves the backup to a
// numbered name when its content is not found elsewhere (neither in `file`
// nor in a numbered backup) and returns true: the backup name is then free.
// Returns false and changes nothing when the backup is a copy that needs no
// keeping (or no ordinary file), leaving its removal to the caller.
bool KeepEarlierBackup(const std::filesystem::path& file, const std::filesystem::path& backup, bool simulate,
                       InstallLog& log);
