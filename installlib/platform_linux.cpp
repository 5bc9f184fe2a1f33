// The native platform of the Linux build. Linux has no registry, no drive
// letters and no Windows system folder; what it has (a Documents folder, a
// locale) is answered from the user's environment.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "pathtext.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

constexpr long FileNotFound = 2;               // ERROR_FILE_NOT_FOUND
constexpr long Failure = -2147467259L;         // E_FAIL
constexpr unsigned long ModuleNotFound = 126;  // ERROR_MOD_NOT_FOUND

std::optional<std::string> Environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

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

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a shell-quoted
// "$HOME/..." or absolute path.
std::optional<fs::path> XdgDocumentsDir(const fs::path& userDirs, const std::string& home)
{
    std::ifstream file(userDirs);
    std::string line;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(file, line)) {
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

// "de_DE.UTF-8" -> "de-DE"; "C", "POSIX" or nothing -> "en-US".
std::string LocaleNameFromEnvironment()
{
    std::optional<std::string> locale = Environment("LC_ALL");
    if (!locale)
        locale = Environment("LC_MESSAGES");
    if (!locale)
        locale = Environment("LANG");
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

class LinuxPlatform final : public Platform {
public:
    RegistryValue ReadLocalMachineValue(const std::u16string&, const std::u16string&, std::size_t) override
    {
        return {FileNotFound, {}};
    }

    long DocumentsFolder(DocumentsBuffer& buffer) override
    {
        const auto home = Environment("HOME");
        if (!home)
            return Failure;
        const auto configHome = Environment("XDG_CONFIG_HOME");
        const fs::path config = configHome ? PathFromText(*configHome) : PathFromText(*home) / ".config";
        const fs::path documents =
            XdgDocumentsDir(config / "user-dirs.dirs", *home).value_or(PathFromText(*home) / "Documents");
        return CopyWithNul(documents.u16string(), buffer) ? 0 : Failure;
    }

    int SystemDefaultLocaleName(LocaleBuffer& buffer) override
    {
        const std::u16string name = PathFromText(LocaleNameFromEnvironment()).u16string();
        return CopyWithNul(name, buffer) ? static_cast<int>(name.size() + 1) : 0;
    }

    std::uint32_t LogicalDrives() override { return 0; }
    fs::path DriveRoot(char) override { return {}; }
    unsigned SystemFolder(SystemFolderBuffer&) override { return 0; }

    // A Windows library cannot run here: a file that can be opened counts as
    // loaded (nothing of it runs), one that cannot fails as Windows would.
    LoadedLibrary LoadLibraryFile(const fs::path& file) override
    {
        std::error_code error;
        std::ifstream library(file, std::ios::binary);
        if (!library || fs::is_directory(file, error))
            return {nullptr, ModuleNotFound};
        return {this, 0};
    }
    void FreeLibraryModule(void*) override {}
};

} // namespace

Platform& NativePlatform()
{
    static LinuxPlatform platform;
    return platform;
}
