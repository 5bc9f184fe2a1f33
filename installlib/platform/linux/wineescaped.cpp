#include "platform/linux/wineescaped.h"

#include "text/asciicase.h"
#include "text/unicode.h"

#include <algorithm>

namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

} // namespace

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

enum class Decoded { Ended, Stopped, Unended };

// Wine's escaped text from `at` up to the unescaped `end` character, one
// UTF-16 unit after the other into `take`, which may stop it by returning
// false; `at` is left behind the end character.
template <typename Take>
Decoded DecodeWineEscaped(std::string_view line, std::size_t& at, char end, Take&& take)
{
    while (at < line.size() && line[at] != end) {
        const char c = line[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Wine writes only ASCII; a hand-edited file may hold UTF-8, read
            // as everywhere in the engine. No byte of a UTF-8 sequence is
            // ASCII: the run of other bytes holds whole sequences.
            const std::size_t start = at;
            while (at < line.size() && static_cast<unsigned char>(line[at]) >= 0x80)
                ++at;
            for (const char16_t unit : Utf16FromUtf8(line.substr(start, at - start)))
                if (!take(unit))
                    return Decoded::Stopped;
            continue;
        }
        ++at;
        if (c != '\\' || at == line.size()) {
            if (!take(static_cast<char16_t>(c)))
                return Decoded::Stopped;
            continue;
        }
        const char escaped = line[at++];
        char16_t unit = 0;
        switch (escaped) {
        case 'a': unit = u'\a'; break;
        case 'b': unit = u'\b'; break;
        case 'e': unit = u'\x1b'; break;
        case 'f': unit = u'\f'; break;
        case 'n': unit = u'\n'; break;
        case 'r': unit = u'\r'; break;
        case 't': unit = u'\t'; break;
        case 'v': unit = u'\v'; break;
        case 'x': {
            // Up to four hex digits; "\x" without any is a plain x.
            int digits = 0;
            for (; digits < 4 && at < line.size() && HexDigitValue(line[at]) >= 0; ++digits)
                unit = static_cast<char16_t>(unit * 16 + HexDigitValue(line[at++]));
            if (digits == 0)
                unit = u'x';
            break;
        }
        default:
            if (IsOctalDigit(escaped)) {
                // Up to three octal digits, the first already read.
                unit = static_cast<char16_t>(escaped - '0');
                for (int digits = 1; digits < 3 && at < line.size() && IsOctalDigit(line[at]); ++digits)
                    unit = static_cast<char16_t>(unit * 8 + (line[at++] - '0'));
            } else {
                // \\, \", \] and any other character stand for themselves.
                unit = static_cast<char16_t>(static_cast<unsigned char>(escaped));
            }
        }
        if (!take(unit))
            return Decoded::Stopped;
    }
    if (at == line.size())
        return Decoded::Unended;
    ++at;
    return Decoded::Ended;
}

} // namespace

std::optional<std::u16string> ParseWineEscaped(std::string_view line, std::size_t& at, char end)
{
    std::u16string text;
    text.reserve(line.size() - std::min(at, line.size())); // at most a character a byte
    const auto take = [&](char16_t unit) {
        text.push_back(unit);
        return true;
    };
    if (DecodeWineEscaped(line, at, end, take) != Decoded::Ended)
        return std::nullopt;
    return text;
}

bool WineKeyHeaderIs(std::string_view line, std::u16string_view key)
{
    if (!line.starts_with('['))
        return false;
    std::size_t at = 1;
    std::size_t matched = 0;
    const auto take = [&](char16_t unit) {
        if (matched == key.size() || AsciiLower(unit) != AsciiLower(key[matched]))
            return false;
        ++matched;
        return true;
    };
    return DecodeWineEscaped(line, at, ']', take) == Decoded::Ended && matched == key.size();
}
