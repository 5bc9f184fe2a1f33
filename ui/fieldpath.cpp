#include "fieldpath.h"

#include "text/pathtext.h"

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

wxString FieldTextFromPath(const std::filesystem::path& path)
{
    return wxString::FromUTF8(PathText(path));
}

#endif
