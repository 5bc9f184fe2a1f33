/*
 * Builds the install wizard's four pages and drives an installation from them. The layout class
 * creates the controls, links the pages and connects the events to virtual handlers, which
 * InstallWizard implements. The two folder fields carry the state between the steps: they are
 * filled when the directories page is shown, checked when the user goes forward from it, and read
 * again when the install page is shown, which starts the run. Each of those steps on the
 * directories page works through a short-lived DirectoriesPage built over the same two fields.
 */
#include "installwizard.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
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
#include "installtexts.h"
#include "layoutparts.h"
#include "pagefit.h"
#include "procedurerun.h"
#include "procedures/install.h"
#include "procedures/loggedrun.h"
#include "procedures/modswitches.h"

// The install wizard's texts are the program's own and are kept word for
// word as it has always shown them, misspellings included ("Sins 4",
// "doesen't", "accidently"). Do not correct them.
//
// They are not looked up for translation. They are wide literals: a narrow
// one would be read in the ANSI code page on Windows. The warning before the
// installation and the licence are shared with the command-line program
// (installtexts.h) and converted from UTF-8.

namespace {

// The length is passed along because a string_view need not end in a null character. FromUTF8
// gives an empty text for bytes that are not valid UTF-8, so the shared texts have to be valid.
wxString Text(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

} // namespace

UI_InstallWizard::UI_InstallWizard(wxWindow* parent, wxWindowID id, const wxString& title, const wxBitmap& bitmap,
                                   const wxPoint& pos, long style)
{
    // The wxWizard base is default-constructed, so the window exists only from here on. The pages
    // below take it as their parent and must come after this call.
    Create(parent, id, title, bitmap, pos, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    // Welcome page.
    auto* welcomePage = new wxWizardPageSimple(this, nullptr, nullptr, wxNullBitmap);
    // The order of the push_back calls is the order the user walks through. InstallWizard also
    // picks its pages by index (2 for directories, 3 for install), so a page added or moved here
    // needs those indices changed too.
    pages.push_back(welcomePage);
    welcomePage->SetMinSize(wxSize(760, 505));
    auto* welcomeSizer = new wxBoxSizer(wxVERTICAL);

    titleText = NewStaticText(welcomePage, L"Welcome to the MOXI Installation Wizard");
    titleText->SetFont(BoldFont());
    welcomeSizer->Add(titleText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    introText = NewStaticText(welcomePage,
                              L"This tool will guide you through the installation of the MOXI mod for the Sims 4.");
    welcomeSizer->Add(introText, 0, wxEXPAND | wxALL, 5);

    riskText = NewStaticText(welcomePage, L"Please remember that MOXI is experimental software that could "
                                          L"potentially cause damage to your computer. Use at your own risk.");
    riskText->SetFont(BoldFont());
    welcomeSizer->Add(riskText, 0, wxEXPAND | wxALL, 5);

    noticeText = NewStaticText(
        welcomePage,
        L"Also, remember, MOXI is not a \"mod\" in the traditional sense. MOXI is more like a hack that tricks the "
        L"Sims 4 into doing things nobody at Maxis ever intended. It could crash your game, cause damage to your "
        L"save files, or worse.\n\nThat being said, Velm, the creator of MOXI plays with bleeding edge MOXI 100% of "
        L"the time and has never experienced any serious problems.");
    // This text and the empty spacer after it both have proportion 2, so they share the height
    // that the fixed rows above leave over, half each, as long as the text fits in its half.
    welcomeSizer->Add(noticeText, 2, wxEXPAND | wxALL, 5);

    welcomeSizer->Add(0, 0, 2, wxEXPAND, 5);

    welcomePage->SetSizer(welcomeSizer);
    welcomePage->Layout();

    // Licence page.
    auto* licencePage = new wxWizardPageSimple(this, nullptr, nullptr, wxNullBitmap);
    pages.push_back(licencePage);
    auto* licenceSizer = new wxBoxSizer(wxVERTICAL);

    licenceTitleText = NewStaticText(licencePage, Text(LicenceTitle));
    licenceTitleText->SetFont(BoldFont());
    licenceSizer->Add(licenceTitleText, 0, wxEXPAND | wxALL, 5);

    warrantyText = NewStaticText(licencePage, Text(WarrantyDisclaimer));
    // The proportions 8 here and 1 for the small print split the height under the title: with 450
    // pixels to share, about 400 go to this text and 50 to the small print, if the minimum sizes
    // allow it.
    licenceSizer->Add(warrantyText, 8, wxEXPAND | wxALL, 5);

    formalityText = NewStaticText(licencePage, Text(LicenceSmallPrint));
    formalityText->SetFont(
        wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString));
    licenceSizer->Add(formalityText, 1, wxALL, 5);

    licencePage->SetSizer(licenceSizer);
    licencePage->Layout();
    licenceSizer->Fit(licencePage);

    // Directories page.
    auto* directoriesPage = new wxWizardPageSimple(this, nullptr, nullptr, wxNullBitmap);
    pages.push_back(directoriesPage);
    auto* directoriesSizer = new wxBoxSizer(wxVERTICAL);

    instructionText = NewStaticText(
        directoriesPage,
        L"To install MOXI, your Sims 4 installation directory and your Sims 4 documents directory are needed.\n\n"
        L"The installer has attempted to automatically detect these locations. Unless you know better, it's "
        L"suggested you leave these unchanged.");
    directoriesSizer->Add(instructionText, 0, wxEXPAND | wxALL, 5);

    separatorLine = new wxStaticLine(directoriesPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    directoriesSizer->Add(separatorLine, 0, wxEXPAND | wxALL, 5);

    // Rows as wide as the page, each of its natural height.
    const FolderRowLayout rowLayout{.labelFillsWidth = true, .centredVertically = true, .rowShare = 0};
    std::tie(installDirLabel, installDirText, installDirButton) = AddFolderRow(
        directoriesPage, directoriesSizer, L"Sims 4 Installation Directory:", L"Choose...", rowLayout);
    std::tie(docsDirLabel, docsDirText, docsDirButton) =
        AddFolderRow(directoriesPage, directoriesSizer, L"Sims 4 Documents Directory:", L"Choose...", rowLayout);

    // The folder rows have a share of 0, so this spacer takes the whole spare height and keeps the
    // rows together at the top of the page.
    directoriesSizer->Add(0, 0, 1, wxEXPAND, 5);

    directoriesPage->SetSizer(directoriesSizer);
    directoriesPage->Layout();
    directoriesSizer->Fit(directoriesPage);

    // Install page.
    auto* installPage = new wxWizardPageSimple(this, nullptr, nullptr, wxNullBitmap);
    pages.push_back(installPage);
    auto* installSizer = new wxBoxSizer(wxVERTICAL);

    logLabel = NewStaticText(installPage, L"Installation Log:");
    logLabel->SetFont(BoldFont());
    installSizer->Add(logLabel, 0, wxEXPAND | wxALL, 5);

    logView = new wxHtmlWindow(installPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO);
    UseFixedWidthFallback(*logView);
    installSizer->Add(logView, 1, wxEXPAND | wxALL, 5);

    installPage->SetSizer(installSizer);
    installPage->Layout();
    installSizer->Fit(installPage);

    Centre(wxBOTH);

    // Starts at 1 because each round links a page with the one before it: i = 1 joins welcome and
    // licence, i = 3 joins directories and install. The first page keeps a null previous page and
    // the last a null next page, which is how wxWizard knows where to end.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        pages[i]->SetPrev(pages[i - 1]);
        pages[i - 1]->SetNext(pages[i]);
    }

    // The handlers are pure virtual here. A call through the member pointer is dispatched
    // virtually, so the overrides in InstallWizard run. That class must be fully constructed
    // before the wizard is run and the events arrive.
    Connect(wxID_ANY, wxID_ANY, wxEVT_WIZARD_PAGE_CHANGING, wxWizardEventHandler(UI_InstallWizard::OnPageChanging));
    Connect(wxID_ANY, wxID_ANY, wxEVT_WIZARD_PAGE_SHOWN, wxWizardEventHandler(UI_InstallWizard::OnPageShown));
    // The wizard is passed as the event sink. Without it, Connect would call the handler on the
    // button itself, which is no UI_InstallWizard.
    installDirButton->Connect(wxID_ANY, wxID_ANY, wxEVT_BUTTON,
                              wxCommandEventHandler(UI_InstallWizard::OnChooseInstallDir), nullptr, this);
    docsDirButton->Connect(wxID_ANY, wxID_ANY, wxEVT_BUTTON,
                           wxCommandEventHandler(UI_InstallWizard::OnChooseDocsDir), nullptr, this);
}

UI_InstallWizard::~UI_InstallWizard() = default;

namespace {

const DirectoriesPageTexts& InstallDirectoriesTexts()
{
    // Built at the first call and kept until the program ends. The FolderField objects hold
    // references to installDir and docsDir in here, so a local or temporary object would leave
    // them dangling. The designated initializers have to stay in the order in which the members
    // are declared.
    static const DirectoriesPageTexts texts{
        .installDir{
            .notFoundMessage = L"Unable to Determine Sins 4 Directory.\n\nThe installer was unable to determine your "
                               L"Sims 4 installation directory. Please choose your installation directory before "
                               L"continuing.",
            .notFoundCaption = L"Can't Find Install Directory",
            .notFoundStyle = wxICON_INFORMATION,
            .chooseMessage = L"Choose Sims 4 installation directory.",
            .invalidMessage = L"Invalid Sims 4 Directory?\n\nThe directory you have chosen does not appear to be a "
                              L"valid Sims 4 installation directory.\n\nMOXI will NOT work if you don't put the files "
                              L"in the correct location.\n\nContinue anyway?",
            .invalidCaption = L"Sims 4 Install Directory?",
            .detectionFailed = L"Detecting the Sims 4 installation directory failed!: ",
            .checkFailed = L"Checking the chosen Sims 4 installation directory failed!: ",
        },
        .docsDir{
            .notFoundMessage = L"Unable to Determine Sims 4 Documents Directory.\n\nThe installer was unable to find "
                               L"your Sims 4 documents directory. This is usually at \"[USER_NAME]\\Electronic "
                               L"Arts\\The Sims 4\\\", but that location doesen't appear to exist.\n\nPlease choose "
                               L"your Sims 4 documents directory before continuing.",
            .notFoundCaption = L"No Docs Dir?",
            .notFoundStyle = wxOK | wxCENTRE,
            .chooseMessage = L"Choose Sims 4 documents directory.",
            .invalidMessage = L"Invalid Documents Directory?\n\nThe directory you have chosen does not appear to be a "
                              L"valid Sims 4 documents directory.\n\nContinue anyway?",
            .invalidCaption = L"What's up with the docs, doc?",
            .detectionFailed = L"Detecting the Sims 4 documents directory failed!: ",
            .checkFailed = L"Checking the chosen Sims 4 documents directory failed!: ",
        },
        .incompleteMessage = L"Missing Directories.\n\nPlease choose your Sims 4 installation directory and Sims 4 "
                             L"documents directories before continuing.",
        .incompleteCaption = L"Form Incomplete",
        .confirmMessage = Text(ExperimentalSoftwareWarning),
        .confirmCaption = L"Continue Installation?",
        .errorCaption = L"Installer Error",
        .gameRunningMessage = L"Close The Sims 4 (and wait until it has ended), then choose Retry. Cancel goes back "
                              L"without changing anything.",
        .gameRunningCaption = L"The Sims 4 is running",
        .retryLabel = L"Retry",
    };
    return texts;
}

const ProcedureFailureTexts& InstallFailureTexts()
{
    // The log line serves twice: RunProcedureWithLog hands it to the log for the Error line and
    // puts it in front of the error's message in the box.
    static const ProcedureFailureTexts texts{.logLine = std::string(InstallFailedLine),
                                             .caption = L"Installer Error"};
    return texts;
}

} // namespace

// The base constructor has filled pages by the time the members are initialized, so indexing it
// here is valid. wxDIALOG_NO_PARENT goes with the null parent: it keeps wx from choosing the
// application's top window as the parent instead.
InstallWizard::InstallWizard(bool simulate)
    : UI_InstallWizard(nullptr, wxID_ANY, L"MOXI Install Wizard", wxNullBitmap, wxDefaultPosition,
                       wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT),
      directoriesPage(pages[2]), installPage(pages[3]), simulate(simulate)
{
    // The directories page sets the starting size, raised to at least 760 by 205: a best size of
    // 700 by 300 becomes 760 by 300. FitPagesToWidth then keeps that width, wraps the texts to it
    // and raises the height to that of the tallest content.
    wxSize pageSize = directoriesPage->GetBestSize();
    pageSize.IncTo(wxSize(760, 205));
    SetPageSize(FitPagesToWidth(pages, pageSize));
    Layout();
}

InstallWizard::~InstallWizard() = default;

namespace {

// Pairs each field with the function that finds its folder, the one that judges it, and its texts.
// The result refers to the controls rather than owning them, so it is used at once and not stored.
DirectoriesPage InstallDirectoriesPage(wxWindow& wizard, wxTextCtrl& installDirText, wxTextCtrl& docsDirText)
{
    const DirectoriesPageTexts& texts = InstallDirectoriesTexts();
    return DirectoriesPage(wizard, FolderField{installDirText, FindInstallDir, IsValidInstallDir, texts.installDir},
                         FolderField{docsDirText, FindDocsDir, IsValidDocsDir, texts.docsDir}, texts);
}

} // namespace

// Whether the game runs is asked last, right before the procedure's page:
// the moment closest to the disk's changes.
void InstallWizard::OnPageChanging(wxWizardEvent& event)
{
    // For this event GetPage is the page being left, and the direction is true for forward. Going
    // back, or leaving another page, passes unchecked.
    if (event.GetPage() != directoriesPage || !event.GetDirection())
        return;
    // The check for the running game is skipped when the folders are refused. A veto keeps the
    // user on this page, so the install page is not shown and RunInstall does not start.
    if (!ValidateDirectories() || !InstallDirectoriesPage(*this, *installDirText, *docsDirText).GameClosed(simulate))
        event.Veto();
}

// The event comes each time a page appears, not just the first time. Coming back to the
// directories page calls FillDirectories again, and entering the install page again starts another
// run.
void InstallWizard::OnPageShown(wxWizardEvent& event)
{
    if (event.GetPage() == directoriesPage)
        FillDirectories();
    else if (event.GetPage() == installPage)
        RunInstall();
}

void InstallWizard::OnChooseInstallDir(wxCommandEvent&)
{
    InstallDirectoriesPage(*this, *installDirText, *docsDirText).ChooseInstallDir();
}

void InstallWizard::OnChooseDocsDir(wxCommandEvent&)
{
    InstallDirectoriesPage(*this, *installDirText, *docsDirText).ChooseDocsDir();
}

void InstallWizard::FillDirectories() { InstallDirectoriesPage(*this, *installDirText, *docsDirText).Fill(); }

bool InstallWizard::ValidateDirectories()
{
    return InstallDirectoriesPage(*this, *installDirText, *docsDirText).Validate();
}

void InstallWizard::RunInstall()
{
    // An error box comes only from a raised error. RunProcedureWithLog ignores any result of the
    // procedure, so when Install returns false the sole effect here is that the question about the
    // switches is left out.
    RunProcedureWithLog(*this, *logView, InstallFailureTexts(), [this](InstallLog& log) {
        // FolderInField gives the path kept with the field while its text is unchanged, and
        // otherwise converts what the user typed. Both folders are read inside the procedure, so
        // an error raised by that conversion is reported like any other failure of the run.
        const std::filesystem::path docsDir = FolderInField(*docsDirText);
        const std::filesystem::path installDir = FolderInField(*installDirText);
        WarnOfRunningGame(installDir, simulate, log);
        if (Install(installDir, docsDir, simulate, log) && !simulate)
            OfferModSwitches(installDir, docsDir, log);
    });
}

// Asked while the log is still open, so that what the answer does is in it.
void InstallWizard::OfferModSwitches(const std::filesystem::path& installDir, const std::filesystem::path& docsDir,
                                     InstallLog& log)
{
    // Read after Install has returned, so the question rests on the file as it stands then. With
    // no switch off, the run ends without a question.
    const OptionsFile options = ReadOptionsFile(docsDir);
    if (!options.SomeSwitchOff())
        return;
    // The log's text is not on the page yet while this question is open: HtmlLogView holds it back
    // until the run is over.
    wxMessageDialog question(this, Text(ModSwitchesQuestion(options.switches)), L"Turn On Mods in the Game?",
                             wxYES_NO | wxICON_QUESTION);
    // Any result other than Yes counts as leaving the switches alone.
    if (question.ShowModal() == wxID_YES)
        TurnOnModSwitches(installDir, docsDir, false, log);
    else
        LeaveModSwitches(log);
}
