// The undo of a journal never destroys, and each kind of change under a
// journal is put back whole: a table of disk-level cases, each run under a
// journal and then undone, with the tree compared before and after.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "disk/disk.h"
#include "safetynet/journal.h"
#include "log/log.h"
#include "loglines.h"
#include "safetynet/installundo.h"
#include "safetynet/recovery.h"
#include "safetynet/oldleftovers.h"
#include "safetynet/journalfile.h"
#include "disk/primitives.h"
#include "disk/unhooked.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "tmpfsmount.h"
#include "othervolume.h"
#include "readonlyfolder.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

const LogLine AllBack = InfoLine("The game and the MOXI release are as they were before the installation.");
const LogLine NotAllBack =
    ErrorLine("Not everything could be put back: the lines above say what, and where it is now.");

std::vector<LogLine> Undo(disk::ChangeJournal& journal)
{
    StringLogView view;
    {
        InstallLog log(view);
        UndoInstallation(journal, log);
    }
    return LogLines(view.page);
}

bool HasLine(const std::vector<LogLine>& lines, const LogLine& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The release's file went to the game and replaced a file there; then
// something took the release's place before the undo. Neither move back may
// overwrite anything: both places keep what they hold, both paths are
// named in red, and the undo does not say all is back.
TEST(JournalUndo, AMoveBackWhosePlaceIsTakenOverwritesNothing)
{
    TempFolder temp;
    const fs::path release = temp.Path() / "release" / "Settings.ini";
    const fs::path installed = temp.Path() / "game" / "Settings.ini";
    PutFile(release, "release");
    PutFile(installed, "player's");

    disk::ChangeJournal journal;
    disk::Rename(release, installed);
    const fs::path aside = journal.Records().front().aside;
    PutFile(release, "came later");

    const auto lines = Undo(journal);
    EXPECT_EQ(FileBytes(release), "came later");
    EXPECT_EQ(FileBytes(installed), "release");
    EXPECT_EQ(FileBytes(aside), "player's");
    EXPECT_TRUE(HasLine(lines, ErrorLine("Could not put back " + QuotedPathText(installed) + " as " +
                                         QuotedPathText(release) +
                                         ": something else is there now. Both are left as they are: the one from "
                                         "this installation is " +
                                         QuotedPathText(installed) + ".")));
    // The step after it would land on the release's file in the game.
    EXPECT_TRUE(HasLine(lines, ErrorLine("Could not restore " + QuotedPathText(installed) + " from " +
                                         QuotedPathText(aside) +
                                         ": something else is there now. Both are left as they are: the earlier "
                                         "file is " +
                                         QuotedPathText(aside) + ".")));
    EXPECT_EQ(lines.back(), NotAllBack);
}

// One case of the table: what is there before, the changes made under a
// journal (they may raise). After the undo all is as before.
struct Case {
    const char* name;
    std::function<void(const fs::path& root)> before;
    std::function<void(const fs::path& root, disk::ChangeJournal& journal)> changes;
};

class JournalCase : public testing::TestWithParam<Case> {};

TEST_P(JournalCase, UndoPutsEverythingBack)
{
    const Case& c = GetParam();
    TempFolder temp;
    const fs::path root = temp.Path();
    c.before(root);
    const TreeSnapshot before = SnapshotTree(root);

    std::vector<LogLine> lines;
    {
        disk::ChangeJournal journal;
        try {
            c.changes(root, journal);
        } catch (const std::exception&) {
            // a failure part way: what was done is undone
        }
        lines = Undo(journal);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), AllBack);
    EXPECT_EQ(SnapshotTree(root), before);
}

const std::string LongName(300, 'n');

INSTANTIATE_TEST_SUITE_P(
    Table, JournalCase,
    testing::Values(
        // Removed, written anew, removed again: two set-aside files, the
        // second under a name of its own, and the first one comes back.
        Case{"SetAsideTwiceUnderOneName", [](const fs::path& r) { PutFile(r / "a.ini", "original"); },
             [](const fs::path& r, disk::ChangeJournal&) {
                 disk::Remove(r / "a.ini");
                 disk::WriteBytes(r / "a.ini", "new");
                 disk::Remove(r / "a.ini");
             }},
        // A set-aside name that is taken already is not overwritten.
        Case{"SetAsideNameTakenByThePlayer",
             [](const fs::path& r) {
                 PutFile(r / "a.ini", "original");
                 PutFile(r / "a.ini.~moxi", "the player's own");
             },
             [](const fs::path& r, disk::ChangeJournal&) { disk::Remove(r / "a.ini"); }},
        Case{"RenameOverAnExistingFile",
             [](const fs::path& r) {
                 PutFile(r / "from" / "x.dll", "new");
                 PutFile(r / "to" / "x.dll", "old");
             },
             [](const fs::path& r, disk::ChangeJournal&) { disk::Rename(r / "from" / "x.dll", r / "to" / "x.dll"); }},
        // The chain is made as far as a name the system refuses.
        Case{"FolderChainMadeOnlyInPart", [](const fs::path& r) { fs::create_directories(r / "docs"); },
             [](const fs::path& r, disk::ChangeJournal&) {
                 disk::CreateDirectories(r / "docs" / "a" / "b" / LongName / "c");
             }},
        Case{"CopyThatComesOutLonger", [](const fs::path& r) { PutFile(r / "Settings.ini", "settings"); },
             [](const fs::path& r, disk::ChangeJournal&) {
                 const auto previous = disk::SetCopyHook([](const fs::path&, const fs::path& to) {
                     std::ofstream(to, std::ios::binary | std::ios::app) << "more";
                 });
                 try {
                     disk::Copy(r / "Settings.ini", r / "Settings.ini.backup");
                 } catch (...) {
                     disk::SetCopyHook(previous);
                     throw;
                 }
                 disk::SetCopyHook(previous);
             }}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The rest is still put back after a step that cannot be.
TEST(JournalUndo, GoesOnAfterAStepThatCannotBeReversed)
{
    TempFolder temp;
    const fs::path r = temp.Path();
    PutFile(r / "a.ini", "original");
    disk::ChangeJournal journal;
    disk::Remove(r / "a.ini");
    disk::WriteBytes(r / "b.ini", "made");
    fs::remove(r / "b.ini");
    PutFile(r / "b.ini" / "someone's", "x");

    const auto lines = Undo(journal);
    EXPECT_EQ(FileBytes(r / "a.ini"), "original");
    EXPECT_EQ(lines.back(), NotAllBack);
    // What is at the written file's place now is not what was written: it
    // stays, named.
    EXPECT_TRUE(HasLine(lines, ErrorLine("Leaving " + QuotedPathText(r / "b.ini") +
                                         " as it is: it is not what this installation put there.")));
    EXPECT_EQ(FileBytes(r / "b.ini" / "someone's"), "x");
}

// A set-aside file that the commit cannot remove is named; the others go.
// What lies under a set-aside name and is not the file set aside stays.
TEST(JournalCommit, NamesASetAsideFileItCannotRemoveAndLeavesWhatIsNotIt)
{
    TempFolder temp;
    const fs::path r = temp.Path();
    PutFile(r / "a.ini", "a");
    PutFile(r / "stuck" / "b.ini", "b");
    PutFile(r / "c.ini", "c");
    const fs::path journalFile = r / "state" / "installation.journal";
    disk::ChangeJournal journal;
    journal.AttachFile(std::make_unique<disk::JournalFile>(journalFile, r / "game", r / "docs", r / "release"));
    disk::Remove(r / "a.ini");
    disk::Remove(r / "stuck" / "b.ini");
    disk::Remove(r / "c.ini");
    const fs::path replaced = journal.Records()[2].aside;
    fs::remove(replaced);
    PutFile(replaced, "someone's");
    const ReadOnlyFolder readOnly(r / "stuck");
    if (!readOnly.Active())
        GTEST_SKIP() << readOnly.WhyNot();

    StringLogView view;
    {
        InstallLog log(view);
        CommitInstallation(journal, log);
    }
    const auto lines = LogLines(view.page);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Warning);
    EXPECT_TRUE(lines[0].text.starts_with("Could not remove " + QuotedPathText(r / "stuck" / "b.ini.~moxi")))
        << lines[0].text;
    EXPECT_FALSE(fs::exists(r / "a.ini.~moxi"));
    EXPECT_EQ(FileBytes(replaced), "someone's");
    // The journal stays, for the next start to remove what is left.
    EXPECT_TRUE(fs::exists(journalFile));
}

#ifdef __linux__
// A write that the full drive cuts off was recorded before it began: the
// undo leaves no part of the file.
TEST(JournalUndo, AWriteCutOffOnAFullDriveLeavesNoPartialFile)
{
    TempFolder temp;
    const TmpfsMount small(temp.Path() / "small", "size=64k");
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    const fs::path file = temp.Path() / "small" / "Sidecar.ini";
    disk::ChangeJournal journal;
    EXPECT_ANY_THROW(disk::WriteBytes(file, std::string(256 * 1024, 'x')));
    const auto lines = Undo(journal);
    EXPECT_EQ(lines.back(), AllBack);
    EXPECT_FALSE(fs::exists(file));
}
#endif

TEST(SetAsideName, IsShortAndNotHidden)
{
    EXPECT_EQ(disk::SetAsideName("/x/Settings.ini"), fs::path("/x/Settings.ini.~moxi"));
    EXPECT_TRUE(disk::IsOldSetAsideName(".Settings.ini.moxi-undo"));
    EXPECT_TRUE(disk::IsOldSetAsideName(".d3d11.dll.moxi-undo-2"));
    EXPECT_FALSE(disk::IsOldSetAsideName("Settings.ini.moxi-undo"));
    EXPECT_FALSE(disk::IsOldSetAsideName(".Settings.ini.moxi-undo-x"));
}

} // namespace

namespace {

using disk::JournalRecord;
using Kind = JournalRecord::Kind;

// A run's folders as an installation has them, and its journal's place.
struct JournalOnDisk {
    fs::path game, docs, release;
    fs::path file;
    fs::path Bin() const { return game / "Game" / "Bin"; }
    std::string Folders() const
    {
        return disk::EncodeRecord({.kind = Kind::Folders, .folders = {game, docs, release}});
    }
};

JournalOnDisk MakeRun(const fs::path& root)
{
    JournalOnDisk run{root / "game", root / "docs", root / "release", root / "state" / "installation.journal"};
    for (const fs::path& folder : {run.game / "Game" / "Bin", run.docs, run.release})
        fs::create_directories(folder);
    disk::primitives::MakePrivateFolder(run.file.parent_path());
    return run;
}

// The record of a move already made: the file is at `to`.
std::string MoveRecord(const fs::path& from, const fs::path& to, const fs::path& aside = {})
{
    return disk::EncodeRecord({.kind = Kind::Move,
                               .path = to,
                               .from = from,
                               .aside = aside,
                               .proof = disk::IdentityProof(fs::exists(to) ? to : from),
                               .asideProof = aside.empty() ? std::string() : disk::IdentityProof(aside)});
}

// A game never started, without a documents folder: the installation makes
// it and the data folder in it, moves the release's Settings.ini there and
// is cut off, neither committed nor undone.
void CutInTheDataFoldersMoveWithoutDocuments(const JournalOnDisk& run)
{
    fs::remove_all(run.docs);
    PutFile(run.release / "MOXI" / "Settings.ini", "release");
    disk::ChangeJournal journal;
    journal.AttachFile(std::make_unique<disk::JournalFile>(run.file, run.game, run.docs, run.release));
    disk::BeginTreeMove(run.release / "MOXI", run.docs / "MOXI");
    disk::CreateDirectories(run.docs / "MOXI");
    disk::Rename(run.release / "MOXI" / "Settings.ini", run.docs / "MOXI" / "Settings.ini");
}

// Written as the installer writes it, owned by this account alone.
void WriteJournal(const fs::path& file, const std::string& bytes)
{
    fs::remove(file);
    disk::primitives::LockedFile::CreateNew(file)->AppendDurably(bytes);
}

Recovery Recover(const fs::path& file, std::vector<LogLine>& lines, bool simulate = false)
{
    StringLogView view;
    Recovery outcome;
    {
        InstallLog log(view);
        outcome = RecoverInstallationJournal(file, simulate, log);
    }
    lines = LogLines(view.page);
    return outcome;
}

} // namespace

// The last record cut at every byte: its change was never made; recovery
// ignores it and puts back the rest.
TEST(JournalRecovery, IgnoresATornLastRecordAtEveryByte)
{
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    const fs::path dll = run.Bin() / "d3d11.dll";
    const fs::path settings = run.release / "MOXI" / "Settings.ini";
    PutFile(dll, "a");
    PutFile(settings, "b");
    const std::string head = run.Folders() + MoveRecord(run.release / "d3d11.dll", dll);
    // The file this record announces was not moved yet.
    const std::string last = MoveRecord(settings, run.docs / "MOXI" / "Settings.ini");
    for (std::size_t cut = 0; cut <= last.size(); ++cut) {
        SCOPED_TRACE(cut);
        if (!fs::exists(dll))
            fs::rename(run.release / "d3d11.dll", dll);
        WriteJournal(run.file, head + last.substr(0, cut));

        std::vector<LogLine> lines;
        EXPECT_EQ(Recover(run.file, lines), Recovery::PutBack);
        EXPECT_EQ(lines.front(), WarningLine(InterruptedLine));
        EXPECT_EQ(lines.back(), AllBack);
        EXPECT_EQ(FileBytes(run.release / "d3d11.dll"), "a");
        EXPECT_EQ(FileBytes(settings), "b");
        EXPECT_FALSE(fs::exists(dll));
        EXPECT_FALSE(fs::exists(run.file));
    }
}

// Cut off while its first record was written, the installation had changed
// nothing yet: recovery changes nothing, says all is as it was, and the
// journal goes, so that the next installation can start.
TEST(JournalRecovery, ATornFirstRecordChangesNothingAndGoes)
{
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    PutFile(run.release / "d3d11.dll", "a");
    PutFile(run.Bin() / "other.dll", "someone else's");
    const TreeSnapshot before = SnapshotTree(run.release.parent_path());
    const std::string first = run.Folders();
    for (std::size_t cut = 0; cut < first.size(); ++cut) {
        SCOPED_TRACE(cut);
        WriteJournal(run.file, first.substr(0, cut));
        std::vector<LogLine> lines;
        EXPECT_EQ(Recover(run.file, lines), Recovery::PutBack);
        EXPECT_EQ(lines.back(), AllBack);
        EXPECT_EQ(SnapshotTree(run.release.parent_path()), before);
        EXPECT_FALSE(fs::exists(run.file));
    }
}

// A record in the middle that is damaged (one byte of it changed, its
// length included), or of a kind this installer does not know, refuses the
// whole journal: nothing is put back on the strength of a part of it.
TEST(JournalRecovery, ADamagedRecordBeforeTheLastRefusesTheWholeJournal)
{
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    PutFile(run.Bin() / "d3d11.dll", "a");
    PutFile(run.docs / "MOXI" / "Sidecar.ini", "b");
    const std::string middle = MoveRecord(run.release / "d3d11.dll", run.Bin() / "d3d11.dll");
    const std::string last = disk::EncodeRecord({.kind = Kind::Write,
                                                 .path = run.docs / "MOXI" / "Sidecar.ini",
                                                 .proof = disk::ContentProof("b")});
    std::string unknown = disk::EncodeRecord({.kind = Kind::Committed});
    const TreeSnapshot before = SnapshotTree(temp.Path());
    std::vector<std::string> journals;
    for (std::size_t at = 0; at < middle.size(); ++at) {
        std::string damaged = middle;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        journals.push_back(run.Folders() + damaged + last);
    }
    // A record of another kind, whole and with its check.
    std::string body = unknown.substr(8, unknown.size() - 12);
    body[0] = 'Q';
    std::uint32_t check = 2166136261u;
    for (const char c : body) {
        check ^= static_cast<unsigned char>(c);
        check *= 16777619u;
    }
    std::string other = unknown.substr(0, 8) + body;
    for (int i = 0; i < 4; ++i)
        other += static_cast<char>((check >> (8 * i)) & 0xff);
    journals.push_back(run.Folders() + other + last);

    for (std::size_t i = 0; i < journals.size(); ++i) {
        SCOPED_TRACE(i);
        WriteJournal(run.file, journals[i]);
        std::vector<LogLine> lines;
        EXPECT_EQ(Recover(run.file, lines), Recovery::CannotPutBack);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().level, LogLevel::Error);
        EXPECT_TRUE(lines.back().text.find(QuotedPathText(run.file)) != std::string::npos) << lines.back().text;
        TreeSnapshot now = SnapshotTree(temp.Path());
        EXPECT_EQ(now.erase("state/installation.journal"), 1u);
        EXPECT_EQ(now, before);
    }
}

// A game never started has no documents folder: the installation makes it.
// Cut off, then the game started and wrote there: recovery puts the
// release back and leaves the folder with the game's file in it.
TEST(JournalRecovery, AFolderItMadeThatTheGameFilledSinceStays)
{
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    CutInTheDataFoldersMoveWithoutDocuments(run);
    PutFile(run.docs / "Options.ini", "the game's");

    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(run.file, lines), Recovery::PutBack);
    EXPECT_EQ(FileBytes(run.release / "MOXI" / "Settings.ini"), "release");
    EXPECT_FALSE(fs::exists(run.docs / "MOXI"));
    EXPECT_EQ(FileBytes(run.docs / "Options.ini"), "the game's");
    EXPECT_TRUE(HasLine(lines, InfoLine("Leaving directory " + QuotedPathText(run.docs) +
                                        ", created by this installation: it holds files that the installation "
                                        "did not put there")));
    EXPECT_EQ(lines.back(), AllBack);
    EXPECT_FALSE(fs::exists(run.file));
}

// After a step that could not be put back, a folder the installation made
// that still holds something may hold the installation's own file: it is
// named as not removed, never blamed on other programs.
TEST(JournalRecovery, AFolderThatStillHoldsSomethingAfterAFailedStepIsNotPutDownToOthers)
{
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    CutInTheDataFoldersMoveWithoutDocuments(run);
    // The release's place is taken: the file cannot go back.
    PutFile(run.release / "MOXI" / "Settings.ini", "unpacked again");

    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(run.file, lines), Recovery::CannotPutBack);
    EXPECT_EQ(FileBytes(run.docs / "MOXI" / "Settings.ini"), "release");
    EXPECT_EQ(FileBytes(run.release / "MOXI" / "Settings.ini"), "unpacked again");
    for (const LogLine& line : lines)
        EXPECT_FALSE(line.text.starts_with("Leaving directory")) << line.text;
    EXPECT_TRUE(HasLine(lines, ErrorLine("Could not remove directory " + QuotedPathText(run.docs / "MOXI") +
                                         ", created by this installation: it still holds files. It is still there.")));
    EXPECT_TRUE(fs::exists(run.file));
}

// A journal that names a place no installation changes, or one that
// others could have written, is refused whole: nothing changes, and it
// stays to be looked at.
TEST(JournalRecovery, RefusesAJournalItCannotTrust)
{
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    PutFile(temp.Path() / "elsewhere" / "victim.txt", "someone's");
    PutFile(run.Bin() / "d3d11.dll", "a");
    PutFile(run.Bin() / "TS4_x64.exe", "MZ game");
    const fs::path save = run.docs / "Saves" / "Slot_00000001.save";
    PutFile(save, "a household");
    PutFile(run.docs / "Saves" / "Slot_00000001.save.~moxi", "an older household");
    PutFile(run.docs / "MOXI" / "Settings.ini", "settings");
    const auto tree = [&](const fs::path& from, const fs::path& to, std::vector<disk::TreeHeld> held,
                          std::vector<disk::TreeFile> files = {}) {
        return disk::EncodeRecord(
            {.kind = Kind::Tree, .path = to, .from = from, .files = std::move(files), .held = std::move(held)});
    };
    const std::vector<std::string> journals = {
        run.Folders() + MoveRecord(temp.Path() / "elsewhere" / "victim.txt", run.Bin() / "d3d11.dll"),
        run.Folders() + MoveRecord(run.release / ".." / ".." / "x", run.Bin() / "d3d11.dll"),
        MoveRecord(run.release / "d3d11.dll", run.Bin() / "d3d11.dll"),
        // A whole tree that no installation moves: the player's saves
        // would go into the release.
        run.Folders() + tree(run.release / "MOXI", run.docs / "Saves", {}),
        // The installation's tree, but what it held lies outside it: the
        // current save would be swapped for an older one.
        run.Folders() + tree(run.release / "MOXI", run.docs / "MOXI",
                             {{"../Saves/Slot_00000001.save", run.docs / "Saves" / "Slot_00000001.save.~moxi",
                               disk::IdentityProof(run.docs / "Saves" / "Slot_00000001.save.~moxi")}}),
        run.Folders() + tree(run.release / "MOXI", run.docs / "MOXI", {},
                             {{fs::path("../Saves/Slot_00000001.save").native(), disk::IdentityProof(save)}}),
        // One of the run's folders itself is not inside it.
        run.Folders() + MoveRecord(run.docs, run.release / "MOXI" / "x"),
        run.Folders() + MoveRecord(run.docs / "MOXI" / "Settings.ini", run.docs / "MOXI"),
        // A file the installation never touches, set aside under its name.
        run.Folders() + disk::EncodeRecord({.kind = Kind::SetAside,
                                            .path = save,
                                            .aside = run.docs / "Saves" / "Slot_00000001.save.~moxi",
                                            .asideProof = disk::IdentityProof(
                                                run.docs / "Saves" / "Slot_00000001.save.~moxi")}),
        // A set-aside name that is not beside its file.
        run.Folders() + disk::EncodeRecord({.kind = Kind::SetAside,
                                            .path = run.docs / "MOXI" / "Settings.ini",
                                            .aside = run.docs / "MOXI" / "Other.ini"}),
        // Said to be committed, then more.
        run.Folders() + disk::EncodeRecord({.kind = Kind::Committed}) +
            MoveRecord(run.release / "d3d11.dll", run.Bin() / "d3d11.dll"),
        // A record that names more than its kind of change: the game's own
        // program or the save as a set-aside file the commit removes, a
        // copy with a tree's held files.
        run.Folders() + disk::EncodeRecord({.kind = Kind::Committed,
                                            .aside = run.Bin() / "TS4_x64.exe",
                                            .asideProof = disk::IdentityProof(run.Bin() / "TS4_x64.exe")}),
        run.Folders() + disk::EncodeRecord({.kind = Kind::MakeFolders,
                                            .aside = save,
                                            .asideProof = disk::IdentityProof(save),
                                            .folders = {run.docs / "MOXI"}}) +
            disk::EncodeRecord({.kind = Kind::Committed}),
        run.Folders() + disk::EncodeRecord({.kind = Kind::Tree,
                                            .path = run.docs / "MOXI",
                                            .from = run.release / "MOXI",
                                            .aside = save,
                                            .asideProof = disk::IdentityProof(save)}) +
            disk::EncodeRecord({.kind = Kind::Committed}),
        run.Folders() + disk::EncodeRecord({.kind = Kind::Copy,
                                            .path = run.docs / "MOXI" / "Sidecar.ini",
                                            .from = run.release / "MOXI" / "Sidecar.ini",
                                            .held = {{"Settings.ini", run.docs / "MOXI" / "Settings.ini.~moxi",
                                                      disk::IdentityProof(run.docs / "MOXI" / "Settings.ini")}}}) +
            disk::EncodeRecord({.kind = Kind::Committed}),
    };
    for (std::size_t i = 0; i < journals.size(); ++i) {
        SCOPED_TRACE(i);
        WriteJournal(run.file, journals[i]);
        const TreeSnapshot before = SnapshotTree(temp.Path());
        std::vector<LogLine> lines;
        EXPECT_EQ(Recover(run.file, lines), Recovery::CannotPutBack);
        ASSERT_FALSE(lines.empty());
        // Refused whole, before any step: not a step that happened to find
        // nothing of its own.
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines.back().level, LogLevel::Error);
        EXPECT_NE(lines.back().text.find(" is refused: "), std::string::npos) << lines.back().text;
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
    }
#ifndef _WIN32
    // Writable by others.
    WriteJournal(run.file, run.Folders());
    fs::permissions(run.file, fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(run.file, lines), Recovery::CannotPutBack);
    EXPECT_TRUE(fs::exists(run.file));
#endif
}

// Hidden leftovers of installers before the journal: each is named; it goes
// back to its own name, or away when the file there is the same, or to a
// name the player sees when it holds other bytes. Simulated: named only.
TEST(OldLeftovers, AreNamedAndNeverDeletedWithOtherBytes)
{
    for (const bool simulate : {false, true}) {
        SCOPED_TRACE(simulate ? "simulated" : "real");
        TempFolder temp;
        const fs::path bin = temp.Path() / "game" / "Game" / "Bin";
        const fs::path docs = temp.Path() / "docs";
        PutFile(bin / ".d3d11.dll.moxi-undo", "MZ other program");
        PutFile(docs / "MOXI" / "Settings.ini", "release defaults");
        PutFile(docs / "MOXI" / ".Settings.ini.moxi-undo", "the player's own");
        PutFile(docs / "Mods" / "MOXI Mod" / "Sub" / "moxi.ts4script", "script");
        PutFile(docs / "Mods" / "MOXI Mod" / "Sub" / ".moxi.ts4script.moxi-undo-2", "script");
        PutFile(docs / "Mods" / "Other" / ".x.moxi-undo", "not MOXI's place");
        const TreeSnapshot before = SnapshotTree(temp.Path());

        StringLogView view;
        {
            InstallLog log(view);
            PutRightOldLeftovers(temp.Path() / "game", docs, simulate, log);
        }
        const auto lines = LogLines(view.page);
        const std::string cut = ", left by an installation of MOXI that was cut off";
        EXPECT_TRUE(HasLine(lines, WarningLine("Putting back " + QuotedPathText(bin / "d3d11.dll") + " from " +
                                               QuotedPathText(bin / ".d3d11.dll.moxi-undo") + cut)));
        EXPECT_TRUE(HasLine(lines, WarningLine("Keeping " + QuotedPathText(docs / "MOXI" / ".Settings.ini.moxi-undo") +
                                               cut + ", as " +
                                               QuotedPathText(docs / "MOXI" / "Settings.ini.interrupted") +
                                               ": it holds an earlier \"Settings.ini\"")));
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const LogLine& line) { return line.level == LogLevel::Warning; }),
                  3);
        if (simulate) {
            EXPECT_EQ(SnapshotTree(temp.Path()), before);
            continue;
        }
        EXPECT_EQ(FileBytes(bin / "d3d11.dll"), "MZ other program");
        EXPECT_EQ(FileBytes(docs / "MOXI" / "Settings.ini.interrupted"), "the player's own");
        EXPECT_EQ(FileBytes(docs / "MOXI" / "Settings.ini"), "release defaults");
        for (const auto& [path, what] : SnapshotTree(temp.Path()))
            EXPECT_TRUE(path.find(".moxi-undo") == std::string::npos || path.starts_with("docs/Mods/Other")) << path;
    }
}

// A file 20 characters short of the longest path Windows takes without
// long-path support (MAX_PATH: 259 characters and the NUL) is set aside
// and put back: the set-aside name adds only a few characters.
TEST(SetAsideName, FitsAFileTwentyCharactersShortOfMaxPath)
{
    TempFolder temp;
    const std::size_t length = 259 - 20;
    const std::size_t base = temp.Path().native().size() + 1;
    ASSERT_LT(base + 40, length);
    fs::path file = temp.Path();
    while (file.native().size() + 1 + 100 + 30 < length)
        file /= std::string(99, 'f');
    // Settings.ini, padded to the length.
    file /= "Settings" + std::string(length - file.native().size() - 1 - 12, 'x') + ".ini";
    ASSERT_EQ(file.native().size(), length);
    PutFile(file, "the player's");

    {
        disk::ChangeJournal journal;
        disk::WriteBytes(file, "new");
        fs::path aside = file;
        aside += ".~moxi";
        EXPECT_EQ(FileBytes(aside), "the player's");
        EXPECT_EQ(Undo(journal).back(), AllBack);
    }
    EXPECT_EQ(FileBytes(file), "the player's");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

namespace {

// The journal of an installation that went through and left the DLL it
// replaced set aside.
void CommittedWithTheEarlierDllLeft(const JournalOnDisk& run)
{
    PutFile(run.Bin() / "d3d11.dll", "MZ moxi");
    PutFile(run.Bin() / "d3d11.dll.~moxi", "MZ earlier");
    WriteJournal(run.file, run.Folders() +
                               MoveRecord(run.release / "d3d11.dll", run.Bin() / "d3d11.dll",
                                          run.Bin() / "d3d11.dll.~moxi") +
                               disk::EncodeRecord({.kind = Kind::Committed}));
}

} // namespace

// An installation that went through but could not remove a set-aside file
// (a DLL a running program held) keeps its journal; the next start removes
// the file and then the journal, and puts nothing back.
TEST(JournalRecovery, AfterACommitOnlyRemovesWhatWasLeftSetAside)
{
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    CommittedWithTheEarlierDllLeft(run);
    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(run.file, lines), Recovery::PutBack);
    EXPECT_EQ(FileBytes(run.Bin() / "d3d11.dll"), "MZ moxi");
    EXPECT_FALSE(fs::exists(run.Bin() / "d3d11.dll.~moxi"));
    EXPECT_FALSE(fs::exists(run.release / "d3d11.dll"));
    EXPECT_FALSE(fs::exists(run.file));
    EXPECT_FALSE(HasLine(lines, WarningLine(InterruptedLine)));
}

// A set-aside file that the next start cannot remove either (a DLL that a
// running program holds) keeps the journal of the installation that went
// through: the start after it removes the file, and only then the journal.
TEST(JournalRecovery, AfterACommitASetAsideFileThatCannotBeRemovedKeepsTheJournal)
{
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    CommittedWithTheEarlierDllLeft(run);
    std::vector<LogLine> lines;
    const disk::unhooked::UndoHook before = disk::unhooked::SetUndoHook([] {
        throw fs::filesystem_error("cannot remove", std::make_error_code(std::errc::device_or_resource_busy));
    });
    const Recovery held = Recover(run.file, lines);
    disk::unhooked::SetUndoHook(before);
    EXPECT_EQ(held, Recovery::CannotPutBack);
    const std::string couldNot = "Could not remove " + QuotedPathText(run.Bin() / "d3d11.dll.~moxi");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) {
        return line.level == LogLevel::Warning && line.text.starts_with(couldNot);
    })) << couldNot;
    EXPECT_EQ(FileBytes(run.Bin() / "d3d11.dll.~moxi"), "MZ earlier");
    EXPECT_TRUE(fs::exists(run.file));

    EXPECT_EQ(Recover(run.file, lines), Recovery::PutBack);
    EXPECT_EQ(FileBytes(run.Bin() / "d3d11.dll"), "MZ moxi");
    EXPECT_FALSE(fs::exists(run.Bin() / "d3d11.dll.~moxi"));
    EXPECT_FALSE(fs::exists(run.file));
}

// What came after the cut is never taken for the installation's own: each
// case makes an installation's changes under a journal on disk, is cut off,
// then changes the disk as a player or another program would; recovery
// puts back only the files it can tell as its own, and what else lies in
// their places stays.
struct AfterTheCut {
    const char* name;
    std::function<void(const JournalOnDisk& run)> install; // under the journal, then cut
    std::function<void(const JournalOnDisk& run)> after;
    std::function<void(const JournalOnDisk& run)> check;
    Recovery outcome;
};

class AfterTheCutCase : public testing::TestWithParam<AfterTheCut> {};

// What the free-space check reckons for a tree's record, from the listing
// ahead of the move, holds the record the move writes: with long names, a
// destination whose files the move replaces (and names again set aside),
// and on another drive, where each file is known by its bytes.
TEST(JournalRoom, ReckonedAheadHoldsTheTreesRecord)
{
    for (const bool otherDrive : {false, true}) {
        SCOPED_TRACE(otherDrive ? "release on another drive" : "one drive");
        TempFolder temp;
#ifndef _WIN32
        const OtherVolumeFolder other;
        if (otherDrive && !other.Available())
            GTEST_SKIP() << other.WhyNot();
        const fs::path release = (otherDrive ? other.Path() : temp.Path()) / "release" / "MOXI";
#else
        if (otherDrive)
            continue;
        const fs::path release = temp / "release" / "MOXI";
#endif
        const JournalOnDisk run = MakeRun(temp.Path());
        const std::string longName(120, 'n');
        for (int i = 0; i < 40; ++i) {
            const fs::path name = fs::path(longName + std::to_string(i / 10)) / (longName + std::to_string(i));
            PutFile(release / name, "release");
            if (i % 2 == 0)
                PutFile(run.docs / "MOXI" / name, "the player's");
        }
        disk::ChangeJournal journal;
        journal.AttachFile(std::make_unique<disk::JournalFile>(run.file, run.game, run.docs, run.release));
        const std::uintmax_t reckoned = disk::ListTreeAhead(release, run.docs / "MOXI");
        const std::uintmax_t before = fs::file_size(run.file);
        disk::BeginTreeMove(release, run.docs / "MOXI");
        const std::uintmax_t record = fs::file_size(run.file) - before;
        EXPECT_GE(reckoned, record);
        EXPECT_GT(record, 40 * longName.size());
        journal.Close();
    }
}

TEST_P(AfterTheCutCase, RecoveryActsOnlyOnWhatItCanTellAsItsOwn)
{
    const AfterTheCut& c = GetParam();
    TempFolder temp;
    const JournalOnDisk run = MakeRun(temp.Path());
    {
        disk::ChangeJournal journal;
        journal.AttachFile(std::make_unique<disk::JournalFile>(run.file, run.game, run.docs, run.release));
        c.install(run);
    }
    // What the player does comes a tick of the file system's clock later at
    // least, as anything after a cut does: a file made anew under a number
    // the system gives again (Wine's file index is the inode) has a time of
    // its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.after(run);
    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(run.file, lines), c.outcome);
    c.check(run);
    // Started again, it ends the same and changes nothing more.
    const TreeSnapshot once = SnapshotTree(temp.Path());
    if (fs::exists(run.file)) {
        EXPECT_EQ(Recover(run.file, lines), c.outcome);
        EXPECT_EQ(SnapshotTree(temp.Path()), once);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AfterTheCutCase,
    testing::Values(
        // Another program's DLL was kept aside and MOXI's moved in; after
        // the cut the other program installs its new version.
        AfterTheCut{"AnotherProgramsNewDll",
                    [](const JournalOnDisk& r) {
                        PutFile(r.Bin() / "d3d11.dll", "MZ other 1.0");
                        PutFile(r.release / "d3d11.dll", "MZ moxi");
                        disk::Rename(r.Bin() / "d3d11.dll", r.Bin() / "d3d11.dll.before-moxi");
                        disk::Rename(r.release / "d3d11.dll", r.Bin() / "d3d11.dll");
                    },
                    [](const JournalOnDisk& r) {
                        fs::remove(r.Bin() / "d3d11.dll");
                        PutFile(r.Bin() / "d3d11.dll", "MZ other 2.0");
                    },
                    [](const JournalOnDisk& r) {
                        EXPECT_EQ(FileBytes(r.Bin() / "d3d11.dll"), "MZ other 2.0");
                        EXPECT_EQ(FileBytes(r.Bin() / "d3d11.dll.before-moxi"), "MZ other 1.0");
                    },
                    Recovery::CannotPutBack},
        // The same, put back once by a recovery that was cut off before it
        // removed its journal: the other program's DLL stays.
        AfterTheCut{"AnotherProgramsDllPutBackAlready",
                    [](const JournalOnDisk& r) {
                        PutFile(r.Bin() / "d3d11.dll", "MZ other");
                        PutFile(r.release / "d3d11.dll", "MZ moxi");
                        disk::Rename(r.Bin() / "d3d11.dll", r.Bin() / "d3d11.dll.before-moxi");
                        disk::Rename(r.release / "d3d11.dll", r.Bin() / "d3d11.dll");
                    },
                    [](const JournalOnDisk& r) {
                        fs::rename(r.Bin() / "d3d11.dll", r.release / "d3d11.dll");
                        fs::rename(r.Bin() / "d3d11.dll.before-moxi", r.Bin() / "d3d11.dll");
                    },
                    [](const JournalOnDisk& r) {
                        EXPECT_EQ(FileBytes(r.Bin() / "d3d11.dll"), "MZ other");
                        EXPECT_EQ(FileBytes(r.release / "d3d11.dll"), "MZ moxi");
                        EXPECT_FALSE(fs::exists(r.file));
                    },
                    Recovery::PutBack},
        // The player edits the settings the installation moved in, and
        // unpacks the release again: the edited settings stay.
        AfterTheCut{"EditedSettingsAndTheReleaseUnpackedAgain",
                    [](const JournalOnDisk& r) {
                        PutFile(r.release / "MOXI" / "Settings.ini", "release");
                        disk::BeginTreeMove(r.release / "MOXI", r.docs / "MOXI");
                        disk::CreateDirectories(r.docs / "MOXI");
                        disk::Rename(r.release / "MOXI" / "Settings.ini", r.docs / "MOXI" / "Settings.ini");
                    },
                    [](const JournalOnDisk& r) {
                        PutFile(r.docs / "MOXI" / "Settings.ini.new", "the player's");
                        fs::rename(r.docs / "MOXI" / "Settings.ini.new", r.docs / "MOXI" / "Settings.ini");
                        PutFile(r.release / "MOXI" / "Settings.ini", "release");
                    },
                    [](const JournalOnDisk& r) {
                        EXPECT_EQ(FileBytes(r.docs / "MOXI" / "Settings.ini"), "the player's");
                        EXPECT_EQ(FileBytes(r.release / "MOXI" / "Settings.ini"), "release");
                    },
                    Recovery::CannotPutBack},
        // A file the player puts into MOXI after the cut, and a part that a
        // cut copy left: neither goes into the release.
        AfterTheCut{"AFileThePlayerAddedAndAPart",
                    [](const JournalOnDisk& r) {
                        PutFile(r.release / "MOXI" / "Settings.ini", "release");
                        fs::create_directories(r.docs / "MOXI");
                        disk::BeginTreeMove(r.release / "MOXI", r.docs / "MOXI");
                        disk::Rename(r.release / "MOXI" / "Settings.ini", r.docs / "MOXI" / "Settings.ini");
                    },
                    [](const JournalOnDisk& r) {
                        PutFile(r.docs / "MOXI" / "Presets" / "Mine.ini", "the player's preset");
                        PutFile(r.docs / "MOXI" / "Settings.ini.backup.partial", "half");
                    },
                    [](const JournalOnDisk& r) {
                        EXPECT_EQ(FileBytes(r.release / "MOXI" / "Settings.ini"), "release");
                        EXPECT_EQ(FileBytes(r.docs / "MOXI" / "Presets" / "Mine.ini"), "the player's preset");
                        EXPECT_EQ(FileBytes(r.docs / "MOXI" / "Settings.ini.backup.partial"), "half");
                        EXPECT_FALSE(fs::exists(r.release / "MOXI" / "Presets"));
                    },
                    Recovery::PutBack},
        // The player deletes the release folder after the cut: it is made
        // again for what goes back into it.
        AfterTheCut{"TheReleaseFolderDeleted",
                    [](const JournalOnDisk& r) {
                        PutFile(r.release / "d3d11.dll", "MZ moxi");
                        disk::Rename(r.release / "d3d11.dll", r.Bin() / "d3d11.dll");
                    },
                    [](const JournalOnDisk& r) { fs::remove_all(r.release); },
                    [](const JournalOnDisk& r) {
                        EXPECT_EQ(FileBytes(r.release / "d3d11.dll"), "MZ moxi");
                        EXPECT_FALSE(fs::exists(r.Bin() / "d3d11.dll"));
                    },
                    Recovery::PutBack},
        // A download mark comes back only onto its file: something removed
        // the DLL after the cut, and no empty DLL is made for the mark.
        AfterTheCut{"ADownloadMarkWithoutItsFile",
                    [](const JournalOnDisk& r) {
                        disk::ChangeJournal::Active()->Announce(
                            {.kind = Kind::KeepBytes,
                             .path = PathFromText(PathText(r.Bin() / "d3d11.dll") + ":Zone.Identifier"),
                             .proof = "[ZoneTransfer]\r\nZoneId=3"});
                    },
                    [](const JournalOnDisk&) {},
                    [](const JournalOnDisk& r) {
                        EXPECT_FALSE(fs::exists(r.Bin() / "d3d11.dll"));
                        EXPECT_TRUE(fs::is_empty(r.Bin()));
                    },
                    Recovery::PutBack}),
    [](const testing::TestParamInfo<AfterTheCut>& info) { return std::string(info.param.name); });
