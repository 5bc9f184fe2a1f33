#include "platform/linux/filebuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Memory up to this size comes from the C library, aligned to a page, as
// a small file (a launcher's file, a library's headers) needs no more. Above
// it, sizes are rounded up to it, so that a file a little larger than the
// one read before still fits the memory passed on (see RegistrySearch).
constexpr std::size_t Granule = 64 * 1024;
constexpr std::align_val_t PageAlignment{4096};

} // namespace

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), capacity(std::exchange(other.capacity, 0))
{
}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept
{
    FileBuffer old(std::move(*this));
    bytes = std::exchange(other.bytes, nullptr);
    capacity = std::exchange(other.capacity, 0);
    return *this;
}

FileBuffer::~FileBuffer()
{
    if (bytes == nullptr)
        return;
    if (capacity <= Granule)
        operator delete[](bytes, PageAlignment);
    else
        munmap(bytes, capacity);
}

void FileBuffer::Reserve(std::size_t wanted, std::size_t keep)
{
    if (wanted <= capacity)
        return;
    if (wanted > SIZE_MAX - Granule)
        throw std::bad_alloc();
    FileBuffer larger;
    if (wanted <= Granule) {
        larger.bytes = static_cast<char*>(operator new[](wanted, PageAlignment));
        larger.capacity = wanted;
    } else {
        const std::size_t size = (wanted + Granule - 1) / Granule * Granule;
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        larger.bytes = static_cast<char*>(memory);
        larger.capacity = size;
    }
    if (keep > 0 && bytes != nullptr)
        std::memcpy(larger.bytes, bytes, std::min(keep, capacity));
    *this = std::move(larger);
}
