// Steam's libraryfolders.vdf as anyone may have left it: any bytes give a
// list of libraries (maybe none), never a crash, a hang or a read past the
// text.

#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "prefixsearch/steamlibraries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static InputFile file("libraryfolders.vdf");
    const auto folders = SteamLibraryFolders(file.Write(data, size));
    // Every library is text taken from the file: at least one byte of it.
    FUZZ_CHECK(folders.size() <= size, "more libraries than bytes");
    for (const auto& folder : folders)
        FUZZ_CHECK(!folder.empty(), "an empty library path");
    return 0;
}
