#include "platform/linux/filebuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Sizes are rounded up to this, so that a file a little larger than the one
// read before still fits the memory passed on (see RegistryMemoryReuse).
constexpr std::size_t Granule = 64 * 1024;

} // namespace

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), capacity(std::exchange(other.capacity, 0))
{
}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept
{
    if (this != &other) {
        this->~FileBuffer();
        bytes = std::exchange(other.bytes, nullptr);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

FileBuffer::~FileBuffer()
{
    if (bytes != nullptr)
        munmap(bytes, capacity);
}

void FileBuffer::Reserve(std::size_t wanted, std::size_t keep)
{
    if (wanted <= capacity)
        return;
    if (wanted > SIZE_MAX - Granule)
        throw std::bad_alloc();
    const std::size_t size = (wanted + Granule - 1) / Granule * Granule;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    FileBuffer larger;
    larger.bytes = static_cast<char*>(memory);
    larger.capacity = size;
    if (keep > 0 && bytes != nullptr)
        std::memcpy(larger.bytes, bytes, std::min(keep, capacity));
    *this = std::move(larger);
}
