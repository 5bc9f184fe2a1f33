// The Lutris and Heroic game files as players' machines may hold them: as
// the launchers write them, with a prefix the installer cannot use, broken,
// of the wrong shape, huge, or no file at all. The readers give the prefixes
// they can make out and never crash or wait.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prefixsearch/heroicgames.h"
#include "prefixsearch/lutrisgames.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "wineprefixfiles.h"

namespace fs = std::filesystem;

namespace {

// What "~" stands for in the game files. The tests never create it, so the readers have to judge a
// prefix by its text: one that is not on the disk still counts.
const fs::path Home = "/home/alice";

std::string Repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Puts the text in a fresh folder for each call, so that no case can see the file of another.
std::optional<fs::path> LutrisPrefixOf(const std::string& text)
{
    TempFolder temp;
    WriteText(temp / "the-sims-4.yml", text);
    return LutrisGamePrefix(temp / "the-sims-4.yml", Home);
}

// Gives a list where the Lutris helper gives one optional, because a Heroic file can hold several
// games, each with its own prefix.
std::vector<fs::path> HeroicPrefixesOf(const std::string& text)
{
    TempFolder temp;
    WriteText(temp / "Sims4.json", text);
    return HeroicGamePrefixes(temp / "Sims4.json", Home);
}

// A game file as Lutris writes it, with this text after "prefix:".
std::string LutrisGame(const std::string& prefix)
{
    // The prefix goes in unquoted and unescaped, so a case decides for itself what YAML sees: a
    // plain or quoted string, a list, a map, or nothing at all.
    return "game:\n  exe: /home/alice/Games/the-sims-4/drive_c/Program Files/EA Games/The Sims 4/Game/Bin/"
           "TS4_x64.exe\n  prefix: " + prefix + "\nsystem: {}\nwine:\n  version: lutris-GE-Proton8-26-x86_64\n";
}

TEST(LutrisGamePrefix, IsTheAbsolutePrefixTheGameFileNames)
{
    struct Case {
        const char* what;
        std::string text;
        std::optional<fs::path> prefix;
    };
    // A plain ~ is null in YAML, while "~" in quotes is a string and so means the home. The
    // garbage passes its length, 6, because the text would otherwise end at its leading NUL. Both
    // nested texts stay below the 256 KiB limit (100,000 and about 10,000 bytes), so their size is
    // not what refuses them. The closed one costs the file its prefix even though /a stands before
    // the nesting.
    const std::vector<Case> cases = {
        {"as Lutris writes it", LutrisGame("/home/alice/Games/the-sims-4"), "/home/alice/Games/the-sims-4"},
        {"quoted, with a space", LutrisGame("'/mnt/games/The Sims 4'"), "/mnt/games/The Sims 4"},
        {"in the home", LutrisGame("~/Games/the-sims-4"), Home / "Games" / "the-sims-4"},
        {"in the home, quoted", LutrisGame("\"~/Games/the-sims-4\""), Home / "Games" / "the-sims-4"},
        {"the home itself, quoted", LutrisGame("\"~\""), Home},
        {"another user's home", LutrisGame("~bob/Games/the-sims-4"), std::nullopt},
        {"a relative path", LutrisGame("Games/the-sims-4"), std::nullopt},
        {"empty", LutrisGame("''"), std::nullopt},
        {"nothing (YAML's null)", LutrisGame(""), std::nullopt},
        {"~ alone (YAML's null)", LutrisGame("~"), std::nullopt},
        {"no prefix", "game:\n  exe: /x/TS4_x64.exe\n", std::nullopt},
        {"no game", "wine:\n  prefix: /home/alice/Games/the-sims-4\n", std::nullopt},
        {"a prefix that is a list", LutrisGame("[/a, /b]"), std::nullopt},
        {"a prefix that is a map", LutrisGame("{path: /a}"), std::nullopt},
        {"a game that is a list", "game:\n  - prefix: /a\n", std::nullopt},
        {"a list, not a map", "- game:\n    prefix: /a\n", std::nullopt},
        {"plain text", "the sims 4", std::nullopt},
        {"empty file", "", std::nullopt},
        {"invalid YAML", "game:\n  prefix: [/a\n", std::nullopt},
        {"a tab as indentation", "game:\n\tprefix: /a\n", std::nullopt},
        {"an unknown alias", "game:\n  prefix: *nowhere\n", std::nullopt},
        {"binary garbage", std::string("\x00\xff\xfe{[\x01", 6), std::nullopt},
        {"deep nesting", Repeated("[", 100'000), std::nullopt},
        {"deep nesting, closed", "game:\n  prefix: /a\nx: " + Repeated("[", 5'000) + Repeated("]", 5'000),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An optional without a value equals only another without one, so a case expecting nullopt
        // fails on whatever path is returned, even an empty one.
        EXPECT_EQ(LutrisPrefixOf(c.text), c.prefix);
    }
}

// A game file as Heroic writes it, with these members in its game.
std::string HeroicGame(const std::string& members, const std::string& name = "Sims4AppName")
{
    // The members follow a comma and end the game's object, so they must not end in a comma
    // themselves. "version" and "explicit" stand beside the game without being objects, so each
    // text built here also checks that such neighbours are skipped.
    return "{\n  \"" + name + "\": {\n    \"autoInstallDxvk\": true,\n    \"wineVersion\": {\n      \"bin\": "
           "\"/usr/bin/wine\",\n      \"name\": \"Wine Default\",\n      \"type\": \"wine\"\n    },\n    " +
           members + "\n  },\n  \"version\": \"v0\",\n  \"explicit\": true\n}\n";
}

TEST(HeroicGamePrefixes, AreTheAbsolutePrefixesOfTheGamesInTheFile)
{
    // The same folder twice: as the JSON member that goes into the file, and below it as the path
    // expected back.
    const std::string prefix = "\"winePrefix\": \"/home/alice/Games/Heroic/Prefixes/The Sims 4\"";
    const fs::path path = "/home/alice/Games/Heroic/Prefixes/The Sims 4";
    struct Case {
        const char* what;
        std::string text;
        std::vector<fs::path> prefixes;
    };
    // Two games come back sorted by name, not as written: "b" stands first in the text, yet /a
    // leads. The first 120 characters of the cut-off file end inside "Wine Default", which leaves
    // the string and its objects open. The closed nesting is 200,000 brackets, which with the rest
    // stays under 256 KiB (262,144 bytes), so the file is read and its prefix must survive; the
    // million open brackets are over that limit.
    const std::vector<Case> cases = {
        {"as Heroic writes it", HeroicGame(prefix), {path}},
        {"two games, by name", "{\"b\": {\"winePrefix\": \"/b\"}, \"a\": {\"winePrefix\": \"/a\"}}", {"/a", "/b"}},
        {"in the home", HeroicGame("\"winePrefix\": \"~/Games/Heroic/Prefixes/The Sims 4\""), {path}},
        {"a relative path", HeroicGame("\"winePrefix\": \"Games/x\""), {}},
        {"empty", HeroicGame("\"winePrefix\": \"\""), {}},
        {"a number", HeroicGame("\"winePrefix\": 4"), {}},
        {"null", HeroicGame("\"winePrefix\": null"), {}},
        {"a list", HeroicGame("\"winePrefix\": [\"/a\"]"), {}},
        {"an object", HeroicGame("\"winePrefix\": {\"path\": \"/a\"}"), {}},
        {"an escaped NUL in it", HeroicGame("\"winePrefix\": \"/a\\u0000/b\""), {}},
        {"a game that is a list", "{\"Sims4\": [{\"winePrefix\": \"/a\"}]}", {}},
        {"a game beside one that is no object", "{\"a\": 1, \"b\": {\"winePrefix\": \"/b\"}}", {"/b"}},
        {"a prefix one level too deep", "{\"Sims4\": {\"game\": {\"winePrefix\": \"/a\"}}}", {}},
        {"a list, not an object", "[{\"winePrefix\": \"/a\"}]", {}},
        {"empty file", "", {}},
        {"cut off", HeroicGame(prefix).substr(0, 120), {}},
        {"trailing garbage", HeroicGame(prefix) + "}", {}},
        {"invalid UTF-8", HeroicGame("\"winePrefix\": \"/a\xff\""), {}},
        {"binary garbage", std::string("\x00\xff{\"", 4), {}},
        {"deep nesting", Repeated("[", 1'000'000), {}},
        {"deep nesting, closed, beside the prefix",
         HeroicGame(prefix + ", \"x\": " + Repeated("[", 100'000) + Repeated("]", 100'000)), {path}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole lists, so the order and the number of prefixes count too.
        EXPECT_EQ(HeroicPrefixesOf(c.text), c.prefixes);
    }
}

// Whatever sits under a game file's name, each reader reads only a regular
// file of at most 256 KiB, and never waits for a pipe.
TEST(LauncherGameFiles, OnlySmallRegularFilesAreRead)
{
    TempFolder temp;
    // Both texts are valid and name /a, so where one is refused below, the cause is the file's
    // size and not its content.
    const std::string lutris = LutrisGame("/a");
    const std::string heroic = "{\"Sims4\": {\"winePrefix\": \"/a\"}}";
    fs::create_directories(temp / "folder");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
    // The assertion stops here if it cannot be made, since a missing file would pass the same
    // checks for another reason.
    ASSERT_EQ(mkfifo((temp / "pipe").c_str(), 0600), 0);
    // 64 GiB, sparse: valid text, then nothing but NULs.
    WriteText(temp / "huge lutris", lutris);
    // The shift needs the 64-bit type: 64 << 30 is 68,719,476,736, too large for a 32-bit int.
    fs::resize_file(temp / "huge lutris", std::uintmax_t{64} << 30);
    // JSON allows spaces after the object, so this text stays valid and only its length, just over
    // 256 KiB, can rule it out.
    WriteText(temp / "huge heroic", heroic + Repeated(" ", 256 * 1024));
    WriteText(temp / "lutris", lutris);
    WriteText(temp / "heroic", heroic);
    fs::create_symlink(temp / "lutris", temp / "link to lutris");

    // Reduce both results to whether a prefix was found, so that one loop can ask both readers.
    const auto lutrisReads = [&](const fs::path& file) { return LutrisGamePrefix(file, Home).has_value(); };
    const auto heroicReads = [&](const fs::path& file) { return !HeroicGamePrefixes(file, Home).empty(); };
    // /dev/zero opens at once but has no end, so a reader that went on to the end of the file
    // would never return.
    for (const fs::path& file : {temp / "folder", temp / "pipe", fs::path("/dev/zero"), temp / "missing"}) {
        SCOPED_TRACE(PathText(file));
        EXPECT_FALSE(lutrisReads(file));
        EXPECT_FALSE(heroicReads(file));
    }
    EXPECT_FALSE(lutrisReads(temp / "huge lutris"));
    EXPECT_FALSE(heroicReads(temp / "huge heroic"));
    // The same files, small, are read: a link to one too.
    EXPECT_TRUE(lutrisReads(temp / "lutris"));
    // What the link leads to decides, not the link itself.
    EXPECT_TRUE(lutrisReads(temp / "link to lutris"));
    EXPECT_TRUE(heroicReads(temp / "heroic"));
}

// A games folder gives the prefixes of its files with the launcher's
// extension, in the order of their names; the others and the broken ones
// give none.
TEST(LauncherGameFiles, AFolderGivesItsGamesPrefixesByFileName)
{
    TempFolder temp;
    WriteText(temp / "lutris" / "b.yml", LutrisGame("/b"));
    // Written after b.yml but expected before it, so the order cannot come from when the files
    // were made.
    WriteText(temp / "lutris" / "a.yml", LutrisGame("~/a"));
    WriteText(temp / "lutris" / "broken.yml", "game: [");
    WriteText(temp / "lutris" / "c.yml.bak", LutrisGame("/c"));
    // Sorts before the other names, so a reader that waited or gave up here would lose the
    // prefixes after it. It is made last because mkfifo needs the folder to be there.
    ASSERT_EQ(mkfifo((temp / "lutris" / "0.yml").c_str(), 0600), 0);
    // The file names set the order: a.yml gives the home's "a", then b.yml gives /b. The name
    // c.yml.bak ends in .bak, so its valid text does not count.
    EXPECT_EQ(LutrisPrefixes(temp / "lutris", Home), (std::vector<fs::path>{Home / "a", "/b"}));

    WriteText(temp / "heroic" / "2.json", "{\"x\": {\"winePrefix\": \"/two\"}}");
    WriteText(temp / "heroic" / "1.json", "{\"y\": {\"winePrefix\": \"/one\"}, \"x\": {\"winePrefix\": \"/zero\"}}");
    WriteText(temp / "heroic" / "0.json", "{");
    WriteText(temp / "heroic" / "3.txt", "{\"x\": {\"winePrefix\": \"/three\"}}");
    // Files go by name, and the games within one by theirs: 1.json gives x (/zero) before y
    // (/one), though y is written first, and then 2.json gives /two. The broken 0.json ahead of
    // them stops nothing.
    EXPECT_EQ(HeroicPrefixes(temp / "heroic", Home), (std::vector<fs::path>{"/zero", "/one", "/two"}));

    // A folder that is not there gives an empty list rather than an error, as for a launcher that
    // was never installed.
    EXPECT_EQ(LutrisPrefixes(temp / "missing", Home), std::vector<fs::path>{});
}

} // namespace
