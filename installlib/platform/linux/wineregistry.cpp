#include "platform/linux/wineregistry.h"
#include "platform/linux/regularfile.h"
#include "platform/linux/wineescaped.h"
#include "text/asciicase.h"
#include "text/unicode.h"
#include "text/utf16.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

thread_local RegistrySearch* SearchOnThisThread = nullptr;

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
        if (at + 1 >= list.size() || HexDigitValue(list[at]) < 0 || HexDigitValue(list[at + 1]) < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(list[at]) * 16 + HexDigitValue(list[at + 1])));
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
        const auto text = ParseWineEscaped(data, at, '"');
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
            if (HexDigitValue(c) < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(c));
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
            auto parsed = ParseWineEscaped(line, at, '"');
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

} // namespace

// The headers that may be a key ending in one of the endings, in file
// order (see HeaderLook): the first key's were found as the file was read.
const std::vector<PossibleHeader>& WineRegistryFile::PossibleHeaders(const std::string& endings) const
{
    if (const auto known = possibleHeaders.find(endings); known != possibleHeaders.end())
        return known->second;
    return possibleHeaders[endings] = PossibleHeadersIn(Text(), endings);
}

namespace {

// A registry of this size or more is read in two parts at once during a
// search (see RegistrySearch), where the machine has processors for both:
// the copy from the system's cache and the look through the bytes are most
// of what finding the game's prefix costs, once for every candidate.
constexpr std::size_t TwoReadersFrom = std::size_t{1} << 20;

// A look told of the bytes as they are read.
BytesRead Forward(HeaderLook& look)
{
    return [&look](std::string_view all, std::size_t newFrom) { look(all, newFrom); };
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
    HeaderLook look(endings, 0);
    std::optional<HeaderLook> later; // of the second part's reader
    std::size_t readSoFar = 0;
    const std::size_t size = std::min<std::uint64_t>(opened->Size().value_or(0), MaxRegistryFileBytes);
    if (TwoReadersPay(size)) {
        // Both parts go into memory that is there before either starts. The
        // second starts on a page, as the system copies best, and is the
        // smaller: its reader starts a moment later.
        bytes.Reserve(size + 1, 0);
        const std::size_t split = size / 16 * 9 / 4096 * 4096;
        later.emplace(endings, split);
        std::optional<std::size_t> rest;
        HelperThread& helper = SearchOnThisThread->Helper();
        helper.Start([&] { rest = opened->ReadPartInto(bytes, split, size - split, Forward(*later)); });
        std::optional<std::size_t> first;
        try {
            first = opened->ReadPartInto(bytes, 0, split, Forward(look));
        } catch (...) {
            helper.Wait(); // never leave it writing into memory that goes away
            throw;
        }
        helper.Wait();
        if (!first || !rest)
            return;
        if (*first < split) {
            // The file shrank meanwhile: what was read of it.
            Keep(*first, endings, std::move(look).Headers());
            return;
        }
        readSoFar = split + *rest;
    }
    if (!later || readSoFar == size) {
        // What is left: all of a smaller file, what a larger one has grown by.
        const auto got =
            opened->ReadAllInto(bytes, MaxRegistryFileBytes, Forward(later ? *later : look), readSoFar);
        if (!got)
            return;
        readSoFar = *got;
    }
    length = readSoFar; // the text the readers' headers are joined in
    auto headers = later ? std::move(look).JoinedWith(std::move(*later), Text()) : std::move(look).Headers();
    Keep(readSoFar, endings, std::move(headers));
}

void WineRegistryFile::Keep(std::size_t read, const std::string& endings, std::vector<PossibleHeader> headers) const
{
    readable = true;
    length = read;
    if (!endings.empty())
        possibleHeaders[endings] = std::move(headers);
}

// Every header in file order, without a look ahead.
std::optional<std::size_t> WineRegistryFile::SectionBody(std::u16string_view key) const
{
    const std::string_view all = Text();
    for (std::size_t line = 0; line < all.size();) {
        const std::size_t end = std::min(all.find('\n', line), all.size());
        if (WineKeyHeaderIs(all.substr(line, end - line), key))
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
        for (const PossibleHeader& header : PossibleHeaders(endings))
            if (WineKeyHeaderIs(Text().substr(header.line, header.bracket + 1 - header.line), key)) {
                body = SectionBodyAfter(Text(), header);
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
