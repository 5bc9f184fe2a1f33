#include "wizardlaunch.h"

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

void LaunchWizard(WizardMode mode, bool simulate, InstallWizard*& installWizard,
                  UninstallWizard*& uninstallWizard)
{
    switch (mode) {
    case WizardMode::Install:
        RunOnce(installWizard, simulate);
        break;
    case WizardMode::Uninstall:
        RunOnce(uninstallWizard, simulate);
        break;
    }
}
