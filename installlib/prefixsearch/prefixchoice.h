#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which Wine prefix the Linux program works in.

// The Steam app id of "The Sims 4"; Proton keeps its prefix in
// <library>/steamapps/compatdata/<id>/pfx.
inline constexpr std::string_view SimsSteamAppId = "1222670";

// The prefixes in which players' launchers keep games, in this order:
// 1. Steam's Proton prefix of the game (steamapps/compatdata/1222670/pfx)
//    in each Steam root, then in each library a root's
//    steamapps/libraryfolders.vdf lists. Roots: ~/.steam/steam,
//    $XDG_DATA_HOME/Steam, the Flatpak's
//    ~/.var/app/com.valvesoftware.Steam/.local/share/Steam and .../data/Steam,
//    the Snap's ~/snap/steam/common/.local/share/Steam;
// 2. Lutris: the prefix of each game file in $XDG_DATA_HOME/lutris/games,
//    $XDG_CONFIG_HOME/lutris/games and the Flatpak's
//    ~/.var/app/net.lutris.Lutris/data/lutris/games and .../config/lutris/games;
// 3. Bottles: each folder in $XDG_DATA_HOME/bottles/bottles and the
//    Flatpak's ~/.var/app/com.usebottles.bottles/data/bottles/bottles;
// 4. Heroic: each game's prefix in the GamesConfig files of
//    $XDG_CONFIG_HOME/heroic and the Flatpak's
//    ~/.var/app/com.heroicgameslauncher.hgl/config/heroic;
// 5. ~/.wine.
// XDG_DATA_HOME and XDG_CONFIG_HOME, when unset or relative, are
// ~/.local/share and ~/.config. Only folders that exist are candidates, each
// once: a folder reached again by another path (a symlinked Steam root, a
// library that is also a root) keeps its first place and path. All are
// absolute.
std::vector<std::filesystem::path> LauncherPrefixCandidates(const std::filesystem::path& home);

// Whether a prefix holds the game (the engine's detection answers it).
using PrefixProbe = std::function<bool(const std::filesystem::path& prefix)>;

// The prefix the game runs in, as an absolute path (a relative one taken
// from the current folder): WINEPREFIX when set, whatever it holds;
// otherwise the first of the launchers' candidates (of HOME) that holds the
// game, or else the first of them, so that the player still gets a prefix's
// Documents folder. Absent when there is none.
std::optional<std::filesystem::path> FindWinePrefix(const PrefixProbe& holdsGame);

// The candidate (of HOME) that holds a folder, the innermost when several
// do; absent when none does or WINEPREFIX is set (which names the prefix
// whatever folder the player takes). A folder is held by its path as given
// or with its links resolved (a Steam root reached through ~/.steam/steam).
std::optional<std::filesystem::path> CandidateHolding(const std::filesystem::path& folder);

// What the choice depends on besides the disk: the environment it reads and
// the current folder, from which a relative path is taken.
struct PrefixChoiceInputs {
    std::optional<std::string> home;
    std::optional<std::string> winePrefix;
    std::optional<std::string> dataHome;
    std::optional<std::string> configHome;
    std::filesystem::path currentFolder;
    bool operator==(const PrefixChoiceInputs&) const = default;
};
PrefixChoiceInputs CurrentPrefixChoiceInputs();

// The prefix the native platform works in at this moment (see
// NativePlatform): FindWinePrefix with the engine's own detection as the
// probe, kept for the run.
std::optional<std::filesystem::path> NativeWinePrefix();
