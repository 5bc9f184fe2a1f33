// The install wizard's question after a real installation, when one of the
// game's switches for mods is off: yes turns them on and says so in the
// log, no leaves Options.ini as it was.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogexpectations.h"
#include "guitesting.h"
#include "samplegame.h"
#include "treesnapshot.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

// Compared with the whole text of the box, so a change of wording in the wizard has to be made
// here too.
const wchar_t* const Question =
    L"MOXI is installed, but the game does not load MOXI Mod while \"Script Mods Allowed\" is off in its options "
    L"(Game Options, Other). Turn it on now? Nothing else in the game's options changes.";

class ModSwitchesWizard : public testing::Test {
protected:
    void SetUp() override
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test body runs. Binary mode keeps the line endings as written, for the later
        // comparison byte for byte.
        std::ofstream(options, std::ios::binary) << before;
        game.platform.stateFolder = game.temp / "state";
    }

    // Through the directories page and the warning to the installation;
    // the question comes while it runs, answered by the expectations.
    std::vector<WizardScript::Step> ToTheLog()
    {
        // Three clicks lead from the first of the four pages to the last; the fourth step reads
        // the log there before Finish closes the wizard. The steps capture the fixture, not the
        // wizard, so they act on whichever wizard it holds when they run.
        std::vector<WizardScript::Step> steps(3, [this] { ClickNext(*wizard); });
        steps.push_back([this] {
            log = LogSource(wizard->logView);
            ClickNext(*wizard); // Finish
        });
        return steps;
    }

    static ExpectMessage Confirm() { return ExpectMessage(L"Continue Installation?", wxID_YES); }
    static ExpectMessage Asked(int answer)
    {
        return ExpectMessage(L"Turn On Mods in the Game?", answer).WithMessage(Question).WithIcon(wxICON_QUESTION);
    }

    SampleGame game;
    const fs::path options = game.docsDir / "Options.ini";
    // Only scriptmodsenabled is off. The version line and the CRLF endings are there to show that
    // the rest of the file is kept.
    const std::string before = "[options]\r\nmodsdisabled = 0\r\nscriptmodsenabled = 0\r\nversion = 7\r\n";
    // Declared after the game, so it is built once the game exists and destroyed before it.
    std::unique_ptr<InstallWizardUnderTest> wizard = std::make_unique<InstallWizardUnderTest>(false);
    std::string log;
};

TEST_F(ModSwitchesWizard, YesTurnsThemOnAndTheLogSaysSo)
{
    bool finished = false;
    wxTEST_DIALOG(finished = WizardScript(*wizard, ToTheLog()).Run(wizard->pages[0]), Confirm(), Asked(wxID_YES));
    EXPECT_TRUE(finished);
    // One character differs from the file before: the 0 of scriptmodsenabled is now 1.
    EXPECT_EQ(FileBytes(options), "[options]\r\nmodsdisabled = 0\r\nscriptmodsenabled = 1\r\nversion = 7\r\n");
    EXPECT_NE(log.find("is off in the game's options"), std::string::npos) << log;
    EXPECT_NE(log.find("The game's switches for mods are on: the game loads MOXI Mod at its next start."),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with("</body></html>\n")) << log;
}

TEST_F(ModSwitchesWizard, NoLeavesThemAsTheyWere)
{
    bool finished = false;
    wxTEST_DIALOG(finished = WizardScript(*wizard, ToTheLog()).Run(wizard->pages[0]), Confirm(), Asked(wxID_NO));
    EXPECT_TRUE(finished);
    EXPECT_EQ(FileBytes(options), before);
    EXPECT_NE(log.find("The game's switches for mods are left as they are."), std::string::npos) << log;
}

// Nothing to ask: a simulated run, both switches on, or no Options.ini.
TEST_F(ModSwitchesWizard, NoQuestionWithoutASwitchToTurnOn)
{
    // Kind 0 is a simulated run with a switch off, 1 a real run with both on, and 2 a real run
    // without the file.
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        SampleGame other;
        other.platform.stateFolder = other.temp / "state";
        const fs::path file = other.docsDir / "Options.ini";
        if (kind == 0)
            std::ofstream(file, std::ios::binary) << before;
        if (kind == 1)
            std::ofstream(file, std::ios::binary) << "[options]\nmodsdisabled = 0\nscriptmodsenabled = 1\n";
        auto simulated = std::make_unique<InstallWizardUnderTest>(kind == 0);
        wizard = std::move(simulated);
        bool finished = false;
        // Only the confirmation is expected, so the question about mods would fail the test if it
        // appeared.
        wxTEST_DIALOG(finished = WizardScript(*wizard, ToTheLog()).Run(wizard->pages[0]), Confirm());
        EXPECT_TRUE(finished);
        if (kind == 0) {
            EXPECT_EQ(FileBytes(file), before);
        }
        // The wizard belongs to the fixture but was made for this pass's game, so it has to go
        // before that game does at the end of the pass.
        wizard.reset();
    }
}

} // namespace
