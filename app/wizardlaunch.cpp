#include "wizardlaunch.h"

#include "demolog.h"
#include "installwizard.h"
#include "platform/platform.h"
#include "uninstallwizard.h"

namespace {

// The modal run has ended when RunWizard returns, so the wizard is deleted
// directly rather than scheduled for destruction. What the platform finds
// out (on Linux the game's Wine prefix) holds for the wizard's whole run:
// showing the directories page again or installing does not look again.
template <typename Wizard>
void RunOnce(Wizard*& wizard, bool simulate)
{
    const PlatformRun run;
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
