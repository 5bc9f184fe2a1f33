#include "folderfield.h"

#include <wx/textctrl.h>

#include "fieldpath.h"

namespace {

void KeepToolTipOnText(wxCommandEvent& event)
{
    if (auto* field = wxDynamicCast(event.GetEventObject(), wxTextCtrl))
        field->SetToolTip(field->GetValue());
    event.Skip();
}

} // namespace

void ShowFolderInField(wxTextCtrl& field, const std::filesystem::path& folder)
{
    // Bound once, however often the field is filled.
    field.Unbind(wxEVT_TEXT, &KeepToolTipOnText);
    field.Bind(wxEVT_TEXT, &KeepToolTipOnText);
    field.SetValue(FieldTextFromPath(folder));
    field.SetToolTip(field.GetValue());
    field.SetInsertionPointEnd();
    field.ShowPosition(field.GetLastPosition());
}
