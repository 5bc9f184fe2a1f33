#pragma once

class InstallWizard;
class UninstallWizard;

// Creates the wizard of the mode (wxID_YES: install, wxID_NO: uninstall)
// with the simulation flag, runs it modally from its first page and deletes
// it. The pointer of the wizard it creates is kept in the matching slot.
void LaunchWizard(int mode, bool simulate, InstallWizard*& installWizard, UninstallWizard*& uninstallWizard);
