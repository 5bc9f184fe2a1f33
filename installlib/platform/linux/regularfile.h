#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The bytes of a file that the platform reads from the prefix or the
// desktop (the registry, libraryfolders.vdf, user-dirs.dirs), at most
// maxBytes of them: what follows is cut off, so a huge file costs no more
// memory than the bound. Only a regular file is read: a pipe under that
// name would never end, a device could give anything. Absent when there is
// no such file or it cannot be read.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

// The same, telling `onRead` after each read what has been read so far and
// where the new bytes start: a look through them then finds them still in
// the processor's cache.
using BytesRead = std::function<void(std::string_view all, std::size_t newFrom)>;
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           const BytesRead& onRead);

// The whole content of a regular file of at most maxBytes bytes. Absent for
// anything else: no such file, a folder, a pipe or device (opened without
// waiting, never read), a larger file, a read error.
std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes);
