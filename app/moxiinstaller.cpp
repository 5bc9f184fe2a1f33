#include "moxiinstaller.h"

#include <exception>

#include <wx/cmdline.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>

#include "errortext.h"
#include "modechoice.h"
#include "wizardlaunch.h"

namespace {

// The message of the exception being handled.
wxString CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return ErrorText(error);
    } catch (...) {
        return L"unknown error";
    }
}

} // namespace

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
    // Shown, and the open wizard stays usable.
    wxMessageBox(L"MOXI Installer failed!: " + CurrentExceptionText(), L"MOXI Installer Error", wxOK | wxICON_ERROR);
    return true;
}

void MOXIInstaller::OnUnhandledException()
{
    wxMessageOutputStderr().Printf(L"MOXI Installer failed!: %s\n", CurrentExceptionText());
}
