#pragma once

#include <functional>
#include <optional>

#include "wizardmode.h"

class wxCmdLineParser;

// Whether to install or to uninstall: the command line and the "What's Up?"
// question feed one decision. No mode from the command line means it is not
// decided yet; no mode from the question means do nothing.

// Declares --mode and --simulate, after the framework's own options.
void DeclareModeOptions(wxCmdLineParser& parser);

// --mode install or uninstall, exactly; anything else (or nothing) leaves
// the mode open.
std::optional<WizardMode> ModeFromCommandLine(const wxCmdLineParser& parser);

// The "What's Up?" question: Install, Uninstall, or nothing for Cancel.
std::optional<WizardMode> AskWhatsUp();

// Decides the mode (asking when the command line does not say) and hands it
// with the simulation flag to `launch`, unless the user chose to do nothing.
using WizardLauncher = std::function<void(WizardMode mode, bool simulate)>;
void RunChosenMode(const wxCmdLineParser& parser, const WizardLauncher& launch);
