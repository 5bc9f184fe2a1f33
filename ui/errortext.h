#pragma once

#include <exception>
#include <string>

#include <wx/string.h>

// An error's message for a message box. The engine's messages are
// UTF-8; a message from elsewhere that is not is shown byte by byte rather
// than dropped.
inline wxString ErrorText(const std::string& message)
{
    const wxString text = wxString::FromUTF8(message);
    return text.empty() ? wxString::From8BitData(message.c_str()) : text;
}

inline wxString ErrorText(const std::exception& error) { return ErrorText(std::string(error.what())); }
