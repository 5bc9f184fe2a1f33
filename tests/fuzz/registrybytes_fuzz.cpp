// The step from what the system answers to a path: the registry's bytes for
// the game's folder and the shell's text for Documents. Whatever they hold
// (no NUL, an odd byte, a lone surrogate half), detection gives a path or
// nothing and raises nothing, and the Documents lookup raises at most its
// own error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "detection/gamefolders.h"
#include "fuzzsupport.h"
#include "log/installerror.h"
#include "platform/platform.h"
#include "text/utf16.h"

namespace fs = std::filesystem;

namespace {

// Answers the registry with the input's bytes and the Documents folder with
// the input read as UTF-16 units, as much as the buffer holds.
class InputPlatform final : public Platform {
public:
    std::vector<std::uint8_t> bytes;

    RegistryValue ReadLocalMachineValue(const std::u16string&, const std::u16string&, std::size_t bufferBytes,
                                        RegistryView) override
    {
        if (bytes.size() > bufferBytes)
            return {234, {}}; // ERROR_MORE_DATA
        return {0, bytes};
    }
    long DocumentsFolder(DocumentsBuffer& buffer) override
    {
        const std::u16string text = Utf16LeText(bytes);
        const std::size_t length = std::min(text.size(), buffer.size() - 1);
        std::copy_n(text.begin(), length, buffer.begin());
        buffer[length] = u'\0';
        return 0;
    }
    int SystemDefaultLocaleName(LocaleBuffer&) override { return 0; }
    std::uint32_t LogicalDrives() override { return 0; }
    fs::path DriveRoot(char) override { return {}; }
    unsigned SystemFolder(SystemFolderBuffer&) override { return 0; }
    LoadedLibrary LoadLibraryFile(const fs::path&) override { return {nullptr, 126}; }
    void FreeLibraryModule(void*) override {}
    std::vector<Process> RunningProcesses() override { return {}; }
    std::optional<fs::path> ProgramFileOfProcess(std::uint32_t) override { return std::nullopt; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static InputPlatform platform;
    platform.bytes.assign(data, data + size);
    ScopedPlatform use(platform);

    std::optional<fs::path> found;
    try {
        found = FindInstallDirInRegistry();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FindInstallDirInRegistry raised: %s\n", error.what());
        FUZZ_CHECK(false, "the registry lookup raised");
    }
    // A path that is found holds the registry's text unchanged.
    if (found)
        FUZZ_CHECK(found->u16string() == Utf16LeText(platform.bytes), "the found path is not the registry's text");

    try {
        const fs::path& documents = GetUserDocumentsDir();
        FUZZ_CHECK(documents.u16string() == Utf16LeText(platform.bytes).substr(0, 259),
                   "the Documents folder is not the shell's text");
    } catch (const InstallError&) {
        // Its own error: the shell gave nothing usable.
    } catch (const std::exception& error) {
        std::fprintf(stderr, "GetUserDocumentsDir raised: %s\n", error.what());
        FUZZ_CHECK(false, "the Documents lookup raised another error");
    }
    return 0;
}
