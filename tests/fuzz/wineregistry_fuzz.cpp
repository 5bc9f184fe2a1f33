// A prefix's registry text as anyone may have left it: any bytes give a
// value or nothing, never a crash, a hang or a read past a line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzzsupport.h"
#include "platform/linux/wineregistry.h"

namespace {

struct Lookup {
    std::u16string_view key;
    std::u16string_view name;
};

// What the program looks up, and a key's default value (@).
constexpr Lookup Lookups[] = {
    {u"Software\\Maxis\\The Sims 4", u"Install Dir"},
    {u"Software\\Wow6432Node\\Maxis\\The Sims 4", u"Install Dir"},
    {u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", u"Personal"},
    {u"Software\\Maxis\\The Sims 4", u""},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static InputFile file("system.reg");
    const auto& path = file.Write(data, size);
    for (const Lookup& lookup : Lookups) {
        const auto value = ReadWineRegistryValue(path, lookup.key, lookup.name);
        if (!value)
            continue;
        // Each byte of data comes from the text: a character gives at most
        // one UTF-16 unit, two hex digits one byte, a dword its four from
        // "dword:" and eight digits. A string adds its NUL.
        FUZZ_CHECK(value->size() <= 2 * size + 2, "more data than the text can hold");
    }
    return 0;
}
