/*
 * Builds each log line as one string (colour code, message, reset, newline) and passes it to Write
 * in a single call, keeping a bare copy of Error messages on the way.
 */
#include "textlogview.h"

#include <string_view>

#include "terminal.h"

namespace {

// The wizard's colours as terminal ones: orange warnings (yellow), bold red
// errors, purple notices (magenta).
std::string_view ColourOf(LogLineLevel level)
{
    switch (level) {
    case LogLineLevel::Warning:
        return "\x1b[33m";
    case LogLineLevel::Error:
        return "\x1b[1;31m";
    case LogLineLevel::Notice:
        return "\x1b[35m";
    case LogLineLevel::Info:
        break;
    }
    return {};
}

constexpr std::string_view ColourOff = "\x1b[0m";

} // namespace

TextLogView::TextLogView(bool colours) : colours(colours) {}

void TextLogView::LineWritten(LogLineLevel level, const std::string& message)
{
    if (level == LogLineLevel::Error)
        errors.push_back(message);
    const std::string_view colour = colours ? ColourOf(level) : std::string_view();
    std::string line;
    line.reserve(message.size() + 16);
    line += colour;
    line += message;
    // The colour is empty for Info lines and whenever colours are off, so such a line gets no
    // reset code either.
    if (!colour.empty())
        line += ColourOff;
    line += '\n';
    Write(Stream::Out, line);
}
