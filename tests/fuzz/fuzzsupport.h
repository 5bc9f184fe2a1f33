#pragma once

// Shared by the fuzz targets: the input as a file for the readers that take
// a path, and property checks that stop the run with a message.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A property that must hold for every input: a violation is a finding,
// reported like a crash so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                          \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "property violated: %s (%s:%d)\n", what, __FILE__, __LINE__); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)

// One file in memory for the whole process, rewritten with each input and
// opened by its name like any other file (/proc/self/fd/N): no disk traffic.
class InputFile {
public:
    explicit InputFile(const char* name) : fd(memfd_create(name, 0))
    {
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& Write(const std::uint8_t* data, std::size_t size)
    {
        if (ftruncate(fd, 0) != 0)
            std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t written = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (written <= 0)
                std::abort();
            done += static_cast<std::size_t>(written);
        }
        return path;
    }

private:
    int fd;
    std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
};
