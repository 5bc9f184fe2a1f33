// Which Wine prefix the Linux program works in, on a fake home per case:
// each launcher's own places (native and Flatpak), a prefix without the
// game beside the one that holds it, an empty ~/.wine, and launcher files
// that cannot be read.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "detection/gamefolders.h"
#include "detection/libcheck.h"
#include "currentfolder.h"
#include "environmentguard.h"
#include "log/log.h"
#include "loglines.h"
#include "platform/linux/wineregistry.h"
#include "platform/platform.h"
#include "prefixsearch/launcherfiles.h"
#include "prefixsearch/prefixchoice.h"
#include "procedures/sidecar.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "wineprefixfiles.h"

namespace fs = std::filesystem;

namespace {

fs::path ProtonPrefix(const fs::path& steamLibrary)
{
    return steamLibrary / "steamapps" / "compatdata" / "1222670" / "pfx";
}

// A prefix whose registry names the game's folder, which is there.
void MakeGamePrefix(const fs::path& prefix)
{
    MakeEmptyPrefix(prefix);
    WriteText(prefix / "system.reg", RegistryFile(GameKey("\"Install Dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\"")));
    WriteText(prefix / "drive_c" / "Games" / "The Sims 4" / "Game" / "Bin" / "TS4_x64.exe", "MZ");
}

// A prefix whose registry knows nothing of the game, which the drive scan
// finds in its default folder.
void MakeScannedGamePrefix(const fs::path& prefix)
{
    MakeEmptyPrefix(prefix);
    WriteText(prefix / "drive_c" / "Program Files" / "EA Games" / "The Sims 4" / "Game" / "Bin" / "TS4_x64.exe",
              "MZ");
}

// A prefix whose registry names the game's folder, which is gone.
void MakeStalePrefix(const fs::path& prefix)
{
    MakeEmptyPrefix(prefix);
    WriteText(prefix / "system.reg", RegistryFile(GameKey("\"Install Dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\"")));
}

std::string LutrisGame(const std::string& prefix)
{
    return "game:\n  exe: TS4_x64.exe\n  prefix: " + prefix + "\nwine:\n  version: lutris-7.2\n";
}

std::string HeroicGame(const fs::path& prefix)
{
    return "{\"Sims4\": {\"winePrefix\": \"" + PathText(prefix) + "\", \"wineVersion\": {\"type\": \"wine\"}}, "
           "\"version\": \"v0\", \"explicit\": true}";
}

std::string LibraryFolders(const std::vector<fs::path>& libraries)
{
    std::string text = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i)
        text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + PathText(libraries[i]) + "\"\n\t}\n";
    return text + "}\n";
}

// The prefix the native platform answers from: its system folder's.
std::optional<fs::path> UsedPrefix()
{
    Platform::SystemFolderBuffer buffer{};
    const unsigned length = CurrentPlatform().SystemFolder(buffer);
    if (length == 0 || length >= buffer.size())
        return std::nullopt;
    return fs::path(std::u16string(buffer.data(), length)).parent_path().parent_path().parent_path();
}

// A fake home, nothing else choosing a prefix: no WINEPREFIX, no XDG base
// folders. The native platform is the one in use.
class PrefixChoice : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home);
        environment.Set("HOME", PathText(home));
        for (const char* variable : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "USER"})
            environment.Unset(variable);
    }

    TempFolder temp;
    const fs::path home = temp / "home";
    EnvironmentGuard environment;
    ScopedPlatform native{CurrentPlatform()};
};

TEST_F(PrefixChoice, TheGameIsFoundInEachLaunchersPrefixBesidePrefixesWithoutIt)
{
    const fs::path steam = home / ".local" / "share" / "Steam";
    const fs::path steamFlatpak = home / ".var" / "app" / "com.valvesoftware.Steam";
    const fs::path lutrisFlatpak = home / ".var" / "app" / "net.lutris.Lutris";
    const fs::path bottles = home / ".local" / "share" / "bottles" / "bottles";
    const fs::path bottlesFlatpak = home / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles";
    const fs::path heroicFlatpak = home / ".var" / "app" / "com.heroicgameslauncher.hgl" / "config" / "heroic";
    const fs::path library = temp / "mnt" / "SteamLibrary";
    const fs::path games = home / "Games";

    // Lutris games in a folder: one without the game first, by file name.
    const auto lutris = [&](const fs::path& gamesFolder) {
        return [=] {
            MakeEmptyPrefix(games / "other");
            WriteText(gamesFolder / "a-other.yml", LutrisGame("~/Games/other"));
            WriteText(gamesFolder / "the-sims-4-1700000000.yml", LutrisGame("~/Games/the-sims-4"));
            MakeGamePrefix(games / "the-sims-4");
        };
    };
    // Bottles: "Gaming" without the game, before "Sims" with it.
    const auto bottle = [&](const fs::path& bottlesFolder) {
        return [=] {
            MakeEmptyPrefix(bottlesFolder / "Gaming");
            MakeScannedGamePrefix(bottlesFolder / "Sims");
        };
    };
    const auto heroic = [&](const fs::path& heroicFolder) {
        return [=] {
            MakeEmptyPrefix(games / "Heroic" / "Prefixes" / "Other");
            WriteText(heroicFolder / "GamesConfig" / "Other.json", HeroicGame(games / "Heroic" / "Prefixes" / "Other"));
            WriteText(heroicFolder / "GamesConfig" / "Sims4.json", HeroicGame(games / "Heroic" / "Prefixes" / "Sims"));
            MakeGamePrefix(games / "Heroic" / "Prefixes" / "Sims");
        };
    };

    struct Case {
        const char* what;
        std::function<void()> make;
        fs::path game; // the prefix that holds it
        bool detected = true; // FindInstallDir answers its folder
    };
    const std::vector<Case> cases = {
        {"Steam's Flatpak", [&] { MakeGamePrefix(ProtonPrefix(steamFlatpak / ".local" / "share" / "Steam")); },
         ProtonPrefix(steamFlatpak / ".local" / "share" / "Steam")},
        {"Steam's Flatpak, data folder", [&] { MakeGamePrefix(ProtonPrefix(steamFlatpak / "data" / "Steam")); },
         ProtonPrefix(steamFlatpak / "data" / "Steam")},
        {"Steam's Snap",
         [&] { MakeGamePrefix(ProtonPrefix(home / "snap" / "steam" / "common" / ".local" / "share" / "Steam")); },
         ProtonPrefix(home / "snap" / "steam" / "common" / ".local" / "share" / "Steam")},
        {"a library the Flatpak's libraryfolders.vdf lists",
         [&] {
             WriteText(steamFlatpak / "data" / "Steam" / "steamapps" / "libraryfolders.vdf",
                       LibraryFolders({steamFlatpak / "data" / "Steam", library}));
             MakeGamePrefix(ProtonPrefix(library));
         },
         ProtonPrefix(library)},
        {"Lutris", lutris(home / ".local" / "share" / "lutris" / "games"), games / "the-sims-4"},
        {"Lutris, older config folder", lutris(home / ".config" / "lutris" / "games"), games / "the-sims-4"},
        {"Lutris' Flatpak", lutris(lutrisFlatpak / "data" / "lutris" / "games"), games / "the-sims-4"},
        {"Lutris' Flatpak, config folder", lutris(lutrisFlatpak / "config" / "lutris" / "games"),
         games / "the-sims-4"},
        {"Bottles", bottle(bottles), bottles / "Sims"},
        {"Bottles' Flatpak", bottle(bottlesFlatpak), bottlesFlatpak / "Sims"},
        {"Heroic", heroic(home / ".config" / "heroic"), games / "Heroic" / "Prefixes" / "Sims"},
        {"Heroic's Flatpak", heroic(heroicFlatpak), games / "Heroic" / "Prefixes" / "Sims"},
        // Detection itself takes the registry's folder as it is; the prefix
        // holds the game all the same.
        {"~/.wine, the game found by the drive scan where the registry's folder is gone",
         [&] {
             fs::remove_all(home / ".wine");
             MakeScannedGamePrefix(home / ".wine");
             MakeStalePrefix(home / ".wine" / "stale");
             fs::rename(home / ".wine" / "stale" / "system.reg", home / ".wine" / "system.reg");
         },
         home / ".wine", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home);
        fs::remove_all(temp / "mnt");
        // Before every launcher: Steam's own prefix, whose registry names a
        // game folder that is gone; after them an empty ~/.wine.
        MakeStalePrefix(ProtonPrefix(steam));
        MakeEmptyPrefix(home / ".wine");
        c.make();
        EXPECT_EQ(UsedPrefix(), c.game);
        const auto installDir = FindInstallDir();
        ASSERT_TRUE(installDir.has_value());
        EXPECT_EQ(IsValidInstallDir(*installDir), c.detected);
    }
}

TEST_F(PrefixChoice, WithoutTheGameTheFirstPrefixThereIsUsedAndWineprefixAlwaysWins)
{
    const fs::path bottle = home / ".local" / "share" / "bottles" / "bottles" / "Gaming";
    struct Case {
        const char* what;
        std::vector<fs::path> empty;
        std::optional<fs::path> game;
        const char* wineprefix;
        std::optional<fs::path> used;
    };
    const fs::path dotWine = home / ".wine";
    const fs::path elsewhere = temp / "elsewhere";
    const std::vector<Case> cases = {
        {"an empty ~/.wine alone", {dotWine}, std::nullopt, nullptr, dotWine},
        {"no game anywhere: the first", {dotWine, bottle}, std::nullopt, nullptr, bottle},
        {"the game in ~/.wine, after an empty bottle", {bottle}, dotWine, nullptr, dotWine},
        {"WINEPREFIX without the game", {elsewhere}, dotWine, "elsewhere", elsewhere},
        {"WINEPREFIX naming no folder", {}, dotWine, "nowhere", temp / "nowhere"},
        {"nothing", {}, std::nullopt, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home);
        fs::remove_all(elsewhere);
        for (const fs::path& prefix : c.empty)
            MakeEmptyPrefix(prefix);
        if (c.game)
            MakeGamePrefix(*c.game);
        environment.Set("WINEPREFIX", c.wineprefix ? PathText(temp / c.wineprefix).c_str() : nullptr);
        EXPECT_EQ(UsedPrefix(), c.used);
    }
}

// Every launcher's place in order; a folder reached again through a link
// or listed twice counts once, at its first place; what names no folder,
// or a relative one, is no candidate.
TEST_F(PrefixChoice, CandidatesComeInTheLaunchersOrderEachFolderOnce)
{
    const fs::path data = temp / "data";
    const fs::path config = temp / "config";
    environment.Set("XDG_DATA_HOME", PathText(data));
    environment.Set("XDG_CONFIG_HOME", PathText(config));

    const fs::path steam = data / "Steam";
    const fs::path snap = home / "snap" / "steam" / "common" / ".local" / "share" / "Steam";
    const fs::path library = temp / "library";
    fs::create_directories(ProtonPrefix(steam));
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam" / "steam");
    fs::create_directories(ProtonPrefix(snap));
    fs::create_directories(ProtonPrefix(library));
    WriteText(steam / "steamapps" / "libraryfolders.vdf", LibraryFolders({steam, library, "relative/library"}));

    const fs::path lutrisPrefix = home / "Games" / "the-sims-4";
    fs::create_directories(lutrisPrefix);
    WriteText(data / "lutris" / "games" / "a.yml", LutrisGame("~/Games/the-sims-4"));
    WriteText(data / "lutris" / "games" / "b.yml", LutrisGame("~/Games/missing"));
    WriteText(data / "lutris" / "games" / "c.yml", LutrisGame("Games/the-sims-4"));
    WriteText(data / "lutris" / "games" / "d.yml", LutrisGame("''"));

    const fs::path bottle = data / "bottles" / "bottles" / "Sims";
    const fs::path otherBottle = data / "bottles" / "bottles" / "Work";
    fs::create_directories(bottle);
    fs::create_directories(otherBottle);
    WriteText(data / "bottles" / "bottles" / "a file, not a bottle", "");
    // Heroic names the bottle again and a prefix of its own, which comes
    // after every bottle.
    const fs::path heroicPrefix = temp / "heroic prefix";
    fs::create_directories(heroicPrefix);
    WriteText(config / "heroic" / "GamesConfig" / "a.json", HeroicGame(bottle));
    WriteText(config / "heroic" / "GamesConfig" / "b.json", HeroicGame(heroicPrefix));
    // Under the defaults, which the XDG folders replace: not looked at.
    fs::create_directories(ProtonPrefix(home / ".local" / "share" / "Steam"));
    fs::create_directories(home / ".local" / "share" / "bottles" / "bottles" / "Default");
    fs::create_directories(home / ".wine");

    EXPECT_EQ(LauncherPrefixCandidates(home),
              (std::vector<fs::path>{ProtonPrefix(home / ".steam" / "steam"), ProtonPrefix(snap),
                                     ProtonPrefix(library), lutrisPrefix, bottle, otherBottle, heroicPrefix,
                                     home / ".wine"}));
}

// The XDG rules ignore a relative XDG_DATA_HOME or XDG_CONFIG_HOME: the
// defaults below home count, not a folder below the current one.
TEST_F(PrefixChoice, ARelativeXdgFolderCountsAsUnset)
{
    const ScopedCurrentFolder inTemp(temp.Path());
    const fs::path homeBottle = home / ".local" / "share" / "bottles" / "bottles" / "Home";
    const fs::path homeHeroic = home / "Games" / "Heroic";
    fs::create_directories(homeBottle);
    fs::create_directories(homeHeroic);
    WriteText(home / ".config" / "heroic" / "GamesConfig" / "home.json", HeroicGame(homeHeroic));
    // The same below the current folder, where a relative value would lead.
    fs::create_directories(temp / "data" / "bottles" / "bottles" / "Relative");
    fs::create_directories(temp / "Relative Heroic");
    WriteText(temp / "config" / "heroic" / "GamesConfig" / "relative.json", HeroicGame(temp / "Relative Heroic"));

    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        SCOPED_TRACE(variable);
        environment.Unset("XDG_DATA_HOME");
        environment.Unset("XDG_CONFIG_HOME");
        environment.Set(variable, std::string(variable) == "XDG_DATA_HOME" ? "data" : "config");
        EXPECT_EQ(LauncherPrefixCandidates(home), (std::vector<fs::path>{homeBottle, homeHeroic}));
    }
}

// A launcher file is read up to its size limit: one of exactly the limit
// counts, one byte more does not (Lutris and Heroic alike).
TEST_F(PrefixChoice, ALauncherFileOfExactlyTheSizeLimitIsReadAndOneByteMoreIsNot)
{
    const auto padded = [](std::string text, std::size_t size) {
        text.resize(size, '\n');
        return text;
    };
    const fs::path lutrisGames = home / ".local" / "share" / "lutris" / "games";
    const fs::path gamesConfig = home / ".config" / "heroic" / "GamesConfig";
    struct Case {
        const char* what;
        fs::path file;
        std::function<std::string(const fs::path&)> game;
    };
    const std::vector<Case> cases = {
        {"Lutris", lutrisGames / "game.yml", [](const fs::path& prefix) { return LutrisGame(PathText(prefix)); }},
        {"Heroic", gamesConfig / "game.json", [](const fs::path& prefix) { return HeroicGame(prefix); }},
    };
    const fs::path prefix = home / "Games" / "prefix";
    fs::create_directories(prefix);
    for (const Case& c : cases) {
        for (const std::size_t size : {MaxLauncherFileBytes, MaxLauncherFileBytes + 1}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(size) + " bytes");
            fs::remove_all(lutrisGames);
            fs::remove_all(gamesConfig);
            WriteText(c.file, padded(c.game(prefix), size));
            ASSERT_EQ(fs::file_size(c.file), size);
            EXPECT_EQ(LauncherPrefixCandidates(home),
                      size == MaxLauncherFileBytes ? std::vector<fs::path>{prefix} : std::vector<fs::path>{});
        }
    }
}

// Launcher files that cannot be read (a pipe, a folder, a huge file,
// broken text, wrong shapes) leave the others to count.
TEST_F(PrefixChoice, UnreadableLauncherFilesLeaveTheOthersToCount)
{
    const fs::path lutrisGames = home / ".local" / "share" / "lutris" / "games";
    const fs::path gamesConfig = home / ".config" / "heroic" / "GamesConfig";
    fs::create_directories(lutrisGames);
    ASSERT_EQ(mkfifo((lutrisGames / "a-pipe.yml").c_str(), 0600), 0);
    fs::create_directories(lutrisGames / "b-folder.yml");
    WriteText(lutrisGames / "c-broken.yml", "game:\n  prefix: [\n");
    fs::create_directories(gamesConfig);
    ASSERT_EQ(mkfifo((gamesConfig / "a-pipe.json").c_str(), 0600), 0);
    WriteText(gamesConfig / "b-huge.json", HeroicGame(home / "Games" / "huge") + std::string(5 << 20, ' '));
    WriteText(gamesConfig / "c-wrong.json", "{\"Sims4\": {\"winePrefix\": 1}}");
    WriteText(gamesConfig / "d-sims.json", HeroicGame(home / "Games" / "Sims"));
    MakeGamePrefix(home / "Games" / "huge");
    MakeGamePrefix(home / "Games" / "Sims");
    WriteText(home / ".steam" / "steam" / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\" { \"0\" {");

    EXPECT_EQ(UsedPrefix(), home / "Games" / "Sims");
}

// Candidates before the game's prefix whose registry cannot be read (too
// large, a pipe, a folder, a link to itself), or that raise an error while
// they are asked (the registry's folder a link to itself), are passed over
// with a notice in the open log, and the search goes on. A prefix without a
// registry (not yet set up) is asked as any other.
TEST_F(PrefixChoice, ACandidateThatCannotBeAskedIsPassedOverWithANotice)
{
    const fs::path steam = ProtonPrefix(home / ".local" / "share" / "Steam");
    const fs::path bottles = home / ".local" / "share" / "bottles" / "bottles";
    const fs::path game = home / "Games" / "Sims";
    MakeGamePrefix(steam); // the game is there, in a folder the drive scan knows
    fs::resize_file(steam / "system.reg", MaxRegistryFileBytes + 1);
    for (const char* name : {"A pipe", "B folder", "C link", "D none"}) {
        MakeEmptyPrefix(bottles / name);
        fs::remove(bottles / name / "system.reg");
    }
    ASSERT_EQ(mkfifo((bottles / "A pipe" / "system.reg").c_str(), 0600), 0);
    fs::create_directory(bottles / "B folder" / "system.reg");
    fs::create_symlink("system.reg", bottles / "C link" / "system.reg");
    MakeStalePrefix(bottles / "E loop");
    fs::remove_all(bottles / "E loop" / "drive_c" / "Games");
    fs::create_directory_symlink("Games", bottles / "E loop" / "drive_c" / "Games");
    MakeGamePrefix(game);
    WriteText(home / ".config" / "heroic" / "GamesConfig" / "Sims4.json", HeroicGame(game));

    StringLogView view;
    {
        const PlatformRun run;
        InstallLog log(view);
        EXPECT_EQ(FindInstallDir(), game / "drive_c" / "Games" / "The Sims 4" / "");
    }
    const auto passedOver = [](const fs::path& prefix) {
        return "The Wine prefix " + QuotedPathText(prefix) + " was passed over: ";
    };
    std::vector<LogLine> lines = LogLines(view.page);
    ASSERT_EQ(lines.size(), 5u) << view.page;
    EXPECT_EQ(lines.back().level, LogLevel::Notice);
    EXPECT_TRUE(lines.back().text.starts_with(passedOver(bottles / "E loop"))) << lines.back().text;
    EXPECT_NE(lines.back().text.find("Too many levels of symbolic links"), std::string::npos) << lines.back().text;
    lines.pop_back();
    const auto notRead = [&](const fs::path& prefix, const std::string& why) {
        return NoticeLine(passedOver(prefix) + "its system.reg " + why + ".");
    };
    EXPECT_EQ(lines, (std::vector<LogLine>{notRead(steam, "is larger than 64 MiB"),
                                           notRead(bottles / "A pipe", "is no regular file"),
                                           notRead(bottles / "B folder", "is no regular file"),
                                           notRead(bottles / "C link", "cannot be read")}));
}

// Counts how often each of some files is opened, as the kernel sees it
// (inotify): an open and its close are two events, so that two opens in a
// row are never merged into one.
class OpenCounter {
public:
    OpenCounter() : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenCounter() { close(descriptor); }

    void Watch(const fs::path& file)
    {
        const int watch = inotify_add_watch(descriptor, file.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
        ASSERT_GE(watch, 0) << PathText(file);
        files[watch] = file;
    }

    // The opens since the watch began, by file.
    std::map<fs::path, int> Opens()
    {
        std::map<fs::path, int> opens;
        for (const auto& [watch, file] : files)
            opens[file] = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = read(descriptor, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++opens[files.at(event->wd)];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int descriptor;
    std::map<int, fs::path> files;
};

// One detection as moxi-installer-cli's detect and the wizard's folder page
// make it, and what an installation asks after it, over six candidates: the
// game in the fifth, registered only where 32-bit programs look (so both
// views are asked of its registry). Each registry is read once at most, the
// chosen one's for every question after the choice too.
TEST_F(PrefixChoice, OneDetectionReadsEachCandidatesRegistryAtMostOnce)
{
    const fs::path bottles = home / ".local" / "share" / "bottles" / "bottles";
    const fs::path game = bottles / "Sims";
    MakeStalePrefix(ProtonPrefix(home / ".local" / "share" / "Steam"));
    for (const char* name : {"Gaming", "Office", "Photo"})
        MakeEmptyPrefix(bottles / name);
    MakeEmptyPrefix(game);
    WriteText(game / "system.reg",
              RegistryFile(GameKey("\"Install Dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\"",
                                   "Software\\\\Wow6432Node\\\\Maxis\\\\The Sims 4")));
    WriteText(game / "drive_c" / "Games" / "The Sims 4" / "Game" / "Bin" / "TS4_x64.exe", "MZ");
    fs::create_directories(game / "drive_c" / "users" / "steamuser" / "Documents" / "Electronic Arts" /
                           "The Sims 4" / "Mods");
    MakeEmptyPrefix(home / ".wine");

    const std::vector<fs::path> before = {ProtonPrefix(home / ".local" / "share" / "Steam"), bottles / "Gaming",
                                          bottles / "Office", bottles / "Photo", game};
    OpenCounter counter;
    for (const fs::path& prefix : before)
        counter.Watch(prefix / "system.reg");
    counter.Watch(home / ".wine" / "system.reg");

    {
        const PlatformRun run;
        EXPECT_EQ(NativeWinePrefix(), game);
        const auto installDir = FindInstallDir();
        ASSERT_EQ(installDir, game / "drive_c" / "Games" / "The Sims 4" / "");
        EXPECT_TRUE(FindDocsDir().has_value());
        EXPECT_EQ(UsedPrefix(), game);
        EXPECT_TRUE(FindInstallDirOnDrives().has_value());
        EXPECT_EQ(CurrentPlatform().PathForWindowsPrograms(*installDir), "C:\\Games\\The Sims 4\\");
    }

    std::map<fs::path, int> expected;
    for (const fs::path& prefix : before)
        expected[prefix / "system.reg"] = 1;
    expected[home / ".wine" / "system.reg"] = 0; // after the game: never asked
    EXPECT_EQ(counter.Opens(), expected);
}

// No candidate holds the game: the first is chosen, and what detection asks
// of it again is answered from the one read of its registry while choosing.
TEST_F(PrefixChoice, WhenNoCandidateHoldsTheGameTheFirstIsNotReadAgain)
{
    const fs::path bottles = home / ".local" / "share" / "bottles" / "bottles";
    for (const char* name : {"Gaming", "Office", "Photo"})
        MakeEmptyPrefix(bottles / name);
    OpenCounter counter;
    for (const char* name : {"Gaming", "Office", "Photo"})
        counter.Watch(bottles / name / "system.reg");

    {
        const PlatformRun run;
        EXPECT_EQ(NativeWinePrefix(), bottles / "Gaming");
        EXPECT_EQ(FindInstallDir(), std::nullopt);
        EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
        EXPECT_EQ(UsedPrefix(), bottles / "Gaming");
    }

    const std::map<fs::path, int> expected = {{bottles / "Gaming" / "system.reg", 1},
                                              {bottles / "Office" / "system.reg", 1},
                                              {bottles / "Photo" / "system.reg", 1}};
    EXPECT_EQ(counter.Opens(), expected);
}

// Within a run the choice is kept until what makes it changes: the
// environment. Outside of one each question chooses again.
TEST_F(PrefixChoice, ARunKeepsTheChoiceUntilTheEnvironmentChanges)
{
    const fs::path first = home / ".local" / "share" / "bottles" / "bottles" / "A";
    const fs::path second = temp / "other home" / ".wine";
    MakeGamePrefix(first);
    MakeGamePrefix(second);
    {
        const PlatformRun run;
        EXPECT_EQ(UsedPrefix(), first);
        fs::rename(first, first.parent_path() / "gone");
        EXPECT_EQ(UsedPrefix(), first); // kept: the disk is not looked at again
        environment.Set("HOME", PathText(temp / "other home"));
        EXPECT_EQ(UsedPrefix(), second);
        environment.Set("WINEPREFIX", PathText(first.parent_path() / "gone"));
        EXPECT_EQ(UsedPrefix(), first.parent_path() / "gone");
        environment.Unset("WINEPREFIX");
        EXPECT_EQ(UsedPrefix(), second);
    }
    fs::remove_all(second);
    EXPECT_EQ(UsedPrefix(), std::nullopt);
}

// The player takes the game of another prefix than the one detection chose
// (both hold it): for the rest of the run that prefix answers: the library
// check's system folder, Sidecar's path, the Documents folder. A folder
// in no candidate, or a set WINEPREFIX, changes nothing.
TEST_F(PrefixChoice, TheRunFollowsTheInstallationFolderThePlayerSettlesOn)
{
    const fs::path bottles = home / ".local" / "share" / "bottles" / "bottles";
    const fs::path detected = bottles / "A";
    const fs::path settled = bottles / "B";
    const auto documents = [](const fs::path& prefix) {
        return prefix / "drive_c" / "users" / "steamuser" / "Documents" / "Electronic Arts" / "The Sims 4";
    };
    const auto gameFolder = [](const fs::path& prefix) { return prefix / "drive_c" / "Games" / "The Sims 4" / ""; };
    for (const fs::path& prefix : {detected, settled}) {
        MakeGamePrefix(prefix);
        fs::create_directories(documents(prefix) / "Mods");
        // The library check names the first library where it finds it.
        WriteText(prefix / "drive_c" / "windows" / "system32" / std::string(RequisiteLibraries.front()), "MZ");
    }
    const fs::path moxi = temp / "MOXI";
    fs::create_directories(moxi);
    const auto sidecarSetting = [&] {
        std::ifstream file(moxi / "Sidecar.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };

    const PlatformRun run;
    EXPECT_EQ(FindInstallDir(), gameFolder(detected));
    EXPECT_EQ(FindDocsDir(), documents(detected));
    EXPECT_FALSE(SettleOnInstallDir(gameFolder(detected)));
    EXPECT_FALSE(SettleOnInstallDir(temp / "elsewhere"));
    EXPECT_EQ(UsedPrefix(), detected);

    EXPECT_TRUE(SettleOnInstallDir(gameFolder(settled)));
    EXPECT_EQ(UsedPrefix(), settled);
    EXPECT_EQ(FindDocsDir(), documents(settled));
    EXPECT_EQ(FindInstallDir(), gameFolder(settled));
    StringLogView view;
    {
        InstallLog log(view);
        WriteSidecarSettings(moxi, gameFolder(settled), false, log);
        CheckRequisiteLibraries(gameFolder(settled), log);
    }
    EXPECT_EQ(sidecarSetting(), "[general]\r\ninstallDirectory = \"C:\\\\Games\\\\The Sims 4\\\\\"");
    EXPECT_NE(view.page.find(PathText(settled / "drive_c" / "windows" / "system32")), std::string::npos)
        << view.page;
    EXPECT_EQ(view.page.find(PathText(detected / "drive_c")), std::string::npos) << view.page;

    // A set WINEPREFIX names the prefix whatever the folder.
    environment.Set("WINEPREFIX", PathText(detected));
    EXPECT_FALSE(SettleOnInstallDir(gameFolder(settled)));
    EXPECT_EQ(UsedPrefix(), detected);
}

} // namespace
