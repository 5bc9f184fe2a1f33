/*
 * Shows a ready-made HTML page in a dialog and reports the user's choice as the result of
 * ShowModal: just OK when allBack is set, otherwise one of three answers.
 */
#include "recoverydialog.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

#include "htmllogview.h"

RecoveryDialog::RecoveryDialog(const std::string& page, bool allBack)
    : wxDialog(nullptr, wxID_ANY, wxString::FromUTF8("MOXI Installer"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    lines = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(640, 360)), wxHW_SCROLLBAR_AUTO);
    UseFixedWidthFallback(*lines);
    lines->SetPage(wxString::FromUTF8(page.data(), page.size()));
    sizer->Add(lines, 1, wxEXPAND | wxALL, FromDIP(8));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    const auto add = [&](int id, const char* label) {
        auto* button = new wxButton(this, id, wxString::FromUTF8(label));
        buttons->Add(button, 0, wxLEFT, FromDIP(8));
        // The id is captured by value because the handler runs long after this helper's call has
        // returned.
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); });
        return button;
    };
    if (allBack) {
        add(wxID_OK, "OK")->SetDefault();
    } else {
        add(wxID_RETRY, "Try again")->SetDefault();
        add(LeaveId, "Leave everything as it is");
        add(wxID_CANCEL, "Close");
    }
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    SetSizerAndFit(sizer);
    // Escape must map to a button that exists in the chosen set. With three buttons it means
    // Close, so it can't pick LeaveId by accident.
    SetEscapeId(allBack ? wxID_OK : wxID_CANCEL);
    CentreOnScreen();
}
