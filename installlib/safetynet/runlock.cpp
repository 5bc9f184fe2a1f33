#include "safetynet/runlock.h"

#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "text/sha256.h"

namespace fs = std::filesystem;

namespace {

// How many RunLock objects of this process hold the lock now; only the
// first takes the named locks.
int holders = 0;

// The lock's name for one folder: the same text for every run that names
// the folder alike.
std::string LockName(const fs::path& folder)
{
    fs::path normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    const std::u8string text = normal.u8string();
    return "moxi-installer-run-" + Sha256Hex(std::string(text.begin(), text.end())).substr(0, 32);
}

std::vector<fs::path> PlacesOfTheRuns()
{
    Platform& platform = CurrentPlatform();
    std::vector<fs::path> places;
    if (const std::optional<fs::path> own = platform.InstallerStateFolder())
        places.push_back(*own);
    for (const Platform::OtherStateFolder& other : platform.OtherInstallerStateFolders())
        places.push_back(other.folder);
    return places;
}

} // namespace

RunLock::RunLock()
{
    if (holders == 0) {
        for (const fs::path& place : PlacesOfTheRuns()) {
            auto lock = disk::primitives::NamedLock::Take(LockName(place));
            if (!lock) {
                locks.clear();
                return;
            }
            locks.push_back(std::move(lock));
        }
    }
    held = true;
    ++holders;
}

RunLock::~RunLock()
{
    if (held)
        --holders;
}
