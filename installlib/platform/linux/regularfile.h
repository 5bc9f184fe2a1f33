#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A regular file the platform reads from the prefix or the desktop, opened
// for reading. Only a regular file is opened: a pipe under that name would
// never end, a device could give anything. It is opened without waiting and
// judged by what was opened, not by a look at the name beforehand, which
// the name could change after.
class RegularFile {
public:
    // Why a file is not read.
    enum class Refusal {
        NoSuchFile,
        NotRegular, // a folder, a pipe, a device
        TooLarge,   // larger than the reader's bound
        Unreadable, // it cannot be opened (a link loop, no permission) or read
    };

    // Absent for anything else: no such file, a folder, a pipe or device
    // (never read), a file that cannot be opened. `refusal`, when given,
    // then says which.
    static std::optional<RegularFile> Open(const std::filesystem::path& file, Refusal* refusal = nullptr);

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
    std::optional<std::string> ReadAll(std::size_t maxBytes) const { return ReadAt(0, maxBytes); }

    // The file's size now; absent when it cannot be told.
    std::optional<std::uint64_t> Size() const;

private:
    explicit RegularFile(int descriptor) : descriptor(descriptor) {}
    int descriptor;
};

// The bytes of a file that the platform reads from the prefix or the
// desktop (libraryfolders.vdf, user-dirs.dirs), at most maxBytes of them:
// what follows is cut off, so a huge file costs no more memory than the
// bound. Only a regular file is read (see RegularFile). Absent when there
// is no such file or it cannot be read.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

// The whole content of a regular file of at most maxBytes bytes. Absent for
// anything else: no such file, a folder, a pipe or device (opened without
// waiting, never read), a larger file (not read), a read error; `refusal`,
// when given, then says which.
std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                                RegularFile::Refusal* refusal = nullptr);
