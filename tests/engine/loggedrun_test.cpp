// A procedure run under its log, as the wizards and the command line run
// it, and the lines a view that shows text learns of.

#include <filesystem>
#include <new>
#include <system_error>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fakeplatform.h"
#include "log/installerror.h"
#include "log/log.h"
#include "procedures/loggedrun.h"
#include "text/pathtext.h"

namespace {

// Keeps the page and, beside it, each line as its view learned of it, with
// the page as it stood at that moment.
class LineView final : public LogView {
public:
    void AppendToPage(const std::string& html) override { page += html; }
    void LineWritten(LogLineLevel level, const std::string& message) override
    {
        lines.emplace_back(level, message);
        pageAtLine.push_back(page);
    }

    std::string page;
    std::vector<std::pair<LogLineLevel, std::string>> lines;
    std::vector<std::string> pageAtLine;
};

TEST(LogLines, EachLineReachesTheViewWithItsLevelOnceItsHtmlIsOnThePage)
{
    LineView view;
    {
        InstallLog log(view);
        log.Info("Sims 4 Install Dir: ", "C:\\Games\\The Sims 4\\");
        log.Warning("Backup failed. Source file doesn't exist.");
        log.Error("Installer failed!: a <b> & c");
        log.Notice("Simulate: std::filesystem::rename");
    }
    const std::vector<std::pair<LogLineLevel, std::string>> expected = {
        {LogLineLevel::Info, "Sims 4 Install Dir: C:\\Games\\The Sims 4\\"},
        {LogLineLevel::Warning, "Backup failed. Source file doesn't exist."},
        {LogLineLevel::Error, "Installer failed!: a <b> & c"},
        {LogLineLevel::Notice, "Simulate: std::filesystem::rename"},
    };
    EXPECT_EQ(view.lines, expected);
    ASSERT_EQ(view.pageAtLine.size(), 4u);
    EXPECT_TRUE(view.pageAtLine[0].ends_with("C:\\Games\\The Sims 4\\</font><br />\n"));
    EXPECT_TRUE(view.pageAtLine[3].ends_with("rename</i></font><br />\n"));
}

TEST(LoggedRun, ARunEndsItsDocumentAndSaysHowItWent)
{
    // A platform of the test's own: no state folder, so no run lock that
    // other tests' runs hold.
    FakePlatform platform;
    const ScopedPlatform usePlatform(platform);
    // Went through.
    LineView done;
    LoggedRun run = RunUnderLog(done, InstallFailedLine, [](InstallLog& log) {
        log.Info("Mod installed successfully.");
        return true;
    });
    EXPECT_TRUE(run.completed);
    EXPECT_FALSE(run.raised);
    EXPECT_EQ(done.page, "<html><body>\n<font face=\"Courier New\">Mod installed successfully.</font><br />\n"
                         "</body></html>\n");

    // Stopped, with its own Error line (as Install does).
    LineView stopped;
    run = RunUnderLog(stopped, InstallFailedLine, [](InstallLog&) { return false; });
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(run.raised);

    // Raised: the error's message after the procedure's failure line, at the
    // end of the document.
    LineView raised;
    run = RunUnderLog(raised, UninstallFailedLine, [](InstallLog& log) -> bool {
        log.Info("Uninstalling MOXI...");
        throw InstallError("Unable to remove file: file doesn't exist");
    });
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.raised, "Unable to remove file: file doesn't exist");
    ASSERT_EQ(raised.lines.size(), 2u);
    EXPECT_EQ(raised.lines[1],
              std::pair(LogLineLevel::Error, std::string("Uninstaller failed!: Unable to remove file: file doesn't exist")));
    EXPECT_TRUE(raised.page.ends_with("file doesn't exist</b></font><br />\n</body></html>\n"));
}

// A failed uninstallation names its cause after its Error line, as an
// installation does: here a DLL that another program holds (on Windows its
// deletion is refused as "access denied") is in use.
TEST(LoggedRun, AFailedUninstallationNamesItsCauseInItsLog)
{
    FakePlatform platform;
    const ScopedPlatform usePlatform(platform);
    const std::filesystem::path game = std::filesystem::path("Games") / "The Sims 4";
    const std::filesystem::path dll = game / "Game" / "Bin" / "d3d11.dll";
    platform.heldFiles.insert(dll);
    LineView view;
    FailureCause cause;
    RunUnderLog(
        view, UninstallFailedLine,
        [&](InstallLog&) -> bool {
            throw std::filesystem::filesystem_error("cannot remove", dll,
                                                    std::make_error_code(std::errc::permission_denied));
        },
        ExplainUninstallFailure(game, std::filesystem::path("Documents"), &cause));
    EXPECT_EQ(cause.kind, FailureCause::Kind::InUse);
    ASSERT_EQ(view.lines.size(), 3u);
    EXPECT_EQ(view.lines[0].first, LogLineLevel::Error);
    EXPECT_EQ(view.lines[1], std::pair(LogLineLevel::Warning, QuotedPathText(dll) + " is in use by another program."));
    EXPECT_EQ(view.lines[2].first, LogLineLevel::Info);
}

TEST(LoggedRun, OutOfMemoryPassesOnWithTheDocumentClosed)
{
    // A platform of the test's own: no state folder, so no run lock that
    // other tests' runs hold.
    FakePlatform platform;
    const ScopedPlatform usePlatform(platform);
    LineView view;
    EXPECT_THROW(RunUnderLog(view, InstallFailedLine, [](InstallLog&) -> bool { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_TRUE(view.lines.empty());
    EXPECT_EQ(view.page, "<html><body>\n</body></html>\n");
}

} // namespace
