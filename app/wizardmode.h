#pragma once

// What the program does: run the install wizard or the uninstall wizard.
enum class WizardMode { Install, Uninstall };
