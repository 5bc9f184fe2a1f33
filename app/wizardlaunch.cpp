#include "wizardlaunch.h"

#include <wx/defs.h>

#include "demolog.h"
#include "installwizard.h"
#include "uninstallwizard.h"

namespace {

// The modal run has ended when RunWizard returns, so the wizard is deleted
// directly rather than scheduled for destruction.
template <typename Wizard>
void RunOnce(Wizard*& wizard, bool simulate)
{
    wizard = new Wizard(simulate);
    wizard->RunWizard(wizard->pages.front());
    WriteLogTextForDemo(*wizard);
    delete wizard;
}

} // namespace

void LaunchWizard(int mode, bool simulate, InstallWizard*& installWizard, UninstallWizard*& uninstallWizard)
{
    if (mode == wxID_YES)
        RunOnce(installWizard, simulate);
    else if (mode == wxID_NO)
        RunOnce(uninstallWizard, simulate);
}
