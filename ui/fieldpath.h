#pragma once

#include <filesystem>

#include <wx/string.h>

// Folders live in the wizards as the text of their fields. These turn that
// text into a path and back without changing a character and without passing
// through a narrow code page.
std::filesystem::path PathFromFieldText(const wxString& text);
wxString FieldTextFromPath(const std::filesystem::path& path);
