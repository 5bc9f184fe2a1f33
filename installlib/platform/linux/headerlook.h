#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The cheap look for a key's header in a registry of megabytes, most of it
// other keys: the header lines where a byte that the key's last character
// can be written as stands just before a "]". The caller compares their
// names with the key (see WineKeyHeaderIs).

// A header found by the look: its name ends at its first unescaped "]",
// which is the one that found it or one before it.
struct PossibleHeader {
    std::size_t line;    // where its line starts
    std::size_t bracket; // the "]" that found it
};

// The last bytes before the closing "]" that a header ending in this
// character can have, however it is written: the character itself (either
// ASCII case, as names compare), or the last digit of its \x or octal
// escape. Every escape or UTF-8 run gives at least one character, so the
// header's last character comes from the bytes just before the "]", and
// that "]" is the one that ends the name (only a backslash escapes it).
// Empty for a character that other forms could end in (a control
// character, anything outside ASCII) and for the backslash, after which a
// "]" may be part of the name: no such shortcut there.
std::string HeaderEndings(char16_t last);

// Where a header's lines (its values) start: after its line.
std::size_t SectionBodyAfter(std::string_view text, const PossibleHeader& header);

// The look of one reader of a file as it reads (see BytesRead), through
// the bytes from `floor` on: a reader of a later part looks at no byte
// before its floor, which another reader may still be writing. Each header
// line is kept once, in file order.
class HeaderLook {
public:
    HeaderLook(std::string endings, std::size_t floor);

    // Looks through the bytes from `newFrom` on; `all` holds the reader's
    // part so far (and, before its floor, what it must not look at).
    void operator()(std::string_view all, std::size_t newFrom);

    // This reader's headers, followed by those of the reader of the next
    // part, once both are done and `all` holds both parts: a line that
    // runs across the border is looked at now.
    std::vector<PossibleHeader> JoinedWith(HeaderLook&& next, std::string_view all) &&;

    std::vector<PossibleHeader> Headers() && { return std::move(headers); }

private:
    void Take(std::string_view all, std::size_t line, std::size_t bracket);

    std::string endings;
    std::size_t floor;
    std::vector<PossibleHeader> headers;
    std::size_t lastBracket = std::string_view::npos; // the last one looked at
    bool lastOnOpenLine = false; // its line starts before the floor
    std::vector<std::size_t> openLine; // brackets on such a line
};

// The possible headers of a whole text at once.
std::vector<PossibleHeader> PossibleHeadersIn(std::string_view text, const std::string& endings);
