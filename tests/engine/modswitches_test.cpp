// The game's switches for mods in Options.ini: what the log says after an
// installation, and the exact bytes once they are turned on; only the two
// values change, nothing else in the documents folder does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "diskfaults.h"
#include "fakeplatform.h"
#include "log/log.h"
#include "loglines.h"
#include "procedures/modswitches.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

// Writes the bytes as given and replaces an existing file. Binary mode matters because the tests
// compare line ends: in text mode Windows would turn each LF into CR LF.
void PutFile(const fs::path& file, const std::string& bytes)
{
    // An output stream creates the file but not its folders, so these come first.
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so it is closed at the end of this statement and the bytes can be
    // read back at once.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Also serves as a marker in the table of cases: a case with this line expects an Info line and no
// change.
const std::string BothOnLine =
    "The game's switches for mods are on: \"Enable Custom Content and Mods\" and \"Script Mods Allowed\".";
// The log names just the switch that is off; when both are, the sentence turns plural, as in
// BothOffLine.
const std::string ModsOffLine = "\"Enable Custom Content and Mods\" is off in the game's options: the game does not "
                                "load MOXI Mod. Turn it on in the game: Game Options, Other.";
const std::string ScriptModsOffLine = "\"Script Mods Allowed\" is off in the game's options: the game does not load "
                                      "MOXI Mod. Turn it on in the game: Game Options, Other.";
const std::string BothOffLine = "\"Enable Custom Content and Mods\" and \"Script Mods Allowed\" are off in the game's "
                                "options: the game does not load MOXI Mod. Turn them on in the game: Game Options, "
                                "Other.";

// Gives each test its own temporary folder with a small game installation and documents folder,
// and a fake platform in place of the real one. Options.ini is not created here, so a test that
// writes none sees the state before the game's first start. Members are initialised in the order
// declared: the paths need temp, and the scoped platform needs the fake.
class ModSwitchesIn : public testing::Test {
protected:
    TempFolder temp;
    FakePlatform fake;
    ScopedPlatform use{fake};
    const fs::path installDir = temp / "Games" / "The Sims 4";
    const fs::path docsDir = temp / "Documents" / "Electronic Arts" / "The Sims 4";
    const fs::path options = docsDir / "Options.ini";

    void SetUp() override
    {
        // The state folder lies inside the temporary folder, so a snapshot of that folder also
        // shows a journal left behind.
        fake.stateFolder = temp / "state";
        // The same path is later started as a program to stand for the running game.
        PutFile(installDir / "Game" / "Bin" / "TS4_x64.exe", "MZ");
        // This file and the save are bystanders: they are in the snapshots, so a change to either
        // fails the comparison.
        PutFile(docsDir / "Mods" / "Resource.cfg", "Priority 500\r\n");
        PutFile(docsDir / "Saves" / "Slot_00000001.save", "save");
    }

    // Returns what the log says about the switches as they stand. The page is parsed after the
    // log's scope has ended, when the document is complete.
    std::vector<LogLine> Report()
    {
        StringLogView view;
        {
            InstallLog log(view);
            ReportModSwitches(docsDir, log);
        }
        return LogLines(view.page);
    }

    // Runs the change and returns its log lines; the outcome comes back through the reference, so
    // one call gives both.
    std::vector<LogLine> TurnOn(bool simulate, SwitchesChange& change)
    {
        StringLogView view;
        {
            InstallLog log(view);
            change = TurnOnModSwitches(installDir, docsDir, simulate, log);
        }
        return LogLines(view.page);
    }

    // Everything in the documents folder but Options.ini, and the state
    // folder's journal: what turning the switches on must leave as it was.
    TreeSnapshot Others() const
    {
        // The snapshot covers the whole temporary folder, the game's installation included, with
        // keys relative to it.
        TreeSnapshot tree = SnapshotTree(temp.Path());
        // Options.ini is the one file expected to differ, and its bytes are compared separately.
        tree.erase("Documents/Electronic Arts/The Sims 4/Options.ini");
        // The journal's folder stays, empty.
        tree.erase("state");
        return tree;
    }
};

// Each text, what the log says after an installation and the bytes after
// the switches are turned on.
TEST_F(ModSwitchesIn, EachTextItsLineAndItsBytesOnceTurnedOn)
{
    struct Case {
        const char* name;
        std::string before;
        std::string line; // Warning unless it is the both-on line
        std::string after;
    };
    // The three bytes of the UTF-8 byte-order mark: they must stay in front, and must not hide a
    // section name that follows them.
    const std::string bom = "\xEF\xBB\xBF";
    // The two keys run opposite ways: modsdisabled is on at 0, scriptmodsenabled at 1. An existing
    // line changes only in its value, so "modsdisabled\t=\t1" becomes "modsdisabled\t=\t0" with
    // its tabs. An added line copies the file's line ends and the spacing of the section's first
    // key: after "lastdevice=1" comes "modsdisabled=0", ahead of the blank line before [video].
    // With no key to copy, the spacing is " = ", and an empty file gets CR LF.
    const std::vector<Case> cases = {
        {"both on", "[options]\r\nlastdevice = 1\r\nmodsdisabled = 0\r\nscriptmodsenabled = 1\r\n", BothOnLine,
         "[options]\r\nlastdevice = 1\r\nmodsdisabled = 0\r\nscriptmodsenabled = 1\r\n"},
        {"mods off, CR LF", "[options]\r\nlastdevice = 1\r\nmodsdisabled = 1\r\nscriptmodsenabled = 1\r\n",
         ModsOffLine, "[options]\r\nlastdevice = 1\r\nmodsdisabled = 0\r\nscriptmodsenabled = 1\r\n"},
        {"script mods off, LF, no spaces", "[options]\nmodsdisabled=0\nscriptmodsenabled=0\nversion=3\n",
         ScriptModsOffLine, "[options]\nmodsdisabled=0\nscriptmodsenabled=1\nversion=3\n"},
        {"both off, a byte-order mark, the same key in another section",
         bom + "[other]\r\nmodsdisabled = 1\r\n\r\n[options]\r\nscriptmodsenabled  =  0\r\nmodsdisabled\t=\t1\r\n"
               "[after]\r\nx = 1",
         BothOffLine,
         bom + "[other]\r\nmodsdisabled = 1\r\n\r\n[options]\r\nscriptmodsenabled  =  1\r\nmodsdisabled\t=\t0\r\n"
               "[after]\r\nx = 1"},
        {"keys missing: added at the end of the section, spaced as its first key",
         "[options]\r\nlastdevice=1\r\n\r\n[video]\r\nx = 2\r\n", BothOffLine,
         "[options]\r\nlastdevice=1\r\nmodsdisabled=0\r\nscriptmodsenabled=1\r\n\r\n[video]\r\nx = 2\r\n"},
        {"one key missing, the section's last line without its line end", "[options]\nmodsdisabled = 0",
         ScriptModsOffLine, "[options]\nmodsdisabled = 0\nscriptmodsenabled = 1\n"},
        {"section missing", "[video]\nx = 2", BothOffLine,
         "[video]\nx = 2\n[options]\nmodsdisabled = 0\nscriptmodsenabled = 1\n"},
        {"section and key names in other cases", "[Options]\r\nModsDisabled = 1\r\nSCRIPTMODSENABLED = 1\r\n",
         ModsOffLine, "[Options]\r\nModsDisabled = 0\r\nSCRIPTMODSENABLED = 1\r\n"},
        {"duplicate keys: on only when every line says on",
         "[options]\nmodsdisabled = 0\nscriptmodsenabled = 1\nmodsdisabled = 1\n", ModsOffLine,
         "[options]\nmodsdisabled = 0\nscriptmodsenabled = 1\nmodsdisabled = 0\n"},
        {"a value of 2, and one that is no number", "[options]\nmodsdisabled = 2\nscriptmodsenabled = yes\n",
         BothOffLine, "[options]\nmodsdisabled = 0\nscriptmodsenabled = 1\n"},
        {"a value left empty", "[options]\nmodsdisabled =\nscriptmodsenabled = 1\n", ModsOffLine,
         "[options]\nmodsdisabled =0\nscriptmodsenabled = 1\n"},
        {"empty file", "", BothOffLine, "[options]\r\nmodsdisabled = 0\r\nscriptmodsenabled = 1\r\n"},
        {"a byte-order mark only", bom, BothOffLine,
         bom + "[options]\r\nmodsdisabled = 0\r\nscriptmodsenabled = 1\r\n"},
    };
    // The cases share one fixture; each overwrites Options.ini, so none depends on the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutFile(options, c.before);
        // Taken before the report as well as the change, so the later comparison covers both.
        const TreeSnapshot others = Others();
        const LogLine expected = c.line == BothOnLine ? InfoLine(c.line) : WarningLine(c.line);
        // Comparing whole vectors also proves that there is exactly one line.
        EXPECT_EQ(Report(), std::vector<LogLine>{expected});
        EXPECT_EQ(FileBytes(options), c.before) << "reading changes nothing";

        // The text unit alone gives the same bytes.
        EXPECT_EQ(WithModSwitchesOn(c.before), c.after);
        // Reads the expected text back, so a value the writer puts down is one the reader takes as
        // on, also with duplicate keys.
        EXPECT_TRUE(ReadModSwitches(c.after).BothOn());

        // Only a starting value; TurnOn overwrites it.
        SwitchesChange change{};
        const auto lines = TurnOn(false, change);
        EXPECT_EQ(FileBytes(options), c.after);
        EXPECT_EQ(Others(), others);
        // With both switches on already, before and after are the same bytes, and the run stays
        // silent.
        if (c.line == BothOnLine) {
            EXPECT_EQ(change, SwitchesChange::AlreadyOn);
            EXPECT_TRUE(lines.empty());
        } else {
            EXPECT_EQ(change, SwitchesChange::TurnedOn);
            ASSERT_FALSE(lines.empty());
            // Only the last line is fixed here; lines before it may vary.
            EXPECT_EQ(lines.back(), InfoLine("The game's switches for mods are on: the game loads MOXI Mod at its "
                                             "next start."));
            // A second report must find the switches on in the file itself, not just in the
            // outcome returned.
            EXPECT_EQ(Report(), std::vector<LogLine>{InfoLine(BothOnLine)});
        }
    }
}

TEST_F(ModSwitchesIn, NoOptionsFileSaysWhatTheGameNeedsAndMakesNone)
{
    // This snapshot is compared without leaving anything out, so neither call may create
    // Options.ini or even an empty state folder.
    const TreeSnapshot before = SnapshotTree(temp.Path());
    EXPECT_EQ(Report(), std::vector<LogLine>{InfoLine(
                            "The game has no Options.ini yet (it has not been started): once it has, \"Enable Custom "
                            "Content and Mods\" and \"Script Mods Allowed\" need to be on (Game Options, Other) for "
                            "MOXI Mod to load.")});
    SwitchesChange change{};
    // The call fills change while the lines are compared, so the outcome is checked in a later
    // statement.
    EXPECT_EQ(TurnOn(false, change), std::vector<LogLine>{InfoLine(
                                         "No Options.ini to change: the game writes its own at its first start.")});
    EXPECT_EQ(change, SwitchesChange::NoOptionsFile);
    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

TEST_F(ModSwitchesIn, ASimulatedRunOnlySaysWhatItWouldChange)
{
    // Both switches are off, so the simulated line has to name both.
    PutFile(options, "[options]\nmodsdisabled = 1\nscriptmodsenabled = 0\n");
    const TreeSnapshot before = SnapshotTree(temp.Path());
    SwitchesChange change{};
    EXPECT_EQ(TurnOn(true, change),
              std::vector<LogLine>{NoticeLine("Simulate: Turn on \"Enable Custom Content and Mods\" and \"Script Mods "
                                              "Allowed\" in " + QuotedPathText(options))});
    EXPECT_EQ(change, SwitchesChange::Simulated);
    // Nothing is erased from the snapshots here: a simulated run leaves no trace, not even the
    // state folder.
    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

// The game writes its options when it exits: a change made while it runs
// would be lost.
TEST_F(ModSwitchesIn, TheRunningGameIsRefused)
{
    // Script mods are on already, yet the refusal names both switches, since neither is touched.
    PutFile(options, "[options]\nmodsdisabled = 1\nscriptmodsenabled = 1\n");
    // The program runs from the installation folder handed to TurnOn, which is how it counts as
    // this game.
    fake.StartProgram(installDir / "Game" / "Bin" / "TS4_x64.exe");
    const TreeSnapshot before = SnapshotTree(temp.Path());
    SwitchesChange change{};
    EXPECT_EQ(TurnOn(false, change),
              std::vector<LogLine>{ErrorLine(
                  "The Sims 4 is running: it writes its options when it exits, over any change. \"Enable Custom "
                  "Content and Mods\" and \"Script Mods Allowed\" stay as they are; close the game and turn them on "
                  "there (Game Options, Other).")});
    EXPECT_EQ(change, SwitchesChange::GameRunning);
    // A refusal must not count as success for callers that ask only whether the change went
    // through.
    EXPECT_FALSE(ChangeWentThrough(change));
    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

// Makes a write fail in the middle of the change and expects the old bytes back, an Error line and
// no journal.
TEST_F(ModSwitchesIn, AFailedWriteIsUndoneAndLeavesNoJournal)
{
    const std::string before = "[options]\r\nmodsdisabled = 1\r\nscriptmodsenabled = 1\r\n";
    PutFile(options, before);
    const TreeSnapshot tree = SnapshotTree(temp.Path());
    SwitchesChange change{};
    std::vector<LogLine> lines;
    {
        // The fault lives only around the run, so the checks below use the disk undisturbed. Fired
        // is asked inside the scope, because a run that never met the fault would prove nothing
        // about undoing.
        DiskFaults faults = DiskFaults::FailChange(1, disk::Change::WriteBytes);
        lines = TurnOn(false, change);
        EXPECT_TRUE(faults.Fired());
    }
    EXPECT_EQ(change, SwitchesChange::Failed);
    // The Error is the second line, so the size is asserted before it is indexed.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    // Only the beginning is compared; the cause after the colon is left open.
    EXPECT_TRUE(lines[1].text.starts_with("Turning on the game's switches for mods failed: ")) << lines[1].text;
    EXPECT_EQ(FileBytes(options), before);
    TreeSnapshot now = SnapshotTree(temp.Path());
    // The state folder may stay, empty.
    std::erase_if(now, [](const auto& entry) { return entry.first == "state"; });
    EXPECT_EQ(now, tree);
}

#ifndef _WIN32
// What is not a regular text file of a sane size is left alone with a
// clear line; a link inside the documents folder leads to the file changed.
TEST_F(ModSwitchesIn, WhatIsNoTextFileIsLeftAlone)
{
    struct Case {
        const char* name;
        // Builds the odd entry at the path of Options.ini. It returns void, as the ASSERT_EQ in
        // the pipe's case requires.
        std::function<void()> make;
        std::string why;
    };
    // Outside the documents folder but inside the temporary one, so a write through the link would
    // show in the snapshot.
    const fs::path outside = temp / "elsewhere" / "Options.ini";
    // The large file has 3 << 20 = 3145728 bytes, three times the limit of 1 MiB. The binary one
    // gives its length, 30, because the text would otherwise end at its NUL: 27 bytes of ordinary
    // lines, then three that are no text. It starts like a valid file, so a good beginning is not
    // enough.
    const std::vector<Case> cases = {
        {"a folder", [&] { fs::create_directories(options / "inside"); }, "it is a folder"},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(options.c_str(), 0600), 0); }, "it is no regular file (a pipe or a device)"},
        {"a link out of the documents folder",
         [&] {
             PutFile(outside, "[options]\nmodsdisabled = 1\n");
             fs::create_symlink(outside, options);
         },
         "it is a link that leads out of the documents folder"},
        {"a link that leads nowhere", [&] { fs::create_symlink(docsDir / "gone.ini", options); },
         "it is a link that leads nowhere"},
        {"megabytes of text", [&] { PutFile(options, std::string(3 << 20, 'x')); },
         "it is larger than 1 MiB, far larger than the game's own"},
        {"binary", [&] { PutFile(options, std::string("[options]\nmodsdisabled = 1\n\0\x01\x02", 30)); },
         "it is not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the path whatever stands there; for a link, the link itself is removed and not
        // its target.
        fs::remove_all(options);
        c.make();
        // A pipe is never opened: not by the installer, not by the test.
        const bool pipe = fs::is_fifo(fs::symlink_status(options));
        // A snapshot reads the files' bytes, so in the pipe's case it covers only the installation
        // folder, which does not hold the pipe.
        const auto tree = [&] { return pipe ? SnapshotTree(installDir) : SnapshotTree(temp.Path()); };
        const TreeSnapshot before = tree();
        const std::string left = "The game's options " + QuotedPathText(options) + " are left alone: " + c.why + ".";
        // The report adds what the player needs to do in the game; the attempt to turn the
        // switches on gives only the first sentence.
        EXPECT_EQ(Report(), std::vector<LogLine>{WarningLine(
                                left + " \"Enable Custom Content and Mods\" and \"Script Mods Allowed\" need to be on "
                                       "in the game (Game Options, Other) for MOXI Mod to load.")});
        SwitchesChange change{};
        EXPECT_EQ(TurnOn(false, change), std::vector<LogLine>{WarningLine(left)});
        EXPECT_EQ(change, SwitchesChange::LeftAlone);
        EXPECT_EQ(tree(), before);
        // The pipe's snapshot leaves out the documents folder, so this checks separately that the
        // pipe is still a pipe.
        EXPECT_EQ(fs::is_fifo(fs::symlink_status(options)), pipe);
        fs::remove_all(options);
    }
}

TEST_F(ModSwitchesIn, ALinkInsideTheDocumentsFolderChangesTheFileItLeadsTo)
{
    const fs::path kept = docsDir / "Backup" / "Options.ini";
    PutFile(kept, "[options]\nmodsdisabled = 1\nscriptmodsenabled = 1\n");
    // A relative target is resolved from the link's own folder, so this leads to
    // Backup/Options.ini in the documents folder.
    fs::create_symlink(fs::path("Backup") / "Options.ini", options);
    SwitchesChange change{};
    TurnOn(false, change);
    EXPECT_EQ(change, SwitchesChange::TurnedOn);
    // Saving by putting a new file in the link's place would fail here, even with the right bytes.
    EXPECT_TRUE(fs::is_symlink(options)) << "the link stays a link";
    // The change lands in the target: modsdisabled goes from 1 to 0, and the script switch, on
    // already, keeps its 1.
    EXPECT_EQ(FileBytes(kept), "[options]\nmodsdisabled = 0\nscriptmodsenabled = 1\n");
}
#endif

} // namespace
