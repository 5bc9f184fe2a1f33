#pragma once

#include <cstddef>

// Memory that a file is read into. It starts at a page boundary, as the
// file's pages in the system's cache do, so that the system copies page
// onto page: on some processors (measured on AMD's) the system's copy into
// memory that starts a few bytes past a boundary, where the C library
// places a large block, runs at a third of the speed. A large buffer is
// taken from the system whole (a mapping of its own, its pages handed out
// and zeroed at once): pages handed out one at a time at their first touch,
// inside the system's copy, cost several times more.
class FileBuffer {
public:
    FileBuffer() = default;
    FileBuffer(FileBuffer&& other) noexcept;
    FileBuffer& operator=(FileBuffer&& other) noexcept;
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    ~FileBuffer();

    char* Data() { return bytes; }
    const char* Data() const { return bytes; }
    std::size_t Capacity() const { return capacity; }

    // Room for at least `wanted` bytes; the first `keep` of them are kept.
    // Throws std::bad_alloc when the system has no memory to give.
    void Reserve(std::size_t wanted, std::size_t keep);

private:
    char* bytes = nullptr;
    std::size_t capacity = 0;
};
