#include "platform/linux/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    return ReadRegularFile(file, maxBytes, {});
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           const BytesRead& onRead)
{
    // Opened without waiting (a pipe would wait for a writer) and judged by
    // what was opened, not by a look at the name beforehand, which the name
    // could change after.
    const int descriptor = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<std::string> bytes;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        bytes.emplace();
        // Read straight into the text, in pieces that stay in the
        // processor's cache for onRead, with room for what the file holds
        // now and the byte that finds its end: a registry of megabytes is
        // copied once.
        constexpr std::size_t Piece = 128 * 1024;
        const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
        bytes->reserve(std::min(size, maxBytes) + 1);
        while (bytes->size() < maxBytes) {
            const std::size_t newFrom = bytes->size();
            const std::size_t room = bytes->capacity() - newFrom;
            bytes->resize(newFrom + std::min({room > 0 ? room : Piece, Piece, maxBytes - newFrom}));
            const ssize_t got = read(descriptor, bytes->data() + newFrom, bytes->size() - newFrom);
            bytes->resize(newFrom + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                bytes.reset();
                break;
            }
            if (got == 0)
                break;
            if (onRead)
                onRead(*bytes, newFrom);
        }
    }
    close(descriptor);
    return bytes;
}

std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    // One byte more than allowed tells a larger file.
    auto bytes = ReadRegularFile(file, maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes);
    if (bytes && bytes->size() > maxBytes)
        return std::nullopt;
    return bytes;
}
