// A Heroic GamesConfig file as anyone may have left it: any bytes give a list
// of prefixes (maybe none), never a crash, a hang or a read past the text;
// every prefix is absolute.

#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "prefixsearch/heroicgames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static InputFile file("Sims4.json");
    const auto prefixes = HeroicGamePrefixes(file.Write(data, size), "/home/alice");
    // Each prefix is a text of the file: at least one byte of it.
    FUZZ_CHECK(prefixes.size() <= size, "more prefixes than bytes");
    for (const auto& prefix : prefixes)
        FUZZ_CHECK(prefix.is_absolute(), "a prefix that is not absolute");
    return 0;
}
