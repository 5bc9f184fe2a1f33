#pragma once

#include <cstddef>
#include <string_view>

// ASCII case folding: only 'A'-'Z' and 'a'-'z' change, every other unit
// stays as it is, whatever the process's locale. Windows matches ASCII
// letters of file, drive and registry names this way, and Steam its keys.

template <typename Char>
constexpr Char AsciiLower(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char>
constexpr Char AsciiUpper(Char c)
{
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

namespace asciicase {

template <typename Char>
constexpr bool Equal(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

} // namespace asciicase

// Whether two texts are the same once ASCII case is folded.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return asciicase::Equal(a, b);
}

constexpr bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    return asciicase::Equal(a, b);
}
