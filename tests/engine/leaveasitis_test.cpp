// An interrupted installation left as it is, and the set-aside files that
// outlive their journal.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diskfaults.h"
#include "disk/primitives.h"
#include "fakeplatform.h"
#include "log/log.h"
#include "loglines.h"
#include "safetynet/journal.h"
#include "safetynet/journalfile.h"
#include "safetynet/leaveasitis.h"
#include "safetynet/oldleftovers.h"
#include "safetynet/wayson.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

// An interrupted run's three folders and its journal, in a platform whose
// journal place is the test's own.
struct Interrupted {
    // The state and release folders are only named here, not made: WriteJournal makes the first,
    // and a test that needs the second makes it itself.
    explicit Interrupted(const fs::path& root)
        : game(root / "game"), docs(root / "docs"), release(root / "release"), journal(root / "state" / "installation.journal")
    {
        platform.stateFolder = journal.parent_path();
        fs::create_directories(game / "Game" / "Bin");
        fs::create_directories(docs);
    }

    // Writes a single record, the three folders, with no change after it. The set-aside files are
    // therefore not listed in the journal, and the code under test has to find them by looking in
    // those folders. The LockedFile is a temporary, gone at the end of its statement.
    void WriteJournal() const
    {
        disk::primitives::MakePrivateFolder(journal.parent_path());
        const disk::JournalRecord folders{.kind = disk::JournalRecord::Kind::Folders, .folders = {game, docs, release}};
        disk::primitives::LockedFile::CreateNew(journal)->AppendDurably(disk::EncodeRecord(folders));
    }

    fs::path Bin() const { return game / "Game" / "Bin"; }
    fs::path Moxi() const { return docs / "MOXI"; }

    // Must stay above `use`, which is built from it: members are destroyed in reverse order, so
    // the scope ends while the platform still exists.
    FakePlatform platform;
    ScopedPlatform use{platform};
    fs::path game, docs, release, journal;
};

// The inner block destroys the log before the page is read, so whatever it writes at its end is on
// the page too. A result leaves the callable through a captured variable, as `outcome` does in the
// tests.
template <typename Run>
std::vector<LogLine> Logged(Run run)
{
    StringLogView view;
    {
        InstallLog log(view);
        run(log);
    }
    return LogLines(view.page);
}

bool HasLine(const std::vector<LogLine>& lines, const LogLine& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::string Cut = ", left by an installation of MOXI that was cut off";

} // namespace

// Every set-aside file of the journal's places goes to a name the player
// sees, by the rule of older leftovers; the journal goes. Simulated: the
// same lines, nothing changed.
TEST(LeaveInterrupted, GivesSetAsideFilesVisibleNamesAndRemovesTheJournal)
{
    for (const bool simulate : {false, true}) {
        SCOPED_TRACE(simulate ? "simulated" : "real");
        TempFolder temp;
        Interrupted run(temp.Path());
        PutFile(run.Bin() / "d3d11.dll", "MZ moxi");
        // No file has this name without the ending, so it can simply go back to it.
        PutFile(run.Bin() / "d3d11.dll.moxi-record.~moxi", "an older record");
        PutFile(run.Moxi() / "Settings.ini", "release defaults");
        // Settings.ini is taken and holds other bytes, so this file cannot go back and must not be
        // lost: it becomes Settings.ini.interrupted. The next one, .~moxi2, holds the same bytes
        // as Settings.ini and is removed.
        PutFile(run.Moxi() / "Settings.ini.~moxi", "the player's own");
        PutFile(run.Moxi() / "Settings.ini.~moxi2", "release defaults");
        // Lies one folder below the mod's own, so the search has to go down into subfolders.
        PutFile(run.docs / "Mods" / "MOXI Mod" / "Sub" / "a.ts4script.~moxi", "older script");
        PutFile(run.docs / "Mods" / "Other" / "x.~moxi", "not MOXI's place");
        PutFile(run.Moxi() / ".Old.ini.moxi-undo", "an older installer's: the next run's");
        run.WriteJournal();
        // Taken after the journal is written, so the simulated run is also held to leaving the
        // journal in place.
        const TreeSnapshot before = SnapshotTree(temp.Path());

        Leaving outcome{};
        const auto lines = Logged([&](InstallLog& log) { outcome = LeaveInterruptedInstallation(simulate, log); });
        EXPECT_EQ(outcome, Leaving::Left);
        EXPECT_TRUE(HasLine(lines, WarningLine("Putting back " + QuotedPathText(run.Bin() / "d3d11.dll.moxi-record") +
                                               " from " + QuotedPathText(run.Bin() / "d3d11.dll.moxi-record.~moxi") +
                                               Cut)));
        EXPECT_TRUE(HasLine(lines, WarningLine("Keeping " + QuotedPathText(run.Moxi() / "Settings.ini.~moxi") + Cut +
                                               ", as " + QuotedPathText(run.Moxi() / "Settings.ini.interrupted") +
                                               ": it holds an earlier \"Settings.ini\"")));
        EXPECT_TRUE(HasLine(lines, WarningLine("Removing " + QuotedPathText(run.Moxi() / "Settings.ini.~moxi2") +
                                               ", the same as " + QuotedPathText(run.Moxi() / "Settings.ini") + Cut)));
        EXPECT_TRUE(HasLine(lines, WarningLine("Removing the record " + QuotedPathText(run.journal))));
        if (simulate) {
            EXPECT_EQ(SnapshotTree(temp.Path()), before);
            continue;
        }
        EXPECT_FALSE(fs::exists(run.journal));
        EXPECT_EQ(FileBytes(run.Bin() / "d3d11.dll.moxi-record"), "an older record");
        EXPECT_EQ(FileBytes(run.Moxi() / "Settings.ini.interrupted"), "the player's own");
        EXPECT_EQ(FileBytes(run.Moxi() / "Settings.ini"), "release defaults");
        EXPECT_EQ(FileBytes(run.docs / "Mods" / "MOXI Mod" / "Sub" / "a.ts4script"), "older script");
        EXPECT_TRUE(fs::exists(run.docs / "Mods" / "Other" / "x.~moxi"));
        EXPECT_TRUE(fs::exists(run.Moxi() / ".Old.ini.moxi-undo"));
        EXPECT_FALSE(fs::exists(run.Moxi() / "Settings.ini.~moxi2"));
    }
}

// No journal: nothing to do. A file that cannot be renamed is named, and
// the journal stays for another try.
TEST(LeaveInterrupted, KeepsTheJournalWhenAFileCannotBeHandedOver)
{
    TempFolder temp;
    Interrupted run(temp.Path());
    Leaving outcome{};
    Logged([&](InstallLog& log) { outcome = LeaveInterruptedInstallation(false, log); });
    EXPECT_EQ(outcome, Leaving::NothingToDo);

    PutFile(run.Moxi() / "Settings.ini.~moxi", "the player's own");
    run.WriteJournal();
    std::vector<LogLine> lines;
    {
        // The fault lives to the end of this block, so the second try below can rename again.
        const auto fault = DiskFaults::FailChange(1, disk::Change::Rename);
        lines = Logged([&](InstallLog& log) { outcome = LeaveInterruptedInstallation(false, log); });
    }
    EXPECT_EQ(outcome, Leaving::NotLeft);
    EXPECT_TRUE(fs::exists(run.journal));
    EXPECT_TRUE(fs::exists(run.Moxi() / "Settings.ini.~moxi"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().level, LogLevel::Error);
    EXPECT_NE(lines.back().text.find(QuotedPathText(run.journal)), std::string::npos);

    // The kept journal is what makes this second try possible. Settings.ini does not exist here,
    // so the file gets its plain name back instead of becoming Settings.ini.interrupted.
    Logged([&](InstallLog& log) { outcome = LeaveInterruptedInstallation(false, log); });
    EXPECT_EQ(outcome, Leaving::Left);
    EXPECT_EQ(FileBytes(run.Moxi() / "Settings.ini"), "the player's own");
}

// After a recovery that could not put everything back: the journal's path,
// the release folder that is gone, and the two ways on.
TEST(LeaveInterrupted, TheWaysOnNameTheJournalAndAReleaseFolderThatIsGone)
{
    TempFolder temp;
    Interrupted run(temp.Path());
    run.WriteJournal();
    // The folder is made in the first round and removed in the second, under one and the same
    // journal, so only its presence differs between the two logs.
    for (const bool releaseThere : {true, false}) {
        SCOPED_TRACE(releaseThere ? "release there" : "release gone");
        if (releaseThere)
            fs::create_directories(run.release);
        else
            fs::remove_all(run.release);
        // Only the journal's path is handed over; the release folder's path has to come from the
        // journal's Folders record.
        const auto lines = Logged([&](InstallLog& log) { LogWaysOn(run.journal, log); });
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().level, LogLevel::Error);
        EXPECT_NE(lines.front().text.find(QuotedPathText(run.journal)), std::string::npos);
        const bool namesRelease = std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) {
            return line.text.find(QuotedPathText(run.release) + " is gone") != std::string::npos;
        });
        EXPECT_EQ(namesRelease, !releaseThere);
        EXPECT_NE(lines.back().text.find("leave everything as it is"), std::string::npos);
    }
}

// The journal's set-aside names among older leftovers: handled only when no
// journal speaks for them, and never once this run's own journal has
// recorded a change.
TEST(OldLeftovers, TakeTheJournalsSetAsideNamesOnlyWhenNoJournalSpeaksForThem)
{
    TempFolder temp;
    Interrupted run(temp.Path());
    const auto putRight = [&] {
        return Logged([&](InstallLog& log) { PutRightOldLeftovers(run.game, run.docs, false, log); });
    };
    PutFile(run.Moxi() / "Settings.ini.~moxi", "the player's own");

    // An interrupted installation's journal waits: its files are its own.
    run.WriteJournal();
    EXPECT_TRUE(putRight().empty());
    EXPECT_TRUE(fs::exists(run.Moxi() / "Settings.ini.~moxi"));
    // Removed by hand, or it would keep holding back the calls below.
    fs::remove(run.journal);

    {
        // This run's journal, once it has changed something.
        disk::ChangeJournal journal;
        // Announcing is enough; Sidecar.ini itself is not written. It is another file than the one
        // set aside, so what holds the leftovers back is that the journal has a record at all, not
        // which path it names.
        journal.Announce({.kind = disk::JournalRecord::Kind::Write, .path = run.Moxi() / "Sidecar.ini"});
        EXPECT_TRUE(putRight().empty());
        EXPECT_TRUE(fs::exists(run.Moxi() / "Settings.ini.~moxi"));
    }
    {
        // Before its first change: what lies there is an earlier run's.
        disk::ChangeJournal journal;
        const auto lines = putRight();
        EXPECT_TRUE(HasLine(lines, WarningLine("Putting back " + QuotedPathText(run.Moxi() / "Settings.ini") +
                                               " from " + QuotedPathText(run.Moxi() / "Settings.ini.~moxi") + Cut)));
        EXPECT_EQ(FileBytes(run.Moxi() / "Settings.ini"), "the player's own");
    }
    // No journal at all.
    PutFile(run.Bin() / "d3d11.dll.before-moxi.~moxi3", "MZ other program");
    // Only the last ending comes off: d3d11.dll.before-moxi.~moxi3 becomes d3d11.dll.before-moxi,
    // not d3d11.dll.
    putRight();
    EXPECT_EQ(FileBytes(run.Bin() / "d3d11.dll.before-moxi"), "MZ other program");
}

// Which names stand for which files.
TEST(OldLeftovers, SetAsideNamesAndTheirOriginals)
{
    // None of these files is created, so the answer has to come from the name alone.
    const fs::path folder = fs::path("x") / "y";
    // Two patterns count: an ending .~moxi with optional digits, and a leading dot together with
    // an ending .moxi-undo, which may have a dash and digits after it. One ending comes off at a
    // time, so a.~moxi.~moxi gives a.~moxi. A bare .~moxi would leave an empty name and does not
    // count.
    const std::pair<const char*, const char*> cases[] = {
        {"Settings.ini.~moxi", "Settings.ini"},
        {"Settings.ini.~moxi12", "Settings.ini"},
        {".Settings.ini.moxi-undo", "Settings.ini"},
        {".Settings.ini.moxi-undo-2", "Settings.ini"},
        {"a.~moxi.~moxi", "a.~moxi"},
        {"Settings.ini.~moxix", nullptr},
        {"Settings.ini.~moxi-2", nullptr},
        {".~moxi", nullptr},
        {"Settings.ini", nullptr},
        {"Settings.ini.moxi-undo", nullptr},
    };
    for (const auto& [name, original] : cases) {
        SCOPED_TRACE(name);
        const auto found = SetAsideOriginal(folder / name);
        // Null is handled first, as it cannot be joined to a path. The other branch compares
        // optionals, so a missing answer is a failed check and not a read of an empty optional.
        if (original == nullptr)
            EXPECT_FALSE(found);
        else
            EXPECT_EQ(found, std::optional<fs::path>(folder / original));
    }
}
