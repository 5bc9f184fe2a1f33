#include "platform/linux/wineescaped.h"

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

std::optional<std::u16string> ParseWineEscaped(std::string_view line, std::size_t& at, char end)
{
    std::u16string text;
    text.reserve(line.size() - std::min(at, line.size())); // at most a character a byte
    while (at < line.size() && line[at] != end) {
        // A run of plain ASCII, most of any text, is taken at once.
        const std::size_t plain = at;
        const auto isPlain = [&](char c) { return c != end && c != '\\' && static_cast<unsigned char>(c) < 0x80; };
        while (at < line.size() && isPlain(line[at]))
            ++at;
        const std::string_view run = line.substr(plain, at - plain);
        text.append(run.begin(), run.end());
        if (at == line.size() || line[at] == end)
            break;
        const char c = line[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Wine writes only ASCII; a hand-edited file may hold UTF-8, read
            // as everywhere in the engine. No byte of a UTF-8 sequence is
            // ASCII: the run of other bytes holds whole sequences.
            const std::size_t start = at;
            while (at < line.size() && static_cast<unsigned char>(line[at]) >= 0x80)
                ++at;
            text += Utf16FromUtf8(line.substr(start, at - start));
            continue;
        }
        ++at;
        if (c != '\\' || at == line.size()) {
            text.push_back(static_cast<char16_t>(c));
            continue;
        }
        const char escaped = line[at++];
        switch (escaped) {
        case 'a': text.push_back(u'\a'); break;
        case 'b': text.push_back(u'\b'); break;
        case 'e': text.push_back(u'\x1b'); break;
        case 'f': text.push_back(u'\f'); break;
        case 'n': text.push_back(u'\n'); break;
        case 'r': text.push_back(u'\r'); break;
        case 't': text.push_back(u'\t'); break;
        case 'v': text.push_back(u'\v'); break;
        case 'x': {
            // Up to four hex digits; "\x" without any is a plain x.
            char16_t unit = 0;
            int digits = 0;
            for (; digits < 4 && at < line.size() && HexDigitValue(line[at]) >= 0; ++digits)
                unit = static_cast<char16_t>(unit * 16 + HexDigitValue(line[at++]));
            text.push_back(digits == 0 ? u'x' : unit);
            break;
        }
        default:
            if (IsOctalDigit(escaped)) {
                // Up to three octal digits, the first already read.
                char16_t unit = static_cast<char16_t>(escaped - '0');
                for (int digits = 1; digits < 3 && at < line.size() && IsOctalDigit(line[at]); ++digits)
                    unit = static_cast<char16_t>(unit * 8 + (line[at++] - '0'));
                text.push_back(unit);
            } else {
                // \\, \", \] and any other character stand for themselves.
                text.push_back(static_cast<char16_t>(static_cast<unsigned char>(escaped)));
            }
        }
    }
    if (at == line.size())
        return std::nullopt;
    ++at;
    return text;
}

std::optional<std::u16string> WineKeyHeaderName(std::string_view line)
{
    if (!line.starts_with('['))
        return std::nullopt;
    std::size_t at = 1;
    return ParseWineEscaped(line, at, ']');
}
