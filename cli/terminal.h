#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program's standard streams: whether a person sits at them, and UTF-8
// text in and out (a Windows console gets it as UTF-16, whatever its code
// page).

enum class Stream { Out, Error };

// Standard input is a terminal (a console on Windows), so a question can be
// answered.
bool InputIsTerminal();

// Standard output is a terminal that shows colours and NO_COLOR does not ask
// for none.
bool ColoursWanted();

void Write(Stream stream, std::string_view utf8);

// One line from standard input without its line end; nothing at its end.
std::optional<std::string> ReadLine();
