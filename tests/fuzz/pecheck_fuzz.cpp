// A library file's headers as anyone may have made them: the test load
// answers 0 (an x64 DLL), or 193 (any other file), exactly as a plain reading
// of the headers says, never a crash or a read past the file.

#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "platform/platform.h"

namespace {

std::uint32_t Little(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint32_t{bytes[i]} << (8 * i);
    return value;
}

// The reference: "MZ", e_lfanew at 0x3C in a whole 64-byte DOS header, a
// whole "PE\0\0" and file header there, machine 0x8664, the DLL flag.
bool IsX64Dll(const std::uint8_t* data, std::size_t size)
{
    if (size < 64 || data[0] != 'M' || data[1] != 'Z')
        return false;
    const std::uint64_t pe = Little(data + 0x3C, 4);
    if (pe + 24 > size)
        return false;
    const std::uint8_t* header = data + pe;
    return header[0] == 'P' && header[1] == 'E' && header[2] == 0 && header[3] == 0 &&
           Little(header + 4, 2) == 0x8664 && (Little(header + 22, 2) & 0x2000) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static InputFile file("library.dll");
    Platform& platform = CurrentPlatform();
    const auto loaded = platform.LoadLibraryFile(file.Write(data, size));
    if (loaded.module)
        platform.FreeLibraryModule(loaded.module);
    const bool x64Dll = IsX64Dll(data, size);
    FUZZ_CHECK(loaded.error == (x64Dll ? 0u : 193u), "the answer differs from the headers");
    FUZZ_CHECK((loaded.module != nullptr) == x64Dll, "a module without success, or none with it");
    return 0;
}
