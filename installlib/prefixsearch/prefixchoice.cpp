/*
 * Gathers the Wine prefixes that game launchers keep below a home folder and picks one of them.
 * LauncherPrefixCandidates collects paths launcher by launcher, then ExistingOnce drops repeats
 * and whatever is no folder, so the order of collecting is the order of preference. FindWinePrefix
 * and CandidateHolding each build that list afresh and choose from it, one by a probe, the other
 * by how closely a candidate encloses a folder. Both look at WINEPREFIX first, and when it is set
 * they skip the search.
 */
#include "prefixsearch/prefixchoice.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "platform/linux/environment.h"
#include "platform/linux/pathbelow.h"
#include "prefixsearch/heroicgames.h"
#include "prefixsearch/lutrisgames.h"
#include "prefixsearch/steamlibraries.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// An XDG base folder: the variable when it names an absolute path (the XDG
// rules ignore a relative one), else the default below home.
fs::path XdgFolder(const char* variable, const fs::path& fallback)
{
    // A variable that is set but relative, such as "share", falls through to the fallback just
    // like an unset one.
    if (const auto value = EnvironmentText(variable)) {
        fs::path folder = PathFromText(*value);
        if (folder.is_absolute())
            return folder;
    }
    return fallback;
}

fs::path ProtonPrefix(const fs::path& library)
{
    return library / "steamapps" / "compatdata" / std::string(SimsSteamAppId) / "pfx";
}

void AddSteamPrefixes(const fs::path& home, const fs::path& dataHome, std::vector<fs::path>& candidates)
{
    const fs::path flatpak = home / ".var" / "app" / "com.valvesoftware.Steam";
    const std::array<fs::path, 5> roots = {
        home / ".steam" / "steam",
        dataHome / "Steam",
        flatpak / ".local" / "share" / "Steam",
        flatpak / "data" / "Steam",
        home / "snap" / "steam" / "common" / ".local" / "share" / "Steam",
    };
    for (const fs::path& root : roots)
        candidates.push_back(ProtonPrefix(root));
    // A second pass, so that the prefixes of all five roots come before any library's. A relative
    // library is left out, since Absolute would later take it from the current folder.
    for (const fs::path& root : roots)
        for (const fs::path& library : SteamLibraryFolders(root / "steamapps" / "libraryfolders.vdf"))
            if (library.is_absolute())
                candidates.push_back(ProtonPrefix(library));
}

void AddFolders(const fs::path& folder, std::vector<fs::path>& candidates)
{
    std::vector<fs::path> folders;
    std::error_code error;
    // Plain files are collected too and dropped later by ExistingOnce. A missing folder sets error
    // and adds nothing.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        folders.push_back(entry->path());
    // Directory order is unspecified and the first candidate can decide the choice, so sorting
    // keeps the result repeatable.
    std::sort(folders.begin(), folders.end());
    candidates.insert(candidates.end(), folders.begin(), folders.end());
}

void Append(std::vector<fs::path> more, std::vector<fs::path>& candidates)
{
    candidates.insert(candidates.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The prefix as an absolute path: every path found in it is then absolute
// too, whatever the current folder.
std::optional<fs::path> Absolute(const fs::path& prefix)
{
    std::error_code error;
    fs::path absolute = fs::absolute(prefix, error);
    if (error)
        return std::nullopt;
    return absolute;
}

// A folder as the system knows it, wherever its path leads: the same for
// every path to it (links followed), different for any other folder.
// Absent for anything that is no folder.
std::optional<std::pair<dev_t, ino_t>> FolderIdentity(const fs::path& folder)
{
    struct stat status {};
    // stat follows links, so a link to a folder counts as that folder, and a dangling link fails
    // like a missing path.
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    // An inode number is unique only within its file system, so the device is part of the
    // identity.
    return std::pair(status.st_dev, status.st_ino);
}

// The folders that exist, absolute, each once by where its path leads. One
// look at each tells both, where resolving its path would look at every
// folder on the way.
std::vector<fs::path> ExistingOnce(const std::vector<fs::path>& candidates)
{
    std::vector<fs::path> existing;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const fs::path& candidate : candidates) {
        const auto absolute = Absolute(candidate);
        const auto identity = absolute ? FolderIdentity(*absolute) : std::nullopt;
        // A path that could not be made absolute has no identity either, so this test covers it
        // along with missing folders and repeats. If ~/.steam/steam links to ~/.local/share/Steam,
        // both Proton prefixes give the same pair and only the first path stays.
        if (!identity || std::find(seen.begin(), seen.end(), *identity) != seen.end())
            continue;
        seen.push_back(*identity);
        existing.push_back(*absolute);
    }
    return existing;
}

} // namespace

std::vector<fs::path> LauncherPrefixCandidates(const fs::path& home)
{
    const fs::path dataHome = XdgFolder("XDG_DATA_HOME", home / ".local" / "share");
    const fs::path configHome = XdgFolder("XDG_CONFIG_HOME", home / ".config");
    const fs::path flatpaks = home / ".var" / "app";

    std::vector<fs::path> candidates;
    AddSteamPrefixes(home, dataHome, candidates);

    const fs::path lutrisFlatpak = flatpaks / "net.lutris.Lutris";
    for (const fs::path& games : {dataHome / "lutris" / "games", configHome / "lutris" / "games",
                                  lutrisFlatpak / "data" / "lutris" / "games",
                                  lutrisFlatpak / "config" / "lutris" / "games"})
        Append(LutrisPrefixes(games, home), candidates);

    AddFolders(dataHome / "bottles" / "bottles", candidates);
    AddFolders(flatpaks / "com.usebottles.bottles" / "data" / "bottles" / "bottles", candidates);

    for (const fs::path& heroic : {configHome / "heroic", flatpaks / "com.heroicgameslauncher.hgl" / "config" / "heroic"})
        Append(HeroicPrefixes(heroic / "GamesConfig", home), candidates);

    candidates.push_back(home / ".wine");
    return ExistingOnce(candidates);
}

std::optional<fs::path> FindWinePrefix(const PrefixProbe& holdsGame)
{
    // Returned without asking the probe or checking that the folder exists.
    if (const auto prefix = EnvironmentText("WINEPREFIX"))
        return Absolute(PathFromText(*prefix));
    const auto home = EnvironmentText("HOME");
    if (!home)
        return std::nullopt;
    const std::vector<fs::path> candidates = LauncherPrefixCandidates(PathFromText(*home));
    for (const fs::path& candidate : candidates)
        if (holdsGame(candidate))
            return candidate;
    if (candidates.empty())
        return std::nullopt;
    return candidates.front();
}

std::optional<fs::path> CandidateHolding(const fs::path& folder)
{
    if (EnvironmentText("WINEPREFIX"))
        return std::nullopt;
    const auto home = EnvironmentText("HOME");
    if (!home)
        return std::nullopt;
    const std::vector<fs::path> folderForms = PathForms(folder);
    std::optional<fs::path> holder;
    std::size_t closest = 0;
    // Fewer names left below a candidate means a closer one: for /g/a/b, the candidate /g/a leaves
    // one name and wins over /g, which leaves two. The strict comparison keeps the earlier
    // candidate on a tie. The result is the candidate's own path, not the form that matched.
    for (const fs::path& candidate : LauncherPrefixCandidates(PathFromText(*home)))
        for (const fs::path& candidateForm : PathForms(candidate))
            for (const fs::path& folderForm : folderForms)
                if (const auto names = NamesBelow(candidateForm, folderForm);
                    names && (!holder || names->size() < closest)) {
                    holder = candidate;
                    closest = names->size();
                }
    return holder;
}

PrefixChoiceInputs CurrentPrefixChoiceInputs()
{
    std::error_code error;
    // The order must follow the fields of PrefixChoiceInputs: four share a type, so a swap would
    // still compile. With error passed, a failing current_path gives an empty path instead of
    // throwing.
    return {EnvironmentText("HOME"), EnvironmentText("WINEPREFIX"), EnvironmentText("XDG_DATA_HOME"),
            EnvironmentText("XDG_CONFIG_HOME"), fs::current_path(error)};
}
