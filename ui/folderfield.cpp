#include "folderfield.h"

#include <wx/clntdata.h>
#include <wx/textctrl.h>

#include "text/pathtext.h"

namespace {

// The folder a field was given, and the text it showed for it.
class ShownFolder final : public wxClientData {
public:
    ShownFolder(std::filesystem::path folder, wxString text, bool detected)
        : folder(std::move(folder)), text(std::move(text)), detected(detected)
    {
    }

    const std::filesystem::path folder;
    const wxString text;
    const bool detected; // filled in by detection, not chosen by the user
};

// The folder shown while the field still shows its text.
const ShownFolder* UnchangedShownFolder(const wxTextCtrl& field)
{
    const auto* shown = dynamic_cast<const ShownFolder*>(field.GetClientObject());
    return shown && shown->text == field.GetValue() ? shown : nullptr;
}

void KeepToolTipOnText(wxCommandEvent& event)
{
    if (auto* field = wxDynamicCast(event.GetEventObject(), wxTextCtrl))
        field->SetToolTip(field->GetValue());
    event.Skip();
}

void ShowFolder(wxTextCtrl& field, const std::filesystem::path& folder, bool detected)
{
    // Bound once, however often the field is filled.
    field.Unbind(wxEVT_TEXT, &KeepToolTipOnText);
    field.Bind(wxEVT_TEXT, &KeepToolTipOnText);
    wxString text = FieldTextFromPath(folder);
    field.SetValue(text);
    field.SetClientObject(new ShownFolder(folder, std::move(text), detected));
    field.SetToolTip(field.GetValue());
    field.SetInsertionPointEnd();
    field.ShowPosition(field.GetLastPosition());
}

} // namespace

void ShowFolderInField(wxTextCtrl& field, const std::filesystem::path& folder) { ShowFolder(field, folder, false); }

void ShowDetectedFolderInField(wxTextCtrl& field, const std::filesystem::path& folder)
{
    ShowFolder(field, folder, true);
}

bool FieldHoldsDetectedFolder(const wxTextCtrl& field)
{
    const ShownFolder* shown = UnchangedShownFolder(field);
    return shown && shown->detected;
}

std::filesystem::path FolderInField(const wxTextCtrl& field)
{
    if (const ShownFolder* shown = UnchangedShownFolder(field))
        return shown->folder;
    return PathFromFieldText(field.GetValue());
}

#ifdef _WIN32

// Windows paths are wide text: it goes across unchanged.
std::filesystem::path PathFromFieldText(const wxString& text)
{
    return std::filesystem::path(text.ToStdWstring());
}

wxString FieldTextFromPath(const std::filesystem::path& path)
{
    return wxString(path.wstring());
}

#else

// libstdc++ converts wide text to a POSIX path through the "C" locale, which
// fails on any non-ASCII character; UTF-8 is the native text here.
std::filesystem::path PathFromFieldText(const wxString& text)
{
    return PathFromText(text.utf8_string());
}

// PathText keeps the text valid UTF-8, which FromUTF8 needs: it turns
// anything else into an empty text.
wxString FieldTextFromPath(const std::filesystem::path& path)
{
    return wxString::FromUTF8(PathText(path));
}

#endif
