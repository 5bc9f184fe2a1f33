// The uninstall wizard's layout, and what it does when the uninstallation
// itself fails.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogexpectations.h"
#include "guitesting.h"
#include "samplegame.h"
#include "text/pathtext.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

// Checks the uninstall wizard first as it is built, without running it, and then through a failing
// run with a second try. The layout test compares page order, parents, sizes and fonts. The
// failure test queues steps that look at what the previous click led to and then click on, while a
// list of expectations answers the boxes in the order they must appear. The sample installation is
// put in place between the two tries, so the same wizard object fails once and then succeeds.
bool IsBold(const wxWindow* window) { return window->GetFont().GetWeight() == wxFONTWEIGHT_BOLD; }

TEST(UninstallWizardLayout, ThreePagesInOrderWithTheirControlsSizesAndFonts)
{
    const auto wizard = std::make_unique<UninstallWizardUnderTest>(false);
    EXPECT_EQ(wizard->GetTitle(), L"Uninstall Wizard");
    // Without this flag wxWidgets may choose the application's top window as parent for a dialog
    // that was given none.
    EXPECT_FALSE(wizard->HasFlag(wxDIALOG_NO_PARENT));
    EXPECT_FALSE(wizard->HasFlag(wxRESIZE_BORDER));

    // ASSERT and not EXPECT, because the checks below index pages 0 to 2 and would read past the
    // end of a shorter list.
    ASSERT_EQ(wizard->pages.size(), 3u);
    const auto& pages = wizard->pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The links must follow the vector in both directions: page 0 has no previous page, page 1
        // lies between pages 0 and 2, and page 2 has no next one.
        EXPECT_EQ(pages[i]->GetPrev(), i == 0 ? nullptr : pages[i - 1]) << "page " << i;
        EXPECT_EQ(pages[i]->GetNext(), i + 1 == pages.size() ? nullptr : pages[i + 1]) << "page " << i;
        EXPECT_EQ(pages[i]->GetMinSize(), wxDefaultSize) << "page " << i;
    }

    // welcome, directories, uninstall
    EXPECT_EQ(wizard->titleText->GetParent(), pages[0]);
    EXPECT_EQ(wizard->introText->GetParent(), pages[0]);
    // The controls have different pointer types, so each is cast to wxWindow* to let the braces
    // form one list.
    for (const wxWindow* control :
         {static_cast<wxWindow*>(wizard->instructionText), static_cast<wxWindow*>(wizard->separatorLine),
          static_cast<wxWindow*>(wizard->installDirLabel), static_cast<wxWindow*>(wizard->installDirText),
          static_cast<wxWindow*>(wizard->installDirButton), static_cast<wxWindow*>(wizard->docsDirLabel),
          static_cast<wxWindow*>(wizard->docsDirText), static_cast<wxWindow*>(wizard->docsDirButton)})
        EXPECT_EQ(control->GetParent(), pages[1]);
    EXPECT_EQ(wizard->logLabel->GetParent(), pages[2]);
    EXPECT_EQ(wizard->logView->GetParent(), pages[2]);
    // These are the names wxWidgets gives such controls by default, and a control can be looked up
    // by them with FindWindowByName.
    EXPECT_EQ(wizard->installDirText->GetName(), "text");
    EXPECT_EQ(wizard->logView->GetName(), "htmlWindow");
    EXPECT_EQ(wizard->docsDirButton->GetLabel(), "Choose...");

    const wxSize pageSize = wizard->GetPageSize();
    const wxSize directories = pages[1]->GetBestSize();
    // 760 by 205 is the floor, but a page that needs more room raises it: a best width of 800 asks
    // for at least 800.
    EXPECT_GE(pageSize.x, std::max(760, directories.x));
    EXPECT_GE(pageSize.y, std::max(205, directories.y));
    ExpectPagesFitPageArea(*wizard, pages);

    // The cast back to wxStaticText in the message is unchecked, so only static texts belong in
    // this list and the next.
    for (const wxWindow* bold : {static_cast<wxWindow*>(wizard->titleText),
                                 static_cast<wxWindow*>(wizard->installDirLabel),
                                 static_cast<wxWindow*>(wizard->docsDirLabel)})
        EXPECT_TRUE(IsBold(bold)) << static_cast<const wxStaticText*>(bold)->GetLabel().utf8_string();
    for (const wxWindow* normal : {static_cast<wxWindow*>(wizard->introText),
                                   static_cast<wxWindow*>(wizard->instructionText),
                                   static_cast<wxWindow*>(wizard->logLabel)})
        EXPECT_FALSE(IsBold(normal)) << static_cast<const wxStaticText*>(normal)->GetLabel().utf8_string();
}

// Nothing installed and not simulated: Uninstall raises at the DLL. The log
// gets the failure before its closing frame, a box tells the user, and the
// user can go back and try again.
TEST(UninstallWizardFailure, ARaisedUninstallIsLoggedAndShownAndCanBeTriedAgain)
{
    SampleGame game;
    const auto wizard = std::make_unique<UninstallWizardUnderTest>(false);
    // One string for both places where the failure must appear: the box's message and the log's
    // last line.
    const std::string failure = "Uninstaller failed!: Unable to remove file: file doesn't exist";

    std::vector<WizardScript::Step> steps;
    steps.push_back([&] { ClickNext(*wizard); });
    steps.push_back([&] { ClickNext(*wizard); }); // Yes; fails
    steps.push_back([&] {
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->pages[2]);
        EXPECT_TRUE(fs::exists(game.docsDir / "Mods")) << "the failed run went on past the DLL";
        // Back leads to the directories page, so the next click on Next asks the question again
        // and starts a second run.
        ClickBack(*wizard);
    });
    steps.push_back([&] {
        // Put in place only now, because the first run has to find no DLL to fail on it.
        game.PutInstallationInPlace();
        ClickNext(*wizard); // Yes; works
    });
    steps.push_back([&] {
        const std::string log = LogSource(wizard->logView);
        // The second run appends its own document to the log. The search starts at 1 to pass over
        // the first document's opening at 0.
        const std::size_t second = log.find("<html><body>", 1);
        ASSERT_NE(second, std::string::npos) << log;
        // Only the second document is searched, since the first one still holds the failure.
        EXPECT_EQ(log.substr(second).find("failed!"), std::string::npos) << log;
        EXPECT_NE(log.find("Uninstallation complete. Thanks for trying MOXI."), second) << log;
        EXPECT_FALSE(fs::exists(game.installDir / GameBinDir / DllItem));
        ClickNext(*wizard);
    });

    const auto confirm = ExpectMessage(L"Ready to Uninstall?", wxID_YES);
    const auto errorBox = ExpectMessage(L"Uninstaller Error", wxID_OK)
                              .WithIcon(wxICON_ERROR)
                              .WithMessage(wxString::FromUTF8(failure))
                              .WhenShown([&] {
                                  // The box comes up over the finished log.
                                  const std::string log = LogSource(wizard->logView);
                                  EXPECT_TRUE(log.ends_with("<font face=\"Courier New\" color=\"#ff0000\"><b>" +
                                                            failure + "</b></font><br />\n</body></html>\n"))
                                      << log;
                                  EXPECT_NE(log.find(PathText(game.installDir / GameBinDir / DllItem)),
                                            std::string::npos)
                                      << log;
                              });
    // The order is the check: the question, the failure of the first try, then the question again
    // for the second.
    wxTEST_DIALOG(WizardScript(*wizard, std::move(steps)).Run(wizard->pages[0]), confirm, errorBox, confirm);
}

} // namespace
