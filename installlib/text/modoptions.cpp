/*
 * Reads and edits the two mod switches without rebuilding the file. Read goes over the text once
 * and notes where each key and value of [options] lies, where a new line would go and how the file
 * writes its lines. ReadModSwitches compares the values found; WithModSwitchesOn turns the
 * differences into edits and copies everything between them as it stands. A Layout holds offsets
 * and views into the text it was read from, so that text must outlive it.
 */
#include "text/modoptions.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "text/asciicase.h"

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::string_view Section = "options";
// Matched in either case, but written exactly like this when a missing line is added.
constexpr std::string_view ModsKey = "modsdisabled";
constexpr std::string_view ScriptModsKey = "scriptmodsenabled";
// The value that means on, for each key.
constexpr std::string_view ModsOn = "0";
constexpr std::string_view ScriptModsOn = "1";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// [begin, end) of `text` without blanks at either end.
std::pair<std::size_t, std::size_t> Trimmed(std::string_view text, std::size_t begin, std::size_t end)
{
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return {begin, end};
}

// One key line of the [options] sections, as offsets into the whole text.
struct KeyLine {
    std::string_view key;
    std::size_t keyEnd;     // after the key's name
    std::size_t valueBegin; // the value without the blanks around it
    std::size_t valueEnd;
};

// What the edit needs to know of the text.
struct Layout {
    std::vector<KeyLine> keys;                  // in [options], in order
    // The section's header counts as content: in "[options]", CR LF, an empty line and "[x]" this
    // is 11, so an added key goes right below the header and the empty line stays before "[x]".
    // Unset when there is no [options].
    std::optional<std::size_t> optionsEnd;      // after the last line of the first [options] with content
    bool optionsEndHasLineEnd = true;           // whether that line ends with a line end
    std::string_view lineEnd = "\r\n";          // the file's first, else the game's
    std::string separator = " = ";              // between key and value in the first key line
};

Layout Read(std::string_view text)
{
    Layout layout;
    bool lineEndSeen = false;
    bool inOptions = false;
    bool inFirstOptions = false;
    bool firstOptionsDone = false;
    bool separatorSeen = false;
    // The byte-order mark is stepped over, or a header on the first line would not start with '['.
    // Offsets still count from the start of the whole text.
    std::size_t at = text.starts_with(Bom) ? Bom.size() : 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::size_t contentEnd = newline == std::string_view::npos ? text.size() : newline;
        // A CR belongs to the line end only when an LF follows it.
        if (contentEnd > at && text[contentEnd - 1] == '\r' && newline != std::string_view::npos)
            --contentEnd;
        if (!lineEndSeen && newline != std::string_view::npos) {
            lineEndSeen = true;
            layout.lineEnd = text.substr(contentEnd, end - contentEnd);
        }
        const auto [begin, last] = Trimmed(text, at, contentEnd);
        const std::string_view content = text.substr(begin, last - begin);
        if (content.starts_with('[')) {
            const std::size_t close = content.find(']');
            // These two offsets count within content, not within text. Without a ']' the name runs
            // to the end of the line.
            const auto [nameBegin, nameEnd] =
                Trimmed(content, 1, close == std::string_view::npos ? content.size() : close);
            inOptions = EqualIgnoringAsciiCase(content.substr(nameBegin, nameEnd - nameBegin), Section);
            // The next header, even another [options], closes the first one for good. Keys of
            // later [options] sections are still collected, but new lines go only into the first.
            if (inFirstOptions)
                firstOptionsDone = true;
            inFirstOptions = inOptions && !firstOptionsDone;
        } else if (inOptions && !content.starts_with(';') && !content.starts_with('#')) {
            const std::size_t equals = text.find('=', begin);
            // The search runs on past this line, so an '=' of a later line, or none at all (npos),
            // must fail this test.
            if (equals < last) {
                const std::size_t keyEnd = Trimmed(text, begin, equals).second;
                const auto [valueBegin, valueEnd] = Trimmed(text, equals + 1, contentEnd);
                // For "modsdisabled = 1" at offset 0, keyEnd is 12, valueBegin 15 and valueEnd 16,
                // which makes the separator " = ". An empty value has valueBegin equal to
                // valueEnd, so replacing it is a plain insertion.
                layout.keys.push_back({text.substr(begin, keyEnd - begin), keyEnd, valueBegin, valueEnd});
                if (!separatorSeen) {
                    separatorSeen = true;
                    layout.separator = std::string(text.substr(keyEnd, valueBegin - keyEnd));
                }
            }
        }
        if (inFirstOptions && !content.empty()) {
            layout.optionsEnd = end;
            layout.optionsEndHasLineEnd = newline != std::string_view::npos;
        }
        at = end;
    }
    return layout;
}

// Whether the key is there and every line of it says on.
bool On(std::string_view text, const Layout& layout, std::string_view key, std::string_view on)
{
    bool found = false;
    for (const KeyLine& line : layout.keys) {
        if (!EqualIgnoringAsciiCase(line.key, key))
            continue;
        found = true;
        // One line with another value decides it, whatever the other lines of the key say.
        if (text.substr(line.valueBegin, line.valueEnd - line.valueBegin) != on)
            return false;
    }
    return found;
}

} // namespace

ModSwitches ReadModSwitches(std::string_view optionsIni)
{
    const Layout layout = Read(optionsIni);
    return {.modsEnabled = On(optionsIni, layout, ModsKey, ModsOn),
            .scriptModsEnabled = On(optionsIni, layout, ScriptModsKey, ScriptModsOn)};
}

std::string WithModSwitchesOn(std::string_view optionsIni)
{
    const Layout layout = Read(optionsIni);
    struct Edit {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };
    std::vector<Edit> edits;
    std::string added; // the lines of missing keys
    for (const auto& [key, on] : {std::pair{ModsKey, ModsOn}, std::pair{ScriptModsKey, ScriptModsOn}}) {
        bool found = false;
        for (const KeyLine& line : layout.keys) {
            if (!EqualIgnoringAsciiCase(line.key, key))
                continue;
            found = true;
            // A value that is on already gets no edit, so a text with both switches on comes back
            // unchanged.
            if (optionsIni.substr(line.valueBegin, line.valueEnd - line.valueBegin) != on)
                edits.push_back({line.valueBegin, line.valueEnd, std::string(on)});
        }
        if (!found)
            added += std::string(key) + layout.separator + std::string(on) + std::string(layout.lineEnd);
    }
    if (!added.empty()) {
        if (layout.optionsEnd) {
            const std::string before = layout.optionsEndHasLineEnd ? "" : std::string(layout.lineEnd);
            // An edit whose begin equals its end replaces nothing and only inserts. If the
            // section's last line is also the file's last and has no line end, one goes in first,
            // or the new key would be glued to that line.
            edits.push_back({*layout.optionsEnd, *layout.optionsEnd, before + added});
        } else {
            // A last line without its line end gets one first.
            const bool open = !optionsIni.empty() && optionsIni.back() != '\n' && optionsIni != Bom;
            // Without an [options] section no key line was read, so the added lines use the
            // default separator " = ".
            edits.push_back({optionsIni.size(), optionsIni.size(),
                             (open ? std::string(layout.lineEnd) : "") + "[options]" + std::string(layout.lineEnd) +
                                 added});
        }
    }
    // The edits were gathered key by key, and the insertion can lie before a value in a later
    // [options], while the copying below only moves forward.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string result;
    // Room for a whole new section with CR LF: 2 bytes to end an open line, 11 for the header, 18
    // and 23 for the keys, 54 in all.
    result.reserve(optionsIni.size() + 64);
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        // For "[options]", CR LF, "modsdisabled = 1", CR LF the edits are [26, 27) to "0" and an
        // insertion at 29: bytes 0 to 25 are copied, then "0", then the CR LF at 27, then the new
        // scriptmodsenabled line.
        result.append(optionsIni.substr(at, edit.begin - at));
        result += edit.text;
        at = edit.end;
    }
    result.append(optionsIni.substr(at));
    return result;
}
