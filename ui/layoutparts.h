#pragma once

#include <tuple>

#include <wx/button.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Pieces the wizards' layouts share.

// The normal font's size, default family, bold.
inline wxFont BoldFont()
{
    return wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                  wxEmptyString);
}

// A static text with no line breaks of wx's own: its best size is that of
// its explicit lines.
inline wxStaticText* NewStaticText(wxWindow* parent, const wxString& text)
{
    auto* staticText = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
    staticText->Wrap(-1);
    return staticText;
}

// Where the two directories pages lay out their folder rows differently.
struct FolderRowLayout {
    bool labelFillsWidth = false;   // the label stretches across the page
    bool centredVertically = false; // the field and its button are centred in their row
    int rowShare = 0;               // the row's share of the page's spare height
};

// One folder row of a directories page, added to the page's sizer: a bold
// label on its own line, then the folder's text field and its "Choose..."
// button side by side. Returns the label, the field and the button.
inline std::tuple<wxStaticText*, wxTextCtrl*, wxButton*> AddFolderRow(wxWindow* page, wxSizer* pageSizer,
                                                                      const wxString& label,
                                                                      const wxString& chooseLabel,
                                                                      const FolderRowLayout& layout)
{
    auto* labelText = NewStaticText(page, label);
    labelText->SetFont(BoldFont());
    pageSizer->Add(labelText, 0, (layout.labelFillsWidth ? wxEXPAND : 0) | wxALL, 5);

    const int controlFlags = (layout.centredVertically ? wxALIGN_CENTER_VERTICAL : 0) | wxALL;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    row->Add(text, 2, controlFlags, 5);
    auto* button = new wxButton(page, wxID_ANY, chooseLabel, wxDefaultPosition, wxDefaultSize, 0);
    row->Add(button, 0, controlFlags, 5);
    pageSizer->Add(row, layout.rowShare, wxEXPAND, 5);
    return {labelText, text, button};
}
