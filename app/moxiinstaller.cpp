#include "moxiinstaller.h"

#include <wx/cmdline.h>

#include "errorending.h"
#include "modechoice.h"
#include "wizardlaunch.h"

bool MOXIInstaller::OnInit()
{
    // Parses the command line (once) and calls back into OnCmdLineParsed.
    return wxApp::OnInit();
}

void MOXIInstaller::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    DeclareModeOptions(parser);
}

bool MOXIInstaller::OnCmdLineParsed(wxCmdLineParser& parser)
{
    if (!wxApp::OnCmdLineParsed(parser))
        return false;
    RunChosenMode(parser, [this](WizardMode mode, bool simulate) {
        LaunchWizard(mode, simulate, installWizard, uninstallWizard);
    });
    // No event loop has run yet, so this ends the process at once with
    // status -1, after a wizard and after Cancel alike.
    Exit();
    return false;
}

bool MOXIInstaller::OnExceptionInMainLoop()
{
    return HandleErrorInWizard(EndProcessNow);
}

void MOXIInstaller::OnUnhandledException()
{
    HandleErrorAtStartUp(EndProcessNow);
}
