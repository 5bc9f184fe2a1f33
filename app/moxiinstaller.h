#pragma once

#include <wx/app.h>

class InstallWizard;
class UninstallWizard;

// The program: reads the command line, decides between installing and
// uninstalling (asking when the command line does not say), runs that
// wizard and ends the process. Everything happens inside start-up: the
// framework's event loop never runs, only the modal loops of the dialogs.
class MOXIInstaller : public wxApp {
public:
    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    // The wizards handle the engine's errors themselves; these keep
    // anything else from ending in one of the toolkit's native boxes, and
    // end the program after an error it cannot go on from.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

private:
    InstallWizard* installWizard = nullptr;
    UninstallWizard* uninstallWizard = nullptr;
};
