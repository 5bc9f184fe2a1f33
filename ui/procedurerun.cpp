#include "procedurerun.h"

#include <wx/msgdlg.h>

#include "errortext.h"
#include "htmllogview.h"
#include "log/log.h"
#include "procedures/loggedrun.h"

void RunProcedureWithLog(wxWindow& wizard, wxHtmlWindow& logView, const ProcedureFailureTexts& texts,
                         const std::function<void(InstallLog&)>& procedure, const FailureExplanation& explain)
{
    LoggedRun run;
    {
        // The view outlives the log so that it shows the closed document.
        HtmlLogView view(logView);
        run = RunUnderLog(
            view, texts.logLine,
            [&](InstallLog& log) {
                procedure(log);
                return true;
            },
            explain);
    }
    // Shown once the page holds the whole log.
    if (run.raised)
        wxMessageBox(wxString::FromUTF8(texts.logLine) + ErrorText(*run.raised), texts.caption, wxOK | wxICON_ERROR,
                     &wizard);
}
