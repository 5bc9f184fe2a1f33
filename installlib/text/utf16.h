#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Registry string data as the registry hands it out: UTF-16LE bytes.

// The text up to the first NUL unit or the end of the bytes, whichever comes
// first: stored data need not carry a terminator. A trailing odd byte is no
// whole unit and is left out.
inline std::u16string Utf16LeText(const std::vector<std::uint8_t>& data)
{
    std::u16string text;
    for (std::size_t at = 0; at + 1 < data.size(); at += 2) {
        const auto unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
        if (unit == u'\0')
            break;
        text.push_back(unit);
    }
    return text;
}

// The bytes of a text: two a unit, the low byte first; no NUL added.
inline std::vector<std::uint8_t> Utf16LeBytes(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2 + 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// The bytes of a text with its NUL, as a stored string carries it.
inline std::vector<std::uint8_t> Utf16LeBytesWithNul(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes = Utf16LeBytes(text);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}
