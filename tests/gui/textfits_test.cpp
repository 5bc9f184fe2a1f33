// What a player sees on each page: no text cut off, and a long folder shown
// by its end, with the whole folder as the field's tooltip.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include <windows.h>
#endif

#include "dialogexpectations.h"
#include "folderfield.h"
#include "guitesting.h"
#include "samplegame.h"
#include "text/pathtext.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

// Pages through the whole wizard (a simulated run) and measures the texts
// of each page while it is on show.
template <typename Wizard>
void ExpectNoTextClipped(const wxString& confirmCaption)
{
    SampleGame game;
    const auto wizard = std::make_unique<Wizard>(true);
    std::vector<WizardScript::Step> steps;
    for (std::size_t i = 0; i < wizard->pages.size(); ++i) {
        steps.push_back([&, i] {
            ASSERT_EQ(wizard->GetCurrentPage(), wizard->pages[i]);
            ExpectEveryTextHasItsRoom(*wizard->pages[i], "page " + std::to_string(i));
            ClickNext(*wizard); // Finish on the last page
        });
    }
    wxTEST_DIALOG(WizardScript(*wizard, std::move(steps)).Run(wizard->pages[0]),
                  ExpectMessage(confirmCaption, wxID_YES));
}

TEST(TextFits, NoTextOfTheInstallWizardIsClipped)
{
    ExpectNoTextClipped<InstallWizardUnderTest>(L"Continue Installation?");
}

TEST(TextFits, NoTextOfTheUninstallWizardIsClipped)
{
    ExpectNoTextClipped<UninstallWizardUnderTest>(L"Ready to Uninstall?");
}

// Whether the field shows its text from a later character than the first:
// scrolled towards its end.
bool ShowsFromLaterThanTheStart(wxTextCtrl& field)
{
#if defined(__WXGTK__)
    gint offset = 0;
    g_object_get(G_OBJECT(field.GetHandle()), "scroll-offset", &offset, nullptr);
    return offset > 0;
#elif defined(__WXMSW__)
    // The character at the field's left edge.
    const LRESULT at = SendMessageW(static_cast<HWND>(field.GetHandle()), EM_CHARFROMPOS, 0, MAKELPARAM(4, 4));
    return LOWORD(at) > 0;
#else
    static_cast<void>(field);
    return true;
#endif
}

void ExpectEndShown(wxTextCtrl& field, const fs::path& folder)
{
    const wxString text = FieldTextFromPath(folder);
    EXPECT_EQ(field.GetValue(), text);
    ASSERT_NE(field.GetToolTip(), nullptr);
    EXPECT_EQ(field.GetToolTip()->GetTip(), text);
    EXPECT_EQ(field.GetInsertionPoint(), field.GetLastPosition());
    EXPECT_TRUE(ShowsFromLaterThanTheStart(field)) << text.utf8_string();
}

// A Proton prefix's folders are longer than the field: the field shows
// their ends, where the game's folder names are, and the whole folder as
// its tooltip, also after a change typed by hand.
TEST(FolderField, ALongFolderShowsItsEndAndTheWholeFolderAsItsTooltip)
{
    SampleGame game;
    const fs::path prefix = game.temp / "steamapps" / "compatdata" / "1222670" / "pfx" / "drive_c";
    // Longer than the field shows, within what the game's registry value
    // may hold (129 characters).
    const fs::path library = game.temp / "SteamLibrary" / "steamapps" / "common";
    const std::size_t padding = 120 - std::min<std::size_t>(120, PathText(library / "The Sims 4" / "x").size());
    const fs::path installDir = library / std::string(padding, 'x') / "The Sims 4";
    const fs::path documents = prefix / "users" / "steamuser" / "Documents";
    const fs::path docsDir = documents / "Electronic Arts" / "The Sims 4";
    WriteFile(installDir / GameBinDir / GameExecutable, "MZ");
    fs::create_directories(docsDir / "Mods");
    game.platform.SetRegistryPath(installDir);
    game.platform.SetDocumentsFolder(documents);

    const auto wizard = std::make_unique<UninstallWizardUnderTest>(false);
    std::vector<WizardScript::Step> steps;
    steps.push_back([&] { ClickNext(*wizard); });
    steps.push_back([&] {
        ASSERT_EQ(wizard->GetCurrentPage(), wizard->pages[1]);
        ExpectEndShown(*wizard->installDirText, installDir);
        ExpectEndShown(*wizard->docsDirText, docsDir);

        wizard->docsDirText->AppendText(L"2");
        ASSERT_NE(wizard->docsDirText->GetToolTip(), nullptr);
        EXPECT_EQ(wizard->docsDirText->GetToolTip()->GetTip(), FieldTextFromPath(docsDir) + L"2");
        ClickCancel(*wizard);
    });
    WizardScript(*wizard, std::move(steps)).Run(wizard->pages[0]);
}

} // namespace
