// The application shell in this process: the command line as the program
// declares it, the mode decision with the "What's Up?" question, and the
// launch of the chosen wizard.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/html/htmlwin.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "dialogexpectations.h"
#include "safetynet/journalfile.h"
#include "fakeplatform.h"
#include "safetynet/recovery.h"
#include "tempfolder.h"
#include "treesnapshot.h"
#include "guitesting.h"
#include "modechoice.h"
#include "recoveryexpectation.h"
#include "samplegame.h"
#include "wizardlaunch.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

// The "What's Up?" question, checked in full and answered.
class ExpectWhatsUp : public wxExpectModalBase<wxMessageDialog, ExpectWhatsUp> {
public:
    explicit ExpectWhatsUp(int answer) : answer(answer) {}

protected:
    // The value returned here becomes the result of the dialog's ShowModal, so the code under test
    // goes on as if a user had clicked that button. The checks are EXPECT, not ASSERT, so a wrong
    // text is reported and the question is still answered.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetCaption(), L"What's Up?");
        EXPECT_EQ(dialog->GetMessage(), L"Welcome to the MOXI installation tool. What are we doing today?");
        // The whole style is compared, so an added icon or default-button flag fails as well.
        EXPECT_EQ(dialog->GetMessageDialogStyle(), wxYES | wxNO | wxCANCEL | wxCENTRE);
        EXPECT_EQ(dialog->GetParent(), nullptr);
        EXPECT_EQ(dialog->GetYesLabel(), L"Install");
        EXPECT_EQ(dialog->GetNoLabel(), L"Uninstall");
        EXPECT_EQ(dialog->GetCancelLabel(), L"Cancel");
        return answer;
    }

    wxString GetDefaultDescription() const override { return "the \"What's Up?\" question"; }

private:
    int answer;
};

struct Launch {
    WizardMode mode;
    bool simulate;
    // EXPECT_EQ needs this to compare launches, and the stream operator below to print them
    // readably when they differ.
    bool operator==(const Launch&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Launch& launch)
{
    return out << (launch.mode == WizardMode::Install ? "install" : "uninstall")
               << (launch.simulate ? ", simulated" : "");
}

// The command line as the program declares it: the framework's options,
// then the program's.
class CommandLine {
public:
    // Puts a program name in front, because the parser takes the first element as the program and
    // not as an argument.
    explicit CommandLine(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "moxi-installer");
        for (const std::string& argument : arguments)
            texts.push_back(wxString::FromUTF8(argument).ToStdWstring());
        // The pointers are taken in a second loop, once texts has stopped growing. Growth moves
        // the strings, and a short string keeps its characters inside the object, so a pointer
        // taken earlier could dangle.
        for (std::wstring& text : texts)
            argv.push_back(text.data());
        parser.SetCmdLine(static_cast<int>(argv.size()), argv.data());
        // Declares the framework's own options, such as --verbose, which one of the cases passes.
        // Without this call the parser would reject it as unknown.
        wxTheApp->OnInitCmdLine(parser);
        DeclareModeOptions(parser);
    }

    wxCmdLineParser parser;

private:
    // Owns the characters that argv points into, so it must not change once argv is filled.
    std::vector<std::wstring> texts;
    std::vector<wchar_t*> argv;
};

TEST(ModeChoice, CommandLineOrQuestionDecidesWhatIsLaunched)
{
    struct Case {
        std::vector<std::string> arguments;
        // Empty means that no question may appear.
        std::optional<int> answer; // the question is asked and answered so
        // Empty means that nothing may be launched, as after Cancel.
        std::optional<Launch> launch;
    };
    // Only the exact lower-case words settle the mode. "Install" and "foo" lead to the question
    // just as a missing option does, and the answer then decides: "foo" answered with No launches
    // the uninstallation. The simulation flag survives the question, as "-s" answered with Yes
    // shows.
    const Case cases[] = {
        {{}, wxID_YES, Launch{WizardMode::Install, false}},
        {{}, wxID_NO, Launch{WizardMode::Uninstall, false}},
        {{}, wxID_CANCEL, std::nullopt},
        {{"--mode", "install"}, std::nullopt, Launch{WizardMode::Install, false}},
        {{"-m", "install"}, std::nullopt, Launch{WizardMode::Install, false}},
        {{"--mode=uninstall"}, std::nullopt, Launch{WizardMode::Uninstall, false}},
        {{"--mode", "Install"}, wxID_CANCEL, std::nullopt},
        {{"--mode", "foo"}, wxID_NO, Launch{WizardMode::Uninstall, false}},
        {{"--simulate", "--mode", "install"}, std::nullopt, Launch{WizardMode::Install, true}},
        {{"-s", "-m", "uninstall"}, std::nullopt, Launch{WizardMode::Uninstall, true}},
        {{"-s"}, wxID_YES, Launch{WizardMode::Install, true}},
        {{"--verbose", "--mode", "Uninstall", "--simulate"}, wxID_NO, Launch{WizardMode::Uninstall, true}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        SCOPED_TRACE("command line: " + line);

        CommandLine commandLine(c.arguments);
        // False keeps the parser from showing its usage message. 0 means the line was parsed; help
        // gives -1 and a syntax error a positive number.
        ASSERT_EQ(commandLine.parser.Parse(false), 0);
        std::vector<Launch> launches;
        // Stands in for the real launcher and only notes what it is asked for, so no wizard opens
        // in this test.
        const WizardLauncher record = [&](WizardMode mode, bool simulate) { launches.push_back({mode, simulate}); };
        if (c.answer) {
            wxTEST_DIALOG(RunChosenMode(commandLine.parser, record), ExpectWhatsUp(*c.answer));
        } else {
            // Any dialog fails the test here.
            RunChosenMode(commandLine.parser, record);
        }
        if (c.launch) {
            // Must be an ASSERT, since front() on an empty vector is undefined.
            ASSERT_EQ(launches.size(), 1u);
            EXPECT_EQ(launches.front(), *c.launch);
        } else {
            EXPECT_TRUE(launches.empty());
        }
    }
}

// Looks only for the address in the toolkit's list of top-level windows and never follows the
// pointer, so it can be asked about a window that has already been deleted.
bool IsTopLevelWindow(const void* window)
{
    return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), window) != wxTopLevelWindows.end();
}

// The launch creates the wizard of the mode with the simulation flag, runs
// it from its first page and deletes it once it has closed.
TEST(WizardLaunch, RunsTheInstallWizardWithTheSimulationFlagAndDeletesIt)
{
    for (const bool simulate : {true, false}) {
        SCOPED_TRACE(simulate ? "simulated" : "real");
        SampleGame game;
        InstallWizard* installWizard = nullptr;
        UninstallWizard* uninstallWizard = nullptr;
        std::unique_ptr<WizardScript> script;

        // Looks the pointer up at each call. It is still null while the steps are being built and
        // is set only during LaunchWizard.
        const auto wizard = [&]() -> wxWizard& { return *installWizard; };
        std::vector<WizardScript::Step> steps = {
            [&] {
                EXPECT_EQ(wizard().GetCurrentPage(), installWizard->pages.front());
                ClickNext(wizard());
            },
            [&] { ClickNext(wizard()); },
            [&] { ClickNext(wizard()); },
            [&] {
                auto* logView = wxDynamicCast(wxWindow::FindWindowByName("htmlWindow", &wizard()), wxHtmlWindow);
                ASSERT_NE(logView, nullptr);
                const std::string log = LogSource(logView);
                // Checks both directions: the closing line must be there in a simulated run and
                // must be missing in a real one.
                EXPECT_EQ(log.find("Simulate: This is the end of the simulated installation.") != std::string::npos,
                          simulate)
                    << log;
                ClickNext(wizard()); // Finish
            },
        };
        // Queued before the launch because LaunchWizard returns only after the wizard has closed.
        // The callback runs from the wizard's own event loop, when the pointer has been set.
        wxTheApp->CallAfter([&] {
            ASSERT_NE(installWizard, nullptr);
            script = std::make_unique<WizardScript>(*installWizard, std::move(steps));
            script->Start();
        });

        // Recognises the wizard by its type, as its address is not known yet at this point.
        ModalUnderTest allowed([](const wxDialog* shown) { return dynamic_cast<const InstallWizard*>(shown); });
        wxTEST_DIALOG(LaunchWizard(WizardMode::Install, simulate, installWizard, uninstallWizard),
                      ExpectMessage(L"Continue Installation?", wxID_YES));
        // Still null if the queued callback never ran or gave up at its own ASSERT.
        ASSERT_NE(script, nullptr);
        script->Stop();
        EXPECT_EQ(uninstallWizard, nullptr);
        EXPECT_FALSE(IsTopLevelWindow(installWizard)) << "the wizard was not deleted";
    }
}

TEST(WizardLaunch, CancelOnTheUninstallWizardsFirstPageDeletesItAndReturns)
{
    InstallWizard* installWizard = nullptr;
    UninstallWizard* uninstallWizard = nullptr;
    std::unique_ptr<WizardScript> script;
    wxTheApp->CallAfter([&] {
        ASSERT_NE(uninstallWizard, nullptr);
        script = std::make_unique<WizardScript>(
            *uninstallWizard, std::vector<WizardScript::Step>{[&] { ClickCancel(*uninstallWizard); }});
        script->Start();
    });
    ModalUnderTest allowed([](const wxDialog* shown) { return dynamic_cast<const UninstallWizard*>(shown); });
    LaunchWizard(WizardMode::Uninstall, false, installWizard, uninstallWizard);
    ASSERT_NE(script, nullptr);
    script->Stop();
    EXPECT_EQ(installWizard, nullptr);
    // The pointer keeps its value after the deletion, which proves that a wizard was created. With
    // a null pointer the next check would pass without showing anything.
    EXPECT_NE(uninstallWizard, nullptr);
    EXPECT_FALSE(IsTopLevelWindow(uninstallWizard)) << "the wizard was not deleted";
}

// An installation cut off from outside is put right before the first page,
// and the player shown what was done (there is no log page yet); when one
// cannot be put back and the player closes, no wizard starts on top of it.
TEST(WizardLaunch, AnInterruptedInstallationIsPutRightBeforeTheFirstPage)
{
    // The two rounds differ in where the journal says the DLL came from: the release folder, which
    // its Folders record names, or a folder outside all three named there.
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "a journal to act on" : "a journal naming another place");
        TempFolder temp;
        FakePlatform platform;
        const ScopedPlatform use{platform};
        platform.stateFolder = temp.Path() / "state";
        fs::create_directories(*platform.stateFolder);
        fs::permissions(*platform.stateFolder, fs::perms::owner_all);
        const fs::path game = temp.Path() / "game";
        const fs::path release = temp.Path() / "release";
        fs::create_directories(release);
        const fs::path dll = game / "Game" / "Bin" / "d3d11.dll";
        // The state left by a cut-off installation: the DLL is already in the game and no longer
        // in the release folder.
        PutFile(dll, "MZ moxi");
        const fs::path from = trusted ? release / "d3d11.dll" : temp.Path() / "elsewhere" / "d3d11.dll";
        // The Folders record comes first, then one Move with nothing after it to mark an end. The
        // proof is taken from the DLL in place, so the file must exist by now and stay unchanged
        // until the launch.
        const std::string journal =
            disk::EncodeRecord(
                {.kind = disk::JournalRecord::Kind::Folders, .folders = {game, temp.Path() / "docs", release}}) +
            disk::EncodeRecord({.kind = disk::JournalRecord::Kind::Move,
                                .path = dll,
                                .from = from,
                                .proof = disk::IdentityProof(dll)});
        const fs::path journalFile = *platform.stateFolder / "installation.journal";
        // The temporary stream closes at the end of this statement, so the journal is completely
        // written before its permissions are set and the launch reads it.
        std::ofstream(journalFile, std::ios::binary) << journal;
        fs::permissions(journalFile, fs::perms::owner_read | fs::perms::owner_write);

        InstallWizard* installWizard = nullptr;
        UninstallWizard* uninstallWizard = nullptr;
        std::unique_ptr<WizardScript> script;
        // In the refused case no wizard is created, so a queued callback would only fail at its
        // ASSERT.
        if (trusted) {
            wxTheApp->CallAfter([&] {
                ASSERT_NE(uninstallWizard, nullptr);
                script = std::make_unique<WizardScript>(
                    *uninstallWizard, std::vector<WizardScript::Step>{[&] { ClickCancel(*uninstallWizard); }});
                script->Start();
            });
        }
        ModalUnderTest allowed([](const wxDialog* shown) { return dynamic_cast<const UninstallWizard*>(shown); });
        // OK lets the launch go on to the wizard, while Cancel closes the program's way to it. The
        // shown text must also hold the line that fits the case.
        wxTEST_DIALOG(LaunchWizard(WizardMode::Uninstall, false, installWizard, uninstallWizard),
                      ExpectRecovery(trusted, trusted ? wxID_OK : wxID_CANCEL)
                          .Containing(trusted ? InterruptedLine : "is refused"));
        if (trusted) {
            ASSERT_NE(script, nullptr);
            script->Stop();
            EXPECT_NE(uninstallWizard, nullptr);
            // The move was undone: the DLL is back in the release folder with its bytes intact,
            // and the finished journal is gone.
            EXPECT_EQ(FileBytes(release / "d3d11.dll"), "MZ moxi");
            EXPECT_FALSE(fs::exists(journalFile));
        } else {
            EXPECT_EQ(uninstallWizard, nullptr) << "a wizard started on top of it";
            // A refused journal changes nothing: the DLL stays in the game and the journal is
            // kept.
            EXPECT_EQ(FileBytes(dll), "MZ moxi");
            EXPECT_TRUE(fs::exists(journalFile));
        }
    }
}

} // namespace
