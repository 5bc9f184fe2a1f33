#pragma once

class wxWindow;

// For the demo script only: when the environment names a file in
// MOXI_DEMO_LOG_TEXT, the text of the closed wizard's log is written there
// (UTF-8), so that a run on a virtual display can show what the log said.
// Without the variable nothing happens; the Windows program, which runs with
// administrator rights, ignores it.
void WriteLogTextForDemo(wxWindow& wizard);
