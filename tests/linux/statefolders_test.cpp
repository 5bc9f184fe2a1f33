// Where a run on Linux keeps its journal, and where it only looks: the
// environment's folder when $HOME is this account's, else (a run as root
// with the player's $HOME, `sudo -E`) its own home from the password
// database.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "environmentguard.h"
#include "log/log.h"
#include "loglines.h"
#include "platform/linux/statefolders.h"
#include "platform/platform.h"
#include "safetynet/journalfile.h"
#include "safetynet/journalplace.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;
using Runs = Platform::OtherStateFolder::Runs;

namespace {

struct StateFoldersCase {
    const char* name;
    std::optional<std::string> xdgStateHome;
    std::optional<std::string> home;
    std::optional<unsigned> homeOwner; // the run is account 1000
    std::optional<fs::path> own;
    std::optional<fs::path> other; // the player's, account "player"
};

void PrintTo(const StateFoldersCase& c, std::ostream* out) { *out << c.name; }

class StateFolderChoice : public testing::TestWithParam<StateFoldersCase> {};

} // namespace

TEST_P(StateFolderChoice, FollowsTheEnvironmentOnlyInTheAccountsOwnHome)
{
    const StateFoldersCase& c = GetParam();
    StateFolderInputs inputs{c.xdgStateHome, c.home, 1000, c.homeOwner, "player", fs::path("/var/own")};
    const StateFolders folders = ChooseStateFolders(inputs);
    EXPECT_EQ(folders.own, c.own);
    if (!c.other) {
        EXPECT_TRUE(folders.others.empty());
        return;
    }
    ASSERT_EQ(folders.others.size(), 1u);
    EXPECT_EQ(folders.others[0].folder, *c.other);
    EXPECT_EQ(folders.others[0].runs, Runs::OtherAccount);
    EXPECT_EQ(folders.others[0].account, "player");
}

INSTANTIATE_TEST_SUITE_P(
    Linux, StateFolderChoice,
    testing::Values(
        StateFoldersCase{"XdgStateHome", "/x/state", "/home/me", 1000, "/x/state/moxi-installer", std::nullopt},
        StateFoldersCase{"RelativeXdgStateHomeCountsNot", "x/state", "/home/me", 1000,
                         "/home/me/.local/state/moxi-installer", std::nullopt},
        StateFoldersCase{"HomeNotThereYet", std::nullopt, "/home/new", std::nullopt,
                         "/home/new/.local/state/moxi-installer", std::nullopt},
        StateFoldersCase{"NoHomeThePasswordDatabases", std::nullopt, std::nullopt, std::nullopt,
                         "/var/own/.local/state/moxi-installer", std::nullopt},
        StateFoldersCase{"AnotherAccountsHome", std::nullopt, "/home/player", 1001,
                         "/var/own/.local/state/moxi-installer", "/home/player/.local/state/moxi-installer"},
        StateFoldersCase{"AnotherAccountsHomeAndXdgStateHome", "/home/player/.state", "/home/player", 1001,
                         "/var/own/.local/state/moxi-installer", "/home/player/.state/moxi-installer"}),
    [](const testing::TestParamInfo<StateFoldersCase>& info) { return std::string(info.param.name); });

// As root with a home of another account, as `sudo -E` runs: its own folder
// is root's, the other account's is only looked into; a journal of that
// account there is named, and nothing is made or changed in that home.
TEST(StateFoldersAsRoot, AnotherAccountsHomeIsOnlyLookedInto)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: a home of another account, as `sudo -E` gives one";
    TempFolder temp;
    const fs::path home = temp / "player";
    fs::create_directories(home);
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(chown(home.c_str(), nobody, nobody), 0);
    EnvironmentGuard environment;
    environment.Set("HOME", PathText(home).c_str());
    environment.Set("XDG_STATE_HOME", nullptr);

    Platform& native = CurrentPlatform();
    const auto own = native.InstallerStateFolder();
    ASSERT_TRUE(own);
    EXPECT_FALSE(PathText(*own).starts_with(PathText(home))) << PathText(*own);
    EXPECT_EQ(own->filename(), "moxi-installer");
    const auto others = native.OtherInstallerStateFolders();
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].folder, home / ".local" / "state" / "moxi-installer");

    const TreeSnapshot empty = SnapshotTree(home);
    StringLogView view;
    {
        InstallLog log(view);
        EXPECT_EQ(RecoverInterruptedInstallation(false, log), Recovery::NothingToDo);
    }
    EXPECT_EQ(SnapshotTree(home), empty);

    // The player's interrupted installation, in the player's folder.
    const fs::path theirs = others[0].folder / "installation.journal";
    {
        const disk::JournalFile journal(theirs, temp / "game", temp / "docs", temp / "release");
    }
    for (fs::path path = theirs; path != home; path = path.parent_path())
        ASSERT_EQ(lchown(path.c_str(), nobody, nobody), 0);
    const TreeSnapshot before = SnapshotTree(home);
    StringLogView named;
    {
        InstallLog log(named);
        EXPECT_EQ(RecoverInterruptedInstallation(false, log), Recovery::CannotPutBack);
    }
    const auto lines = LogLines(named.page);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("ran as the account \"" + others[0].account + "\""), std::string::npos)
        << lines[0].text;
    EXPECT_NE(lines[0].text.find(QuotedPathText(theirs)), std::string::npos) << lines[0].text;
    EXPECT_EQ(SnapshotTree(home), before);
}
