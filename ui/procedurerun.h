#pragma once

#include <functional>
#include <string>

#include <wx/string.h>

#include "procedures/loggedrun.h"

class InstallLog;
class wxHtmlWindow;
class wxWindow;

// What the user is told when a procedure raises an error.
struct ProcedureFailureTexts {
    // The log's Error line: this, then the error's message (UTF-8).
    std::string logLine;
    // The error box; its message is the same line.
    wxString caption;
};

// Runs a procedure with a new log appended to the view: the log's document
// is opened before and closed after it. An error the procedure raises ends
// up as an Error line at the end of that document, and then in an error box
// over the finished log; the wizard stays usable. `explain` adds the
// lines on its cause after the Error line.
void RunProcedureWithLog(wxWindow& wizard, wxHtmlWindow& logView, const ProcedureFailureTexts& texts,
                         const std::function<void(InstallLog&)>& procedure, const FailureExplanation& explain = {});
