#include "platform/linux/prefixplatform.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/environment.h"
#include "platform/linux/pecheck.h"
#include "platform/linux/procprocesses.h"
#include "platform/linux/regularfile.h"
#include "platform/linux/wineprefix.h"
#include "platform/linux/wineregistry.h"
#include "text/asciicase.h"
#include "text/pathtext.h"
#include "text/utf16.h"

namespace fs = std::filesystem;

namespace {

// Copies text and its NUL into a buffer; false when it does not fit.
template <std::size_t Size>
bool CopyWithNul(const std::u16string& text, std::array<char16_t, Size>& buffer)
{
    if (text.size() >= Size)
        return false;
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = u'\0';
    return true;
}

// A Linux path as UTF-16 text; absent for a name that is no valid UTF-8.
std::optional<std::u16string> Utf16Text(const fs::path& path)
{
    try {
        return path.u16string();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A user-dirs.dirs is a few lines; reading stops here.
constexpr std::size_t MaxUserDirsBytes = 64 * 1024;

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a shell-quoted
// "$HOME/..." or absolute path.
std::optional<fs::path> DocumentsFolderInUserDirs(const fs::path& userDirs, const std::string& home)
{
    const auto text = ReadRegularFile(userDirs, MaxUserDirsBytes);
    if (!text)
        return std::nullopt;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    for (std::string_view rest = *text; !rest.empty();) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(line.size() + 1, rest.size()));
        if (!line.starts_with(key))
            continue;
        std::string value;
        for (std::size_t at = key.size(); at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && at + 1 < line.size())
                ++at;
            value.push_back(line[at]);
        }
        if (value.starts_with("$HOME"))
            return PathFromText(home + value.substr(5));
        if (value.starts_with('/'))
            return PathFromText(value);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<fs::path> XdgDocumentsFolder()
{
    const auto home = EnvironmentText("HOME");
    if (!home)
        return std::nullopt;
    const auto configHome = EnvironmentText("XDG_CONFIG_HOME");
    const fs::path config = configHome ? PathFromText(*configHome) : PathFromText(*home) / ".config";
    return DocumentsFolderInUserDirs(config / "user-dirs.dirs", *home).value_or(PathFromText(*home) / "Documents");
}

// "de_DE.UTF-8" -> "de-DE"; "C", "POSIX" or nothing -> "en-US".
std::string LocaleNameFromEnvironment()
{
    std::optional<std::string> locale = EnvironmentText("LC_ALL");
    if (!locale)
        locale = EnvironmentText("LC_MESSAGES");
    if (!locale)
        locale = EnvironmentText("LANG");
    if (!locale)
        return "en-US";
    std::string name = locale->substr(0, locale->find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return "en-US";
    for (char& c : name)
        if (c == '_')
            c = '-';
    return name;
}

// A 64-bit prefix keeps the registry that 32-bit programs see under
// Software\Wow6432Node: "SOFTWARE\Maxis\The Sims 4" is there
// "Software\Wow6432Node\Maxis\The Sims 4". Keys outside SOFTWARE are
// the same in both views.
std::u16string Wow64Key(const std::u16string& key)
{
    constexpr std::u16string_view software = u"SOFTWARE\\";
    const std::u16string_view start = std::u16string_view(key).substr(0, software.size());
    if (!EqualIgnoringAsciiCase(start, software))
        return key;
    return key.substr(0, software.size()) + u"Wow6432Node\\" + key.substr(software.size());
}

} // namespace

PrefixPlatform::PrefixPlatform(std::optional<fs::path> prefix) : prefix(std::move(prefix)) {}

const WineRegistryFile& PrefixPlatform::SystemRegistry()
{
    if (!systemRegistry)
        systemRegistry.emplace(*prefix / "system.reg");
    return *systemRegistry;
}

PrefixPlatform::DriveLinksHeld::DriveLinksHeld(PrefixPlatform& platform) : platform(platform)
{
    platform.holdingDrives = true;
}

PrefixPlatform::DriveLinksHeld::~DriveLinksHeld()
{
    platform.holdingDrives = false;
    platform.heldDrives.reset();
}

std::map<char, fs::path> PrefixPlatform::Drives()
{
    if (!holdingDrives)
        return WineDrives(*prefix);
    if (!heldDrives)
        heldDrives = WineDrives(*prefix);
    return *heldDrives;
}

// The size rule applies to the data the registry holds, as on Windows.
// That data is a Windows path, which means nothing to the Linux program:
// the answer is the Linux path it names in the prefix (its UTF-16 text
// and NUL, which may be longer than the buffer). Data that names no
// folder of the prefix (no drive letter, a drive the prefix lacks, text
// no Linux name can hold) is no value: taken as it is it would be a
// path relative to the current folder. The empty value stays present
// and empty, as on Windows.
Platform::RegistryValue PrefixPlatform::ReadLocalMachineValue(const std::u16string& key, const std::u16string& name,
                                                              std::size_t bufferBytes, RegistryView view)
{
    if (!prefix)
        return {win32status::FileNotFound, {}};
    const std::u16string viewKey = view == RegistryView::Wow64_32 ? Wow64Key(key) : key;
    auto data = SystemRegistry().Value(viewKey, name);
    if (!data)
        return {win32status::FileNotFound, {}};
    if (data->size() > bufferBytes)
        return {win32status::MoreData, {}};
    const std::u16string windowsPath = Utf16LeText(*data);
    if (windowsPath.empty())
        return {win32status::Success, std::move(*data)};
    const auto mapped = MapWindowsPath(Drives(), windowsPath);
    const auto text = mapped ? Utf16Text(*mapped) : std::nullopt;
    if (!text)
        return {win32status::FileNotFound, {}};
    return {win32status::Success, Utf16LeBytesWithNul(*text)};
}

long PrefixPlatform::DocumentsFolder(DocumentsBuffer& buffer)
{
    const auto documents = prefix ? std::optional(WineDocumentsFolder(*prefix)) : XdgDocumentsFolder();
    // A relative folder (from a relative HOME) would be taken from the
    // current folder: none found.
    if (!documents || !documents->is_absolute())
        return win32status::Fail;
    const auto text = Utf16Text(*documents);
    return text && CopyWithNul(*text, buffer) ? win32status::Success : win32status::Fail;
}

int PrefixPlatform::SystemDefaultLocaleName(LocaleBuffer& buffer)
{
    const std::u16string name = PathFromText(LocaleNameFromEnvironment()).u16string();
    return CopyWithNul(name, buffer) ? static_cast<int>(name.size() + 1) : 0;
}

std::uint32_t PrefixPlatform::LogicalDrives()
{
    if (!prefix)
        return 0;
    std::uint32_t mask = 0;
    for (const auto& [letter, root] : Drives())
        mask |= std::uint32_t{1} << (letter - 'A');
    return mask;
}

// The drive's folder with a trailing separator, as "D:\" has one.
fs::path PrefixPlatform::DriveRoot(char letter)
{
    if (!prefix)
        return {};
    const auto drives = Drives();
    const auto drive = drives.find(letter);
    return drive == drives.end() ? fs::path() : drive->second / "";
}

fs::path PrefixPlatform::PathForWindowsPrograms(const fs::path& folder)
{
    if (!prefix)
        return folder;
    const auto text = WindowsPathText(*prefix, folder);
    return text ? PathFromText(*text) : folder;
}

// As GetSystemDirectoryW: the length without the NUL, or the size
// needed (NUL included) when the buffer is too small, or 0.
unsigned PrefixPlatform::SystemFolder(SystemFolderBuffer& buffer)
{
    if (!prefix)
        return 0;
    const auto text = Utf16Text(WineSystemFolder(*prefix));
    if (!text)
        return 0;
    if (!CopyWithNul(*text, buffer))
        return static_cast<unsigned>(text->size() + 1);
    return static_cast<unsigned>(text->size());
}

// A Windows library cannot be loaded here. The test load checks that
// the file is what a 64-bit Windows program could load and answers with
// the error Windows would give; nothing of the file runs. Its name is
// matched as Windows matches it.
Platform::LoadedLibrary PrefixPlatform::LoadLibraryFile(const fs::path& file)
{
    switch (CheckX64DllImage(ResolveNameIgnoringCase(file))) {
    case DllImageCheck::X64Dll:
        return {this, 0};
    case DllImageCheck::Unreadable:
        return {nullptr, win32status::ModuleNotFound};
    case DllImageCheck::NotX64Dll:
        break;
    }
    return {nullptr, win32status::BadExeFormat};
}

void PrefixPlatform::FreeLibraryModule(void*) {}

// Errors of the existence test are raised as on every system.
bool PrefixPlatform::LibraryFileExists(const fs::path& file)
{
    return fs::exists(ResolveNameIgnoringCase(file));
}

// Every process of the machine, the game's under Wine or Proton among them,
// shown by its names.
std::vector<Platform::Process> PrefixPlatform::RunningProcesses()
{
    return ProcessesIn("/proc");
}

// A Windows program's file is not known here: its name decides.
std::optional<fs::path> PrefixPlatform::ProgramFileOfProcess(std::uint32_t)
{
    return std::nullopt;
}
