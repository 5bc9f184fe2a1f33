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
    return ReadText(offset, count);
}

std::optional<std::string> RegularFile::ReadAll(std::size_t maxBytes) const
{
    return ReadText(0, maxBytes);
}

std::optional<std::size_t> RegularFile::ReadAllInto(FileBuffer& buffer, std::size_t maxBytes,
                                                    const BytesRead& onRead, std::size_t from) const
{
    if (from >= maxBytes)
        return 0;
    const auto got = ReadInto(buffer, from, from, maxBytes - from, true, onRead);
    return got ? std::optional(from + *got) : std::nullopt;
}

std::optional<std::size_t> RegularFile::ReadPartInto(FileBuffer& buffer, std::size_t from, std::size_t count,
                                                     const BytesRead& onRead) const
{
    return ReadInto(buffer, from, from, count, false, onRead);
}

std::optional<std::uint64_t> RegularFile::Size() const
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
}

std::optional<std::string> RegularFile::ReadText(std::uint64_t offset, std::size_t count) const
{
    FileBuffer buffer;
    const auto length = ReadInto(buffer, offset, 0, count, true, {});
    if (!length)
        return std::nullopt;
    return std::string(buffer.Data(), *length);
}

// The file's bytes from `offset` on into the buffer from `at` on; how many.
// With `grow` the buffer is made larger where the file holds more.
std::optional<std::size_t> RegularFile::ReadInto(FileBuffer& buffer, std::uint64_t offset, std::size_t at,
                                                 std::size_t count, bool grow, const BytesRead& onRead) const
{
    const auto size = Size();
    if (!size)
        return std::nullopt;
    const auto maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > maxOffset)
        return 0; // beyond any file
    // Never past what a file offset can name.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, maxOffset - offset));
    // Read straight into the buffer, in pieces that stay in the processor's
    // cache for onRead, with room for what the file holds now and the byte
    // that finds its end: a registry of megabytes is copied once, a small
    // file costs no more memory than its bytes. A file that grows meanwhile
    // is read on into a larger buffer, up to the bound.
    constexpr std::size_t Piece = 256 * 1024;
    const std::uint64_t left = *size > offset ? *size - offset : 0;
    if (grow)
        buffer.Reserve(at + static_cast<std::size_t>(std::min<std::uint64_t>(left, count)) + 1, at);
    std::size_t got = 0;
    while (got < count) {
        if (grow && at + got == buffer.Capacity())
            buffer.Reserve(at + got + std::min(std::max(at + got, Piece), count - got), at + got);
        const std::size_t want = std::min({buffer.Capacity() - (at + got), Piece, count - got});
        if (want == 0)
            break; // no room, and none to be made
        const ssize_t read = pread(descriptor, buffer.Data() + at + got, want, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        const std::size_t newFrom = at + got;
        got += static_cast<std::size_t>(read);
        if (onRead)
            onRead(std::string_view(buffer.Data(), at + got), newFrom);
    }
    return got;
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    const auto opened = RegularFile::Open(file);
    if (!opened)
        return std::nullopt;
    return opened->ReadAll(maxBytes);
}

std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    // One byte more than allowed tells a larger file.
    auto bytes = ReadRegularFile(file, maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes);
    if (bytes && bytes->size() > maxBytes)
        return std::nullopt;
    return bytes;
}
