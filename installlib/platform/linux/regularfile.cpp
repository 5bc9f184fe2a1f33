#include "platform/linux/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

std::optional<RegularFile> RegularFile::Open(const std::filesystem::path& file, Refusal* refusal)
{
    const auto refuse = [&](Refusal why) {
        if (refusal != nullptr)
            *refusal = why;
        return std::nullopt;
    };
    // Without waiting: a pipe would wait for a writer in open() itself.
    const int descriptor = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return refuse(errno == ENOENT || errno == ENOTDIR ? Refusal::NoSuchFile : Refusal::Unreadable);
    RegularFile opened(descriptor);
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return refuse(Refusal::Unreadable);
    if (!S_ISREG(status.st_mode))
        return refuse(Refusal::NotRegular);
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

std::optional<std::uint64_t> RegularFile::Size() const
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
}

std::optional<std::string> RegularFile::ReadAt(std::uint64_t offset, std::size_t count) const
{
    const auto size = Size();
    if (!size)
        return std::nullopt;
    const auto maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > maxOffset)
        return std::string(); // beyond any file
    // Never past what a file offset can name.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, maxOffset - offset));
    // Room for what the file holds now and the byte that finds its end: a
    // registry of megabytes is read at once, a small file costs no more
    // memory than its bytes. A file that grows meanwhile is read on, a piece
    // at a time, up to the bound.
    constexpr std::size_t Piece = 128 * 1024;
    const std::uint64_t left = *size > offset ? *size - offset : 0;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(left, count)) + 1);
    while (bytes.size() < count) {
        const std::size_t got = bytes.size();
        const std::size_t room = bytes.capacity() - got;
        bytes.resize(got + std::min(room > 0 ? room : Piece, count - got));
        const ssize_t read = pread(descriptor, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
        bytes.resize(got + static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
    }
    return bytes;
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    const auto opened = RegularFile::Open(file);
    if (!opened)
        return std::nullopt;
    return opened->ReadAll(maxBytes);
}

std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                                RegularFile::Refusal* refusal)
{
    const auto refuse = [&](RegularFile::Refusal why) {
        if (refusal != nullptr)
            *refusal = why;
        return std::nullopt;
    };
    const auto opened = RegularFile::Open(file, refusal);
    if (!opened)
        return std::nullopt;
    const auto size = opened->Size();
    if (!size)
        return refuse(RegularFile::Refusal::Unreadable);
    if (*size > maxBytes)
        return refuse(RegularFile::Refusal::TooLarge);
    // One byte more than allowed tells a file that grew past the bound.
    auto bytes = opened->ReadAll(maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes);
    if (!bytes)
        return refuse(RegularFile::Refusal::Unreadable);
    if (bytes->size() > maxBytes)
        return refuse(RegularFile::Refusal::TooLarge);
    return bytes;
}
