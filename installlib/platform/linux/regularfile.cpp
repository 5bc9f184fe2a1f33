#include "platform/linux/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

std::optional<RegularFile> RegularFile::Open(const std::filesystem::path& file)
{
    // Without waiting: a pipe would wait for a writer in open() itself.
    const int descriptor = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    RegularFile opened(descriptor);
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return opened;
}

RegularFile::RegularFile(RegularFile&& other) noexcept : descriptor(other.descriptor)
{
    other.descriptor = -1;
}

RegularFile::~RegularFile()
{
    if (descriptor >= 0)
        close(descriptor);
}

std::optional<std::string> RegularFile::ReadAt(std::uint64_t offset, std::size_t count) const
{
    return Read(offset, count, {});
}

std::optional<std::string> RegularFile::ReadAll(std::size_t maxBytes, const BytesRead& onRead) const
{
    return Read(0, maxBytes, onRead);
}

std::optional<std::string> RegularFile::Read(std::uint64_t offset, std::size_t count, const BytesRead& onRead) const
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return std::nullopt;
    const auto maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > maxOffset)
        return std::string(); // beyond any file
    // Never past what a file offset can name.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, maxOffset - offset));
    // Read straight into the text, in pieces that stay in the processor's
    // cache for onRead, with room for what the file holds now and the byte
    // that finds its end: a registry of megabytes is copied once, a small
    // file costs no more memory than its bytes.
    constexpr std::size_t Piece = 128 * 1024;
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    const std::uint64_t left = size > offset ? size - offset : 0;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(left, count)) + 1);
    while (bytes.size() < count) {
        const std::size_t newFrom = bytes.size();
        const std::size_t room = bytes.capacity() - newFrom;
        bytes.resize(newFrom + std::min({room > 0 ? room : Piece, Piece, count - newFrom}));
        const ssize_t got = pread(descriptor, bytes.data() + newFrom, bytes.size() - newFrom,
                                  static_cast<off_t>(offset + newFrom));
        bytes.resize(newFrom + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        if (onRead)
            onRead(bytes, newFrom);
    }
    return bytes;
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    return ReadRegularFile(file, maxBytes, {});
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           const BytesRead& onRead)
{
    const auto opened = RegularFile::Open(file);
    if (!opened)
        return std::nullopt;
    return opened->ReadAll(maxBytes, onRead);
}

std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    // One byte more than allowed tells a larger file.
    auto bytes = ReadRegularFile(file, maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes);
    if (bytes && bytes->size() > maxBytes)
        return std::nullopt;
    return bytes;
}
