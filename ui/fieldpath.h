#pragma once

#include <filesystem>

#include <wx/string.h>

class wxTextCtrl;

// Folders live in the wizards as the text of their fields. These turn that
// text into a path and back without changing a character and without passing
// through a narrow code page.
std::filesystem::path PathFromFieldText(const wxString& text);
// A name that is no valid text (bytes that are no UTF-8 on Linux) shows
// U+FFFD: that text no longer names the folder.
wxString FieldTextFromPath(const std::filesystem::path& path);

// Shows a folder in a field and keeps the folder itself with it, so that
// FolderInField gives back that very folder, real name and all, for as long
// as the field shows its text.
void ShowFolderInField(wxTextCtrl& field, const std::filesystem::path& folder);
// The folder a field names: the one shown there while its text is unchanged,
// otherwise the field's text as a path (typed by the user).
std::filesystem::path FolderInField(const wxTextCtrl& field);
