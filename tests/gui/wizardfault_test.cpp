// A disk that fails half way through a procedure run by a wizard's last page:
// the log is closed with the failure at its end, the wizard stays usable, and
// once the user has put things right a second run from the same wizard
// completes.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "dialogexpectations.h"
#include "diskfaults.h"
#include "guitesting.h"
#include "loglines.h"
#include "samplegame.h"
#include "text/pathtext.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

// The log documents on the page, each as its lines; a document without its
// closing frame comes back with an Unreadable line at its end.
std::vector<std::vector<LogLine>> LogDocuments(const std::string& source)
{
    static const std::string open = "<html><body>\n";
    static const std::string close = "</body></html>\n";
    std::vector<std::vector<LogLine>> documents;
    for (std::size_t at = source.find(open); at != std::string::npos;) {
        const std::size_t next = source.find(open, at + open.size());
        const std::string document = source.substr(at, next == std::string::npos ? next : next - at);
        documents.push_back(LogLines(document));
        if (!document.ends_with(close))
            documents.back().push_back({LogLevel::Unreadable, "(not closed)"});
        at = next;
    }
    return documents;
}

// The second file the installation moves (the data folder's Settings.ini)
// cannot be renamed: Install logs the failure itself, puts the DLL back
// into the release and raises nothing; the next run installs.
TEST(InstallWizardDiskFault, FailedRunEndsTheLogAndTheWizardRunsAgain)
{
    SampleGame game;
    const auto fault = DiskFaults::FailChange(2, disk::Change::Rename);
    const auto wizard = std::make_unique<InstallWizardUnderTest>(false);

    std::vector<WizardScript::Step> steps(3, [&] { ClickNext(*wizard); }); // up to "Continue Installation?"
    steps.push_back([&] {
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->pages[3]);
        ASSERT_TRUE(fault.Fired());
        const auto documents = LogDocuments(LogSource(wizard->logView));
        ASSERT_EQ(documents.size(), 1u);
        const InstallFailureEnd end = FindInstallFailure(documents[0]);
        ASSERT_TRUE(end.found);
        EXPECT_EQ(end.error, ErrorLine("Installer failed!: " + fault.Message()));
        EXPECT_EQ(end.further, InfoLine("Further Information: Install Dir Valid? Yes. Docs Dir Valid? Yes."));
        ASSERT_FALSE(end.after.empty());
        EXPECT_EQ(end.after.back(), AllPutBackLine);
        EXPECT_FALSE(fs::exists(game.installDir / GameBinDir / DllItem));
        EXPECT_TRUE(fs::exists(game.release / DllItem));
        EXPECT_TRUE(fs::exists(game.release / DataItem / "Settings.ini"));
        ClickBack(*wizard);
    });
    steps.push_back([&] {
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->pages[2]);
        ClickNext(*wizard); // Yes
    });
    steps.push_back([&] {
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->pages[3]);
        const auto documents = LogDocuments(LogSource(wizard->logView));
        ASSERT_EQ(documents.size(), 2u);
        ASSERT_FALSE(documents[1].empty());
        EXPECT_EQ(documents[1].back(), InfoLine("Installation complete. Looks like everything worked ok."));
        EXPECT_TRUE(fs::exists(game.docsDir / DataItem / "Settings.ini"));
        EXPECT_TRUE(fs::exists(game.docsDir / "Mods" / ModItem / "moxi.ts4script"));
        ClickNext(*wizard); // Finish
    });

    const auto confirm = ExpectMessage(L"Continue Installation?", wxID_YES);
    bool finished = false;
    wxTEST_DIALOG(finished = WizardScript(*wizard, std::move(steps)).Run(wizard->pages[0]), confirm, confirm);
    EXPECT_TRUE(finished);
}

// The second removal (a file inside "MOXI Mod") is refused: Uninstall
// raises, the box comes up over the closed log, and the wizard goes on.
TEST(UninstallWizardDiskFault, RaisedFailureClosesTheLogShowsABoxAndTheWizardRunsAgain)
{
    SampleGame game;
    game.PutInstallationInPlace();
    const auto fault = DiskFaults::FailChange(2, disk::Change::Remove);
    const auto wizard = std::make_unique<UninstallWizardUnderTest>(false);
    const fs::path script = game.docsDir / "Mods" / ModItem / "moxi.ts4script";

    std::vector<WizardScript::Step> steps(2, [&] { ClickNext(*wizard); }); // up to "Ready to Uninstall?"
    steps.push_back([&] {
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->pages[2]);
        const auto documents = LogDocuments(LogSource(wizard->logView));
        ASSERT_EQ(documents.size(), 1u);
        // The Error line, then the refused file named as the cause.
        ASSERT_GE(documents[0].size(), 3u);
        EXPECT_EQ(documents[0].end()[-3], ErrorLine("Uninstaller failed!: " + fault.Message()));
        EXPECT_EQ(documents[0].end()[-2], WarningLine("Access to " + QuotedPathText(script) + " was denied."));
        EXPECT_TRUE(fs::exists(script));
        EXPECT_TRUE(fs::exists(game.docsDir / DataItem / "Settings.ini"));
        ClickBack(*wizard);
    });
    steps.push_back([&] {
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->pages[1]);
        game.PutInstallationInPlace(); // the DLL, removed by the first run, back in place
        ClickNext(*wizard); // Yes
    });
    steps.push_back([&] {
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->pages[2]);
        const auto documents = LogDocuments(LogSource(wizard->logView));
        ASSERT_EQ(documents.size(), 2u);
        ASSERT_FALSE(documents[1].empty());
        EXPECT_EQ(documents[1].back(), InfoLine("Uninstallation complete. Thanks for trying MOXI."));
        EXPECT_FALSE(fs::exists(game.docsDir / "Mods" / ModItem));
        EXPECT_FALSE(fs::exists(game.docsDir / DataItem));
        ClickNext(*wizard); // Finish
    });

    const auto confirm = ExpectMessage(L"Ready to Uninstall?", wxID_YES);
    const std::string refused = std::make_error_code(std::errc::permission_denied).message();
    const auto errorBox = ExpectMessage(L"Uninstaller Error", wxID_OK)
                              .WithIcon(wxICON_ERROR)
                              .Containing(wxString::FromUTF8("Uninstaller failed!: filesystem error: cannot remove: " +
                                                             refused))
                              .WhenShown([&] {
                                  ASSERT_TRUE(fault.Fired());
                                  EXPECT_EQ(fault.Path(), script);
                                  // Up over the whole, closed log.
                                  const auto documents = LogDocuments(LogSource(wizard->logView));
                                  ASSERT_EQ(documents.size(), 1u);
                                  ASSERT_GE(documents[0].size(), 3u);
                                  EXPECT_EQ(documents[0].end()[-3],
                                            ErrorLine("Uninstaller failed!: " + fault.Message()));
                              });
    bool finished = false;
    wxTEST_DIALOG(finished = WizardScript(*wizard, std::move(steps)).Run(wizard->pages[0]), confirm, errorBox,
                  confirm);
    EXPECT_TRUE(finished);
}

} // namespace
