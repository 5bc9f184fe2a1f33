#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Wine's escaped notation of registry text: \\ \" \n \t ..., \ooo octal
// and \xhhhh for every character outside ASCII; a hand-edited file may hold
// UTF-8 instead.

// The value of a hex digit; -1 for any other character.
int HexDigitValue(char c);

// Reads Wine's escaped text from `at` up to the unescaped `end` character,
// as Wine itself reads it; `at` is left behind that character. Absent when
// the text ends first.
std::optional<std::u16string> ParseWineEscaped(std::string_view line, std::size_t& at, char end);

// Whether a header line ("[Software\\\\Maxis\\\\The Sims 4] 1797385810") names
// this key, up to its first unescaped "]", compared as Windows compares key
// names (ASCII case ignored) while its text is read: no name is built, and
// most headers differ within their first characters.
bool WineKeyHeaderIs(std::string_view line, std::u16string_view key);
