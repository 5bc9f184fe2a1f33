/*
 * Runs the MOXI installer against throwaway folders and a fake platform, and checks both the log
 * it writes and the file tree it leaves. The base fixture lays out a release, a game and a
 * documents folder, makes the release the current folder, and turns one installation into a list
 * of log lines. Tests then compare those lines with expected ones built from small conditional
 * pieces, and compare folder snapshots taken before and after the run. The groups cover complete
 * runs (real and simulated, fresh and over an earlier installation), failures before anything
 * moves, failures that have to be undone, and the explanation given for a missing DLL. The view
 * that collects the log belongs to the fixture and outlives each run, so a test that installs
 * twice empties it in between.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <regex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "currentfolder.h"
#include "detection/libcheck.h"
#include "disk/disk.h"
#include "dllrecord.h"
#include "fakeplatform.h"
#include "log/log.h"
#include "loglines.h"
#include "platformorder.h"
#include "procedures/install.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

// Lets an expected log be written as one list with optional parts. Both arguments are evaluated
// whatever the condition, so the lines must be buildable even where they are not wanted.
std::vector<LogLine> If(bool condition, std::vector<LogLine> lines)
{
    return condition ? lines : std::vector<LogLine>{};
}

// An unpacked release as the current working folder, a game with every
// requisite library in the system folder, folder names with non-ASCII
// letters, spaces, & and '.
class InstallRun : public testing::Test {
protected:
    // The files are written first because the release folder has to exist before it can become the
    // current folder. Only Mods is made under the documents folder, so a fresh run has to create
    // MOXI itself.
    void SetUp() override
    {
        platform.FillSystemFolder(system);
        PutFile(temp / "release" / "d3d11.dll", "MZ moxi");
        PutFile(temp / "release" / "MOXI" / "Settings.ini", "defaults");
        PutFile(temp / "release" / "MOXI" / "Sidecar.exe", "MZ sidecar");
        PutFile(temp / "release" / "MOXI Mod" / "moxi.ts4script", "script");
        PutFile(bin / "TS4_x64.exe", "MZ game");
        fs::create_directories(docsDir / "Mods");
        inRelease.emplace(temp / "release");
        // Taken from the system rather than from temp / "release": the current folder may be spelt
        // differently, for instance with symbolic links resolved, and the expected log lines need
        // the spelling that the installer sees.
        release = fs::current_path();
    }

    // The log lives in an inner block so that it is finished before the page is read. If Install
    // throws, nothing is returned, but what was logged can still be read from view.
    std::vector<LogLine> Run(const fs::path& install, const fs::path& docs, bool simulate)
    {
        {
            InstallLog log(view);
            Install(install, docs, simulate, log);
        }
        return LogLines(view.page);
    }

    // Three lines for each library, in the order of RequisiteLibraries. This fits only a system
    // folder where the libraries are all present and load, as SetUp leaves it.
    std::vector<LogLine> LibraryLines() const
    {
        std::vector<LogLine> lines;
        for (const std::string name : RequisiteLibraries) {
            lines.push_back(InfoLine("System DLL found. Using " + QuotedPathText(system / name) + " for library \"" + name + "\""));
            lines.push_back(InfoLine("Testing loading library " + QuotedPathText(system / name) + "..."));
            lines.push_back(InfoLine("Loading succeeded."));
        }
        return lines;
    }

    // The lines up to the library check: folders, build date, verdicts.
    std::vector<LogLine> OpeningLines(const fs::path& install, const fs::path& docs) const
    {
        // Four lines, at indexes 0 to 3. They hold for valid and invalid folders alike, since a
        // folder that fails its test only adds a warning from index 4 on.
        return {InfoLine("Sims 4 Install Dir: " + PathText(install)),
                InfoLine("Sims 4 Documents Dir: " + PathText(docs)),
                InfoLine("MOXI Documents Dir: " + PathText(docs / "MOXI")),
                InfoLine(std::string("Using MOXI Install Library, built on ") + InstallLibraryBuildDate())};
    }

    // The order of these members matters. The paths below are derived from temp, usePlatform
    // refers to platform, and inRelease, being declared later, is destroyed before temp, so the
    // current folder is given up before the temporary folder goes.
    TempFolder temp;
    FakePlatform platform;
    ScopedPlatform usePlatform{platform};
    const fs::path system = temp / "Windows" / "System32";
    // The bytes c3 a9 are UTF-8 for an e with an acute accent. PathFromText makes the path from
    // that text, so the name does not depend on the system's narrow encoding.
    const fs::path installDir = temp / "Program Files" / PathFromText("Th\xc3\xa9 Sims 4 & Co's");
    const fs::path bin = installDir / "Game" / "Bin";
    const fs::path docsDir = temp / "Documents" / "Electronic Arts" / "Les Sims 4";
    const fs::path moxiDocs = docsDir / "MOXI";
    const fs::path mods = docsDir / "Mods";
    fs::path release;
    // Optional because the folder does not exist yet when the fixture is constructed, and because
    // a test can then move the current folder elsewhere.
    std::optional<ScopedCurrentFolder> inRelease;
    StringLogView view;
};

// --- Whole runs --------------------------------------------------------------

struct RunCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters
    // and digits.
    const char* name;
    bool simulate;
    bool reinstall; // over an earlier installation with a blocked DLL
    // Both folders are then passed as path / "", which appends a separator. The joined paths in
    // the log stay the same, but the two folder lines and the Sidecar settings show it.
    bool trailingSeparators;
};
// GoogleTest finds this overload by the argument's type and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class InstallWhole : public InstallRun, public testing::WithParamInterface<RunCase> {
protected:
    void SetUp() override
    {
        // The base layout is needed by fresh cases too, so it comes before the early return.
        InstallRun::SetUp();
        if (!GetParam().reinstall)
            return;
        PutFile(bin / "d3d11.dll", "old dll");
        // On Linux this file name stands in for the DLL's download mark.
        PutFile(PathFromText(PathText(bin / "d3d11.dll") + ":Zone.Identifier"), "[ZoneTransfer]");
        // The contents differ from the release's on purpose: "the user's" must turn up again in
        // Settings.ini.backup, while the old sidecar, settings and script must be gone after a
        // real run.
        PutFile(moxiDocs / "Settings.ini", "the user's");
        PutFile(moxiDocs / "Sidecar.exe", "old sidecar");
        PutFile(moxiDocs / "Sidecar.ini", "old");
        PutFile(mods / "MOXI Mod" / "moxi.ts4script", "old script");
    }

    // The lines of one file arriving at `to`.
    std::vector<LogLine> Arrives(const fs::path& from, const fs::path& to, bool createsFolder) const
    {
        // A reinstall expects a replacement for each file, so SetUp must have put one at `to`. For
        // the mod's script with createsFolder set, a real reinstall gives two lines (Moving,
        // Replacing), a fresh real run two (Moving, Created directory), a fresh simulation three,
        // and a simulated reinstall five. A simulation reports create_directories even where the
        // folder is there already.
        const RunCase& c = GetParam();
        return Joined({
            {InfoLine("Moving " + QuotedPathText(from) + " to " + QuotedPathText(to))},
            If(c.simulate, {NoticeLine("Simulate: std::filesystem::create_directories")}),
            If(!c.simulate && createsFolder && !c.reinstall, {InfoLine("Created directory " + QuotedPathText(to.parent_path()))}),
            If(c.reinstall, {WarningLine("Replacing file " + QuotedPathText(to) + "...")}),
            If(c.reinstall && c.simulate, {NoticeLine("Simulate: std::filesystem::remove")}),
            If(c.simulate, {NoticeLine("Simulate: std::filesystem::rename")}),
        });
    }

    // The lines of a folder being moved in, before its entries.
    std::vector<LogLine> FolderArrives(const fs::path& from, const fs::path& to) const
    {
        // No "Created directory" line belongs here, even in a fresh real run: that line is
        // expected with the first file that arrives in the folder.
        return Joined({
            {InfoLine("Moving " + QuotedPathText(from) + " to " + QuotedPathText(to))},
            If(GetParam().simulate, {NoticeLine("Simulate: std::filesystem::create_directories")}),
            {InfoLine("Recursively renaming directory " + QuotedPathText(from) + "...")},
        });
    }
};

// Builds the complete expected log for the case and compares it line by line, then checks the
// disk: untouched after a simulation, otherwise the exact contents of the documents, game and
// release folders.
TEST_P(InstallWhole, LogsEveryStepAndLeavesTheGameInstalled)
{
    const RunCase& c = GetParam();
    const fs::path dllMark = PathFromText(PathText(bin / "d3d11.dll") + ":Zone.Identifier");
    const fs::path install = c.trailingSeparators ? installDir / "" : installDir;
    const fs::path docs = c.trailingSeparators ? docsDir / "" : docsDir;
    const TreeSnapshot before = SnapshotTree(temp.Path());
    // Read before the run, because a real run moves these entries away and leaves nothing to list.
    const auto moxiOrder = NamesInPlatformOrder(release / "MOXI");

    const auto lines = Run(install, docs, c.simulate);

    // Gives InPlatformOrder a callback instead of finished lines, since only the entry listed
    // first brings the "Created directory" line, and which one that is depends on the system. The
    // callback keeps its own copy of name.
    auto moxiFile = [&](const std::string& name) {
        return EntryLines([&, name](bool first) { return Arrives(release / "MOXI" / name, moxiDocs / name, first); });
    };
    // The backup step depends on the earlier installation, not on simulation: without a
    // Settings.ini even a simulated run warns that the source is missing, and a real reinstall
    // logs nothing after the "Backing up file" line. The DLL passes false for createsFolder
    // because Game/Bin already holds the game's program file.
    const std::vector<LogLine> expected = Joined({
        OpeningLines(install, docs),
        {InfoLine("Checking system for requisite libraries...")},
        LibraryLines(),
        {InfoLine("Looks like all the libraries we need are there. Proceeding..."),
         InfoLine("Extracting MOXI ZIP to a temporary directory..."), InfoLine("Testing MOXI DLL..."),
         InfoLine("Testing loading library " + QuotedPathText(release / "d3d11.dll") + "..."), InfoLine("Loading succeeded."),
         InfoLine("Backing up Settings.ini file if it exists..."),
         InfoLine("Backing up file " + QuotedPathText(moxiDocs / "Settings.ini") + " to " + QuotedPathText(moxiDocs / "Settings.ini.backup") +
                  "...")},
        If(!c.reinstall, {WarningLine("Backup failed. Source file doesn't exist.")}),
        If(c.reinstall && c.simulate, {NoticeLine("Simulate: std::filesystem::copy_file")}),
        {InfoLine("Installing DLL and related files...")},
        Arrives(release / "d3d11.dll", bin / "d3d11.dll", false),
        If(!c.reinstall, {InfoLine("MOXI DLL is not blocked")}),
        If(c.reinstall, {WarningLine("Deleting " + QuotedPathText(dllMark))}),
        If(c.reinstall && c.simulate, {NoticeLine("Simulate: std::filesystem::remove")}),
        If(c.reinstall, {NoticeLine("MOXI DLL unblocked")}),
        {InfoLine("Installing data files...")},
        FolderArrives(release / "MOXI", moxiDocs),
        InPlatformOrder(moxiOrder, {{"Settings.ini", moxiFile("Settings.ini")}, {"Sidecar.exe", moxiFile("Sidecar.exe")}}),
        {InfoLine("Writing MOXI Sidecar settings file...")},
        If(c.simulate, {NoticeLine("Simulate: Write inital settings file for Sidecar")}),
        {InfoLine("Installing Sims 4 mod files...")},
        FolderArrives(release / "MOXI Mod", mods / "MOXI Mod"),
        Arrives(release / "MOXI Mod" / "moxi.ts4script", mods / "MOXI Mod" / "moxi.ts4script", true),
        {InfoLine("Mod installed successfully."),
         // The sample game was never started: no Options.ini yet.
         InfoLine("The game has no Options.ini yet (it has not been started): once it has, \"Enable Custom Content "
                  "and Mods\" and \"Script Mods Allowed\" need to be on (Game Options, Other) for MOXI Mod to load."),
         InfoLine("Installation complete. Looks like everything worked ok.")},
        If(c.simulate, {NoticeLine("Simulate: This is the end of the simulated installation. Absolutely nothing was "
                                   "changed.")}),
    });
    EXPECT_EQ(lines, expected);

    // A simulation is compared over the whole temporary folder, release included, and none of the
    // checks on installed files below apply to it.
    if (c.simulate) {
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
        return;
    }
    // The folder text keeps the separator it was given with; Windows'
    // backslashes are doubled.
    std::string inQuotes;
    for (const char c : PathText(install))
        inQuotes += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // The line break is CR LF on Linux as well, and no line break follows the closing quote. The
    // file is compared byte for byte.
    const std::string sidecar = "[general]\r\ninstallDirectory = \"" + inQuotes + "\"";
    // Snapshots map a relative path to "dir" or to "file: " and the contents. Comparing whole maps
    // means that a leftover or additional file fails the test just as a missing one does.
    TreeSnapshot docsAfter = {{"Mods", "dir"},
                              {"Mods/MOXI Mod", "dir"},
                              {"Mods/MOXI Mod/moxi.ts4script", "file: script"},
                              {"MOXI", "dir"},
                              {"MOXI/Settings.ini", "file: defaults"},
                              {"MOXI/Sidecar.exe", "file: MZ sidecar"},
                              {"MOXI/Sidecar.ini", "file: " + sidecar}};
    // Only a reinstall had a Settings.ini to back up. The backup holds the user's text, while
    // Settings.ini itself now holds the release's defaults.
    if (c.reinstall)
        docsAfter["MOXI/Settings.ini.backup"] = "file: the user's";
    EXPECT_EQ(SnapshotTree(docsDir), docsAfter);
    EXPECT_EQ(SnapshotTree(installDir), (TreeSnapshot{{"Game", "dir"},
                                                      {"Game/Bin", "dir"},
                                                      {"Game/Bin/TS4_x64.exe", "file: MZ game"},
                                                      {"Game/Bin/d3d11.dll", "file: MZ moxi"},
                                                      {"Game/Bin/d3d11.dll.moxi-record", DllRecordEntry("MZ moxi")}}));
    // The files were moved, not copied, so the release keeps just its two emptied folders.
    EXPECT_EQ(SnapshotTree(release), (TreeSnapshot{{"MOXI", "dir"}, {"MOXI Mod", "dir"}}));
}

// The three flags are simulate, reinstall and trailingSeparators, in that order. The function at
// the end names each test after its case rather than by index.
INSTANTIATE_TEST_SUITE_P(Cases, InstallWhole,
                         testing::Values(RunCase{"Fresh", false, false, false},
                                         RunCase{"FreshSimulated", true, false, false},
                                         RunCase{"FreshWithTrailingSeparators", false, false, true},
                                         RunCase{"Reinstall", false, true, false},
                                         RunCase{"ReinstallSimulated", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstallBuildDate, IsMonthDayYearWithTheDayRightAligned)
{
    // The day takes two characters, padded with a blank: "Mar  7 2024" matches, "Mar 07 2024" does
    // not, because 0 is not among the first characters allowed. regex_match requires the whole
    // text to fit, so nothing may precede or follow the date.
    EXPECT_TRUE(std::regex_match(InstallLibraryBuildDate(),
                                 std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4}")))
        << InstallLibraryBuildDate();
}

// --- Failures before anything moves ----------------------------------------------

struct FailureCase {
    const char* name;
    // A function rather than ready data, because the cases are set up before any fixture exists.
    // The test hands over its own platform and folders when it runs.
    std::function<void(FakePlatform&, const fs::path& system, const fs::path& release)> breakIt;
    bool unreadableInstallDir; // a folder name too long for the file system
    const char* error;         // the start of the Error line
    const char* further;
    // Left at 0 by the cases where the error explains itself, such as a missing library. The two
    // lines are expected where the DLL file is gone or a folder could not be tested.
    std::size_t causeLines = 0; // the lines on the cause behind the further information
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class InstallFailure : public InstallRun, public testing::WithParamInterface<FailureCase> {};

// Each case breaks one precondition and expects a real run, not a simulated one, to stop without
// changing a single file.
TEST_P(InstallFailure, EndsWithTheErrorAndTheVerdictsAndMovesNothing)
{
    const FailureCase& c = GetParam();
    // The damage is done before the snapshot, so the comparison at the end sees only what the
    // installer did.
    c.breakIt(platform, system, release);
    // 300 characters exceed the 255 that common file systems allow for one name, so asking about
    // the folder raises an error instead of answering that it does not exist.
    const fs::path install = c.unreadableInstallDir ? temp / std::string(300, 'x') : installDir;
    const TreeSnapshot before = SnapshotTree(temp.Path());

    const auto lines = Run(install, docsDir, false);

    // Four opening lines, the error and the further information make six. Stopping here on a
    // shorter log keeps the iterator range below within bounds.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<LogLine>(lines.begin(), lines.begin() + 4), OpeningLines(install, docsDir));
    const InstallFailureEnd end = FindInstallFailure(lines);
    ASSERT_TRUE(end.found);
    EXPECT_TRUE(end.error.text.starts_with(c.error)) << end.error.text;
    EXPECT_EQ(end.further, InfoLine(c.further));
    // Before the first change: nothing to undo; at most the cause follows.
    for (const LogLine& line : end.after)
        EXPECT_NE(line.level, LogLevel::Error) << line.text;
    EXPECT_EQ(end.after.size(), c.causeLines);
    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

const char* const BothValid = "Further Information: Install Dir Valid? Yes. Docs Dir Valid? Yes.";

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallFailure,
    testing::Values(
        FailureCase{"MissingLibrary", [](auto&, const auto& system, const auto&) { fs::remove(system / "ole32.dll"); },
                    false, "Installer failed!: Requisite library missing", BothValid},
        FailureCase{"NoSystemFolder", [](auto& platform, const auto&, const auto&) { platform.FailSystemFolder(); },
                    false, "Installer failed!: Requisite library missing", BothValid},
        FailureCase{"NoDll", [](auto&, const auto&, const auto& release) { fs::remove(release / "d3d11.dll"); },
                    false, "Installer failed!: Unable to load the MOXI DLL", BothValid, 2},
        FailureCase{"DllDoesNotLoad",
                    [](auto& platform, const auto&, const auto& release) {
                        // The file stays in place and only loading it fails, which is why this
                        // case expects no lines about a cause, unlike NoDll.
                        platform.FailLibrary(release / "d3d11.dll", win32status::BadExeFormat);
                    },
                    false, "Installer failed!: Unable to load the MOXI DLL", BothValid}
#ifndef _WIN32
        // The validity test itself raises (a name too long for the file
        // system): neither verdict was reached.
        ,
        FailureCase{"InstallDirCannotBeTested", [](auto&, const auto&, const auto&) {}, true,
                    "Installer failed!: filesystem error: ",
                    "Further Information: Install Dir Valid? No. Docs Dir Valid? No.", 2}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

// --- Other runs ------------------------------------------------------------------

// Neither folder passes its test: both warnings, and the installation goes
// on, creating Game/Bin and Mods.
TEST_F(InstallRun, InvalidFoldersOnlyWarn)
{
    // The game's own folder and the documents folder remain. Only the subfolders go, which is
    // enough to make both tests of validity fail.
    fs::remove_all(installDir / "Game");
    fs::remove_all(mods);

    const auto lines = Run(installDir, docsDir, false);

    ASSERT_GE(lines.size(), 7u);
    // The warnings come straight after the four opening lines, installation folder first, and the
    // library check follows them at index 6.
    EXPECT_EQ(lines[4], WarningLine("Specified Sims 4 installation directory does not appear to be valid"));
    EXPECT_EQ(lines[5], WarningLine("Specified Sims 4 documents directory does not appear to be valid."));
    EXPECT_EQ(lines[6], InfoLine("Checking system for requisite libraries..."));
    EXPECT_EQ(lines.back(), InfoLine("Installation complete. Looks like everything worked ok."));
    EXPECT_EQ(FileBytes(bin / "d3d11.dll"), "MZ moxi");
    EXPECT_EQ(FileBytes(mods / "MOXI Mod" / "moxi.ts4script"), "script");
}

// A file where the mod's folder goes: the DLL, the data folder and the
// Sidecar settings were installed when the move of the mod fails. All of it
// goes back, last first: the release whole again, the game and the
// documents folder as they were, and the log says each step.
TEST_F(InstallRun, FailureWhileMovingTheModPutsEverythingBack)
{
    PutFile(mods / "MOXI Mod", "a file where the folder goes");
    // Taken with the obstructing file already in place, so that file has to survive the undo as
    // well.
    const TreeSnapshot before = SnapshotTree(temp.Path());

    const auto lines = Run(installDir, docsDir, false);

    const InstallFailureEnd end = FindInstallFailure(lines);
    ASSERT_TRUE(end.found);
    EXPECT_TRUE(end.error.text.starts_with("Installer failed!: filesystem error: ")) << end.error.text;
    EXPECT_EQ(end.further, InfoLine(BothValid));
    // The reverse of the installation: settings, data files, their folder, the DLL's record, then
    // the DLL. No backup appears because this documents folder had no Settings.ini to back up.
    const std::vector<LogLine> undo = {
        InfoLine("Undoing the changes of this installation..."),
        WarningLine("Removing " + QuotedPathText(moxiDocs / "Sidecar.ini") + " created by this installation"),
        WarningLine("Putting back " + QuotedPathText(moxiDocs / "Sidecar.exe") + " as " +
                    QuotedPathText(release / "MOXI" / "Sidecar.exe")),
        WarningLine("Putting back " + QuotedPathText(moxiDocs / "Settings.ini") + " as " +
                    QuotedPathText(release / "MOXI" / "Settings.ini")),
        WarningLine("Removing directory " + QuotedPathText(moxiDocs) + " created by this installation"),
        WarningLine("Removing " + QuotedPathText(bin / "d3d11.dll.moxi-record") + " created by this installation"),
        WarningLine("Putting back " + QuotedPathText(bin / "d3d11.dll") + " as " +
                    QuotedPathText(release / "d3d11.dll")),
        AllPutBackLine,
    };
    // The two entries of MOXI come in the order the system lists them.
    std::vector<LogLine> got = end.after;
    // The size is asserted before got[2] and got[3] are used below.
    ASSERT_EQ(got.size(), undo.size()) << testing::PrintToString(got);
    // Index 0 is the heading and index 1 is Sidecar.ini, so the two moved entries sit at 2 and 3.
    // If Settings.ini was undone first they are exchanged, which brings either listing order to
    // the one written in undo.
    if (got[2].text.find("Settings.ini") != std::string::npos)
        std::swap(got[2], got[3]);
    EXPECT_EQ(got, undo);
    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

// A second installation over the first: what it replaces is set aside
// while it runs, and gone once it has succeeded.
TEST_F(InstallRun, ReplacedFilesAreGoneAfterASuccess)
{
    PutFile(bin / "d3d11.dll", "MZ older moxi");
    PutFile(moxiDocs / "Settings.ini", "the user's");
    // An older backup is in the way on purpose: it must give way to the current Settings.ini, as
    // the check on its contents shows.
    PutFile(moxiDocs / "Settings.ini.backup", "an older backup");

    const auto lines = Run(installDir, docsDir, false);

    EXPECT_EQ(lines.back(), InfoLine("Installation complete. Looks like everything worked ok."));
    EXPECT_EQ(SnapshotTree(bin), (TreeSnapshot{{"TS4_x64.exe", "file: MZ game"},
                                               {"d3d11.dll", "file: MZ moxi"},
                                               {"d3d11.dll.moxi-record", DllRecordEntry("MZ moxi")}}));
    EXPECT_EQ(FileBytes(moxiDocs / "Settings.ini.backup"), "the user's");
    // Searches the whole temporary folder, release included, since a file set aside could have
    // been left next to any of the targets.
    for (const auto& [path, what] : SnapshotTree(temp.Path()))
        EXPECT_EQ(path.find(".moxi-undo"), std::string::npos) << path;
}

// Out of memory is not a failure of the installation to log and get over:
// it reaches the caller, which ends the program. The log so far is kept.
// Out of memory in the middle, or an exception of no standard kind: the
// changes made so far are undone before it passes on to the caller.
TEST_F(InstallRun, OutOfMemoryAndForeignExceptionsAreUndoneAndRaised)
{
    // Derives from nothing, so a handler for std::exception does not catch it.
    struct NotStandard {};
    PutFile(moxiDocs / "Settings.ini", "the user's");
    const TreeSnapshot before = SnapshotTree(temp.Path());
    // Both rounds share one fixture. That works because each round must leave the tree equal to
    // before, which is checked at its end.
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "bad_alloc" : "another kind");
        // The page would otherwise still hold the first round's lines, and the search for the
        // error line has to see this round's only.
        view.page.clear();
        int renames = 0;
        // The hook refers to renames and standard, which live for one round, so it is taken out
        // again below before they go out of scope.
        const disk::ChangeHook previous = disk::SetChangeHook([&](disk::Change change, const fs::path&) {
            // The second rename: the backup is in place, the DLL moves.
            if (change == disk::Change::Rename && ++renames == 2) {
                if (standard)
                    throw std::bad_alloc();
                throw NotStandard{};
            }
        });
        if (standard)
            EXPECT_THROW(Run(installDir, docsDir, false), std::bad_alloc);
        else
            EXPECT_THROW(Run(installDir, docsDir, false), NotStandard);
        disk::SetChangeHook(previous);

        // Run threw and returned nothing, so the lines are read from the view, which belongs to
        // the fixture and survived the unwinding.
        const auto lines = LogLines(view.page);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            ErrorLine(standard ? "Installer failed!: out of memory" : "Installer failed!: an unexpected error")),
                  lines.end());
        EXPECT_EQ(lines.back(), InfoLine("The game and the MOXI release are as they were before the installation."));
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
    }
}

// The MOXI DLL does not load. The log keeps its two lines, then names the
// cause only where the file is missing: a release installed from this
// folder before (MOXI is installed), or a folder with no release in it.
enum class DllGone { ByAnInstallation, ByAnInstallationThenUninstalled, Alone, NotGoneButBroken };

struct MissingDllCase {
    const char* name;
    DllGone before;
    const char* warning; // the start of the cause's Warning line, release folder behind it; none: no cause
    const char* advice;  // the start of the Info line after it
};
void PrintTo(const MissingDllCase& c, std::ostream* out) { *out << c.name; }

class MissingDll : public InstallRun, public testing::WithParamInterface<MissingDllCase> {};

// Brings the release into the state the case describes, then installs and checks what the log says
// after the error and the verdicts.
TEST_P(MissingDll, NamesItsCauseAfterTheLoadersLines)
{
    const MissingDllCase& c = GetParam();
    switch (c.before) {
    case DllGone::ByAnInstallation:
        // A complete installation moves the DLL out of the release, so the run under test starts
        // in a folder that has already been used up.
        Run(installDir, docsDir, false);
        break;
    case DllGone::ByAnInstallationThenUninstalled:
        Run(installDir, docsDir, false);
        // Takes away the installed DLL and the data folder by hand. The mod and the DLL's record
        // stay behind, and the cause expected is still that of a folder without a release.
        fs::remove(bin / "d3d11.dll");
        fs::remove_all(moxiDocs);
        break;
    case DllGone::Alone:
        fs::remove(release / "d3d11.dll");
        break;
    case DllGone::NotGoneButBroken:
        platform.FailLibrary(release / "d3d11.dll", win32status::BadExeFormat);
        break;
    }
    // Drops the log of the preparing installation, so that the lines below come from the failing
    // run alone.
    view = {};

    const auto lines = Run(installDir, docsDir, false);

    const InstallFailureEnd end = FindInstallFailure(lines);
    ASSERT_TRUE(end.found);
    EXPECT_EQ(end.error, ErrorLine("Installer failed!: Unable to load the MOXI DLL"));
    EXPECT_EQ(end.further, InfoLine(BothValid));
    // The DLL is there but broken: the loader's error has to stand alone, without a guess at a
    // cause.
    if (c.warning == nullptr) {
        EXPECT_EQ(end.after, std::vector<LogLine>{});
        return;
    }
    ASSERT_EQ(end.after.size(), 2u);
    EXPECT_EQ(end.after[0].level, LogLevel::Warning);
    // The expected text ends in a blank and the quoted release folder is appended, so the warning
    // must name the very folder the installer ran in. What follows the folder is left open.
    EXPECT_TRUE(end.after[0].text.starts_with(c.warning + QuotedPathText(release))) << end.after[0].text;
    EXPECT_EQ(end.after[1].level, LogLevel::Info);
    EXPECT_TRUE(end.after[1].text.starts_with(c.advice)) << end.after[1].text;
}

const char* const UnpackAgain = "To install MOXI again, unpack the MOXI download again";
const char* const RunInRelease = "Run the installer in the folder of the unpacked MOXI release";

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingDll,
    testing::Values(
        MissingDllCase{"InstalledFromThisFolderBefore", DllGone::ByAnInstallation,
                       "MOXI is installed: an earlier installation from ", UnpackAgain},
        MissingDllCase{"InstalledFromThisFolderThenUninstalled", DllGone::ByAnInstallationThenUninstalled,
                       "There is no MOXI DLL in ", RunInRelease},
        MissingDllCase{"OnlyTheDllGone", DllGone::Alone, "There is no MOXI DLL in ", RunInRelease},
        MissingDllCase{"ThereButDoesNotLoad", DllGone::NotGoneButBroken, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The release unpacked right into the documents folder: MOXI is already in
// place and keeps every file; the DLL and the mod still move.
TEST_F(InstallRun, ReleaseUnpackedInTheDocumentsFolderKeepsItsFiles)
{
    // These renames find their targets free, because SetUp creates only Mods in the documents
    // folder.
    fs::rename(temp / "release" / "MOXI", moxiDocs);
    fs::rename(temp / "release" / "d3d11.dll", docsDir / "d3d11.dll");
    fs::rename(temp / "release" / "MOXI Mod", docsDir / "MOXI Mod");
    // The first scope is ended before the second begins, so the two do not overlap. The member
    // release still names the old folder and is therefore not used in this test.
    inRelease.reset();
    inRelease.emplace(docsDir);

    const auto lines = Run(installDir, docsDir, false);

    EXPECT_EQ(lines.back(), InfoLine("Installation complete. Looks like everything worked ok."));
    // Source and target of the data files are the same folder here. A move that cleared its target
    // first would destroy the only copy, so the contents are checked and not just the final log
    // line.
    EXPECT_EQ(FileBytes(moxiDocs / "Settings.ini"), "defaults");
    EXPECT_EQ(FileBytes(moxiDocs / "Sidecar.exe"), "MZ sidecar");
    EXPECT_TRUE(FileBytes(moxiDocs / "Sidecar.ini").starts_with("[general]\r\n"));
    EXPECT_EQ(FileBytes(bin / "d3d11.dll"), "MZ moxi");
    EXPECT_EQ(FileBytes(mods / "MOXI Mod" / "moxi.ts4script"), "script");
}

} // namespace
