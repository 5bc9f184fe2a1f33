/*
 * Builds a three-page wizard (welcome, directories, log) and drives it from two page events. When
 * the directories page is shown, its two fields are filled; leaving it forwards is vetoed unless
 * the folders validate and the game check passes; showing the last page starts the uninstall
 * itself. The base class creates the controls and connects the events to virtual handlers, which
 * the derived class implements. The two text fields are the only place the chosen folders are
 * kept: a short-lived helper built on them does each step of the directories page, and the run
 * reads its paths from them.
 */
#include "uninstallwizard.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "detection/gamefolders.h"
#include "detection/gamerunning.h"
#include "directoriespage.h"
#include "folderfield.h"
#include "htmllogview.h"
#include "layoutparts.h"
#include "pagefit.h"
#include "procedurerun.h"
#include "procedures/loggedrun.h"
#include "procedures/uninstall.h"

namespace {

// The uninstall wizard's texts are the program's own and are kept word for
// word as it has always shown them, misspellings included ("Sins 4", "it's
// files", "doesen't", "effect gameplay"); translations look them up by these
// very words. Do not correct them.
//
// They go through the translation lookup. They are wide literals: a narrow
// one would be read in the ANSI code page on Windows.
wxString Translated(const wchar_t* text) { return wxGetTranslation(text); }

} // namespace

// The wxWizard base is default-constructed, so Create has to come first: pages and controls need
// an existing wizard as their parent. Each page is then built the same way, with its controls in a
// vertical sizer that the page takes over.
UI_UninstallWizard::UI_UninstallWizard(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxBitmap& bitmap, const wxPoint& pos, long style)
{
    Create(parent, id, title, bitmap, pos, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    // Welcome page.
    auto* welcomePage = new wxWizardPageSimple(this, nullptr, nullptr, wxNullBitmap);
    // The order of these push_back calls is a contract: the loop below links the pages in it, and
    // UninstallWizard picks the directories page as index 1 and the uninstall page as index 2. A
    // page inserted earlier shifts both.
    pages.push_back(welcomePage);
    auto* welcomeSizer = new wxBoxSizer(wxVERTICAL);

    titleText = NewStaticText(welcomePage, Translated(L"MOXI Uninstallation Wizard"));
    titleText->SetFont(BoldFont());
    welcomeSizer->Add(titleText, 0, wxALIGN_CENTER | wxALL, 5);

    introText = NewStaticText(
        welcomePage,
        Translated(L"This wizard will uninstall MOXI from your computer.\n\nThis requires that you have installed "
                   L"MOXI before, obviously, so completing this wizard is only necessary if you have installed MOXI "
                   L"and would like to remove it.\n\nMOXI and it's files will be removed from your Sims 4 "
                   L"installation and mods folder."));
    // Proportion 1 gives the introduction all the height the title leaves.
    welcomeSizer->Add(introText, 1, wxALL, 5);

    welcomePage->SetSizer(welcomeSizer);
    welcomePage->Layout();
    welcomeSizer->Fit(welcomePage);

    // Directories page.
    auto* directoriesPage = new wxWizardPageSimple(this, nullptr, nullptr, wxNullBitmap);
    pages.push_back(directoriesPage);
    auto* directoriesSizer = new wxBoxSizer(wxVERTICAL);

    instructionText = NewStaticText(
        directoriesPage,
        Translated(L"Choose the directories to uninstall MOXI from. Don't change unless you know better."));
    directoriesSizer->Add(instructionText, 0, wxEXPAND | wxALL, 5);

    separatorLine = new wxStaticLine(directoriesPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    directoriesSizer->Add(separatorLine, 0, wxEXPAND | wxALL, 5);

    // Labels as wide as their text, fields at the top of rows that share the
    // page's spare height.
    const FolderRowLayout rowLayout{.labelFillsWidth = false, .centredVertically = false, .rowShare = 1};
    // The tie assigns by position, so the members must stay in the order label, text field,
    // button.
    std::tie(installDirLabel, installDirText, installDirButton) =
        AddFolderRow(directoriesPage, directoriesSizer, Translated(L"Sims 4 Installation Directory:"),
                     Translated(L"Choose..."), rowLayout);
    std::tie(docsDirLabel, docsDirText, docsDirButton) =
        AddFolderRow(directoriesPage, directoriesSizer, Translated(L"Sims 4 Documents Directory:"),
                     Translated(L"Choose..."), rowLayout);

    // An empty stretch below the rows. With a share of 5 against 1 for each of the two rows, 70
    // pixels to divide would go 10, 10 and 50, as long as no row needs more for its minimum; this
    // keeps the rows near the top of a tall page.
    directoriesSizer->Add(0, 0, 5, wxEXPAND, 5);

    directoriesPage->SetSizer(directoriesSizer);
    directoriesPage->Layout();
    directoriesSizer->Fit(directoriesPage);

    // Uninstall page.
    auto* uninstallPage = new wxWizardPageSimple(this, nullptr, nullptr, wxNullBitmap);
    pages.push_back(uninstallPage);
    auto* uninstallSizer = new wxBoxSizer(wxVERTICAL);

    logLabel = NewStaticText(uninstallPage, Translated(L"Uninstalling:"));
    uninstallSizer->Add(logLabel, 0, wxALL, 5);

    logView = new wxHtmlWindow(uninstallPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO);
    UseFixedWidthFallback(*logView);
    // The log is the only item here with a proportion, so it takes all the height below its label,
    // and wxEXPAND gives it the full width.
    uninstallSizer->Add(logView, 1, wxEXPAND | wxALL, 5);

    uninstallPage->SetSizer(uninstallSizer);
    uninstallPage->Layout();
    uninstallSizer->Fit(uninstallPage);

    Centre(wxBOTH);

    // Links neighbours both ways, starting at 1 because the first page has no predecessor. With
    // three pages, i = 1 joins 0 and 1, and i = 2 joins 1 and 2. The first page keeps a null
    // previous page and the last a null next page, which is how wxWizard knows where to disable
    // Back and where to offer Finish.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        pages[i]->SetPrev(pages[i - 1]);
        pages[i - 1]->SetNext(pages[i]);
    }

    // The handlers are pure virtual in this class. A pointer to a virtual member is resolved when
    // it is called, so the overrides run, provided no such event is handled before the derived
    // object is constructed.
    Connect(wxID_ANY, wxID_ANY, wxEVT_WIZARD_PAGE_CHANGING,
            wxWizardEventHandler(UI_UninstallWizard::OnPageChanging));
    Connect(wxID_ANY, wxID_ANY, wxEVT_WIZARD_PAGE_SHOWN, wxWizardEventHandler(UI_UninstallWizard::OnPageShown));
    // Passing this as the event sink makes the handler run on the wizard; without it, wxWidgets
    // would call the method on the button.
    installDirButton->Connect(wxID_ANY, wxID_ANY, wxEVT_BUTTON,
                              wxCommandEventHandler(UI_UninstallWizard::OnChooseInstallDir), nullptr, this);
    docsDirButton->Connect(wxID_ANY, wxID_ANY, wxEVT_BUTTON,
                           wxCommandEventHandler(UI_UninstallWizard::OnChooseDocsDir), nullptr, this);
}

// Pages and controls are child windows, destroyed by wxWidgets along with their parent. The vector
// and the member pointers own nothing, so there is nothing to delete here.
UI_UninstallWizard::~UI_UninstallWizard() = default;

namespace {

// Looked up once, when first needed.
const DirectoriesPageTexts& UninstallDirectoriesTexts()
{
    // A function-local static is initialised on the first call, so the translations must be loaded
    // by then; a language change afterwards doesn't reach these texts. References to them stay
    // valid until the program ends.
    static const DirectoriesPageTexts texts{
        .installDir{
            .notFoundMessage = Translated(L"Unable to Determine Sins 4 Directory.\n\nThe uninstaller was unable to "
                                          L"determine your Sims 4 installation directory. Please choose your "
                                          L"installation directory before continuing."),
            .notFoundCaption = Translated(L"Can't Find Install Directory"),
            .notFoundStyle = wxICON_INFORMATION,
            .chooseMessage = Translated(L"Choose Sims 4 installation directory."),
            .invalidMessage = Translated(L"Wrong Directory?\n\nThe directory you have chosen does not appear to be a "
                                         L"valid Sims 4 installation directory.\n\nChoosing the wrong directory will "
                                         L"NOT uninstall MOXI and it will continue to effect gameplay.\n\nContinue "
                                         L"anyway?"),
            .invalidCaption = Translated(L"Sims 4 Install Directory?"),
            .detectionFailed = Translated(L"Detecting the Sims 4 installation directory failed!: "),
            .checkFailed = Translated(L"Checking the chosen Sims 4 installation directory failed!: "),
        },
        .docsDir{
            .notFoundMessage = Translated(
                L"Unable to Determine Sims 4 Documents Directory.\n\nThe uninstaller was unable to find your Sims 4 "
                L"documents directory. This is usually at \"[USER_NAME]\\Electronic Arts\\The Sims 4\\\", but that "
                L"location doesen't appear to exist. Please choose your Sims 4 documents directory before "
                L"continuing."),
            .notFoundCaption = Translated(L"No Docs Dir?"),
            .notFoundStyle = wxOK | wxCENTRE,
            .chooseMessage = Translated(L"Choose Sims 4 documents directory."),
            .invalidMessage = Translated(L"Wrong Directory?\n\nThe directory you have chosen does not appear to be a "
                                         L"valid Sims 4 documents directory.\n\nContinue anyway?"),
            .invalidCaption = Translated(L"What's up with the docs, doc?"),
            .detectionFailed = Translated(L"Detecting the Sims 4 documents directory failed!: "),
            .checkFailed = Translated(L"Checking the chosen Sims 4 documents directory failed!: "),
        },
        .incompleteMessage = Translated(L"Please choose your Sims 4 installation directory and Sims 4 documents "
                                        L"directories before continuing."),
        .incompleteCaption = Translated(L"Form Incomplete"),
        .confirmMessage =
            Translated(L"Ready to uninstall. Click \"yes\" to proceed with the specified directories."),
        .confirmCaption = Translated(L"Ready to Uninstall?"),
        .errorCaption = Translated(L"Uninstaller Error"),
        .gameRunningMessage = Translated(L"Close The Sims 4 (and wait until it has ended), then choose Retry. "
                                         L"Cancel goes back without changing anything."),
        .gameRunningCaption = Translated(L"The Sims 4 is running"),
        .retryLabel = Translated(L"Retry"),
    };
    return texts;
}

// Built once, on the first call, like the directories texts.
const ProcedureFailureTexts& UninstallFailureTexts()
{
    // The log's lines are English, as the engine's own.
    static const ProcedureFailureTexts texts{.logLine = std::string(UninstallFailedLine),
                                             .caption = Translated(L"Uninstaller Error")};
    return texts;
}

// Ties each text field to the function that finds its folder, the one that checks it, and its
// messages. The result is made afresh for each use and works on the live controls, so edits by the
// user between two uses are seen. Keep each finder, check and text set with its own field: the two
// initialisers have the same shape, and a swap would still compile.
DirectoriesPage UninstallDirectoriesPage(wxWindow& wizard, wxTextCtrl& installDirText, wxTextCtrl& docsDirText)
{
    const DirectoriesPageTexts& texts = UninstallDirectoriesTexts();
    return DirectoriesPage(wizard, FolderField{installDirText, FindInstallDir, IsValidInstallDir, texts.installDir},
                         FolderField{docsDirText, FindDocsDir, IsValidDocsDir, texts.docsDir}, texts);
}

} // namespace

// The base constructor has already filled pages when pages[1] and pages[2] are read, because bases
// are initialised before members.
UninstallWizard::UninstallWizard(bool simulate)
    : UI_UninstallWizard(nullptr, wxID_ANY, Translated(L"Uninstall Wizard"), wxNullBitmap, wxDefaultPosition,
                         wxDEFAULT_DIALOG_STYLE),
      directoriesPage(pages[1]), uninstallPage(pages[2]), simulate(simulate)
{
    // The style has no resize border, so the size set here has to suit all the pages. IncTo raises
    // each dimension separately: a best size of 600 by 240 becomes 760 by 240. The size finally
    // set is the one FitPagesToWidth returns for all the pages.
    wxSize pageSize = directoriesPage->GetBestSize();
    pageSize.IncTo(wxSize(760, 205));
    SetPageSize(FitPagesToWidth(pages, pageSize));
    Layout();
}

UninstallWizard::~UninstallWizard() = default;

// Whether the game runs is asked last, right before the procedure's page:
// the moment closest to the disk's changes.
void UninstallWizard::OnPageChanging(wxWizardEvent& event)
{
    // In a page-changing event GetPage is the page being left, and GetDirection is true when
    // moving forwards. Going back from the directories page, or leaving another page, therefore
    // passes unchecked.
    if (event.GetPage() != directoriesPage || !event.GetDirection())
        return;
    // The order matters: when validation fails, the || stops there and the game check is not made.
    // The veto keeps the wizard on this page, so the uninstall page is not shown and its run does
    // not start.
    if (!ValidateDirectories() || !UninstallDirectoriesPage(*this, *installDirText, *docsDirText).GameClosed(simulate))
        event.Veto();
}

// Here GetPage is the page that has just appeared. The work hangs on the showing, not on a button,
// so each return to the directories page calls FillDirectories again, and each arrival at the last
// page starts a run.
void UninstallWizard::OnPageShown(wxWizardEvent& event)
{
    if (event.GetPage() == directoriesPage)
        FillDirectories();
    else if (event.GetPage() == uninstallPage)
        RunUninstall();
}

void UninstallWizard::OnChooseInstallDir(wxCommandEvent&)
{
    UninstallDirectoriesPage(*this, *installDirText, *docsDirText).ChooseInstallDir();
}

void UninstallWizard::OnChooseDocsDir(wxCommandEvent&)
{
    UninstallDirectoriesPage(*this, *installDirText, *docsDirText).ChooseDocsDir();
}

void UninstallWizard::FillDirectories() { UninstallDirectoriesPage(*this, *installDirText, *docsDirText).Fill(); }

// False keeps the user on the directories page, through the veto in OnPageChanging.
bool UninstallWizard::ValidateDirectories()
{
    return UninstallDirectoriesPage(*this, *installDirText, *docsDirText).Validate();
}

void UninstallWizard::RunUninstall()
{
    // Both paths are read once, before the run, so the uninstall and the failure explanation work
    // on the same folders even if the fields change later.
    const std::filesystem::path docsDir = FolderInField(*docsDirText);
    const std::filesystem::path installDir = FolderInField(*installDirText);
    // The lambda captures the local paths by reference, so it must have finished by the time this
    // method returns. ExplainUninstallFailure is an argument and is therefore evaluated before the
    // procedure starts, not after a failure.
    RunProcedureWithLog(
        *this, *logView, UninstallFailureTexts(),
        [&](InstallLog& log) {
            // The game may have been started since the check on the directories page, so it is
            // looked at again here, ahead of the first change and with the log at hand.
            WarnOfRunningGame(installDir, simulate, log);
            Uninstall(installDir, docsDir, simulate, log);
        },
        ExplainUninstallFailure(installDir, docsDir));
}
