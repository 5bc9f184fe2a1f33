#include "prefixsearch/steamlibraries.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/regularfile.h"
#include "text/asciicase.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// A libraryfolders.vdf is a few kilobytes; reading stops here, and what
// follows counts as cut off.
constexpr std::size_t MaxFileBytes = 4 * 1024 * 1024;
// libraryfolders > "1" > apps: three levels. Objects nested deeper than this
// are skipped whole.
constexpr std::size_t MaxDepth = 32;

struct Token {
    enum Kind { Text, Open, Close, End } kind;
    std::string text;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string source) : source(std::move(source)) {}

    Token Next()
    {
        for (;;) {
            while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at])))
                ++at;
            if (at + 1 < source.size() && source[at] == '/' && source[at + 1] == '/') {
                at = std::min(source.find('\n', at), source.size());
                continue;
            }
            // A platform condition such as [$WIN32] belongs to the entry
            // before it and says nothing about library paths.
            if (at < source.size() && source[at] == '[') {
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
                    text.push_back(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped);
                } else {
                    text.push_back(source[at]);
                }
            }
            // A text cut off by the end of the file is no whole text.
            if (at == source.size())
                return {Token::End, {}};
            ++at; // the closing quote
            return {Token::Text, text};
        }
        while (at < source.size() && !std::isspace(static_cast<unsigned char>(source[at])) && source[at] != '{' &&
               source[at] != '}' && source[at] != '"')
            text.push_back(source[at++]);
        return {Token::Text, text};
    }

private:
    std::string source;
    std::size_t at = 0;
};

bool IsNumber(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The objects the reader is inside, outermost first, and for a library
// entry whether its path is taken.
struct OpenObject {
    std::string key;
    bool pathTaken = false;
};

// Takes a library from a key and its text, where the file lists one.
void TakeLibrary(std::vector<OpenObject>& open, const std::string& key, const std::string& text,
                 std::vector<fs::path>& folders)
{
    if (text.empty() || open.empty() || !EqualIgnoringAsciiCase(open[0].key, "libraryfolders"))
        return;
    if (open.size() == 1 && IsNumber(key)) {
        folders.push_back(PathFromText(text)); // the older form: "1" "/mnt/games/SteamLibrary"
    } else if (open.size() == 2 && IsNumber(open[1].key) && !open[1].pathTaken &&
               EqualIgnoringAsciiCase(key, "path")) {
        folders.push_back(PathFromText(text));
        open[1].pathTaken = true;
    }
}

} // namespace

// One pass over the text, without building a tree: memory grows with the
// file only up to MaxDepth open objects. What does not parse is passed over
// and reading goes on with the rest: a stray "}" or an object without a key,
// a key without a value; at the end of the file every object still open
// ends there, so a cut-off file keeps the libraries before the cut.
std::vector<fs::path> SteamLibraryFolders(const fs::path& libraryFoldersVdf)
{
    auto text = ReadRegularFile(libraryFoldersVdf, MaxFileBytes);
    if (!text)
        return {};
    Tokenizer tokens{std::move(*text)};

    std::vector<fs::path> folders;
    std::vector<OpenObject> open;
    std::size_t skipped = 0; // objects open below MaxDepth, read over
    const auto close = [&] {
        if (skipped > 0)
            --skipped;
        else if (!open.empty())
            open.pop_back();
    };
    const auto enter = [&](std::string key) {
        if (skipped > 0 || open.size() >= MaxDepth)
            ++skipped;
        else
            open.push_back({std::move(key)});
    };
    for (;;) {
        Token key = tokens.Next();
        if (key.kind == Token::End)
            return folders;
        if (key.kind == Token::Close) {
            close();
            continue;
        }
        if (key.kind == Token::Open) {
            enter({}); // an object without a key names nothing
            continue;
        }
        Token value = tokens.Next();
        switch (value.kind) {
        case Token::Text:
            if (skipped == 0)
                TakeLibrary(open, key.text, value.text, folders);
            break;
        case Token::Open:
            enter(std::move(key.text));
            break;
        case Token::Close:
            close();
            break;
        case Token::End:
            return folders;
        }
    }
}
