/*
 * Checks how files and folders are backed up, moved and deleted, by running the operations on
 * small trees in a temporary folder and comparing the log lines, the tree left behind, or both.
 * Tests share a fixture that joins the temporary folder to a log whose text can be read back as
 * lines. Typically a test lays out files, takes a snapshot, runs one operation and compares. Where
 * a simulated run is tested, the tree must equal the snapshot while the log may still name steps.
 * Later tests go down to the disk unit, with hooks that record changes or shorten copies, and with
 * moves from a second file system. Whatever hook or process limit a test sets must be put back
 * before the next one runs.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disk/disk.h"
#include "log/installerror.h"
#include "log/log.h"
#include "loglines.h"
#include "othervolume.h"
#include "platformorder.h"
#include "procedures/fileops.h"
#include "readonlyfolder.h"
#include "safetynet/journal.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// Googletest builds a new fixture object for each test, so every test starts with its own folder
// and log.
class FileOps : public testing::Test {
protected:
    // Parses the whole page afresh on each call and returns a new vector, so the result holds what
    // was logged since the test began. A reference such as Lines().front() is valid only within
    // the expression that makes it.
    std::vector<LogLine> Lines() const { return LogLines(view.page); }

    TempFolder temp;
    StringLogView view;
    // Members are built in the order they are declared. The log takes the view in its initializer,
    // so it must stay below it.
    InstallLog log{view};
};

// --- BackupFile ------------------------------------------------------------

struct BackupCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    bool simulate;
    bool olderBackup;
    // The notices expected after the opening line, in order. They stay empty for real runs, which
    // log that opening line and nothing more.
    std::vector<std::string> notices;
};
// Googletest finds this overload by the type of its argument, so it has to sit in the same
// namespace as the struct. Without it a parameter would be printed as raw bytes.
void PrintTo(const BackupCase& c, std::ostream* out) { *out << c.name; }

class BackupFileCase : public FileOps, public testing::WithParamInterface<BackupCase> {};

TEST_P(BackupFileCase, CopiesOverAnOlderBackupOrOnlyNamesTheSteps)
{
    const BackupCase& c = GetParam();
    const fs::path settings = temp / "MOXI" / "Settings.ini";
    const fs::path backup = temp / "MOXI" / "Settings.ini.backup";
    // The bytes are compared exactly further down, so a copy that changed \r\n to \n would fail.
    PutFile(settings, "volume = 7\r\n");
    // A backup of the same settings: the one that goes needs no keeping.
    if (c.olderBackup)
        PutFile(backup, "volume = 7\r\n");
    // Taken after the files are laid out and before the call, so that any difference later can
    // only come from the operation.
    const TreeSnapshot before = SnapshotTree(temp.Path());

    BackupFile(settings, c.simulate, log);

    std::vector<LogLine> expected{InfoLine("Backing up file " + QuotedPathText(settings) + " to " + QuotedPathText(backup) + "...")};
    for (const std::string& notice : c.notices)
        expected.push_back(NoticeLine(notice));
    EXPECT_EQ(Lines(), expected);
    if (c.simulate) {
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
    } else {
        EXPECT_EQ(FileBytes(backup), "volume = 7\r\n");
        // The settings must still be there with their content: a backup made by renaming the file
        // would pass the check above but not this one.
        EXPECT_EQ(FileBytes(settings), "volume = 7\r\n");
    }
}

// A simulated run over an existing backup names two steps, remove and then copy_file; without a
// backup it names copy_file alone. The real runs log neither step, hence their empty lists.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFileCase,
    testing::Values(BackupCase{"Real", false, false, {}}, BackupCase{"RealOverSameBackup", false, true, {}},
                    BackupCase{"Simulated", true, false, {"Simulate: std::filesystem::copy_file"}},
                    BackupCase{"SimulatedOverSameBackup",
                               true,
                               true,
                               {"Simulate: std::filesystem::remove", "Simulate: std::filesystem::copy_file"}}),
    [](const auto& info) { return std::string(info.param.name); });

class BackupMissingFile : public FileOps, public testing::WithParamInterface<bool> {};

// The parameter is the simulate flag. Both runs must log the same two lines: a simulated run finds
// the missing source too, and so never gets as far as naming a copy.
TEST_P(BackupMissingFile, OnlyWarns)
{
    const fs::path settings = temp / "MOXI" / "Settings.ini";

    // A missing source is no error for a backup, unlike for a real move or delete, which raise.
    EXPECT_NO_THROW(BackupFile(settings, GetParam(), log));

    EXPECT_EQ(Lines(), (std::vector<LogLine>{
                           InfoLine("Backing up file " + QuotedPathText(settings) + " to " + QuotedPathText(temp / "MOXI" / "Settings.ini.backup") +
                                    "..."),
                           WarningLine("Backup failed. Source file doesn't exist."),
                       }));
    // Not even the MOXI folder may have been created on the way to the missing file.
    EXPECT_TRUE(SnapshotTree(temp.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(RealAndSimulated, BackupMissingFile, testing::Bool());

#ifndef _WIN32
// A link left where the backup goes is replaced by the backup; the copy
// neither fails on it nor writes through it.
TEST_F(FileOps, BackupReplacesALinkInsteadOfWritingThroughIt)
{
    const fs::path settings = temp / "MOXI" / "Settings.ini";
    const fs::path backup = temp / "MOXI" / "Settings.ini.backup";
    PutFile(settings, "mine");
    fs::create_directory(temp / "elsewhere");
    // The link's target does not exist, so a plain exists() on the backup path answers false
    // although an entry is there. A copy that followed the link would create not-yet.txt in the
    // other folder.
    fs::create_symlink(temp / "elsewhere" / "not-yet.txt", backup);

    BackupFile(settings, false, log);

    // Needed besides the content check, since reading through a surviving link could give the same
    // bytes.
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(FileBytes(backup), "mine");
    EXPECT_FALSE(fs::exists(temp / "elsewhere" / "not-yet.txt"));
}
#endif

// --- MovePath of one file --------------------------------------------------

// Lines with {from}, {to} and {parent} standing for those paths' text.
struct MoveFileCase {
    const char* name;
    bool simulate;
    bool destinationExists;
    // The temporary folder is not known when the cases are built, so the paths are filled in by
    // the test. The quotes around each placeholder belong to the text.
    std::vector<LogLine> lines;
};
void PrintTo(const MoveFileCase& c, std::ostream* out) { *out << c.name; }

class MoveFile : public FileOps, public testing::WithParamInterface<MoveFileCase> {};

// The parent folder game/Bin exists beforehand only when the old file is put there, which decides
// whether a real move reports a created directory.
TEST_P(MoveFile, LogsEachStepAndMovesOnlyWhenReal)
{
    const MoveFileCase& c = GetParam();
    const fs::path from = temp / "release" / "d3d11.dll";
    const fs::path to = temp / "game" / "Bin" / "d3d11.dll";
    PutFile(from, "new dll");
    if (c.destinationExists)
        PutFile(to, "old dll");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    MovePath(from, to, c.simulate, log);

    std::vector<LogLine> expected = c.lines;
    // Replaces the first occurrence of each placeholder in a line, so a case must not use the same
    // one twice in one line. In Moving "{from}" to "{to}" the first pass swaps the six characters
    // of {from} and the second the four of {to}.
    for (LogLine& line : expected) {
        for (const auto& [name, path] : {std::pair{"{from}", from}, {"{to}", to}, {"{parent}", to.parent_path()}})
            if (const auto at = line.text.find(name); at != std::string::npos)
                line.text.replace(at, std::string(name).size(), PathText(path));
    }
    EXPECT_EQ(Lines(), expected);
    if (c.simulate) {
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
    } else {
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(FileBytes(to), "new dll");
    }
}

// A real move reports a directory only when it had to make one, so OntoExistingFile has no such
// line. The simulated move names create_directories in both cases, even where the folder is
// already there. Replacing a file adds the warning, and in simulation a remove before the rename.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveFile,
    testing::Values(
        MoveFileCase{"IntoNewFolder",
                     false,
                     false,
                     {InfoLine("Moving \"{from}\" to \"{to}\""), InfoLine("Created directory \"{parent}\"")}},
        MoveFileCase{"IntoNewFolderSimulated",
                     true,
                     false,
                     {InfoLine("Moving \"{from}\" to \"{to}\""),
                      NoticeLine("Simulate: std::filesystem::create_directories"),
                      NoticeLine("Simulate: std::filesystem::rename")}},
        MoveFileCase{"OntoExistingFile",
                     false,
                     true,
                     {InfoLine("Moving \"{from}\" to \"{to}\""), WarningLine("Replacing file \"{to}\"...")}},
        MoveFileCase{"OntoExistingFileSimulated",
                     true,
                     true,
                     {InfoLine("Moving \"{from}\" to \"{to}\""),
                      NoticeLine("Simulate: std::filesystem::create_directories"),
                      WarningLine("Replacing file \"{to}\"..."), NoticeLine("Simulate: std::filesystem::remove"),
                      NoticeLine("Simulate: std::filesystem::rename")}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- MovePath of a folder --------------------------------------------------

class MoveTree : public FileOps, public testing::WithParamInterface<bool> {};

// release/MOXI holds Settings.ini and Sidecar/Sidecar.exe; it goes to
// docs/MOXI, which does not exist yet.
TEST_P(MoveTree, MovesEveryFileAndLeavesTheEmptiedFolders)
{
    const bool simulate = GetParam();
    const fs::path from = temp / "release" / "MOXI";
    const fs::path to = temp / "docs" / "MOXI";
    PutFile(from / "Settings.ini", "settings");
    PutFile(from / "Sidecar" / "Sidecar.exe", "MZ sidecar");
    // With docs already there, the move of the top folder makes nothing, so a real run logs no
    // created directory before the recursive line.
    fs::create_directory(temp / "docs");
    const TreeSnapshot before = SnapshotTree(temp.Path());
    // A folder's entries are listed in no guaranteed order, so the expected lines are arranged in
    // the order found here. It must be read before the move, which takes the entries away.
    const auto order = NamesInPlatformOrder(from);

    MovePath(from, to, simulate, log);

    const LogLine createDirectories = NoticeLine("Simulate: std::filesystem::create_directories");
    const LogLine rename = NoticeLine("Simulate: std::filesystem::rename");
    // Whichever entry comes first brings docs/MOXI into being.
    auto created = [&](bool first, const fs::path& folder) {
        // A simulated run makes no folder, so the next entry finds it missing just as the first
        // did and the notice comes again. The first flag matters only for a real run.
        if (simulate)
            return std::vector<LogLine>{createDirectories};
        return first ? std::vector<LogLine>{InfoLine("Created directory " + QuotedPathText(folder))} : std::vector<LogLine>{};
    };
    // A real rename logs nothing of its own; the "Moving" line before it is all there is.
    auto renamed = [&] { return simulate ? std::vector<LogLine>{rename} : std::vector<LogLine>{}; };
    const std::vector<LogLine> expected = Joined({
        {InfoLine("Moving " + QuotedPathText(from) + " to " + QuotedPathText(to))},
        simulate ? std::vector<LogLine>{createDirectories} : std::vector<LogLine>{},
        {InfoLine("Recursively renaming directory " + QuotedPathText(from) + "...")},
        InPlatformOrder(order,
                        {{"Settings.ini",
                          [&](bool first) {
                              return Joined({{InfoLine("Moving " + QuotedPathText(from / "Settings.ini") + " to " +
                                                       QuotedPathText(to / "Settings.ini"))},
                                             created(first, to), renamed()});
                          }},
                         {"Sidecar",
                          [&](bool first) {
                              // Sidecar first needs its parent docs/MOXI, then its own content is
                              // moved. Sidecar.exe is the one entry in that folder, so it is
                              // always the first and docs/MOXI/Sidecar is always reported as
                              // created, whatever order the outer folder is listed in.
                              return Joined({
                                  {InfoLine("Moving " + QuotedPathText(from / "Sidecar") + " to " + QuotedPathText(to / "Sidecar"))},
                                  created(first, to),
                                  {InfoLine("Recursively renaming directory " + QuotedPathText(from / "Sidecar") + "..."),
                                   InfoLine("Moving " + QuotedPathText(from / "Sidecar" / "Sidecar.exe") + " to " +
                                            QuotedPathText(to / "Sidecar" / "Sidecar.exe"))},
                                  created(true, to / "Sidecar"),
                                  renamed(),
                              });
                          }}}),
    });
    EXPECT_EQ(Lines(), expected);

    if (simulate) {
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
    } else {
        // The move takes files and leaves the source folders standing, empty.
        EXPECT_EQ(SnapshotTree(temp / "release"),
                  (TreeSnapshot{{"MOXI", "dir"}, {"MOXI/Sidecar", "dir"}}));
        EXPECT_EQ(SnapshotTree(temp / "docs"), (TreeSnapshot{{"MOXI", "dir"},
                                                             {"MOXI/Settings.ini", "file: settings"},
                                                             {"MOXI/Sidecar", "dir"},
                                                             {"MOXI/Sidecar/Sidecar.exe", "file: MZ sidecar"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(RealAndSimulated, MoveTree, testing::Bool());

// A folder appears at the destination only when something in it needs a parent. Here docs/Mods is
// made as the parent of the moved folder, but MOXI Mod has no entries and so is neither made there
// nor removed from the source.
TEST_F(FileOps, MovingAnEmptyFolderCreatesNothingAtTheDestination)
{
    fs::create_directories(temp / "release" / "MOXI Mod");

    MovePath(temp / "release" / "MOXI Mod", temp / "docs" / "Mods" / "MOXI Mod", false, log);

    EXPECT_EQ(Lines(), (std::vector<LogLine>{
                           InfoLine("Moving " + QuotedPathText(temp / "release" / "MOXI Mod") + " to " +
                                    QuotedPathText(temp / "docs" / "Mods" / "MOXI Mod")),
                           InfoLine("Created directory " + QuotedPathText(temp / "docs" / "Mods")),
                           InfoLine("Recursively renaming directory " + QuotedPathText(temp / "release" / "MOXI Mod") + "..."),
                       }));
    EXPECT_TRUE(fs::is_directory(temp / "release" / "MOXI Mod"));
    EXPECT_FALSE(fs::exists(temp / "docs" / "Mods" / "MOXI Mod"));
}

// A folder merges into one that is already there; its files replace theirs
// and the others stay.
TEST_F(FileOps, FolderMergesIntoAnExistingFolder)
{
    PutFile(temp / "release" / "MOXI" / "Settings.ini", "new");
    PutFile(temp / "docs" / "MOXI" / "Settings.ini", "old");
    PutFile(temp / "docs" / "MOXI" / "Settings.ini.backup", "old");

    MovePath(temp / "release" / "MOXI", temp / "docs" / "MOXI", false, log);

    EXPECT_EQ(SnapshotTree(temp / "docs"), (TreeSnapshot{{"MOXI", "dir"},
                                                         {"MOXI/Settings.ini", "file: new"},
                                                         {"MOXI/Settings.ini.backup", "file: old"}}));
}

// Sibling folders whose names begin alike ("g1", "g10"), folders three
// deep, an empty folder and one that holds only an empty folder: every file
// arrives in its own folder, whether the tree was listed ahead for a
// journal or is listed by the move, and a journal's record names each file.
class MoveNestedTree : public FileOps, public testing::WithParamInterface<bool> {};

TEST_P(MoveNestedTree, EveryFileArrivesInItsOwnFolder)
{
    const bool listedAhead = GetParam();
    const fs::path from = temp / "release" / "MOXI";
    const fs::path to = temp / "docs" / "MOXI";
    // h/k/a.dat occurs under g1, g10 and g2, so a file sent to the wrong sibling would meet
    // another of the same name. g1.dat stands next to the folders g1 and g10 as one more name with
    // the same beginning.
    const std::vector<std::string> files = {"g1/h/k/a.dat", "g1/b.dat", "g10/h/k/a.dat", "g10/c.dat",
                                            "g1.dat",       "g2/h/k/a.dat"};
    // Each file holds its own relative name, so a swap of two files shows up as wrong content even
    // when all the names are in place.
    for (const std::string& name : files)
        PutFile(from / name, name);
    fs::create_directories(from / "empty");
    fs::create_directories(from / "g1" / "only" / "empty");
    // Keeps the files and drops the folders. The folders cannot be compared directly, because
    // empty ones stay behind and are not made at the destination.
    const auto filesOf = [](const TreeSnapshot& tree) {
        TreeSnapshot only;
        for (const auto& [name, what] : tree)
            if (what != "dir")
                only.emplace(name, what);
        return only;
    };
    const TreeSnapshot before = filesOf(SnapshotTree(from));
    // Guards the comparisons below: with an incomplete tree to start from, they could pass without
    // testing much.
    ASSERT_EQ(before.size(), files.size());

    // The journal is made before the listing and the move, and neither call is handed it, so this
    // order is what lets them work with it. Left empty, the move has to list the tree itself.
    std::optional<disk::ChangeJournal> journal;
    if (listedAhead) {
        journal.emplace();
        disk::ListTreeAhead(from, to);
    }
    MovePath(from, to, false, log);

    EXPECT_EQ(filesOf(SnapshotTree(to)), before);
    EXPECT_TRUE(filesOf(SnapshotTree(from)).empty());
    // A folder that holds only an empty folder is made; the empty one is not.
    EXPECT_TRUE(fs::is_directory(to / "g1" / "only"));
    // Moving "only" goes on to its entry "empty", whose parent must exist, and so "only" is made.
    // "empty" has no entry that would call for it.
    EXPECT_FALSE(fs::exists(to / "g1" / "only" / "empty"));
    EXPECT_FALSE(fs::exists(to / "empty"));
    if (journal) {
        // The whole tree must be one record, not one per file. The check has to stop the test on
        // failure, because front() on an empty list is undefined.
        ASSERT_EQ(journal->Records().size(), 1u);
        std::vector<std::string> recorded;
        // generic_string gives forward slashes on Windows too, so the names can be compared with
        // the list above.
        for (const disk::TreeFile& file : journal->Records().front().files)
            recorded.push_back(fs::path(file.name).generic_string());
        std::vector<std::string> expected = files;
        // Both lists are sorted because the order in which files were recorded depends on how the
        // platform lists folders.
        std::sort(recorded.begin(), recorded.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(recorded, expected);
        journal->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(ListedAheadOrByTheMove, MoveNestedTree, testing::Bool());

// Started from the destination itself (the release unpacked into the
// documents folder): every file is already where it belongs and must stay.
TEST_F(FileOps, MovingOntoItselfKeepsEverything)
{
    PutFile(temp / "docs" / "MOXI" / "Settings.ini", "mine");
    PutFile(temp / "docs" / "MOXI" / "Sidecar" / "Sidecar.exe", "MZ");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    // Source and destination are the same folder here, so a move that cleared the destination
    // first would delete the very file it was about to move. The folder move and the single-file
    // move are both tried.
    MoveItem(temp / "docs", temp / "docs", "MOXI", false, log);
    MovePath(temp / "docs" / "MOXI" / "Settings.ini", temp / "docs" / "MOXI" / "Settings.ini", false, log);

    EXPECT_EQ(SnapshotTree(temp.Path()), before);
    // The line about replacing a file is a warning, so the absence of warnings shows that no
    // replacement was begun.
    for (const LogLine& line : Lines())
        EXPECT_NE(line.level, LogLevel::Warning) << line.text;
}

#ifndef _WIN32
TEST_F(FileOps, MovingOntoItselfThroughALinkedFolderKeepsEverything)
{
    PutFile(temp / "docs" / "MOXI" / "Settings.ini", "mine");
    // release and docs are now two paths to one folder. Comparing the path texts would miss that,
    // and replacing the "old" file would destroy the source.
    fs::create_directory_symlink(temp / "docs", temp / "release");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    MoveItem(temp / "release", temp / "docs", "MOXI", false, log);

    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}
#endif

// --- MovePath: what can go wrong --------------------------------------------

struct MissingSourceCase {
    const char* name;
    bool simulate;
    bool destinationExists;
    bool raises;
};
void PrintTo(const MissingSourceCase& c, std::ostream* out) { *out << c.name; }

class MoveMissingSource : public FileOps, public testing::WithParamInterface<MissingSourceCase> {};

// The old file at the destination must survive a move whose source is gone.
TEST_P(MoveMissingSource, RaisesWhenRealAndLosesNothing)
{
    const MissingSourceCase& c = GetParam();
    const fs::path from = temp / "release" / "d3d11.dll";
    const fs::path to = temp / "game" / "d3d11.dll";
    // Both parent folders exist, so a real run has no directory to create and no line to log for
    // it.
    fs::create_directories(temp / "release");
    fs::create_directories(temp / "game");
    if (c.destinationExists)
        PutFile(to, "installed dll");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    if (c.raises)
        EXPECT_THROW(MovePath(from, to, c.simulate, log), fs::filesystem_error);
    else
        EXPECT_NO_THROW(MovePath(from, to, c.simulate, log));

    EXPECT_EQ(SnapshotTree(temp.Path()), before);
    EXPECT_EQ(Lines().front(), InfoLine("Moving " + QuotedPathText(from) + " to " + QuotedPathText(to)));
    // Shows how far each run got. Simulated, it goes on to name the rename, as it does not look
    // for the source. Real, it stops after the replacing warning if there was a file to replace;
    // otherwise the opening line is also the last, so front and back are the same line.
    EXPECT_EQ(Lines().back(), c.simulate ? NoticeLine("Simulate: std::filesystem::rename")
                              : c.destinationExists ? WarningLine("Replacing file " + QuotedPathText(to) + "...")
                                                    : InfoLine("Moving " + QuotedPathText(from) + " to " + QuotedPathText(to)));
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveMissingSource,
                         testing::Values(MissingSourceCase{"OntoAFile", false, true, true},
                                         MissingSourceCase{"ToNothing", false, false, true},
                                         MissingSourceCase{"OntoAFileSimulated", true, true, false},
                                         MissingSourceCase{"ToNothingSimulated", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The destination's Settings.ini is a folder with keep.txt in it. The warning about replacing is
// logged before the attempt fails, so it must be the last line, and both trees stay as they were.
TEST_F(FileOps, FileOntoANonEmptyFolderRaisesAndLosesNothing)
{
    PutFile(temp / "release" / "MOXI" / "Settings.ini", "new");
    PutFile(temp / "docs" / "MOXI" / "Settings.ini" / "keep.txt", "a folder where the file goes");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    EXPECT_THROW(MovePath(temp / "release" / "MOXI", temp / "docs" / "MOXI", false, log), fs::filesystem_error);

    EXPECT_EQ(SnapshotTree(temp.Path()), before);
    EXPECT_EQ(Lines().back(), WarningLine("Replacing file " + QuotedPathText(temp / "docs" / "MOXI" / "Settings.ini") + "..."));
}

// The script's parent folder at the destination is taken by a file of that name, so it cannot be
// created. Neither that file nor the script may be touched.
TEST_F(FileOps, FolderOntoAFileRaisesAndLosesNothing)
{
    PutFile(temp / "release" / "MOXI Mod" / "moxi.ts4script", "script");
    PutFile(temp / "docs" / "Mods" / "MOXI Mod", "a file where the folder goes");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    EXPECT_THROW(MoveItem(temp / "release", temp / "docs" / "Mods", "MOXI Mod", false, log), fs::filesystem_error);

    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

TEST_F(FileOps, ReadOnlyDestinationRaisesAndKeepsTheSource)
{
    PutFile(temp / "release" / "d3d11.dll", "dll");
    fs::create_directories(temp / "game" / "Bin");
    // Must be a local of the test: it is then destroyed before the fixture's temporary folder,
    // which has to be able to clean up.
    const ReadOnlyFolder readOnly(temp / "game" / "Bin");
    if (!readOnly.Active())
        GTEST_SKIP() << "no read-only folder here: " << readOnly.WhyNot();

    EXPECT_THROW(MovePath(temp / "release" / "d3d11.dll", temp / "game" / "Bin" / "d3d11.dll", false, log),
                 fs::filesystem_error);
    // Fails one step earlier than the move above: the new folder cannot be created, so the file's
    // turn never comes.
    EXPECT_THROW(MovePath(temp / "release" / "d3d11.dll", temp / "game" / "Bin" / "New" / "d3d11.dll", false, log),
                 fs::filesystem_error);

    EXPECT_EQ(FileBytes(temp / "release" / "d3d11.dll"), "dll");
    // An empty folder shows that neither attempt left a partial file or the New folder.
    EXPECT_TRUE(fs::is_empty(temp / "game" / "Bin"));
}

// --- Names and paths -------------------------------------------------------

struct NameCase {
    const char* name;
    const char* text; // UTF-8
    // When set, both folders are passed with a separator at the end, as in "release/" for
    // "release".
    bool trailingSeparators;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class MoveNamed : public FileOps, public testing::WithParamInterface<NameCase> {};

// The name is a folder item with a file of the same name in it. Trailing
// separators on the two folders change neither the lines nor the result.
TEST_P(MoveNamed, PathsGoIntoTheLinesAsTheyAre)
{
    const NameCase& c = GetParam();
    const fs::path item = PathFromText(c.text);
    const fs::path source = temp / "release";
    // The name goes into the destination folder as well, so it appears in a parent folder and not
    // only in the item itself.
    const fs::path destination = temp / PathFromText(std::string("Docs ") + c.text);
    PutFile(source / item / item, c.text);
    fs::create_directory(destination);

    // Appending an empty path adds a trailing separator. The item is joined to the folder inside
    // the move, where a careless join could double the separator.
    MoveItem(c.trailingSeparators ? source / "" : source, c.trailingSeparators ? destination / "" : destination, item,
             false, log);

    const fs::path from = source / item;
    const fs::path to = destination / item;
    EXPECT_EQ(Lines(), (std::vector<LogLine>{
                           InfoLine("Moving " + QuotedPathText(from) + " to " + QuotedPathText(to)),
                           InfoLine("Recursively renaming directory " + QuotedPathText(from) + "..."),
                           InfoLine("Moving " + QuotedPathText(from / item) + " to " + QuotedPathText(to / item)),
                           InfoLine("Created directory " + QuotedPathText(to)),
                       }));
    // The expected lines above are built with QuotedPathText too, so they would agree even if it
    // altered the name. This check makes sure the text is in there unchanged, inner quotes and
    // double spaces included.
    EXPECT_NE(QuotedPathText(to).find(c.text), std::string::npos);
    EXPECT_EQ(FileBytes(destination / item / item), c.text);
}

// Names outside ASCII are spelled as UTF-8 bytes, so they do not depend on how the compiler reads
// this source.
INSTANTIATE_TEST_SUITE_P(Cases, MoveNamed,
                         testing::Values(NameCase{"Ascii", "MOXI", true},
                                         NameCase{"NonAscii", "Les Sims 4 \xc3\xa9t\xc3\xa9 \xe6\x97\xa5", false},
                                         NameCase{"Spaces", " MOXI  Mod", true},
                                         NameCase{"Ampersand", "Mods & more", false},
                                         NameCase{"Apostrophe", "Jos\xc3\xa9's Mods", true}
#ifndef _WIN32
                                         // Windows folder names cannot hold a double quote.
                                         ,
                                         NameCase{"DoubleQuote", "the \"best\" mod", false}
#endif
                                         ),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Beyond Windows' 260 characters, and beyond 1,000.
TEST_F(FileOps, VeryLongPathsMove)
{
    // Twenty-five folders of 40 characters, each with a separator, give 25 * 41 = 1025 characters
    // before the file name. Each single name stays well below the usual limit of 255, so only the
    // length of the whole path is put to the test.
    fs::path nested = "MOXI";
    for (int level = 0; level < 25; ++level)
        nested /= std::string(40, static_cast<char>('a' + level % 26));
    nested /= "Settings.ini";
    PutFile(temp / "release" / nested, "deep");
    ASSERT_GT(PathText(temp / "docs" / nested).size(), 1000u);

    MoveItem(temp / "release", temp / "docs", "MOXI", false, log);

    EXPECT_EQ(FileBytes(temp / "docs" / nested), "deep");
    EXPECT_FALSE(fs::exists(temp / "release" / nested));
    // The rename logs nothing, so the line for the deepest folder, made just before it, is the
    // last.
    EXPECT_EQ(Lines().back(), InfoLine("Created directory " + QuotedPathText((temp / "docs" / nested).parent_path())));
}
#endif

// --- Links -----------------------------------------------------------------

#ifndef _WIN32
// MOXI's folders hold a link to a folder of the user's and one to a file
// that is gone. Moving and deleting treat each link as an entry of its own:
// the user's folder is neither entered, nor moved, nor emptied.
class Links : public FileOps, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        PutFile(temp / "user" / "precious.txt", "the user's own");
        PutFile(temp / "release" / "MOXI" / "Settings.ini", "settings");
        fs::create_directory_symlink(temp / "user", temp / "release" / "MOXI" / "shared");
        fs::create_symlink(temp / "gone.txt", temp / "release" / "MOXI" / "dangling");
        // Read after everything is in place, so that each test can compare the user's folder with
        // its untouched state.
        userBefore = SnapshotTree(temp / "user");
    }

    // A line may name the link itself, where a closing quote follows the name. A slash after it
    // means a path inside the linked folder, and "precious" is the file in there.
    bool NoLineEnters(const std::string& name) const
    {
        for (const LogLine& line : Lines())
            if (line.text.find(name + "/") != std::string::npos || line.text.find("precious") != std::string::npos)
                return false;
        return true;
    }

    TreeSnapshot userBefore;
};

TEST_P(Links, MovePathMovesTheLinkNotWhatItPointsTo)
{
    const bool simulate = GetParam();

    MovePath(temp / "release" / "MOXI", temp / "docs" / "MOXI", simulate, log);

    EXPECT_EQ(SnapshotTree(temp / "user"), userBefore);
    EXPECT_TRUE(NoLineEnters("shared"));
    if (!simulate) {
        // The links must arrive with the targets they had. read_symlink looks at the link itself,
        // so it works for the dangling one as well.
        EXPECT_EQ(fs::read_symlink(temp / "docs" / "MOXI" / "shared"), temp / "user");
        EXPECT_EQ(fs::read_symlink(temp / "docs" / "MOXI" / "dangling"), temp / "gone.txt");
        // An empty MOXI folder is left, so the links were moved rather than copied.
        EXPECT_EQ(SnapshotTree(temp / "release"), (TreeSnapshot{{"MOXI", "dir"}}));
    }
}

TEST_P(Links, DeletePathDeletesTheLinkNotWhatItPointsTo)
{
    const bool simulate = GetParam();
    const TreeSnapshot before = SnapshotTree(temp.Path());

    DeletePath(temp / "release" / "MOXI", simulate, log);

    EXPECT_EQ(SnapshotTree(temp / "user"), userBefore);
    EXPECT_TRUE(NoLineEnters("shared"));
    EXPECT_EQ(Lines().front(), InfoLine("Recursively deleting directory " + QuotedPathText(temp / "release" / "MOXI")));
    // symlink_status does not follow links, so a link left in the folder's place would count as
    // still there.
    if (simulate)
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
    else
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "release" / "MOXI")));
}

TEST_P(Links, DeletePathOfALinkItselfDeletesOnlyTheLink)
{
    const bool simulate = GetParam();
    const fs::path link = temp / "release" / "MOXI" / "shared";

    DeletePath(link, simulate, log);

    // A link to a folder is logged like a file, with "Deleting" and not "Recursively deleting
    // directory".
    EXPECT_EQ(Lines().front(), WarningLine("Deleting " + QuotedPathText(link)));
    EXPECT_EQ(SnapshotTree(temp / "user"), userBefore);
    // The link must still be there exactly when the run was simulated.
    EXPECT_EQ(fs::is_symlink(link), simulate);
}

INSTANTIATE_TEST_SUITE_P(RealAndSimulated, Links, testing::Bool());
#endif

// --- DeletePath ------------------------------------------------------------

class DeleteTree : public FileOps, public testing::WithParamInterface<bool> {};

TEST_P(DeleteTree, NamesTheFolderFirstAndRemovesItLast)
{
    const bool simulate = GetParam();
    const fs::path moxi = temp / "docs" / "MOXI";
    PutFile(moxi / "Settings.ini", "settings");
    PutFile(moxi / "Sidecar" / "Sidecar.exe", "MZ");
    const TreeSnapshot before = SnapshotTree(temp.Path());
    // Read before the deletion, as a real run leaves nothing to list.
    const auto order = NamesInPlatformOrder(moxi);

    DeletePath(moxi, simulate, log);

    // Stands for one removed entry: a notice in a simulated run, no line at all in a real one.
    const std::vector<LogLine> removed =
        simulate ? std::vector<LogLine>{NoticeLine("Simulate: std::filesystem::remove")} : std::vector<LogLine>{};
    const std::vector<LogLine> expected = Joined({
        {InfoLine("Recursively deleting directory " + QuotedPathText(moxi))},
        InPlatformOrder(order,
                        {{"Settings.ini",
                          [&](bool) { return Joined({{WarningLine("Deleting " + QuotedPathText(moxi / "Settings.ini"))}, removed}); }},
                         {"Sidecar",
                          [&](bool) {
                              // One removal is for Sidecar.exe and the second for the Sidecar
                              // folder, once it is empty. Together with Settings.ini and MOXI
                              // itself, a simulated run logs four of them.
                              return Joined({{InfoLine("Recursively deleting directory " + QuotedPathText(moxi / "Sidecar")),
                                              WarningLine("Deleting " + QuotedPathText(moxi / "Sidecar" / "Sidecar.exe"))},
                                             removed, removed});
                          }}}),
        removed,
    });
    EXPECT_EQ(Lines(), expected);
    if (simulate)
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
    else
        EXPECT_EQ(SnapshotTree(temp.Path()), (TreeSnapshot{{"docs", "dir"}}));
}

INSTANTIATE_TEST_SUITE_P(RealAndSimulated, DeleteTree, testing::Bool());

TEST_F(FileOps, DeletingAMissingPathRaisesWhenReal)
{
    const fs::path dll = temp / "Game" / "Bin" / "d3d11.dll";

    // std::filesystem::remove returns false for a missing path and does not raise, so this error
    // has to come from a check of its own. Catching by type and comparing the text makes sure it
    // is that one.
    try {
        DeletePath(dll, false, log);
        ADD_FAILURE() << "no InstallError";
    } catch (const InstallError& error) {
        EXPECT_STREQ(error.what(), "Unable to remove file: file doesn't exist");
    }
    EXPECT_EQ(Lines(), (std::vector<LogLine>{WarningLine("Deleting " + QuotedPathText(dll))}));
}

// A simulated delete does not look whether the path exists, so it names the removal where a real
// run would raise.
TEST_F(FileOps, DeletingAMissingPathOnlyLogsWhenSimulated)
{
    const fs::path dll = temp / "Game" / "Bin" / "d3d11.dll";

    EXPECT_NO_THROW(DeletePath(dll, true, log));

    EXPECT_EQ(Lines(), (std::vector<LogLine>{WarningLine("Deleting " + QuotedPathText(dll)),
                                             NoticeLine("Simulate: std::filesystem::remove")}));
}

// On POSIX systems deleting a file needs write permission on its folder, so the folder is what
// gets protected here.
TEST_F(FileOps, DeletingFromAReadOnlyFolderRaisesAndKeepsTheFile)
{
    PutFile(temp / "Bin" / "d3d11.dll", "dll");
    const ReadOnlyFolder readOnly(temp / "Bin");
    if (!readOnly.Active())
        GTEST_SKIP() << "no read-only folder here: " << readOnly.WhyNot();

    EXPECT_THROW(DeletePath(temp / "Bin" / "d3d11.dll", false, log), fs::filesystem_error);

    EXPECT_EQ(FileBytes(temp / "Bin" / "d3d11.dll"), "dll");
}

// --- Simulation changes nothing ---------------------------------------------

// Every change passes the disk unit's hook: a real run makes its changes in
// order, a simulated run of the same operations makes none.
TEST_F(FileOps, OnlyARealRunReachesTheDisk)
{
    PutFile(temp / "docs" / "MOXI" / "Settings.ini", "settings");
    PutFile(temp / "docs" / "MOXI" / "Settings.ini.backup", "older");
    PutFile(temp / "release" / "MOXI" / "Settings.ini", "new");
    PutFile(temp / "game" / "d3d11.dll", "old");

    // The hook holds a reference to this vector, so the hook must be taken out before the vector
    // goes out of scope.
    std::vector<std::pair<disk::Change, fs::path>> changes;
    const auto previous = disk::SetChangeHook(
        [&](disk::Change change, const fs::path& path) { changes.emplace_back(change, path); });
    auto runAll = [&](bool simulate) {
        BackupFile(temp / "docs" / "MOXI" / "Settings.ini", simulate, log);
        MoveItem(temp / "release", temp / "docs", "MOXI", simulate, log);
        DeletePath(temp / "game" / "d3d11.dll", simulate, log);
    };
    // The simulated run goes first: it leaves the tree alone, so the real run starts from the same
    // files.
    runAll(true);
    // A copy, because the real run keeps adding to the same vector.
    const auto simulatedChanges = changes;
    runAll(false);
    disk::SetChangeHook(previous);

    EXPECT_TRUE(simulatedChanges.empty());
    using C = disk::Change;
    // For a rename the path is where the entry came from. The older backup differs from the
    // settings, so it is renamed out of the way and not removed. The new one is written as
    // .partial and then renamed into place, so a broken copy never carries the backup's name. Both
    // CreateDirectories calls are reported although the folders exist. The old Settings.ini is
    // removed right before the new one is renamed.
    EXPECT_EQ(changes, (std::vector<std::pair<disk::Change, fs::path>>{
                           {C::Rename, temp / "docs" / "MOXI" / "Settings.ini.backup"},
                           {C::Copy, temp / "docs" / "MOXI" / "Settings.ini"},
                           {C::Rename, temp / "docs" / "MOXI" / "Settings.ini.backup.partial"},
                           {C::CreateDirectories, temp / "docs"},
                           {C::CreateDirectories, temp / "docs" / "MOXI"},
                           {C::Remove, temp / "docs" / "MOXI" / "Settings.ini"},
                           {C::Rename, temp / "release" / "MOXI" / "Settings.ini"},
                           {C::Remove, temp / "game" / "d3d11.dll"},
                       }));
}

// --- Copies that come out short -------------------------------------------------

// Cuts every copy short after `keep` bytes while it lives, as a full disk
// did to a copy that still reported success.
class CopiesCutShort {
public:
    // The hook is called with the copy's source and destination and shortens the destination. keep
    // must be smaller than the file being copied, since resize_file would otherwise lengthen it or
    // change nothing.
    explicit CopiesCutShort(std::uintmax_t keep)
        : previous(disk::SetCopyHook([keep](const fs::path&, const fs::path& to) { fs::resize_file(to, keep); }))
    {
    }
    // Puts back the hook that was there before, so nested objects have to be destroyed in reverse
    // order, as locals are.
    ~CopiesCutShort() { disk::SetCopyHook(std::move(previous)); }
    // A copy would put the previous hook back a second time, possibly while another object's hook
    // is in use.
    CopiesCutShort(const CopiesCutShort&) = delete;
    CopiesCutShort& operator=(const CopiesCutShort&) = delete;

private:
    disk::CopyHook previous;
};

// The backup's copy: it raises, leaves no partial copy, and the file stays.
TEST_F(FileOps, ShortCopyRaisesAndKeepsTheSource)
{
    const std::string bytes(100000, 's');
    PutFile(temp / "MOXI" / "Settings.ini", bytes);
    {
        // The inner block ends the shortening before the tree is checked. Here 4096 of the 100000
        // bytes survive in the copy, so its size gives it away.
        const CopiesCutShort cut(4096);
        try {
            disk::Copy(temp / "MOXI" / "Settings.ini", temp / "MOXI" / "Settings.ini.backup");
            ADD_FAILURE() << "a short copy passed";
        } catch (const fs::filesystem_error& error) {
            // Room enough on this disk: no full disk, an I/O error.
            EXPECT_EQ(error.code(), std::errc::io_error) << error.what();
        }
    }
    // An exact match of the tree rules out both a short backup and a leftover .partial file.
    EXPECT_EQ(SnapshotTree(temp / "MOXI"), (TreeSnapshot{{"Settings.ini", "file: " + bytes}}));
}

// --- Across volumes ----------------------------------------------------------

#ifndef _WIN32
class CrossVolume : public FileOps {
protected:
    // A skip in SetUp keeps the test body from running, so the tests below can rely on the second
    // file system being there.
    void SetUp() override
    {
        if (!other.Available())
            GTEST_SKIP() << "no second file system for a cross-volume move: " << other.WhyNot();
    }
    OtherVolumeFolder other;
};

// A rename cannot cross file systems, so the move has to copy and then delete the source. One file
// replaces an older one, and the relative link must arrive with its target text unchanged.
TEST_F(CrossVolume, TreeWithAReplacedFileAndALinkMoves)
{
    PutFile(other / "release" / "MOXI" / "Settings.ini", std::string(300000, 's'));
    PutFile(other / "release" / "MOXI" / "Sidecar" / "Sidecar.exe", "MZ");
    fs::create_symlink("Sidecar/Sidecar.exe", other / "release" / "MOXI" / "Sidecar.lnk");
    PutFile(temp / "docs" / "MOXI" / "Settings.ini", "older");

    MoveItem(other / "release", temp / "docs", "MOXI", false, log);

    EXPECT_EQ(SnapshotTree(temp / "docs"), (TreeSnapshot{{"MOXI", "dir"},
                                                         {"MOXI/Settings.ini", "file: " + std::string(300000, 's')},
                                                         {"MOXI/Sidecar", "dir"},
                                                         {"MOXI/Sidecar.lnk", "link -> Sidecar/Sidecar.exe"},
                                                         {"MOXI/Sidecar/Sidecar.exe", "file: MZ"}}));
    EXPECT_EQ(SnapshotTree(other / "release"), (TreeSnapshot{{"MOXI", "dir"}, {"MOXI/Sidecar", "dir"}}));
}

// A move whose copy comes out short: the source stays whole where it was,
// and no partial copy is left at the destination.
TEST_F(CrossVolume, ShortCopyRaisesAndKeepsTheSource)
{
    const std::string bytes(300000, 'd');
    PutFile(other / "d3d11.dll", bytes);
    // disk::Rename is called directly, without MovePath to create the parent folder, so the test
    // makes it.
    fs::create_directories(temp / "Bin");
    {
        const CopiesCutShort cut(102400);
        EXPECT_THROW(disk::Rename(other / "d3d11.dll", temp / "Bin" / "d3d11.dll"), fs::filesystem_error);
    }
    EXPECT_EQ(FileBytes(other / "d3d11.dll"), bytes);
    EXPECT_FALSE(fs::exists(temp / "Bin" / "d3d11.dll"));
}

// The copy breaks off half way (a file size limit makes the write fail): the
// source stays whole and no partial copy is left at the destination.
TEST_F(CrossVolume, FailedCopyKeepsTheSourceAndLeavesNoPartialFile)
{
    const std::string bytes(1 << 20, 'd');
    PutFile(other / "d3d11.dll", bytes);
    fs::create_directories(temp / "Bin");

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit sends SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with an error that the copy can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; with the hard limit unchanged, the old value can be set
    // again without special rights. The source is 1048576 bytes, so the copy breaks off at 65536,
    // a sixteenth of the way. The source had to be written before this point.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept in a flag and checked later, because the limit applies to every file the process
    // writes, which could include the test's own output.
    bool raised = false;
    try {
        disk::Rename(other / "d3d11.dll", temp / "Bin" / "d3d11.dll");
    } catch (const fs::filesystem_error&) {
        raised = true;
    }
    // The limit is lifted before the signal's old handling returns, so no write in between can end
    // the process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_TRUE(raised);
    EXPECT_EQ(FileBytes(other / "d3d11.dll"), bytes);
    EXPECT_FALSE(fs::exists(temp / "Bin" / "d3d11.dll"));
}
#endif

} // namespace
