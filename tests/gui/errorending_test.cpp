// Errors that reach the application: most are shown and the wizard goes on;
// running out of memory, or something thrown that is no std::exception,
// is shown in one box and ends the program with status 255.

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>

#include "dialogexpectations.h"
#include "disk/disk.h"
#include "errorending.h"
#include "guitesting.h"
#include "log/installerror.h"
#include "samplegame.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

struct Thrown {};

struct ErrorCase {
    const char* name;
    std::function<void()> raise;
    // The box's message; it ends the program when `ends` is set.
    std::wstring message;
    bool ends;
};

const std::wstring Closing = L"\n\nThe installer cannot go on and closes now.";

TEST(ErrorEnding, OnlyOutOfMemoryAndForeignErrorsEndTheProgram)
{
    const ErrorCase cases[] = {
        {"runtime error", [] { throw std::runtime_error("Unable to get system locale?!"); },
         L"MOXI Installer failed!: Unable to get system locale?!", false},
        {"InstallError", [] { throw InstallError("Unable to remove file: file doesn't exist"); },
         L"MOXI Installer failed!: Unable to remove file: file doesn't exist", false},
        {"filesystem error",
         [] { throw fs::filesystem_error("cannot remove", std::make_error_code(std::errc::permission_denied)); },
         L"MOXI Installer failed!: " +
             wxString::FromUTF8(
                 fs::filesystem_error("cannot remove", std::make_error_code(std::errc::permission_denied)).what())
                 .ToStdWstring(),
         false},
        {"bad_alloc", [] { throw std::bad_alloc(); }, L"MOXI Installer failed!: Out of memory (std::bad_alloc)" + Closing,
         true},
        {"bad_array_new_length", [] { throw std::bad_array_new_length(); },
         L"MOXI Installer failed!: Out of memory (std::bad_array_new_length)" + Closing, true},
        {"int", [] { throw 42; }, L"MOXI Installer failed!: unknown error (a thrown int)" + Closing, true},
        {"struct", [] { throw Thrown(); },
         L"MOXI Installer failed!: unknown error (a thrown (anonymous namespace)::Thrown)" + Closing, true},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ends;
        std::optional<bool> goesOn;
        wxTEST_DIALOG(
            {
                try {
                    c.raise();
                } catch (...) {
                    goesOn = HandleErrorInWizard([&](int status) { ends.push_back(status); });
                }
            },
            ExpectMessage(L"MOXI Installer Error", wxID_OK).WithIcon(wxICON_ERROR).WithMessage(c.message));
        EXPECT_EQ(goesOn, !c.ends);
        EXPECT_EQ(ends, c.ends ? std::vector<int>{255} : std::vector<int>{});
    }
}

// Nothing is left to go on with once start-up itself has failed.
TEST(ErrorEnding, AnErrorOutOfStartUpIsShownAndEndsTheProgram)
{
    std::vector<int> ends;
    wxTEST_DIALOG(
        {
            try {
                throw std::runtime_error("no display");
            } catch (...) {
                HandleErrorAtStartUp([&](int status) { ends.push_back(status); });
            }
        },
        ExpectMessage(L"MOXI Installer Error", wxID_OK)
            .WithIcon(wxICON_ERROR)
            .WithMessage(L"MOXI Installer failed!: no display" + Closing));
    EXPECT_EQ(ends, std::vector<int>{255});
}

// A click as the toolkit delivers it: an error that escapes the handlers
// goes to the application.
void ClickAsTheToolkit(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->SafelyProcessEvent(click);
}

// The application's handling in place of the test application's; `end`
// stands for the end of the process.
class ApplicationHandling {
public:
    explicit ApplicationHandling(ProcessEnd end)
    {
        ExceptionInMainLoopHandler() = [end = std::move(end)] { return HandleErrorInWizard(end); };
    }
    ~ApplicationHandling() { ExceptionInMainLoopHandler() = nullptr; }
};

// Out of memory while the uninstallation runs: no "Uninstaller Error" box
// and no wizard that goes on, but the application's one box and the end.
TEST(ErrorEnding, OutOfMemoryInAWizardEndsTheProgramAfterOneBox)
{
    SampleGame game;
    game.PutInstallationInPlace();
    const auto wizard = std::make_unique<UninstallWizardUnderTest>(false);
    std::vector<int> ends;
    const ApplicationHandling handling([&](int status) {
        ends.push_back(status);
        wizard->EndModal(wxID_CANCEL); // as the process's end would
    });
    const disk::ChangeHook previous = disk::SetChangeHook([](disk::Change, const fs::path&) { throw std::bad_alloc(); });

    std::vector<WizardScript::Step> steps;
    steps.push_back([&] { ClickNext(*wizard); });
    steps.push_back([&] { ClickAsTheToolkit(wizard->FindWindow(wxID_FORWARD)); }); // Yes; runs out of memory

    const auto confirm = ExpectMessage(L"Ready to Uninstall?", wxID_YES);
    const auto fatal = ExpectMessage(L"MOXI Installer Error", wxID_OK)
                           .WithIcon(wxICON_ERROR)
                           .WithMessage(L"MOXI Installer failed!: Out of memory (std::bad_alloc)" + Closing)
                           .WhenShown([&] { EXPECT_TRUE(ends.empty()) << "ended before the box"; });
    wxTEST_DIALOG(WizardScript(*wizard, std::move(steps)).Run(wizard->pages[0]), confirm, fatal);
    disk::SetChangeHook(previous);

    EXPECT_EQ(ends, std::vector<int>{255});
    EXPECT_EQ(LogSource(wizard->logView).find("Uninstaller failed!"), std::string::npos);
    EXPECT_TRUE(fs::exists(game.installDir / GameBinDir / DllItem));
}

} // namespace
