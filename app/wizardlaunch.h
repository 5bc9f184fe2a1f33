#pragma once

#include "wizardmode.h"

class InstallWizard;
class UninstallWizard;

// Creates the wizard of the mode with the simulation flag, runs it modally
// from its first page and deletes it. The pointer of the wizard it creates
// is kept in the matching slot.
void LaunchWizard(WizardMode mode, bool simulate, InstallWizard*& installWizard,
                  UninstallWizard*& uninstallWizard);
