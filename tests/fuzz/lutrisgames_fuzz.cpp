// A Lutris game file as anyone may have left it: any bytes give a prefix or
// none, never a crash, a hang or a read past the text; a prefix is always
// absolute.

#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "prefixsearch/lutrisgames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static InputFile file("the-sims-4.yml");
    const auto prefix = LutrisGamePrefix(file.Write(data, size), "/home/alice");
    FUZZ_CHECK(!prefix || prefix->is_absolute(), "a prefix that is not absolute");
    return 0;
}
