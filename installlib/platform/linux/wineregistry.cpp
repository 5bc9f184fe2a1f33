#include "platform/linux/wineregistry.h"
#include "platform/linux/bracketscan.h"
#include "platform/linux/regularfile.h"
#include "text/asciicase.h"
#include "text/unicode.h"
#include "text/utf16.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

thread_local RegistrySearch* SearchOnThisThread = nullptr;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// Reads Wine's escaped text from `at` up to the unescaped `end` character,
// as Wine itself reads it; `at` is left behind that character. Absent when
// the line ends first.
std::optional<std::u16string> ParseEscaped(std::string_view line, std::size_t& at, char end)
{
    std::u16string text;
    while (at < line.size() && line[at] != end) {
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
            for (; digits < 4 && at < line.size() && HexDigit(line[at]) >= 0; ++digits)
                unit = static_cast<char16_t>(unit * 16 + HexDigit(line[at++]));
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

// "43,00,3a,00" -> the bytes; absent at anything that is no byte list.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view list)
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < list.size() && std::isspace(static_cast<unsigned char>(list[at])))
            ++at;
    };
    skipSpace();
    while (at < list.size()) {
        if (at + 1 >= list.size() || HexDigit(list[at]) < 0 || HexDigit(list[at + 1]) < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(list[at]) * 16 + HexDigit(list[at + 1])));
        at += 2;
        skipSpace();
        if (at < list.size() && list[at] == ',')
            ++at;
        skipSpace();
    }
    return bytes;
}

// The data of a value written after its "=". `more` gives the next line of
// the file, for hex lists continued with a trailing backslash.
template <typename NextLine>
std::optional<std::vector<std::uint8_t>> ParseData(std::string_view data, NextLine more)
{
    if (data.starts_with("str(")) {
        const std::size_t close = data.find("):");
        if (close == std::string_view::npos)
            return std::nullopt;
        data.remove_prefix(close + 2);
    }
    if (data.starts_with('"')) {
        std::size_t at = 1;
        const auto text = ParseEscaped(data, at, '"');
        if (!text)
            return std::nullopt;
        return Utf16LeBytesWithNul(*text);
    }
    if (data.starts_with("dword:")) {
        const auto digits = data.substr(6, 8);
        std::uint32_t value = 0;
        if (digits.size() != 8)
            return std::nullopt;
        for (const char c : digits) {
            if (HexDigit(c) < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(HexDigit(c));
        }
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                         static_cast<std::uint8_t>(value >> 16),
                                         static_cast<std::uint8_t>(value >> 24)};
    }
    if (data.starts_with("hex:") || data.starts_with("hex(")) {
        const std::size_t colon = data.find(':');
        std::string list(data.substr(colon + 1));
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            std::string next;
            if (!more(next))
                break;
            list += next;
        }
        return ParseHexBytes(list);
    }
    return std::nullopt;
}

// The lines of a text one after another, a trailing \r dropped.
class Lines {
public:
    explicit Lines(std::string_view text) : rest(text) {}

    bool Next(std::string& into)
    {
        if (rest.empty())
            return false;
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        into.assign(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!into.empty() && into.back() == '\r')
            into.pop_back();
        return true;
    }

private:
    std::string_view rest;
};

} // namespace

// The key a header line names ("[Software\\\\Maxis\\\\The Sims 4] 1797385810");
// absent for any other line.
std::optional<std::u16string> WineRegistryFile::HeaderName(std::string_view line)
{
    if (!line.starts_with('['))
        return std::nullopt;
    std::size_t at = 1;
    return ParseEscaped(line, at, ']');
}

namespace {

// The value in a key's lines, which start at `body`: up to the next header.
std::optional<std::vector<std::uint8_t>> ValueInSection(std::string_view body, std::u16string_view name)
{
    Lines lines(body);
    std::string line;
    const auto nextLine = [&](std::string& into) { return lines.Next(into); };
    while (lines.Next(line)) {
        if (line.starts_with('['))
            return std::nullopt; // the key ended without the value

        // "@=" is the key's default value, whose name is empty.
        std::size_t at = 0;
        std::u16string valueName;
        bool named = false;
        if (line.starts_with("@=")) {
            named = true;
            at = 1;
        } else if (line.starts_with('"')) {
            at = 1;
            auto parsed = ParseEscaped(line, at, '"');
            if (parsed && at < line.size() && line[at] == '=') {
                valueName = std::move(*parsed);
                named = true;
            }
        }
        if (!named || !EqualIgnoringAsciiCase(valueName, name))
            continue;
        return ParseData(std::string_view(line).substr(at + 1), nextLine);
    }
    return std::nullopt;
}

// The last bytes before the closing "]" that a header ending in this
// character can have, however it is written: the character itself (either
// ASCII case, as names compare), or the last digit of its \x or octal
// escape. Every escape or UTF-8 run gives at least one character, so the
// header's last character comes from the bytes just before the "]". Empty
// for a character that other forms could end in (a control character,
// anything outside ASCII): no such shortcut there.
std::string HeaderEndings(char16_t last)
{
    if (last < 0x20 || last > 0x7e)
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

} // namespace

// The headers that may be a key ending in one of the endings, in file
// order: the lines holding an ending just before a "]". A cheap look through
// the bytes (a prefix's system.reg is megabytes, most of it other keys);
// the header's parse decides.
const std::vector<WineRegistryFile::Header>& WineRegistryFile::PossibleHeaders(const std::string& endings) const
{
    if (const auto known = possibleHeaders.find(endings); known != possibleHeaders.end())
        return known->second;
    std::vector<std::size_t> brackets;
    for (std::size_t at = 0; (at = NextBracketAfterEnding(Text(), at, endings)) != std::string_view::npos; ++at)
        brackets.push_back(at);
    return possibleHeaders[endings] = HeadersAt(brackets);
}

// The header lines that hold these brackets, each once.
std::vector<WineRegistryFile::Header> WineRegistryFile::HeadersAt(const std::vector<std::size_t>& brackets) const
{
    std::vector<Header> headers;
    const std::string_view all = Text();
    std::size_t lineEnd = 0; // of the last line taken
    for (const std::size_t bracket : brackets) {
        if (bracket < lineEnd)
            continue;
        const std::size_t newline = all.rfind('\n', bracket);
        const std::size_t line = newline == std::string_view::npos ? 0 : newline + 1;
        lineEnd = std::min(all.find('\n', bracket), all.size());
        if (auto name = HeaderName(all.substr(line, lineEnd - line)))
            headers.push_back({std::move(*name), std::min(lineEnd + 1, all.size())});
    }
    return headers;
}

namespace {

// A registry of this size or more is read as two halves at once during a
// search (see RegistrySearch), where the machine has processors for both:
// the copy from the system's cache and the look through the bytes are most
// of what finding the game's prefix costs, once for every candidate.
constexpr std::size_t TwoReadersFrom = std::size_t{1} << 20;

// Notes the brackets after an ending (see NextBracketAfterEnding) in the
// bytes just read, from `from` on: a reader of a file's second half looks
// at no byte of the first, which the other reader is writing.
BytesRead LookForBrackets(const std::string& endings, std::size_t from, std::vector<std::size_t>& into)
{
    if (endings.empty())
        return {};
    return [&endings, from, &into](std::string_view all, std::size_t newFrom) {
        for (std::size_t at = std::max(newFrom, from);
             (at = NextBracketAfterEnding(all, at, endings)) != std::string_view::npos; ++at)
            into.push_back(at);
    };
}

bool TwoReadersPay(std::uint64_t size)
{
    static const bool processors = std::thread::hardware_concurrency() > 1;
    return SearchOnThisThread != nullptr && processors && size >= TwoReadersFrom;
}

} // namespace

// The file is looked through for the first key's headers as it is read,
// while its bytes are still in the processor's cache.
void WineRegistryFile::Read(const std::string& endings) const
{
    read = true;
    const auto opened = RegularFile::Open(file);
    if (!opened)
        return;
    if (SearchOnThisThread != nullptr && bytes.Capacity() == 0)
        bytes = std::move(SearchOnThisThread->spare);
    std::vector<std::size_t> brackets;
    std::size_t readSoFar = 0;
    const std::size_t size = std::min<std::uint64_t>(opened->Size().value_or(0), MaxRegistryFileBytes);
    if (TwoReadersPay(size)) {
        // Both halves go into memory that is there before either starts;
        // the second starts on a page, as the system copies best.
        bytes.Reserve(size + 1, 0);
        const std::size_t half = size / 16 * 9 / 4096 * 4096;
        std::vector<std::size_t> later;
        std::optional<std::size_t> rest;
        HelperThread& helper = SearchOnThisThread->Helper();
        helper.Start([&] {
            rest = opened->ReadPartInto(bytes, half, size - half, LookForBrackets(endings, half + 1, later));
        });
        std::optional<std::size_t> first;
        try {
            first = opened->ReadPartInto(bytes, 0, half, LookForBrackets(endings, 0, brackets));
        } catch (...) {
            helper.Wait(); // never leave it writing into memory that goes away
            throw;
        }
        helper.Wait();
        if (!first || !rest)
            return;
        readSoFar = *first;
        if (*first == half) {
            readSoFar += *rest;
            // The one place neither reader judged: the second half's first byte.
            if (readSoFar > half && half > 0 && bytes.Data()[half] == ']' &&
                endings.find(bytes.Data()[half - 1]) != std::string::npos)
                brackets.push_back(half);
            brackets.insert(brackets.end(), later.begin(), later.end());
        }
        if (readSoFar < size) {
            // The file shrank meanwhile: what was read of it.
            readable = true;
            length = readSoFar;
            if (!endings.empty())
                possibleHeaders[endings] = HeadersAt(brackets);
            return;
        }
    }
    // What is left: all of a smaller file, and what a larger one has grown by.
    const auto got =
        opened->ReadAllInto(bytes, MaxRegistryFileBytes, LookForBrackets(endings, 1, brackets), readSoFar);
    readable = got.has_value();
    length = got.value_or(0);
    if (readable && !endings.empty())
        possibleHeaders[endings] = HeadersAt(brackets);
}

// Every header in file order, without a look ahead.
std::optional<std::size_t> WineRegistryFile::SectionBody(std::u16string_view key) const
{
    const std::string_view all = Text();
    for (std::size_t line = 0; line < all.size();) {
        const std::size_t end = std::min(all.find('\n', line), all.size());
        if (const auto name = HeaderName(all.substr(line, end - line)); name && EqualIgnoringAsciiCase(*name, key))
            return std::min(end + 1, all.size());
        line = end + 1;
    }
    return std::nullopt;
}

WineRegistryFile::WineRegistryFile(fs::path file) : file(std::move(file)) {}

WineRegistryFile::~WineRegistryFile() { PassOnMemory(); }

// The larger memory is kept: it reads the next file without growing.
void WineRegistryFile::PassOnMemory()
{
    if (SearchOnThisThread != nullptr && bytes.Capacity() > SearchOnThisThread->spare.Capacity())
        SearchOnThisThread->spare = std::move(bytes);
}

void WineRegistryFile::KeepAnswersOnly()
{
    PassOnMemory();
    bytes = FileBuffer();
    length = 0;
    read = false;
    readable = false;
    possibleHeaders.clear();
}

RegistrySearch::RegistrySearch() : outer(SearchOnThisThread) { SearchOnThisThread = this; }

RegistrySearch::~RegistrySearch() { SearchOnThisThread = outer; }

HelperThread& RegistrySearch::Helper()
{
    if (!helper)
        helper.emplace();
    return *helper;
}

std::optional<std::vector<std::uint8_t>> WineRegistryFile::Value(std::u16string_view key,
                                                                 std::u16string_view name) const
{
    std::pair<std::u16string, std::u16string> question(key, name);
    if (const auto known = answers.find(question); known != answers.end())
        return known->second;
    auto answer = Look(key, name);
    answers.emplace(std::move(question), answer);
    return answer;
}

std::optional<std::vector<std::uint8_t>> WineRegistryFile::Look(std::u16string_view key,
                                                                std::u16string_view name) const
{
    const std::string endings = key.empty() ? std::string() : HeaderEndings(key.back());
    if (!read)
        Read(endings);
    if (!readable)
        return std::nullopt;
    std::optional<std::size_t> body;
    if (endings.empty()) {
        body = SectionBody(key);
    } else {
        for (const Header& header : PossibleHeaders(endings))
            if (EqualIgnoringAsciiCase(header.name, key)) {
                body = header.body;
                break;
            }
    }
    if (!body)
        return std::nullopt;
    return ValueInSection(std::string_view(Text()).substr(*body), name);
}

std::optional<std::vector<std::uint8_t>> ReadWineRegistryValue(const fs::path& file, std::u16string_view key,
                                                               std::u16string_view name)
{
    return WineRegistryFile(file).Value(key, name);
}
