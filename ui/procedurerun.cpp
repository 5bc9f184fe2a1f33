#include "procedurerun.h"

#include <exception>

#include <wx/msgdlg.h>

#include "errortext.h"
#include "htmllogview.h"
#include "log/log.h"
#include "log/reportfailure.h"

void RunProcedureWithLog(wxWindow& wizard, wxHtmlWindow& logView, const ProcedureFailureTexts& texts,
                         const std::function<void(InstallLog&)>& procedure)
{
    wxString failure;
    {
        // The view outlives the log so that it shows the closed document.
        HtmlLogView view(logView);
        InstallLog log(view);
        ReportFailureUnlessOutOfMemory([&] { procedure(log); },
                                       [&](const std::exception& error) {
                                           log.Error(texts.logLine + error.what());
                                           failure = wxString::FromUTF8(texts.logLine) + ErrorText(error);
                                       });
    }
    // Shown once the page holds the whole log.
    if (!failure.empty())
        wxMessageBox(failure, texts.caption, wxOK | wxICON_ERROR, &wizard);
}
