/*
 * Looks up one value in Wine's registry text and returns its raw bytes. The whole text is held in
 * memory after the first question, and each question scans it again from the start: SectionBody
 * finds the key's header, ValueInSection walks the lines below it, and ParseData decodes what
 * stands after the equals sign. A missing key, a missing value and unreadable data all come back
 * as the same empty optional; a failed read also leaves its reason in `refusal`.
 */
#include "platform/linux/wineregistry.h"
#include "platform/linux/regularfile.h"
#include "platform/linux/wineescaped.h"
#include "text/asciicase.h"
#include "text/unicode.h"
#include "text/utf16.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// "43,00,3a,00" -> the bytes; absent at anything that is no byte list.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view list)
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    // Joined continuation lines keep their indentation, so blanks may stand before or after a
    // comma.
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
        // The comma is optional and may also end the list. An empty list gives zero bytes, which
        // is a value, not an absent one.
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
        // For str(2):"C:" the ")" is at 5, so seven characters go and the quoted text is left for
        // the next test. The type number is not passed on.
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
        // Exactly eight digits are needed: fewer make the value absent, and text after the eighth
        // is not looked at. 0000002a becomes the bytes 2a 00 00 00.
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
        // Each backslash is replaced by the following line. If the text ends first, the bytes
        // gathered so far are still parsed.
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
        // A last line without a newline runs to the end of the text; both min calls keep npos and
        // end + 1 within bounds. A blank line still returns true, so false means the end alone.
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
    // Shares the cursor of the loop below, so a continued hex list goes on right after the line
    // that matched.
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
            // Both branches leave `at` on the equals sign, so the data starts at at + 1: in
            // "Dir"="x" that is 5 and 6.
            at = 1;
        } else if (line.starts_with('"')) {
            at = 1;
            auto parsed = ParseWineEscaped(line, at, '"');
            if (parsed && at < line.size() && line[at] == '=') {
                valueName = std::move(*parsed);
                named = true;
            }
        }
        // The first match decides: if its data cannot be parsed, the answer is absent and no later
        // duplicate is tried.
        if (!named || !EqualIgnoringAsciiCase(valueName, name))
            continue;
        return ParseData(std::string_view(line).substr(at + 1), nextLine);
    }
    return std::nullopt;
}

// Where the lines of the key's first section start: after its header line.
// Absent when the text has no such section.
std::optional<std::size_t> SectionBody(std::string_view text, std::u16string_view key)
{
    for (std::size_t at = 0; (at = text.find('[', at)) != std::string_view::npos; ++at) {
        if (at > 0 && text[at - 1] != '\n')
            continue; // no header: a "[" inside a line
        const std::size_t end = std::min(text.find('\n', at), text.size());
        // A header on the last line gives text.size(), an empty body in which no value is found.
        if (WineKeyHeaderIs(text.substr(at, end - at), key))
            return std::min(end + 1, text.size());
    }
    return std::nullopt;
}

} // namespace

WineRegistryFile::WineRegistryFile(fs::path file) : file(std::move(file)) {}

std::optional<std::vector<std::uint8_t>> WineRegistryFile::Value(std::u16string_view key,
                                                                 std::u16string_view name) const
{
    if (!read) {
        // Set before the attempt, so a failed read is remembered and not repeated. This const
        // method fills mutable members, so threads sharing one object must take turns.
        read = true;
        RegularFile::Refusal why{};
        text = ReadSmallRegularFile(file, MaxRegistryFileBytes, &why);
        if (!text)
            refusal = why;
    }
    if (!text)
        return std::nullopt;
    const auto body = SectionBody(*text, key);
    if (!body)
        return std::nullopt;
    return ValueInSection(std::string_view(*text).substr(*body), name);
}

std::optional<std::vector<std::uint8_t>> ReadWineRegistryValue(const fs::path& file, std::u16string_view key,
                                                               std::u16string_view name)
{
    // The temporary reads the file anew on each call; keep a WineRegistryFile for several
    // questions or to learn the refusal.
    return WineRegistryFile(file).Value(key, name);
}
