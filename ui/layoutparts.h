#pragma once

#include <wx/font.h>
#include <wx/stattext.h>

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
