// Steam's libraryfolders.vdf as players' machines may hold it: cut off,
// nested without end, full of binary garbage, huge, or no file at all. The
// reader lists the libraries it can make out and never crashes or hangs;
// detection goes on with the other libraries.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "environmentguard.h"
#include "prefixsearch/prefixchoice.h"
#include "prefixsearch/steamlibraries.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "wineprefixfiles.h"

namespace fs = std::filesystem;

namespace {

std::string Repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Two libraries as Steam writes them.
const std::string TwoLibraries = "\"libraryfolders\"\n{\n"
                                 "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/alice/.local/share/Steam\"\n"
                                 "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
                                 "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n"
                                 "\t\t\"apps\"\n\t\t{\n\t\t\t\"1222670\"\t\t\"59614029056\"\n\t\t}\n\t}\n}\n";
const fs::path First = "/home/alice/.local/share/Steam";
const fs::path Second = "/mnt/games/SteamLibrary";

TEST(SteamLibraryFolders, HostileFilesGiveTheLibrariesThatCanBeMadeOut)
{
    // Nesting far deeper than any stack: once it overflowed the stack.
    const std::size_t deep = 1'000'000;
    const std::string deepNesting = Repeated("a{", deep);
    const char garbageBytes[] = "\x00\xff\x7f{\x01\"\x1b}}\xc3(\0\0";
    const std::string garbage(garbageBytes, sizeof garbageBytes - 1);

    struct Case {
        const char* what;
        std::string text;
        std::vector<fs::path> libraries;
    };
    const std::vector<Case> cases = {
        {"as Steam writes it", TwoLibraries, {First, Second}},
        // Found by fuzzing: a text cut off by the end of the file once read
        // past the end and threw.
        {"a lone quote", "\"", {}},
        {"cut off in a text", TwoLibraries.substr(0, TwoLibraries.find("/mnt/games") + 4), {First}},
        {"cut off after a key", TwoLibraries.substr(0, TwoLibraries.find("\"path\"\t\t\"/mnt")), {First}},
        {"cut off in a condition", "\"libraryfolders\" { \"1\" { \"path\" \"/a\" [$WIN", {"/a"}},
        {"cut off in a comment", "\"libraryfolders\" { \"1\" \"/a\" /", {"/a"}},
        // Found by fuzzing: one level of recursion per "{".
        {"deep nesting", deepNesting, {}},
        {"deep nesting in a library, closed again",
         "\"libraryfolders\" { \"0\" { \"path\" \"/a\" \"apps\" { " + deepNesting + Repeated("}", deep) +
             " } } \"1\" { \"path\" \"/b\" } }",
         {"/a", "/b"}},
        {"deep nesting never closed, after the libraries", TwoLibraries + deepNesting, {First, Second}},
        {"binary garbage", garbage, {}},
        {"binary garbage after the libraries", TwoLibraries + garbage, {First, Second}},
        {"a library with a key and no value", "\"libraryfolders\" { \"0\" { \"path\" } \"1\" { \"path\" \"/b\" } }",
         {"/b"}},
        {"an object without a key", "\"libraryfolders\" { { \"path\" \"/x\" } \"1\" { \"path\" \"/b\" } }", {"/b"}},
        {"a stray closing brace", "} \"libraryfolders\" { \"1\" { \"path\" \"/b\" } } }", {"/b"}},
        {"empty", "", {}},
    };
    TempFolder temp;
    const fs::path file = temp / "libraryfolders.vdf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(file, c.text);
        EXPECT_EQ(SteamLibraryFolders(file), c.libraries);
    }
}

TEST(SteamLibraryFolders, AHugeFileIsReadOnlyAsFarAsALibraryListCanReach)
{
    // 64 GiB (a sparse file: nothing of it is on disk) of one unending text
    // after the libraries. Reading it whole would exhaust the memory; the
    // part read is bounded, and the libraries before it count.
    TempFolder temp;
    const fs::path file = temp / "libraryfolders.vdf";
    WriteText(file, TwoLibraries + "\"huge");
    fs::resize_file(file, std::uintmax_t{64} << 30);
    EXPECT_EQ(SteamLibraryFolders(file), (std::vector<fs::path>{First, Second}));
}

TEST(SteamLibraryFolders, NoFileToReadGivesNoLibraries)
{
    TempFolder temp;
    // A folder, a pipe that nobody writes to (reading it would wait for
    // ever), a device, a missing file.
    fs::create_directories(temp / "folder.vdf");
    ASSERT_EQ(mkfifo((temp / "pipe.vdf").c_str(), 0600), 0);
    for (const fs::path& file : {temp / "folder.vdf", temp / "pipe.vdf", fs::path("/dev/zero"), temp / "missing.vdf"}) {
        SCOPED_TRACE(PathText(file));
        EXPECT_EQ(SteamLibraryFolders(file), std::vector<fs::path>{});
    }
}

// A hostile file in one Steam folder does not keep the game's prefix in a
// library that the other one lists from being found.
TEST(SteamLibraryFolders, DetectionGoesOnWithTheOtherLibraries)
{
    TempFolder temp;
    const fs::path home = temp / "home";
    const fs::path library = temp / "games";
    const fs::path gamePrefix = library / "steamapps" / "compatdata" / "1222670" / "pfx";
    fs::create_directories(gamePrefix);
    WriteText(home / ".steam" / "steam" / "steamapps" / "libraryfolders.vdf", Repeated("a{", 1'000'000));
    WriteText(home / ".local" / "share" / "Steam" / "steamapps" / "libraryfolders.vdf",
              "\"libraryfolders\" { \"0\" { \"path\" \"/nowhere\" } \"1\" { \"path\" \"" + PathText(library) +
                  "\" } \"2\" { \"path\" \"/cut");

    EnvironmentGuard environment;
    environment.Unset("WINEPREFIX");
    environment.Set("HOME", PathText(home));
    environment.Unset("XDG_DATA_HOME");
    EXPECT_EQ(FindWinePrefix([](const fs::path&) { return false; }), gamePrefix);
}

} // namespace
