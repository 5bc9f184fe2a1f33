// The Linux build against a real Wine prefix, made by wineboot with the
// game's registry value added by `wine reg add ... /reg:32` (the 32-bit view
// only) and a German documents folder: detection, a simulated install, a
// real install and the uninstall. scripts/e2e-wineprefix.sh makes
// the prefix once and runs this test with MOXI_E2E_WINEPREFIX naming it;
// without it the test is skipped. With MOXI_E2E_HOME too, the prefix is
// where a launcher keeps it in that home, and the program finds it there
// by itself, WINEPREFIX unset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "currentfolder.h"
#include "detection/gamefolders.h"
#include "environmentguard.h"
#include "log/log.h"
#include "loglines.h"
#include "peimage.h"
#include "platform/platform.h"
#include "procedures/install.h"
#include "procedures/uninstall.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

const LogLine Complete = InfoLine("Installation complete. Looks like everything worked ok.");

// Every entry of the prefix, links not followed: a file's size and time, a
// link's target, a folder as such (adding to a folder changes its time).
std::map<std::string, std::string> PrefixListing(const fs::path& prefix)
{
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        std::string& what = listing[PathText(entry.path().lexically_relative(prefix))];
        if (entry.is_symlink())
            what = "link -> " + PathText(fs::read_symlink(entry.path()));
        else if (entry.is_directory())
            what = "dir";
        else
            what = std::to_string(entry.file_size()) + " bytes, time " +
                   std::to_string(entry.last_write_time().time_since_epoch().count());
    }
    return listing;
}

bool Contains(const std::vector<LogLine>& lines, const LogLine& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(WinePrefixEndToEnd, DetectsInstallsAndUninstallsInARealPrefix)
{
    const char* prefixText = std::getenv("MOXI_E2E_WINEPREFIX");
    if (prefixText == nullptr || *prefixText == '\0')
        GTEST_SKIP() << "MOXI_E2E_WINEPREFIX names no Wine prefix; scripts/e2e-wineprefix.sh makes one and runs "
                        "this test against it";
    const fs::path prefix = PathFromText(prefixText);
    ASSERT_TRUE(fs::is_regular_file(prefix / "system.reg")) << PathText(prefix) << " is no Wine prefix";

    EnvironmentGuard environment;
    if (const char* home = std::getenv("MOXI_E2E_HOME"); home != nullptr && *home != '\0') {
        environment.Set("HOME", home);
        for (const char* variable : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            environment.Unset(variable);
    } else {
        environment.Set("WINEPREFIX", prefixText);
    }
    ScopedPlatform native(CurrentPlatform()); // a fresh Documents folder cache

    // The value is only where 32-bit programs look.
    const auto readGameValue = [](Platform::RegistryView view) {
        return CurrentPlatform().ReadLocalMachineValue(u"SOFTWARE\\Maxis\\The Sims 4", u"Install Dir", 260, view);
    };
    ASSERT_EQ(readGameValue(Platform::RegistryView::Native).status, win32status::FileNotFound)
        << "the prefix has the value in the native view; make it afresh: scripts/e2e-wineprefix.sh --fresh";
    EXPECT_EQ(readGameValue(Platform::RegistryView::Wow64_32).status, win32status::Success);

    // Only "Die Sims 4" is there: an English system finds no documents
    // folder, a German one ("de-DE", which no whole name of the table
    // matches) finds it through its language.
    environment.Set("LC_ALL", "C");
    EXPECT_EQ(FindDocsDir(), std::nullopt);
    environment.Set("LC_ALL", "de_DE.UTF-8");

    // Detection fills both fields: the 32-bit view's value mapped through
    // C:, and Wine's own Documents folder of the prefix's user.
    const auto installDir = FindInstallDir();
    const auto docsDir = FindDocsDir();
    ASSERT_EQ(installDir, prefix / "drive_c" / "Games" / "The Sims 4" / "");
    ASSERT_TRUE(docsDir.has_value());
    EXPECT_TRUE(IsValidInstallDir(*installDir));
    EXPECT_EQ(docsDir->parent_path().parent_path().parent_path().parent_path(), prefix / "drive_c" / "users");
    EXPECT_EQ(docsDir->filename(), "Die Sims 4");

    const fs::path dll = *installDir / GameBinDir / DllItem;
    const fs::path data = *docsDir / DataItem;
    const fs::path mod = *docsDir / "Mods" / ModItem;
    ASSERT_FALSE(fs::exists(dll) || fs::exists(data) || fs::exists(mod))
        << "MOXI is installed in the prefix from an earlier run; make it afresh: scripts/e2e-wineprefix.sh --fresh";

    TempFolder temp;
    const fs::path release = temp / "release";
    peimage::Write(release / DllItem);
    PutFile(release / DataItem / "Settings.ini", "[moxi]\n");
    PutFile(release / ModItem / "x.ts4script", "PK");
    ScopedCurrentFolder inRelease(release);

    // The documents folder lies behind the prefix's Documents link.
    const fs::path documents = fs::canonical(*docsDir);
    const auto prefixBefore = PrefixListing(prefix);
    const auto gameBefore = SnapshotTree(*installDir);
    const auto documentsBefore = SnapshotTree(documents);
    const auto releaseBefore = SnapshotTree(release);

    const auto run = [&](bool simulate) {
        StringLogView view;
        {
            InstallLog log(view);
            Install(*installDir, *docsDir, simulate, log);
        }
        return LogLines(view.page);
    };

    {
        SCOPED_TRACE("simulated install");
        const auto lines = run(true);
        EXPECT_TRUE(Contains(lines, Complete)) << testing::PrintToString(lines);
        EXPECT_EQ(PrefixListing(prefix), prefixBefore);
        EXPECT_EQ(SnapshotTree(documents), documentsBefore);
        EXPECT_EQ(SnapshotTree(release), releaseBefore);
    }
    {
        SCOPED_TRACE("install");
        const auto lines = run(false);
        EXPECT_TRUE(Contains(lines, Complete)) << testing::PrintToString(lines);
        EXPECT_EQ(FileBytes(dll), peimage::Headers());
        EXPECT_EQ(FileBytes(data / "Settings.ini"), "[moxi]\n");
        // Sidecar runs in the prefix: it gets the folder by its drive letter.
        EXPECT_EQ(FileBytes(data / "Sidecar.ini"),
                  "[general]\r\ninstallDirectory = \"C:\\\\Games\\\\The Sims 4\\\\\"");
        EXPECT_EQ(FileBytes(mod / "x.ts4script"), "PK");
        // Moved out of the release (a moved folder's tree stays behind empty).
        EXPECT_FALSE(fs::exists(release / DllItem));
        EXPECT_FALSE(fs::exists(release / DataItem / "Settings.ini"));
        EXPECT_FALSE(fs::exists(release / ModItem / "x.ts4script"));
    }
    {
        SCOPED_TRACE("uninstall");
        StringLogView view;
        {
            InstallLog log(view);
            EXPECT_NO_THROW(Uninstall(*installDir, *docsDir, false, log)) << view.page;
        }
        EXPECT_FALSE(fs::exists(dll));
        EXPECT_FALSE(fs::exists(data));
        EXPECT_FALSE(fs::exists(mod));
        EXPECT_EQ(SnapshotTree(*installDir), gameBefore);
        EXPECT_EQ(SnapshotTree(documents), documentsBefore);
        EXPECT_EQ(PrefixListing(prefix), prefixBefore);
    }
}

} // namespace
