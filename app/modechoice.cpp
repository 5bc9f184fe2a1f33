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

int ModeFromCommandLine(const wxCmdLineParser& parser)
{
    wxString mode;
    if (!parser.Found(L"mode", &mode))
        return wxID_CANCEL;
    if (mode.Cmp(L"install") == 0)
        return wxID_YES;
    if (mode.Cmp(L"uninstall") == 0)
        return wxID_NO;
    return wxID_CANCEL;
}

int AskWhatsUp()
{
    wxMessageDialog question(nullptr, L"Welcome to the MOXI installation tool. What are we doing today?",
                             L"What's Up?", wxYES | wxNO | wxCANCEL | wxCENTRE);
    question.SetYesNoCancelLabels(L"Install", L"Uninstall", L"Cancel");
    return question.ShowModal();
}

void RunChosenMode(const wxCmdLineParser& parser, const WizardLauncher& launch)
{
    int mode = ModeFromCommandLine(parser);
    const bool simulate = parser.Found(L"simulate");
    if (mode == wxID_CANCEL)
        mode = AskWhatsUp();
    if (mode == wxID_YES || mode == wxID_NO)
        launch(mode, simulate);
}
