#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/filebuffer.h"

// Told after each read what has been read so far and where the new bytes
// start: a look through them then finds them still in the processor's cache.
using BytesRead = std::function<void(std::string_view all, std::size_t newFrom)>;

// A regular file the platform reads from the prefix or the desktop, opened
// for reading. Only a regular file is opened: a pipe under that name would
// never end, a device could give anything. It is opened without waiting and
// judged by what was opened, not by a look at the name beforehand, which
// the name could change after.
class RegularFile {
public:
    // Absent for anything else: no such file, a folder, a pipe or device
    // (never read), a file that cannot be opened.
    static std::optional<RegularFile> Open(const std::filesystem::path& file);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // At most count bytes from offset on: fewer where the file ends, read a
    // piece at a time so that a small file costs no more memory than its
    // bytes. Absent on a read error.
    std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t count) const;

    // At most maxBytes bytes from the start. Absent on a read error.
    std::optional<std::string> ReadAll(std::size_t maxBytes) const;

    // The same into a buffer that an earlier read may have left larger: its
    // first bytes are the file's, how many is returned, and what follows is
    // left over. Only growth costs new memory, so one buffer passed from
    // file to file reads megabytes without fresh pages for each. Reading
    // starts at `from` (the bytes before it are the caller's), at the same
    // place in the file and the buffer; `onRead` is told after each read.
    // Absent on a read error.
    std::optional<std::size_t> ReadAllInto(FileBuffer& buffer, std::size_t maxBytes, const BytesRead& onRead,
                                           std::size_t from = 0) const;

    // The bytes from `from` on, `count` of them (fewer where the file ends),
    // into the buffer at the same place, which must have room for them: it
    // is never moved, so that readers of other parts of one file may work
    // at once. Tells `onRead` after each read what this part holds so far
    // (all: the buffer from its start). Absent on a read error.
    std::optional<std::size_t> ReadPartInto(FileBuffer& buffer, std::size_t from, std::size_t count,
                                            const BytesRead& onRead) const;

    // The file's size now; absent when it cannot be told.
    std::optional<std::uint64_t> Size() const;

private:
    explicit RegularFile(int descriptor) : descriptor(descriptor) {}
    std::optional<std::size_t> ReadInto(FileBuffer& buffer, std::uint64_t offset, std::size_t at,
                                        std::size_t count, bool grow, const BytesRead& onRead) const;
    std::optional<std::string> ReadText(std::uint64_t offset, std::size_t count) const;
    int descriptor;
};

// The bytes of a file that the platform reads from the prefix or the
// desktop (the registry, libraryfolders.vdf, user-dirs.dirs), at most
// maxBytes of them: what follows is cut off, so a huge file costs no more
// memory than the bound. Only a regular file is read (see RegularFile).
// Absent when there is no such file or it cannot be read.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

// The whole content of a regular file of at most maxBytes bytes. Absent for
// anything else: no such file, a folder, a pipe or device (opened without
// waiting, never read), a larger file, a read error.
std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes);
