/*
 * Supplies a launcher's game files in sorted order, and turns the prefix text read from one into a
 * path.
 */
#include "prefixsearch/launcherfiles.h"

#include <algorithm>
#include <system_error>

#include "text/pathtext.h"

std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder, const std::string& extension)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A failure ends the loop instead of throwing; files found before it are still returned.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().extension() == extension)
            files.push_back(entry->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::filesystem::path> LauncherPrefixPath(const std::string& text, const std::filesystem::path& home)
{
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    if (text == "~")
        return home;
    // home / "/x" would discard home, hence relative_path: "~//x" leaves "/x", which becomes
    // home/x.
    if (text.starts_with("~/"))
        return home / PathFromText(text.substr(2)).relative_path(); // "~//x" stays in home
    if (text.starts_with('/'))
        return PathFromText(text);
    return std::nullopt;
}
