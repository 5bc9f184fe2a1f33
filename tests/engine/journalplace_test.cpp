// Where the journal lives and who may put it right: this run's own folder,
// and the folders of the player's other runs (the other elevation on
// Windows, the player's own under `sudo -E` on Linux), through the fake
// platform; and the one run lock around recovery and the procedures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakeplatform.h"
#include "log/log.h"
#include "loglines.h"
#include "procedures/loggedrun.h"
#include "safetynet/journalfile.h"
#include "safetynet/journalplace.h"
#include "safetynet/runlock.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

#ifdef _WIN32
#include "winetesting.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Runs = Platform::OtherStateFolder::Runs;

namespace {

struct Machine {
    TempFolder temp;
    FakePlatform platform;
    const fs::path own = temp / "own" / "moxi-installer";
    const fs::path other = temp / "other" / "moxi-installer";

    explicit Machine(Runs otherRuns, std::string account = {})
    {
        platform.stateFolder = own;
        platform.otherStateFolders = {{other, otherRuns, std::move(account)}};
        for (const char* folder : {"game", "docs", "release"})
            fs::create_directories(temp / folder);
    }

    // An installation cut off right after it started, its journal in a
    // folder, as the installer leaves it.
    fs::path InterruptedIn(const fs::path& folder) const
    {
        const fs::path file = folder / "installation.journal";
        const disk::JournalFile journal(file, temp / "game", temp / "docs", temp / "release");
        return file;
    }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Texts(const std::vector<LogLine>& lines)
{
    std::string texts;
    for (const LogLine& line : lines)
        texts += line.text + "\n";
    return texts;
}

Recovery Recover(std::vector<LogLine>& lines)
{
    StringLogView view;
    Recovery outcome;
    {
        InstallLog log(view);
        outcome = RecoverInterruptedInstallation(false, log);
    }
    lines = LogLines(view.page);
    return outcome;
}

// A journal this account's disk checks refuse, as they refuse one of another
// account: writable by others. Wine trusts every file of its user.
bool MakeAnotherAccounts(const fs::path& journal)
{
#ifdef _WIN32
    static_cast<void>(journal);
    return false;
#else
    fs::permissions(journal, fs::perms::group_write, fs::perm_options::add);
    return true;
#endif
}

} // namespace

TEST(JournalPlace, TheJournalLivesInTheRunsOwnFolder)
{
    Machine machine(Runs::Elevated);
    const ScopedPlatform scoped(machine.platform);
    EXPECT_EQ(InstallationJournalPath(), machine.own / "installation.journal");
}

// A journal of the other runs is theirs to put right: this run says whose
// and how, leaves it and its own journal as they are, and starts nothing.
struct OtherRunsCase {
    const char* name;
    Runs runs;
    const char* says;
};

void PrintTo(const OtherRunsCase& c, std::ostream* out) { *out << c.name; }

class OtherRunsJournal : public testing::TestWithParam<OtherRunsCase> {};

TEST_P(OtherRunsJournal, IsNamedAndNothingChanges)
{
    Machine machine(GetParam().runs, "player");
    const ScopedPlatform scoped(machine.platform);
    const fs::path theirs = machine.InterruptedIn(machine.other);
    if (!MakeAnotherAccounts(theirs))
        GTEST_SKIP() << "Wine trusts every file of its user: no journal of another run can be made here";
    const fs::path mine = machine.InterruptedIn(machine.own);
    const TreeSnapshot before = SnapshotTree(machine.temp.Path());

    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(lines), Recovery::CannotPutBack);
    ASSERT_EQ(lines.size(), 1u) << Texts(lines);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_TRUE(Contains(lines[0].text, GetParam().says)) << lines[0].text;
    EXPECT_TRUE(Contains(lines[0].text, QuotedPathText(theirs))) << lines[0].text;
    EXPECT_TRUE(Contains(lines[0].text, "Nothing was changed")) << lines[0].text;
    EXPECT_EQ(SnapshotTree(machine.temp.Path()), before);
    EXPECT_TRUE(fs::exists(mine));
}

INSTANTIATE_TEST_SUITE_P(
    Places, OtherRunsJournal,
    testing::Values(OtherRunsCase{"NotElevatedFindsAnElevatedRunsJournal", Runs::Elevated, "as administrator"},
                    OtherRunsCase{"ElevatedFindsARunsWithoutElevation", Runs::NotElevated,
                                  "without administrator rights"},
                    OtherRunsCase{"RootFindsThePlayersUnderSudo", Runs::OtherAccount,
                                  "ran as the account \"player\""}),
    [](const testing::TestParamInfo<OtherRunsCase>& info) { return std::string(info.param.name); });

// A journal of this account's own in the other folder, left there by an
// earlier version (root's record in the player's home), is put right like
// its own one.
TEST(JournalPlace, ItsOwnJournalInAnotherRunsFolderIsPutRight)
{
    Machine machine(Runs::OtherAccount, "player");
    const ScopedPlatform scoped(machine.platform);
    const fs::path journal = machine.InterruptedIn(machine.other);

    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(lines), Recovery::PutBack) << Texts(lines);
    EXPECT_FALSE(fs::exists(journal));
}

// A journal in its own folder that another account owns (left by an
// earlier run as root): named, with what to do, and left as it is.
TEST(JournalPlace, AnotherAccountsJournalInItsOwnFolderSaysWhatToDo)
{
    Machine machine(Runs::Elevated);
    const ScopedPlatform scoped(machine.platform);
    const fs::path journal = machine.InterruptedIn(machine.own);
    if (!MakeAnotherAccounts(journal))
        GTEST_SKIP() << "Wine trusts every file of its user: no journal of another account can be made here";
    const TreeSnapshot before = SnapshotTree(machine.temp.Path());

    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(lines), Recovery::CannotPutBack);
    ASSERT_EQ(lines.size(), 1u) << Texts(lines);
    EXPECT_TRUE(Contains(lines[0].text, QuotedPathText(journal))) << lines[0].text;
    EXPECT_TRUE(Contains(lines[0].text, "belongs to the account")) << lines[0].text;
    EXPECT_TRUE(Contains(lines[0].text, "run the installer as that account once more")) << lines[0].text;
    EXPECT_FALSE(Contains(lines[0].text, "Permission denied")) << lines[0].text;
    EXPECT_EQ(SnapshotTree(machine.temp.Path()), before);
}

// Nothing anywhere: nothing to say, and no folder is made for looking.
TEST(JournalPlace, NoJournalAnywhereMakesNothing)
{
    Machine machine(Runs::NotElevated);
    const ScopedPlatform scoped(machine.platform);
    const TreeSnapshot before = SnapshotTree(machine.temp.Path());
    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(lines), Recovery::NothingToDo);
    EXPECT_TRUE(lines.empty()) << Texts(lines);
    EXPECT_EQ(SnapshotTree(machine.temp.Path()), before);
}

#ifndef _WIN32
// The lock held by another process (a child that takes it and waits):
// recovery and the procedures say so and do nothing; once it has ended,
// they run.
TEST(RunLock, AnotherProcessHoldingItStopsRecoveryAndTheProcedures)
{
    Machine machine(Runs::NotElevated);
    const ScopedPlatform scoped(machine.platform);
    const fs::path journal = machine.InterruptedIn(machine.own);

    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        const RunLock lock;
        const char held = lock.Held() ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        char go = 0;
        _exit(read(release[0], &go, 1) == 1 ? 0 : 1);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');

    EXPECT_FALSE(RunLock().Held());
    std::vector<LogLine> lines;
    EXPECT_EQ(Recover(lines), Recovery::CannotPutBack);
    EXPECT_EQ(lines, std::vector<LogLine>{ErrorLine(AnotherRunLine)});
    EXPECT_TRUE(fs::exists(journal));

    bool ran = false;
    StringLogView view;
    const LoggedRun run = RunUnderLog(view, UninstallFailedLine, [&](InstallLog&) { return ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(run.anotherRunRunning);
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(LogLines(view.page), std::vector<LogLine>{ErrorLine(std::string(UninstallFailedLine) + AnotherRunLine)});

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);

    EXPECT_EQ(Recover(lines), Recovery::PutBack) << Texts(lines);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(RunUnderLog(view, UninstallFailedLine, [&](InstallLog&) { return ran = true; }).completed);
    EXPECT_TRUE(ran);
}
#endif

// Within one process the lock is taken again freely (the command line holds
// it for the whole command).
TEST(RunLock, IsTakenAgainWithinTheProcess)
{
    Machine machine(Runs::NotElevated);
    const ScopedPlatform scoped(machine.platform);
    const RunLock outer;
    ASSERT_TRUE(outer.Held());
    EXPECT_TRUE(RunLock().Held());
    bool ran = false;
    StringLogView view;
    EXPECT_TRUE(RunUnderLog(view, InstallFailedLine, [&](InstallLog&) { return ran = true; }).completed);
    EXPECT_TRUE(ran);
}
