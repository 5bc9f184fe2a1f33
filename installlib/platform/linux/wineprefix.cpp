#include "platform/linux/wineprefix.h"

#include <dirent.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/environment.h"
#include "platform/linux/pathbelow.h"
#include "platform/linux/wineregistry.h"
#include "text/asciicase.h"
#include "text/pathtext.h"
#include "text/unicode.h"
#include "text/utf16.h"

namespace fs = std::filesystem;

namespace {

bool IsDirectory(const fs::path& folder)
{
    std::error_code error;
    return fs::is_directory(folder, error);
}

// The target of a link; absent when the entry is no link or cannot be read.
std::optional<fs::path> LinkTarget(const fs::path& link)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t got = readlink(link.c_str(), target.data(), target.size());
        if (got < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return fs::path(target);
        }
        target.resize(target.size() * 2); // it may have been cut short
    }
}

bool EntryExists(const fs::path& entry)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(entry, error));
}

// The entry of `folder` called `name`: the exact name when it is there,
// else one that differs only in ASCII case (Windows names ignore case), else
// the name as given.
fs::path ChildIgnoringCase(const fs::path& folder, const std::string& name)
{
    const fs::path exact = folder / name;
    if (EntryExists(exact))
        return exact;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (EqualIgnoringAsciiCase(entry->path().filename().native(), name))
            return entry->path();
    return exact;
}

// The folder of the prefix's user under drive_c/users: the Linux user's
// name under Wine, steamuser under Proton, or else the only one there
// besides Public.
std::string PrefixUser(const fs::path& prefix)
{
    const fs::path users = prefix / "drive_c" / "users";
    const auto linuxUser = EnvironmentText("USER");
    if (linuxUser && IsDirectory(users / *linuxUser))
        return *linuxUser;
    if (IsDirectory(users / "steamuser"))
        return "steamuser";
    std::vector<std::string> others;
    std::error_code error;
    for (fs::directory_iterator entry(users, error), end; !error && entry != end; entry.increment(error))
        if (entry->is_directory(error) && entry->path().filename() != "Public")
            others.push_back(entry->path().filename().native());
    if (others.size() == 1)
        return others.front();
    return linuxUser.value_or("steamuser");
}

} // namespace

std::map<char, fs::path> WineDrives(const fs::path& prefix)
{
    std::error_code error;
    const fs::path dosdevices = fs::absolute(prefix, error) / "dosdevices";
    if (error)
        return {};
    // The C library's listing tells each entry's kind with its name, and a
    // link is read without a look at it first: the drive scan asks this of
    // every candidate prefix.
    DIR* listing = opendir(dosdevices.c_str());
    if (listing == nullptr)
        return {};
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(listing, closedir);
    std::map<char, fs::path> drives;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        const char letter = name.empty() ? '\0' : AsciiLower(name[0]);
        if (name.size() != 2 || name[1] != ':' || letter < 'a' || letter > 'z')
            continue;
        fs::path root = dosdevices / name;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            if (const auto target = LinkTarget(root))
                root = (dosdevices / *target).lexically_normal(); // an absolute target replaces the folder
            else if (entry->d_type == DT_LNK)
                continue;
        }
        // A link whose folder is gone is no drive, as Wine reports none.
        if (!IsDirectory(root))
            continue;
        drives.emplace(static_cast<char>(letter - 'a' + 'A'), root);
    }
    return drives;
}

std::optional<fs::path> MapWindowsPath(const fs::path& prefix, std::u16string_view path)
{
    return MapWindowsPath(WineDrives(prefix), path);
}

std::optional<fs::path> MapWindowsPath(const std::map<char, fs::path>& drives, std::u16string_view path)
{
    // Only "X:\..." names a folder: "C:Games" and "C:" lie below the current
    // folder of drive C:, as Windows reads them, and are no absolute path.
    if (path.size() < 3 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/'))
        return std::nullopt;
    // No Windows name holds a NUL; the Linux one would end there.
    if (path.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    const char16_t letter = AsciiUpper(path[0]);
    if (letter < u'A' || letter > u'Z')
        return std::nullopt;
    const auto drive = drives.find(static_cast<char>(letter));
    if (drive == drives.end())
        return std::nullopt;
    // A lone surrogate names no Linux file.
    const auto rest = Utf8FromUtf16(path.substr(2));
    if (!rest)
        return std::nullopt;

    fs::path mapped = drive->second;
    int depth = 0; // names below the drive's root; ".." never climbs above it
    std::size_t start = 0;
    while (start <= rest->size()) {
        std::size_t end = rest->find_first_of("\\/", start);
        if (end == std::string::npos)
            end = rest->size();
        const std::string name = rest->substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (depth > 0) {
                mapped = mapped.parent_path();
                --depth;
            }
            continue;
        }
        mapped = ChildIgnoringCase(mapped, name);
        ++depth;
    }
    if (!rest->empty() && (rest->back() == '\\' || rest->back() == '/'))
        mapped /= "";
    return mapped;
}

fs::path ResolveNameIgnoringCase(const fs::path& file)
{
    if (!file.has_filename())
        return file;
    return ChildIgnoringCase(file.parent_path(), file.filename().native());
}

fs::path WineDocumentsFolder(const fs::path& prefix)
{
    constexpr std::u16string_view shellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    if (const auto personal = ReadWineRegistryValue(prefix / "user.reg", shellFolders, u"Personal"))
        if (auto mapped = MapWindowsPath(prefix, Utf16LeText(*personal)))
            return *mapped;
    return prefix / "drive_c" / "users" / PrefixUser(prefix) / "Documents";
}

std::optional<std::string> WindowsPathText(const fs::path& prefix, const fs::path& path)
{
    // Each path as written and with its links resolved: the folder may be
    // named through dosdevices/c: or through drive_c itself.
    std::optional<std::vector<std::string>> closest;
    char closestLetter = '\0';
    const auto pathForms = PathForms(path);
    for (const auto& [letter, root] : WineDrives(prefix)) {
        for (const fs::path& rootForm : PathForms(root)) {
            for (const fs::path& pathForm : pathForms) {
                auto names = NamesBelow(rootForm, pathForm);
                if (names && (!closest || names->size() < closest->size())) {
                    closest = std::move(names);
                    closestLetter = letter;
                }
            }
        }
    }
    if (!closest)
        return std::nullopt;

    std::string text = std::string(1, closestLetter) + ":\\";
    for (std::size_t i = 0; i < closest->size(); ++i)
        text += (i ? "\\" : "") + (*closest)[i];
    if (!closest->empty() && !path.has_filename())
        text += '\\';
    return text;
}

fs::path WineSystemFolder(const fs::path& prefix)
{
    return prefix / "drive_c" / "windows" / "system32";
}
