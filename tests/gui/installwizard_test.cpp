// The install wizard's layout: its pages in order, the controls on them and
// the sizes and fonts that the layout promises.

#include <memory>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "wizardsundertest.h"

namespace {

// Asks for exactly the bold weight: a semi-bold or extra-bold font does not count.
bool IsBold(const wxWindow* window) { return window->GetFont().GetWeight() == wxFONTWEIGHT_BOLD; }

// The wizard is built but not run, so everything checked here has to be in place once the
// constructor returns.
TEST(InstallWizardLayout, FourPagesInOrderWithTheirControls)
{
    const auto wizard = std::make_unique<InstallWizardUnderTest>(false);
    EXPECT_EQ(wizard->GetTitle(), L"MOXI Install Wizard");
    // Without this flag wxWidgets may pick one of the application's open windows as the dialog's
    // parent.
    EXPECT_TRUE(wizard->HasFlag(wxDIALOG_NO_PARENT));
    EXPECT_FALSE(wizard->HasFlag(wxRESIZE_BORDER));

    // The rest of the test indexes pages 0 to 3, so a wrong count has to stop it here.
    ASSERT_EQ(wizard->pages.size(), 4u);
    const auto& pages = wizard->pages;
    // Checks the chain in both directions: page 0 has no previous page, page 3 has no next one,
    // and page 1 lies between 0 and 2.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i]->GetPrev(), i == 0 ? nullptr : pages[i - 1]) << "page " << i;
        EXPECT_EQ(pages[i]->GetNext(), i + 1 == pages.size() ? nullptr : pages[i + 1]) << "page " << i;
    }

    // welcome, licence, directories, install
    for (const wxWindow* control : {static_cast<wxWindow*>(wizard->titleText), static_cast<wxWindow*>(wizard->introText),
                                    static_cast<wxWindow*>(wizard->riskText), static_cast<wxWindow*>(wizard->noticeText)})
        EXPECT_EQ(control->GetParent(), pages[0]);
    for (const wxWindow* control : {static_cast<wxWindow*>(wizard->licenceTitleText),
                                    static_cast<wxWindow*>(wizard->warrantyText),
                                    static_cast<wxWindow*>(wizard->formalityText)})
        EXPECT_EQ(control->GetParent(), pages[1]);
    // The casts give the braced list one element type, since the controls are of different
    // classes.
    for (const wxWindow* control :
         {static_cast<wxWindow*>(wizard->instructionText), static_cast<wxWindow*>(wizard->separatorLine),
          static_cast<wxWindow*>(wizard->installDirLabel), static_cast<wxWindow*>(wizard->installDirText),
          static_cast<wxWindow*>(wizard->installDirButton), static_cast<wxWindow*>(wizard->docsDirLabel),
          static_cast<wxWindow*>(wizard->docsDirText), static_cast<wxWindow*>(wizard->docsDirButton)})
        EXPECT_EQ(control->GetParent(), pages[2]);
    EXPECT_EQ(wizard->logLabel->GetParent(), pages[3]);
    EXPECT_EQ(wizard->logView->GetParent(), pages[3]);

    // The toolkit's default window names.
    EXPECT_EQ(wizard->titleText->GetName(), "staticText");
    EXPECT_EQ(wizard->separatorLine->GetName(), "staticLine");
    EXPECT_EQ(wizard->installDirText->GetName(), "text");
    EXPECT_EQ(wizard->docsDirButton->GetName(), "button");
    EXPECT_EQ(wizard->logView->GetName(), "htmlWindow");

    EXPECT_EQ(wizard->installDirButton->GetLabel(), "Choose...");
    EXPECT_EQ(wizard->docsDirButton->GetLabel(), "Choose...");
    // Construction alone must leave both folder fields empty.
    EXPECT_TRUE(wizard->installDirText->IsEmpty());
    EXPECT_TRUE(wizard->docsDirText->IsEmpty());
}

TEST(InstallWizardLayout, PageSizesAndFonts)
{
    const auto wizard = std::make_unique<InstallWizardUnderTest>(false);
    const auto& pages = wizard->pages;

    // Only the welcome page has a minimum size of its own.
    EXPECT_EQ(pages[0]->GetMinSize(), wxSize(760, 505));
    // wxDefaultSize is (-1, -1), meaning that no minimum was set.
    for (std::size_t i = 1; i < pages.size(); ++i)
        EXPECT_EQ(pages[i]->GetMinSize(), wxDefaultSize) << "page " << i;

    // The page area: the directories page's best size, at least 760 x 205.
    const wxSize pageSize = wizard->GetPageSize();
    const wxSize directories = pages[2]->GetBestSize();
    // A lower bound, not an exact size, since the best size depends on the machine's fonts. A
    // directories page that wants 800 x 190 asks for a page area of at least 800 x 205: its own
    // width, but the fixed minimum height.
    EXPECT_GE(pageSize.x, std::max(760, directories.x));
    EXPECT_GE(pageSize.y, std::max(205, directories.y));
    ExpectPagesFitPageArea(*wizard, pages);

    for (const wxWindow* bold : {static_cast<wxWindow*>(wizard->titleText), static_cast<wxWindow*>(wizard->riskText),
                                 static_cast<wxWindow*>(wizard->licenceTitleText),
                                 static_cast<wxWindow*>(wizard->installDirLabel),
                                 static_cast<wxWindow*>(wizard->docsDirLabel), static_cast<wxWindow*>(wizard->logLabel)}) {
        // The cast in the failure message is unchecked, so this list may hold nothing but
        // wxStaticText controls; the same goes for the list of normal texts below.
        EXPECT_TRUE(IsBold(bold)) << static_cast<const wxStaticText*>(bold)->GetLabel().utf8_string();
        // Bold may change the weight but not the size, which is compared with the toolkit's normal
        // font because that differs between desktops.
        EXPECT_EQ(bold->GetFont().GetPointSize(), wxNORMAL_FONT->GetPointSize());
    }
    for (const wxWindow* normal :
         {static_cast<wxWindow*>(wizard->introText), static_cast<wxWindow*>(wizard->noticeText),
          static_cast<wxWindow*>(wizard->warrantyText), static_cast<wxWindow*>(wizard->instructionText)})
        EXPECT_FALSE(IsBold(normal)) << static_cast<const wxStaticText*>(normal)->GetLabel().utf8_string();
    // Kept out of the list above: this text has a point size of its own, 8, whatever the normal
    // font's size is.
    EXPECT_FALSE(IsBold(wizard->formalityText));
    EXPECT_EQ(wizard->formalityText->GetFont().GetPointSize(), 8);
}

} // namespace
