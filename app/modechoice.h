#pragma once

#include <functional>

class wxCmdLineParser;

// Whether to install or to uninstall, as a dialog identifier so that the
// command line and the "What's Up?" question feed one decision:
// wxID_YES installs, wxID_NO uninstalls, wxID_CANCEL is not decided yet, or,
// after the question, means do nothing.

// Declares --mode and --simulate, after the framework's own options.
void DeclareModeOptions(wxCmdLineParser& parser);

// --mode install or uninstall, exactly; anything else (or nothing) leaves
// the mode open.
int ModeFromCommandLine(const wxCmdLineParser& parser);

// The "What's Up?" question; returns the answer.
int AskWhatsUp();

// Decides the mode (asking when the command line does not say) and hands it
// with the simulation flag to `launch`, unless the user chose to do nothing.
using WizardLauncher = std::function<void(int mode, bool simulate)>;
void RunChosenMode(const wxCmdLineParser& parser, const WizardLauncher& launch);
