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
    std::string bytes;
    char buffer[64 * 1024];
    while (bytes.size() < count) {
        const std::uint64_t at = offset + bytes.size();
        if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            break; // beyond any file
        const std::size_t wanted = std::min(sizeof buffer, count - bytes.size());
        const ssize_t got = pread(descriptor, buffer, wanted, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    const auto opened = RegularFile::Open(file);
    if (!opened)
        return std::nullopt;
    return opened->ReadAt(0, maxBytes);
}

std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    // One byte more than allowed tells a larger file.
    auto bytes = ReadRegularFile(file, maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes);
    if (bytes && bytes->size() > maxBytes)
        return std::nullopt;
    return bytes;
}
