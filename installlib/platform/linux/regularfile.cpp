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
        // Room for what the file holds now: a registry of megabytes is then
        // not copied again as the text grows.
        bytes->reserve(std::min(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), maxBytes));
        char buffer[64 * 1024];
        while (bytes->size() < maxBytes) {
            const std::size_t wanted = std::min(sizeof buffer, maxBytes - bytes->size());
            const ssize_t got = read(descriptor, buffer, wanted);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                bytes.reset();
                break;
            }
            if (got == 0)
                break;
            const std::size_t newFrom = bytes->size();
            bytes->append(buffer, static_cast<std::size_t>(got));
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
