// The command-line program's --log file holds, byte for byte, the page that
// the wizard's log view shows for the same run: the program as a process,
// the wizard in this one, on the same machine (a simulated run, which leaves
// the disk as it was for the other).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "climachine.h"
#include "currentfolder.h"
#include "dialogexpectations.h"
#include "guitesting.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

// Plays a wizard from its first page to its last with Next and "Yes" to its
// question, and gives back what its log view shows.
template <typename Wizard>
std::string WizardPage(Wizard& wizard, std::size_t nexts, const wxString& question)
{
    std::string page;
    std::vector<WizardScript::Step> steps(nexts, [&] { ClickNext(wizard); });
    steps.push_back([&] {
        page = LogSource(wizard.logView);
        ClickNext(wizard); // Finish
    });
    wxTEST_DIALOG(WizardScript(wizard, std::move(steps)).Run(wizard.pages.at(0)),
                  ExpectMessage(question, wxID_YES));
    return page;
}

struct PageCase {
    const char* command;
    std::size_t nexts;
    const wchar_t* question;
};

TEST(CliLogFile, IsThePageTheWizardShowsForTheSameRun)
{
    for (const PageCase& run : {PageCase{"install", 3, L"Continue Installation?"},
                                PageCase{"uninstall", 2, L"Ready to Uninstall?"}}) {
        SCOPED_TRACE(run.command);
        CliMachine machine;
        machine.Make();
        if (testing::Test::HasFatalFailure())
            return;
        const fs::path log = machine.temp / "log.html";
        const ChildResult cli =
            RunChild(MOXI_CLI_EXE, {run.command, "--simulate", "--yes", "--log", PathText(log)}, machine.release);
        ASSERT_EQ(cli.status, 0) << cli.out << cli.error;

        ScopedCurrentFolder inRelease(machine.release);
        ForgetUserDocumentsDir();
        std::string wizardPage;
        if (std::string(run.command) == "install") {
            auto wizard = std::make_unique<InstallWizardUnderTest>(true);
            wizardPage = WizardPage(*wizard, run.nexts, run.question);
        } else {
            auto wizard = std::make_unique<UninstallWizardUnderTest>(true);
            wizardPage = WizardPage(*wizard, run.nexts, run.question);
        }
        EXPECT_TRUE(wizardPage.ends_with("</body></html>\n")) << wizardPage;
        EXPECT_EQ(FileBytes(log), wizardPage);
    }
}

} // namespace
