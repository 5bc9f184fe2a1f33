#pragma once

#include <filesystem>

class wxTextCtrl;

// Puts a folder into a folder field so that its end shows: in a long path
// (a Proton prefix's Documents folder) the part that tells one folder from
// another is at the end. The whole text is the field's tooltip, then and
// after any change the user types.
void ShowFolderInField(wxTextCtrl& field, const std::filesystem::path& folder);
