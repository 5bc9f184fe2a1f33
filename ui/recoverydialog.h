#pragma once

#include <string>

#include <wx/dialog.h>

class wxHtmlWindow;

// What recovery did before the first page, in a window that scrolls: its
// lines colour-coded as the log page shows them (thousands for a large
// release). When not everything could be put back, the two ways on: "Try
// again" (wxID_RETRY), "Leave everything as it is" (LeaveId), or "Close"
// (wxID_CANCEL: nothing more happens). Else only "OK".
class RecoveryDialog : public wxDialog {
public:
    static constexpr int LeaveId = wxID_HIGHEST + 40;

    RecoveryDialog(const std::string& page, bool allBack);

    wxHtmlWindow& Lines() { return *lines; }

private:
    wxHtmlWindow* lines;
};
