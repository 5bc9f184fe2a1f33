#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The unsigned number of `count` bytes (at most 4) at `at`, least
// significant first, as PE files store them. The caller has checked that
// the bytes are there.
inline std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}
