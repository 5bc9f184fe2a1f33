#pragma once

#include <filesystem>
#include <optional>

#include <wx/string.h>

class wxTextCtrl;

// What the user is told about one folder field of a directories page.
struct FolderFieldTexts {
    // The information box when detection finds nothing.
    wxString notFoundMessage;
    wxString notFoundCaption;
    long notFoundStyle = 0;
    // The folder dialog of the "Choose..." button.
    wxString chooseMessage;
    // The question when the chosen folder does not look right.
    wxString invalidMessage;
    wxString invalidCaption;
    // Error boxes: put in front of the message of an error raised while
    // detecting the folder or while checking a chosen one.
    wxString detectionFailed;
    wxString checkFailed;
};

// One folder field: its text control, how its folder is found and judged,
// and its texts.
struct FolderField {
    wxTextCtrl& text;
    std::optional<std::filesystem::path> (*find)();
    bool (*isValid)(const std::filesystem::path&);
    const FolderFieldTexts& texts;
};

// Folders live in the wizards as the text of their fields. These turn that
// text into a path and back without changing a character and without passing
// through a narrow code page.
std::filesystem::path PathFromFieldText(const wxString& text);
// A name that is no valid text (bytes that are no UTF-8 on Linux) shows
// U+FFFD: that text no longer names the folder.
wxString FieldTextFromPath(const std::filesystem::path& path);

// Shows a folder in a field and keeps the folder itself with it, so that
// FolderInField gives back that very folder, real name and all, for as long
// as the field shows its text. The field shows the folder's end: in a long
// path (a Proton prefix's Documents folder) the part that tells one folder
// from another is at the end. The whole text is the field's tooltip, then
// and after any change the user types.
void ShowFolderInField(wxTextCtrl& field, const std::filesystem::path& folder);
// As ShowFolderInField, for a folder that detection found: the field then
// holds what detection filled in until the user changes it.
void ShowDetectedFolderInField(wxTextCtrl& field, const std::filesystem::path& folder);
bool FieldHoldsDetectedFolder(const wxTextCtrl& field);

// The folder a field names: the one shown there while its text is unchanged,
// otherwise the field's text as a path (typed by the user).
std::filesystem::path FolderInField(const wxTextCtrl& field);
