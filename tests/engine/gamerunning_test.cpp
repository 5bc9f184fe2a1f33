#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "currentfolder.h"
#include "detection/gamerunning.h"
#include "fakeplatform.h"
#include "log/log.h"
#include "loglines.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/unicode.h"

namespace fs = std::filesystem;

namespace {

TEST(GameRunning, ANameCountsByItsLastPartWhateverItsAsciiCase)
{
    struct Case {
        std::u16string name;
        bool game;
    };
    const std::vector<Case> cases = {
        {u"TS4_x64.exe", true},
        {u"TS4_DX9_x64.exe", true},
        {u"TS4.exe", true},
        {u"ts4_X64.EXE", true},
        // Wine's first argument: the Windows path; a Linux path the same.
        {u"C:\\Program Files\\EA Games\\The Sims 4\\Game\\Bin\\TS4_x64.exe", true},
        {u"/home/player/Games/TS4.exe", true},
        {u"TS4_x64.exe.bak", false},
        {u"TS4_x64", false},
        {u"MyTS4.exe", false},
        {u"TS4_x64.exe\\Sidecar.exe", false},
        {u"", false},
        // Only ASCII letters fold: a dotless capital I is another letter.
        {u"TS4_x64.\u0130xe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsGameProgramName(c.name), c.game) << Utf8FromUtf16WithReplacement(c.name);
}

class GameRunningIn : public ::testing::Test {
protected:
    TempFolder temp;
    FakePlatform fake;
    ScopedPlatform use{fake};
    const fs::path installDir = temp / "Games" / "The Sims 4";
    const fs::path game = installDir / "Game" / "Bin" / "TS4_x64.exe";
};

TEST_F(GameRunningIn, NoProcessOfTheGameIsNotRunning)
{
    EXPECT_FALSE(IsGameRunning(installDir));
    fake.StartProcess({u"explorer.exe"}, temp / "Windows" / "explorer.exe");
    // A program of its own name inside the game's folder is not the game.
    fake.StartProgram(installDir / "Game" / "Bin" / "Sidecar.exe");
    EXPECT_FALSE(IsGameRunning(installDir));
    EXPECT_TRUE(fake.programFileQueries.empty()) << "only the game's processes are looked at";
}

// The game's program file decides where it can be read: inside the chosen
// folder at any depth, however its path is spelt.
TEST_F(GameRunningIn, AGameWhoseFileLiesInsideTheFolderRuns)
{
    struct Case {
        const char* what;
        fs::path programFile;
        fs::path chosenFolder;
        bool running;
    };
    const fs::path sims = temp / "Games" / "THE SIMS 4";
    const std::vector<Case> cases = {
        {"in Game\\Bin", game, installDir, true},
        {"the DirectX 9 form", installDir / "Game" / "Bin" / "TS4_DX9_x64.exe", installDir, true},
        {"the 32-bit game", installDir / "Game" / "Bin_LE" / "TS4.exe", installDir, true},
        {"the folder with a trailing separator", game, installDir / "", true},
        {"the folder spelt in other ASCII case", game, sims, true},
        {"the folder through ..", game, temp / "Games" / "Other" / ".." / "The Sims 4", true},
        {"another copy of the game", temp / "Copy" / "Game" / "Bin" / "TS4_x64.exe", installDir, false},
        {"a folder whose name starts like the chosen one",
         temp / "Games" / "The Sims 4 Backup" / "Game" / "Bin" / "TS4_x64.exe", installDir, false},
        {"the program file itself as the folder", game, game, false},
    };
    for (const Case& c : cases) {
        FakePlatform machine;
        ScopedPlatform use(machine);
        machine.StartProgram(c.programFile);
        EXPECT_EQ(IsGameRunning(c.chosenFolder), c.running) << c.what;
    }
}

TEST_F(GameRunningIn, ARelativeFolderIsTakenFromTheCurrentFolder)
{
    fs::create_directories(temp / "Games");
    const ScopedCurrentFolder inGames(temp / "Games");
    fake.StartProgram(game);
    EXPECT_TRUE(IsGameRunning("The Sims 4"));
    EXPECT_FALSE(IsGameRunning("Other"));
}

// Where the system shows no program file (access refused, the process gone,
// Linux), the name alone decides, wherever the game is.
TEST_F(GameRunningIn, AGameWithoutAReadableFileRunsByItsName)
{
    fake.StartProgram(temp / "Copy" / "Game" / "Bin" / "TS4_x64.exe");
    EXPECT_FALSE(IsGameRunning(installDir));
    const std::uint32_t unreadable = fake.StartProcess({u"wine64-preloader", u"C:\\Games\\TS4_DX9_x64.exe"});
    EXPECT_TRUE(IsGameRunning(installDir));
    fake.EndProcess(unreadable);
    EXPECT_FALSE(IsGameRunning(installDir));
}

// A simulated run goes on and starts its log with the one Warning; a real
// one has asked before and logs nothing of it, and nor does a game that is
// not running.
TEST_F(GameRunningIn, OnlyASimulatedRunWithTheGameRunningIsWarned)
{
    struct Case {
        bool running;
        bool simulate;
        std::vector<LogLine> lines;
    };
    const std::vector<Case> cases = {
        {true, true, {WarningLine(std::string(GameRunningInSimulation))}},
        {true, false, {}},
        {false, true, {}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.running ? "running" : "not running") + (c.simulate ? ", simulated" : ", real"));
        FakePlatform machine;
        ScopedPlatform use(machine);
        if (c.running)
            machine.StartProgram(game);
        StringLogView view;
        {
            InstallLog log(view);
            WarnOfRunningGame(installDir, c.simulate, log);
        }
        EXPECT_EQ(LogLines(view.page), c.lines);
        EXPECT_EQ(machine.processListings, c.simulate ? 1 : 0);
    }
}

} // namespace
