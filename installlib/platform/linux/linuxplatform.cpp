// The native platform of the Linux build: the platform of the prefix the
// game runs in, chosen again for every question. The environment that
// chooses it may change between calls (tests do), and the engine asks each
// question only a few times.

#include <filesystem>
#include <optional>

#include "detection/gamefolders.h"
#include "prefixsearch/prefixchoice.h"
#include "platform/linux/prefixplatform.h"

namespace fs = std::filesystem;

namespace {

// Whether the game is in a prefix, by the engine's own detection asked of
// that prefix alone. A prefix whose drive scan fails (a folder it may not
// read) holds no game that can be found.
bool PrefixHoldsGame(const fs::path& prefix)
{
    PrefixPlatform candidate(prefix);
    try {
        return HoldsGame(candidate);
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

class LinuxPlatform final : public PrefixPlatform {
public:
    LinuxPlatform() : PrefixPlatform(std::nullopt) {}

protected:
    std::optional<fs::path> Prefix() override { return NativeWinePrefix(); }
};

} // namespace

std::optional<fs::path> NativeWinePrefix() { return FindWinePrefix(PrefixHoldsGame); }

Platform& NativePlatform()
{
    static LinuxPlatform platform;
    return platform;
}
