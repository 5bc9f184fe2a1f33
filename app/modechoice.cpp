/*
 * Turns the command line, or failing that a question, into one mode and starts the launcher with
 * it at most once. The options must be declared before the parser runs; RunChosenMode reads them
 * afterwards.
 */
#include "modechoice.h"

#include <wx/cmdline.h>
#include <wx/msgdlg.h>

// Texts are wide literals: a narrow one would be read in the ANSI code page
// on Windows.

void DeclareModeOptions(wxCmdLineParser& parser)
{
    parser.AddOption(L"m", L"mode", L"Choose the mode the installer runs in.", wxCMD_LINE_VAL_STRING, 0);
    parser.AddSwitch(L"s", L"simulate", L"Do a simulated run of the (un)installation.", 0);
}

std::optional<WizardMode> ModeFromCommandLine(const wxCmdLineParser& parser)
{
    wxString mode;
    if (!parser.Found(L"mode", &mode))
        return std::nullopt;
    // Cmp is case-sensitive: "Install" matches neither word, so it leads to the question and not
    // to an error.
    if (mode.Cmp(L"install") == 0)
        return WizardMode::Install;
    if (mode.Cmp(L"uninstall") == 0)
        return WizardMode::Uninstall;
    return std::nullopt;
}

std::optional<WizardMode> AskWhatsUp()
{
    wxMessageDialog question(nullptr, L"Welcome to the MOXI installation tool. What are we doing today?",
                             L"What's Up?", wxYES | wxNO | wxCANCEL | wxCENTRE);
    // Only the labels change: the Install button still returns wxID_YES and Uninstall wxID_NO.
    question.SetYesNoCancelLabels(L"Install", L"Uninstall", L"Cancel");
    switch (question.ShowModal()) {
    case wxID_YES:
        return WizardMode::Install;
    case wxID_NO:
        return WizardMode::Uninstall;
    default:
        return std::nullopt;
    }
}

void RunChosenMode(const wxCmdLineParser& parser, const WizardLauncher& launch)
{
    std::optional<WizardMode> mode = ModeFromCommandLine(parser);
    // Read apart from the mode, so --simulate also holds for a mode picked in the question.
    const bool simulate = parser.Found(L"simulate");
    if (!mode)
        mode = AskWhatsUp();
    if (mode)
        launch(*mode, simulate);
}
