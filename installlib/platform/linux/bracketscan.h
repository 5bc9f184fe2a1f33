#pragma once

#include <cstddef>
#include <string_view>

// The place of the next "]" at or after `from` whose byte before is one of
// `endings` (at most a few bytes); npos when there is none. A "]" at the
// very start has no byte before it and never counts. The look for a key's
// header in a registry of megabytes: it runs through the bytes 64 at a
// time, at the speed of the processor's cache.
std::size_t NextBracketAfterEnding(std::string_view text, std::size_t from, std::string_view endings);
