/*
 * Reads the library folders out of Steam's libraryfolders.vdf, a text of nested keys and values.
 * SteamLibraryFolders loads the file whole, Tokenizer cuts it into texts and braces, and
 * ParseObject calls itself for each nested object to build a tree of KeyValues. The tree is then
 * searched for numbered entries under "libraryfolders". Parsing is all or nothing: malformed text
 * gives no folders, not those read up to that point.
 */
#include "platform/wine/steamlibraries.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/asciicase.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// One KeyValues object: its entries in file order, each a text or an object.
struct KeyValues {
    // The value is a nested object when object is set, and text is then empty; otherwise the value
    // is text. Repeated keys are kept as separate entries.
    struct Entry {
        std::string key;
        std::string text;
        std::unique_ptr<KeyValues> object;
    };
    std::vector<Entry> entries;
};

struct Token {
    enum Kind { Text, Open, Close, End } kind;
    std::string text;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string source) : source(std::move(source)) {}

    // Skips whitespace, comments and conditions in a loop, since they can follow each other in any
    // order, then returns one token and leaves the position just after it.
    Token Next()
    {
        for (;;) {
            while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at])))
                ++at;
            if (source.compare(at, 2, "//") == 0) {
                // Stops on the line break, which the whitespace loop takes next; a comment on the
                // last line, with no break after it, moves to the end of the source.
                at = std::min(source.find('\n', at), source.size());
                continue;
            }
            // A platform condition such as [$WIN32] belongs to the entry
            // before it and says nothing about library paths.
            if (at < source.size() && source[at] == '[') {
                // Continues just after the bracket. Without a closing one, find gives npos, the
                // minimum picks the last character, and adding one lands exactly on the end.
                at = std::min(source.find(']', at), source.size() - 1) + 1;
                continue;
            }
            break;
        }
        if (at >= source.size())
            return {Token::End, {}};
        if (source[at] == '{') {
            ++at;
            return {Token::Open, {}};
        }
        if (source[at] == '}') {
            ++at;
            return {Token::Close, {}};
        }
        std::string text;
        if (source[at] == '"') {
            for (++at; at < source.size() && source[at] != '"'; ++at) {
                if (source[at] == '\\' && at + 1 < source.size()) {
                    const char escaped = source[++at];
                    // A backslash makes the next character literal, except for n and t, so the
                    // written D:\\Games is read as D:\Games. An escaped quote does not end the
                    // text.
                    text.push_back(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped);
                } else {
                    text.push_back(source[at]);
                }
            }
            ++at; // the closing quote
            return {Token::Text, text};
        }
        // A bare word also ends at a brace or quote, so a key directly followed by "{" still gives
        // two tokens. The checks above guarantee that at least one character is taken.
        while (at < source.size() && !std::isspace(static_cast<unsigned char>(source[at])) && source[at] != '{' &&
               source[at] != '}' && source[at] != '"')
            text.push_back(source[at++]);
        return {Token::Text, text};
    }

private:
    std::string source;
    std::size_t at = 0;
};

// Reads entries up to the closing brace (or the end, at the top level).
// Absent when the text is malformed.
std::unique_ptr<KeyValues> ParseObject(Tokenizer& tokens, bool topLevel)
{
    auto object = std::make_unique<KeyValues>();
    for (;;) {
        Token key = tokens.Next();
        // The end of the source is a proper finish only for the top level and a closing brace only
        // for a nested object; the other way round, the braces do not match.
        if (key.kind == Token::End)
            return topLevel ? std::move(object) : nullptr;
        if (key.kind == Token::Close)
            return topLevel ? nullptr : std::move(object);
        if (key.kind != Token::Text)
            return nullptr;
        Token value = tokens.Next();
        KeyValues::Entry entry{std::move(key.text), {}, nullptr};
        if (value.kind == Token::Text) {
            entry.text = std::move(value.text);
        } else if (value.kind == Token::Open) {
            entry.object = ParseObject(tokens, false);
            // A failure inside a nested object is passed up through each level, so the whole parse
            // fails.
            if (!entry.object)
                return nullptr;
        } else {
            // A key followed by a closing brace or by the end has no value.
            return nullptr;
        }
        object->entries.push_back(std::move(entry));
    }
}

// The empty check is needed because all_of is true for an empty text.
bool IsNumber(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::vector<fs::path> SteamLibraryFolders(const fs::path& libraryFoldersVdf)
{
    // Opened as binary so the bytes arrive unchanged; the tokenizer treats a carriage return as
    // whitespace.
    std::ifstream file(libraryFoldersVdf, std::ios::binary);
    if (!file)
        return {};
    Tokenizer tokens{std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())};
    const auto root = ParseObject(tokens, true);
    if (!root)
        return {};

    std::vector<fs::path> folders;
    for (const auto& top : root->entries) {
        if (!top.object || !EqualIgnoringAsciiCase(top.key, "libraryfolders"))
            continue;
        for (const auto& library : top.object->entries) {
            // Libraries are keyed by number; other entries beside them are settings, not folders.
            if (!IsNumber(library.key))
                continue;
            // A library comes in two forms: the folder directly as text, as in "1" "D:\\Games", or
            // an object whose "path" entry holds it.
            if (!library.object) {
                if (!library.text.empty())
                    folders.push_back(PathFromText(library.text));
                continue;
            }
            for (const auto& field : library.object->entries)
                if (!field.object && EqualIgnoringAsciiCase(field.key, "path") && !field.text.empty()) {
                    // The first "path" that is not empty wins, so a library adds at most one
                    // folder. Whether the folder exists is not checked here, and repeated folders
                    // stay in the list.
                    folders.push_back(PathFromText(field.text));
                    break;
                }
        }
    }
    return folders;
}
