#include "folderfield.h"

#include <wx/clntdata.h>
#include <wx/textctrl.h>

#include "text/pathtext.h"

namespace {

// The folder a field was given, and the text it showed for it.
class ShownFolder final : public wxClientData {
public:
    ShownFolder(std::filesystem::path folder, wxString text) : folder(std::move(folder)), text(std::move(text)) {}

    const std::filesystem::path folder;
    const wxString text;
};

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
    wxString text = FieldTextFromPath(folder);
    field.SetValue(text);
    field.SetClientObject(new ShownFolder(folder, std::move(text)));
    field.SetToolTip(field.GetValue());
    field.SetInsertionPointEnd();
    field.ShowPosition(field.GetLastPosition());
}

std::filesystem::path FolderInField(const wxTextCtrl& field)
{
    const wxString text = field.GetValue();
    if (const auto* shown = dynamic_cast<const ShownFolder*>(field.GetClientObject()); shown && shown->text == text)
        return shown->folder;
    return PathFromFieldText(text);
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
