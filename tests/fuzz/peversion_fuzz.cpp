// A program file's version resource as anyone may have made it: read
// without a crash, a hang or a read past the file, and every text it
// names is made of the file's own bytes.

#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "platform/versioninfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static InputFile file("version.dll");
    for (const VersionStrings& strings : ReadVersionStrings(file.Write(data, size))) {
        const std::size_t bytes =
            2 * (strings.productName.size() + strings.originalFilename.size() + strings.productVersion.size());
        FUZZ_CHECK(bytes <= size, "texts longer than the file");
    }
    return 0;
}
