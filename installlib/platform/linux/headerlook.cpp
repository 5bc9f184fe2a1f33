#include "platform/linux/headerlook.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/linux/bracketscan.h"
#include "text/asciicase.h"

std::string HeaderEndings(char16_t last)
{
    if (last < 0x20 || last > 0x7e || last == u'\\')
        return {};
    std::string endings;
    const auto add = [&](char c) {
        if (endings.find(c) == std::string::npos)
            endings.push_back(c);
    };
    const char16_t lower = AsciiLower(last);
    const char16_t upper = AsciiUpper(last);
    for (const char16_t c : {lower, upper}) {
        add(static_cast<char>(c));
        const int hex = c % 16;
        add("0123456789abcdef"[hex]);
        add("0123456789ABCDEF"[hex]);
        add(static_cast<char>('0' + c % 8));
    }
    return endings;
}

std::size_t SectionBodyAfter(std::string_view text, const PossibleHeader& header)
{
    const std::size_t newline = text.find('\n', header.bracket);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

namespace {

// The last newline in [from, to); npos when there is none.
std::size_t LastNewline(std::string_view text, std::size_t from, std::size_t to)
{
    if (to <= from)
        return std::string_view::npos;
    const void* found = memrchr(text.data() + from, '\n', to - from);
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

} // namespace

HeaderLook::HeaderLook(std::string endings, std::size_t floor) : endings(std::move(endings)), floor(floor) {}

// A header line, once: a "]" behind an ending is never escaped (only a
// backslash escapes it), so the line's name ends there or before.
void HeaderLook::Take(std::string_view all, std::size_t line, std::size_t bracket)
{
    if (all[line] == '[' && (headers.empty() || headers.back().line != line))
        headers.push_back({line, bracket});
}

void HeaderLook::operator()(std::string_view all, std::size_t newFrom)
{
    if (endings.empty())
        return;
    for (std::size_t at = std::max({newFrom, floor + 1, std::size_t{1}});
         (at = NextBracketAfterEnding(all, at, endings)) != std::string_view::npos; ++at) {
        // The line's start: the last newline since the last "]" looked at
        // (one line each, so every byte is looked at once), or before.
        const bool first = lastBracket == std::string_view::npos;
        const std::size_t newline = LastNewline(all, first ? floor : lastBracket, at);
        const bool sameLine = !first && newline == std::string_view::npos;
        lastBracket = at;
        if (sameLine && !lastOnOpenLine)
            continue; // its line was taken
        if (newline == std::string_view::npos && floor > 0) {
            // The line starts before the floor: taken once both parts are there.
            lastOnOpenLine = true;
            openLine.push_back(at);
            continue;
        }
        lastOnOpenLine = false;
        Take(all, newline == std::string_view::npos ? 0 : newline + 1, at);
    }
}

std::vector<PossibleHeader> HeaderLook::JoinedWith(HeaderLook&& next, std::string_view all) &&
{
    // The "]" at the border itself, which neither looked at, is on the
    // line that runs across it.
    std::vector<std::size_t> border;
    if (next.floor > 0 && next.floor < all.size() && all[next.floor] == ']' &&
        endings.find(all[next.floor - 1]) != std::string::npos)
        border.push_back(next.floor);
    border.insert(border.end(), next.openLine.begin(), next.openLine.end());
    if (!border.empty()) {
        const std::size_t newline = LastNewline(all, 0, border.front());
        Take(all, newline == std::string_view::npos ? 0 : newline + 1, border.front());
    }
    for (PossibleHeader& header : next.headers)
        if (headers.empty() || headers.back().line != header.line)
            headers.push_back(std::move(header));
    return std::move(headers);
}

std::vector<PossibleHeader> PossibleHeadersIn(std::string_view text, const std::string& endings)
{
    HeaderLook look(endings, 0);
    look(text, 0);
    return std::move(look).Headers();
}
