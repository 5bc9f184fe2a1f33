/*
 * Runs the library check and the single test load, mostly against a fake platform that records
 * loads and frees. For each entry the check looks in Game/Bin below the given folder, then in the
 * system folder, test-loads what it finds, and stops at the first library that is missing or does
 * not load. The fixture gives each check a fresh log page and turns its fragments into plain
 * lines, which the tests compare with lines built from the expected list. The fake's records run
 * on across the checks of one test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "detection/libcheck.h"
#include "disk/disk.h"
#include "fakeplatform.h"
#include "log/log.h"
#include "peimage.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// The libraries in the order they are checked; dbghelp.dll twice.
const std::vector<std::string> Expected = {
    "dbghelp.dll", "kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll", "ws2_32.dll",
    "dwmapi.dll",  "gdi32.dll",    "dbghelp.dll", "ole32.dll",  "windowscodecs.dll", "D3DCompiler_47.dll",
};

void Touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "MZ";
}

// The log's lines as "Level: text", read back from the page's fragments
// (opening tag, message, closing tag for each line).
std::vector<std::string> Lines(const StringLogView& view)
{
    std::vector<std::string> lines;
    // Fragment 0 comes before the first line and is skipped. With seven fragments, 1 to 3 and 4 to
    // 6 give two lines; an incomplete group at the end is left out.
    for (std::size_t at = 1; at + 2 < view.fragments.size(); at += 3) {
        const std::string& opening = view.fragments[at];
        // The level is read from the colour in the opening tag; a tag with none of these three
        // counts as Info, an unknown colour included.
        const char* level = opening.find("#ff0000") != std::string::npos   ? "Error: "
                            : opening.find("#ffaa00") != std::string::npos ? "Warning: "
                            : opening.find("#aa55ff") != std::string::npos ? "Notice: "
                                                                             : "Info: ";
        lines.push_back(level + view.fragments[at + 1]);
    }
    return lines;
}

std::vector<std::string> SystemGroup(const fs::path& library, const std::string& name)
{
    return {"Info: System DLL found. Using " + QuotedPathText(library) + " for library \"" + name + "\"",
            "Info: Testing loading library " + QuotedPathText(library) + "...", "Info: Loading succeeded."};
}

std::vector<std::string> LocalGroup(const fs::path& library, const std::string& name)
{
    return {"Info: A local DLL was found. Using " + QuotedPathText(library) + " for library \"" + name + "\"",
            "Info: Testing loading library " + QuotedPathText(library) + "...", "Info: Loading succeeded."};
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
}

class LibCheck : public ::testing::Test {
protected:
    LibCheck() { fake.FillSystemFolder(system); }

    // Runs the check with a log of its own; the lines land in `lines`.
    bool Check(const fs::path& installDir)
    {
        // A fresh page for each call, or the lines of an earlier check in the same test would be
        // read again.
        view = StringLogView();
        bool result;
        {
            InstallLog log(view);
            result = CheckRequisiteLibraries(installDir, log);
        }
        lines = Lines(view);
        return result;
    }

    // The paths below are built from `temp`, and `use` from `fake`, so the order of these members
    // matters.
    TempFolder temp;
    fs::path system = temp / "Windows" / "System32";
    fs::path game = temp / "The Sims 4";
    fs::path bin = game / "Game" / "Bin";
    FakePlatform fake;
    ScopedPlatform use{fake};
    StringLogView view;
    std::vector<std::string> lines;
};

TEST_F(LibCheck, AllTwelveFromTheSystemFolder)
{
    fs::create_directories(bin);
    ASSERT_TRUE(Check(game));

    std::vector<std::string> expected;
    std::vector<fs::path> loads;
    for (const std::string& name : Expected) {
        Append(expected, SystemGroup(system / name, name));
        // dbghelp.dll goes in twice: a name already tested is loaded and freed again, which makes
        // twelve of each.
        loads.push_back(system / name);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(fake.loadedLibraries, loads);
    EXPECT_EQ(fake.freedLibraries, 12);
    EXPECT_EQ(fake.LoadedAndNotFreed(), 0);
}

TEST_F(LibCheck, LocalCopyWinsOverTheSystemCopy)
{
    // The system folder has this name too, so both places could answer. It is the last of the
    // twelve entries, so the last three of the 36 lines are its own.
    const fs::path local = bin / "D3DCompiler_47.dll";
    Touch(local);
    ASSERT_TRUE(Check(game));

    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), LocalGroup(local, "D3DCompiler_47.dll"));
    EXPECT_EQ(fake.loadedLibraries.back(), local);
}

TEST_F(LibCheck, InstallDirWithOrWithoutTrailingSeparatorAndAwkwardNames)
{
    // Windows allows no double quote in a name.
#ifdef _WIN32
    const std::vector<std::string> names = {"Die Sims 4 Ü é ß", "Игры", "Tom & Jerry's Sims", "plain"};
#else
    const std::vector<std::string> names = {"Die Sims 4 Ü é ß", "Игры", "Tom & Jerry's \"Sims\"", "plain"};
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path folder = temp / PathFromText(name);
        for (const std::string& library : Expected)
            Touch(folder / "Game" / "Bin" / library);

        // Joining an empty path adds a trailing separator. The expected lines use the plain folder
        // both times, so the separator must not show in the logged paths.
        for (const fs::path& given : {folder, folder / ""}) {
            ASSERT_TRUE(Check(given));
            std::vector<std::string> expected;
            for (const std::string& library : Expected)
                Append(expected, LocalGroup(folder / "Game" / "Bin" / library, library));
            EXPECT_EQ(lines, expected);
        }
    }
}

TEST_F(LibCheck, MissingLibraryStopsTheCheckAtThatEntry)
{
    // dbghelp.dll is first and ninth: its absence stops the first entry.
    for (std::size_t missing : {std::size_t{0}, std::size_t{1}, std::size_t{11}}) {
        const std::string name = Expected[missing];
        SCOPED_TRACE(name);
        // Puts back the library that the round before removed. The list of loads is emptied below
        // so that each round counts its own.
        fake.FillSystemFolder(system);
        fs::remove(system / name);
        fake.loadedLibraries.clear();

        // The game folder is not made in this test, so a missing Game/Bin has to count as no local
        // copy and not as an error.
        EXPECT_FALSE(Check(game));
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < missing; ++i)
            Append(expected, SystemGroup(system / Expected[i], Expected[i]));
        expected.push_back("Error: No local DLL found. No system DLL found. We can't find library \"" + name +
                           "\", which MOXI needs in order to function.");
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(fake.loadedLibraries.size(), missing);
    }
}

TEST_F(LibCheck, LibraryThatDoesNotLoadStopsTheCheckWithItsErrorNumber)
{
    // Sixth in the list: the five entries before it give 15 lines and this one four more, 19 in
    // all.
    fake.FailLibrary(system / "ws2_32.dll", win32status::BadExeFormat);
    EXPECT_FALSE(Check(game));

    ASSERT_EQ(lines.size(), 5u * 3 + 4); // five groups, then ws2_32.dll
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Info: System DLL found. Using " + QuotedPathText(system / "ws2_32.dll") + " for library \"ws2_32.dll\"",
                        "Info: Testing loading library " + QuotedPathText(system / "ws2_32.dll") + "...",
                        "Error: Unable to load library " + QuotedPathText(system / "ws2_32.dll") + ". Error code: 193",
                        "Error: Requsite library found, but loading it failed",
                    }));
    // The failed attempt is recorded as a load as well, hence six; the five that worked have been
    // freed.
    EXPECT_EQ(fake.loadedLibraries.size(), 6u);
    EXPECT_EQ(fake.LoadedAndNotFreed(), 0);
}

TEST_F(LibCheck, SystemFolderThatCannotBeDeterminedIsTheOnlyLine)
{
    // The folder has room for 253 characters and its NUL.
    const fs::path base = temp / "";
    const std::size_t baseLength = base.u16string().size();
    // Keeps the subtractions below from wrapping round, as the type is unsigned. The length is
    // counted in UTF-16 units, as Windows counts paths.
    ASSERT_LT(baseLength, 200u);
    // With a base of 60 characters these names get 193 and 194, so the whole paths are 253 and 254
    // long, one on either side of the limit.
    const fs::path longest = base / std::string(253 - baseLength, 's');
    const fs::path tooLong = base / std::string(254 - baseLength, 't');
    ASSERT_EQ(longest.u16string().size(), 253u);

    fake.FillSystemFolder(longest);
    EXPECT_TRUE(Check(game));
    EXPECT_EQ(lines.front(), SystemGroup(longest / "dbghelp.dll", "dbghelp.dll").front());

    const std::vector<std::string> onlyLine = {"Error: Unable to determine Windows' system directory"};
    // This folder gets the libraries as well, so its length alone makes the check fail.
    fake.FillSystemFolder(tooLong);
    EXPECT_FALSE(Check(game));
    EXPECT_EQ(lines, onlyLine);

    fake.FailSystemFolder();
    EXPECT_FALSE(Check(game));
    EXPECT_EQ(lines, onlyLine);
}

TEST_F(LibCheck, AFailingExistenceTestIsRaised)
{
    std::error_code error;
    // A link to itself: following it fails with an error instead of a plain "not there", and the
    // check must pass that on rather than report a missing library.
    fs::create_directory_symlink(temp / "loop", temp / "loop", error);
    if (error)
        GTEST_SKIP() << "symbolic links cannot be made here";
    StringLogView page;
    InstallLog log(page);
    EXPECT_THROW(CheckRequisiteLibraries(temp / "loop", log), fs::filesystem_error);
}

TEST_F(LibCheck, TestLoadReportsSuccessOrTheErrorNumber)
{
    const fs::path library = temp / "Ünïcødé & 'quotes'" / "d3d11.dll";
    Touch(library);
    const fs::path missing = temp / "missing.dll";

    StringLogView page;
    {
        InstallLog log(page);
        EXPECT_TRUE(TestLoadLibrary(log, library));
        EXPECT_FALSE(TestLoadLibrary(log, missing));
    }
    EXPECT_EQ(Lines(page), (std::vector<std::string>{
                               "Info: Testing loading library " + QuotedPathText(library) + "...",
                               "Info: Loading succeeded.",
                               "Info: Testing loading library " + QuotedPathText(missing) + "...",
                               "Error: Unable to load library " + QuotedPathText(missing) + ". Error code: 126",
                           }));
    // Both attempts are recorded, but only the one that worked is freed.
    EXPECT_EQ(fake.loadedLibraries, (std::vector<fs::path>{library, missing}));
    EXPECT_EQ(fake.freedLibraries, 1);
}

// A library that cannot load, or a game folder on a drive without its disk,
// must not bring up a system box: the whole check, and a test load of its
// own, run with the boxes off, which are on again afterwards.
TEST_F(LibCheck, CheckAndTestLoadRunWithoutCriticalErrorBoxes)
{
    std::vector<bool> readsWithoutBoxes;
    // Notes the state of the boxes at each disk read. The lambda refers to locals, so the previous
    // hook has to be back before the test ends; the EXPECT in between does not return early.
    const disk::ReadHook previous = disk::SetReadHook(
        [&](disk::Read, const fs::path&) { readsWithoutBoxes.push_back(fake.criticalErrorBoxesOff); });
    fake.FailLibrary(system / "ole32.dll", 193);

    EXPECT_FALSE(Check(game));
    disk::SetReadHook(previous);
    // ole32.dll is the tenth entry, so ten loads take place, the failed one included.
    EXPECT_EQ(fake.loadsWithoutErrorBoxes, std::vector<bool>(10, true));
    // Without this the next check would pass on an empty list.
    EXPECT_FALSE(readsWithoutBoxes.empty());
    EXPECT_EQ(readsWithoutBoxes, std::vector<bool>(readsWithoutBoxes.size(), true));
    EXPECT_FALSE(fake.criticalErrorBoxesOff);

    StringLogView page;
    InstallLog log(page);
    EXPECT_FALSE(TestLoadLibrary(log, temp / "missing.dll"));
    EXPECT_EQ(fake.loadsWithoutErrorBoxes.back(), true);
    EXPECT_FALSE(fake.criticalErrorBoxesOff);
}

#ifndef _WIN32
// Linux cannot run a Windows library: a Windows x64 DLL image counts as
// loaded, a file that cannot be opened fails as on Windows.
TEST(LinuxPlatformLibraries, FileThatCannotBeOpenedFailsWith126)
{
    // No fake is put in place here, so the platform's own loading code runs, and present.dll has
    // to be a proper image, not the two bytes that Touch writes.
    TempFolder temp;
    peimage::Write(temp / "present.dll");
    fs::create_directories(temp / "folder.dll");
    StringLogView page;
    InstallLog log(page);
    EXPECT_TRUE(TestLoadLibrary(log, temp / "present.dll"));
    EXPECT_FALSE(TestLoadLibrary(log, temp / "absent.dll"));
    EXPECT_FALSE(TestLoadLibrary(log, temp / "folder.dll"));
    EXPECT_EQ(Lines(page).back(), "Error: Unable to load library " + QuotedPathText(temp / "folder.dll") + ". Error code: 126");
}
#endif

} // namespace
