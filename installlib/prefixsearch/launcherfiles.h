#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/regularfile.h"

// What the readers of the Linux launchers' game files (Lutris, Heroic)
// share: which files to read, how a prefix is named (they read them with
// ReadSmallRegularFile).

// Those files are a few kilobytes. A file larger than this is no such file
// and is not read at all. The bound also bounds the cost of a hostile file:
// yaml-cpp takes under a second and 50 MB for 256 KiB (ten seconds and 500 MB
// for 4 MiB), and the files are read again for every choice of the prefix.
inline constexpr std::size_t MaxLauncherFileBytes = 256 * 1024;

// The entries of a folder whose names end in the extension (".yml"), sorted
// by name so that the order does not depend on the file system. Nothing
// when the folder cannot be listed.
std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder,
                                                      const std::string& extension);

// A prefix as a launcher's file names it: an absolute path, or one starting
// with "~/" (or "~" alone) taken from home. Anything else (empty, relative,
// "~user/...", text with a NUL) names no prefix.
std::optional<std::filesystem::path> LauncherPrefixPath(const std::string& text, const std::filesystem::path& home);
