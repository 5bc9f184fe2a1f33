#include "detection/gamefolders.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.h"
#include "log/installerror.h"
#include "platform/platform.h"
#include "text/pathtext.h"
#include "text/utf16.h"

namespace fs = std::filesystem;

const std::array<fs::path, 4> DefaultInstallDirs = {
    fs::path("Program Files") / "EA Games" / "The Sims 4" / "",
    fs::path("Program Files (x86)") / "Steam" / "steamapps" / "common" / "The Sims 4" / "",
    fs::path("Games") / "The Sims 4" / "",
    fs::path("Program Files (x86)") / "Origin Games" / "The Sims 4" / "",
};

namespace {

constexpr std::u16string_view GameRegistryKey = u"SOFTWARE\\Maxis\\The Sims 4";
constexpr std::u16string_view GameRegistryValue = u"Install Dir";
constexpr std::size_t RegistryBufferBytes = 260;

// The text of a zero-filled buffer up to its first NUL, never past its end.
template <std::size_t Size>
std::u16string_view TextUpToNul(const std::array<char16_t, Size>& buffer)
{
    const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    return {buffer.data(), static_cast<std::size_t>(end - buffer.begin())};
}

// The game's folder under Documents\Electronic Arts, named in the system's
// language. Only whole, exact names match: "es-ES" gets the default.
std::u16string_view LocalizedGameFolder(std::u16string_view localeName)
{
    if (localeName == u"Spanish" || localeName == u"es")
        return u"Los Sims 4";
    if (localeName == u"French" || localeName == u"fr")
        return u"Les Sims 4";
    if (localeName == u"German" || localeName == u"de")
        return u"Die Sims 4";
    if (localeName == u"Dutch" || localeName == u"nl")
        return u"De Sims 4";
    return u"The Sims 4";
}

// The language of a locale name: the letters before its first "-" or "_"
// ("de-DE" -> "de"), the whole name when it has neither.
std::u16string_view LanguageOfLocale(std::u16string_view localeName)
{
    return localeName.substr(0, localeName.find_first_of(u"-_"));
}

// The Documents folder belongs to the platform that answered it: a platform
// put in place (and the one restored afterwards) starts without one.
fs::path& UserDocumentsCache()
{
    static fs::path cache;
    static std::uint64_t answeredBy = PlatformGeneration();
    if (answeredBy != PlatformGeneration()) {
        cache.clear();
        answeredBy = PlatformGeneration();
    }
    return cache;
}

// The game's value in one view of the registry. Data that names no folder
// is no value: text that cannot be a path here (a lone surrogate on Linux)
// and a relative path, which would be taken from the current folder, the
// release folder. The empty value is present and empty.
std::optional<fs::path> InstallDirInRegistryView(Platform& platform, Platform::RegistryView view)
{
    const auto value = platform.ReadLocalMachineValue(
        std::u16string(GameRegistryKey), std::u16string(GameRegistryValue), RegistryBufferBytes, view);
    if (value.status != win32status::Success)
        return std::nullopt;
    auto folder = PathFromUtf16(Utf16LeText(value.data));
    if (!folder || (!folder->empty() && !folder->is_absolute()))
        return std::nullopt;
    return folder;
}

} // namespace

bool IsValidInstallDir(const fs::path& folder)
{
    return disk::Exists(folder / GameBinDir / GameExecutable);
}

bool IsValidDocsDir(const fs::path& folder)
{
    return disk::Exists(folder / "Mods");
}

// The value is taken as it is: an empty text or a folder without the game
// is still the answer, and the drives are then not scanned. The game's
// 32-bit installer may have written it only where 32-bit programs look: that
// view is read when this program's own has no value.
std::optional<fs::path> FindInstallDirInRegistry(Platform& platform)
{
    if (auto folder = InstallDirInRegistryView(platform, Platform::RegistryView::Native))
        return folder;
    return InstallDirInRegistryView(platform, Platform::RegistryView::Wow64_32);
}

std::optional<fs::path> FindInstallDirInRegistry()
{
    return FindInstallDirInRegistry(CurrentPlatform());
}

// Drive-major: every default folder on C: before any on D:. A and B are
// floppy letters and never tried. An empty card reader or optical drive
// answers as a folder that is not there, without a box of the system. A
// drive that went away after the listing may answer with no folder, or one
// that is not absolute: its candidates would lie below the current folder
// (the release folder), so it is skipped.
std::optional<fs::path> FindInstallDirOnDrives(Platform& platform)
{
    const ScopedNoCriticalErrorBoxes quiet(platform);
    const std::uint32_t drives = platform.LogicalDrives();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if ((drives & (std::uint32_t{1} << (letter - 'A'))) == 0)
            continue;
        const fs::path root = platform.DriveRoot(letter);
        if (!root.is_absolute())
            continue;
        for (const fs::path& folder : DefaultInstallDirs) {
            fs::path candidate = root / folder;
            if (IsValidInstallDir(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> FindInstallDirOnDrives()
{
    return FindInstallDirOnDrives(CurrentPlatform());
}

std::optional<fs::path> FindInstallDir()
{
    if (auto registered = FindInstallDirInRegistry())
        return registered;
    return FindInstallDirOnDrives();
}

// Unlike FindInstallDir, a registered folder without the game does not end
// the search: the drive scan may still find it.
bool HoldsGame(Platform& platform)
{
    if (const auto registered = FindInstallDirInRegistry(platform); registered && IsValidInstallDir(*registered))
        return true;
    return FindInstallDirOnDrives(platform).has_value();
}

bool SettleOnInstallDir(const fs::path& folder)
{
    if (!CurrentPlatform().FollowInstallDir(folder))
        return false;
    ForgetUserDocumentsDir();
    return true;
}

// A failed lookup leaves the cache empty, so the next call asks again. An
// answer that names no folder (no text, a relative path, text no path here
// can hold) is a failed lookup too.
//
// The folder is that of the player logged on at the desktop: when an
// administrator's password elevated this program, it runs as that other
// account, whose Documents the player's game never reads. Without a
// desktop user to be found, the program's own account is all there is.
const fs::path& GetUserDocumentsDir()
{
    fs::path& cache = UserDocumentsCache();
    if (!cache.empty())
        return cache;
    Platform& platform = CurrentPlatform();
    Platform::DocumentsBuffer buffer{};
    const long status = platform.DesktopUserAccount() == Platform::DesktopUser::Other
                            ? platform.DesktopUserDocumentsFolder(buffer)
                            : platform.DocumentsFolder(buffer);
    if (status != win32status::Success)
        throw InstallError("Unable to determine current user's documents directory");
    auto documents = PathFromUtf16(TextUpToNul(buffer));
    if (!documents || !documents->is_absolute())
        throw InstallError("Unable to determine current user's documents directory");
    cache = std::move(*documents);
    return cache;
}

void ForgetUserDocumentsDir()
{
    UserDocumentsCache().clear();
}

// The whole locale name chooses first. Real names carry a region ("de-DE")
// that the table does not know, so when that folder is not there the
// language alone ("de") chooses again.
std::optional<fs::path> FindDocsDir()
{
    Platform::LocaleBuffer locale{};
    if (CurrentPlatform().SystemDefaultLocaleName(locale) == 0)
        throw std::runtime_error("Unable to get system locale?!");
    const std::u16string_view localeName = TextUpToNul(locale);
    const std::u16string_view gameFolder = LocalizedGameFolder(localeName);

    const fs::path vendorFolder = GetUserDocumentsDir() / "Electronic Arts";
    fs::path candidate = vendorFolder / std::u16string(gameFolder);
    if (IsValidDocsDir(candidate))
        return candidate;

    const std::u16string_view languageFolder = LocalizedGameFolder(LanguageOfLocale(localeName));
    if (languageFolder != gameFolder) {
        fs::path localized = vendorFolder / std::u16string(languageFolder);
        if (IsValidDocsDir(localized))
            return localized;
    }
    return std::nullopt;
}
