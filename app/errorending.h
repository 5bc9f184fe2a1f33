#pragma once

#include <functional>

#include <wx/string.h>

// What the application does with an error that no handler of the wizards
// caught. Each is called while that error is being handled (inside a catch
// block, or from the framework's handlers for one).
//
// Most errors are shown and the wizard goes on. Running out of memory, or
// something thrown that is not a std::exception, leaves the program in a
// state nobody can vouch for: it is shown in one box, and the process ends
// with status 255. When memory has run out for good, so that not even the
// message can be made, texts prepared at start-up say so instead.

constexpr int UnrecoverableErrorStatus = 255;

// Ends the process with a status; the program's own one ends it at once.
using ProcessEnd = std::function<void(int status)>;

// Ends the process at once, without running anything more of the program.
[[noreturn]] void EndProcessNow(int status);

// An error that escaped an event handler of the running wizard. True: it
// was shown and the wizard goes on. Otherwise it has been shown and `end`
// called; false is returned only when `end` returns (a test's), and the
// modal loop is to end.
bool HandleErrorInWizard(const ProcessEnd& end);

// An error that ended start-up, outside any wizard: shown, then `end`.
void HandleErrorAtStartUp(const ProcessEnd& end);

// An error that no exception carries, known only by its text (a function
// that Windows cannot provide to the program): the program cannot go on.
// Shown as above, then `end`.
void EndWithError(const wxString& text, const ProcessEnd& end);
