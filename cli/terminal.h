#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program's standard streams: whether a person sits at them, and UTF-8
// text in and out (a Windows console gets it as UTF-16, whatever its code
// page).

enum class Stream { Out, Error };

// A reader that goes away (`| head`, quitting `less`) makes writes fail
// instead of ending the process between two changes of a run. Call it
// first thing.
void KeepRunningWhenOutputCloses();

// Standard input is a terminal (a console on Windows), so a question can be
// answered.
bool InputIsTerminal();

// Standard output is a terminal that shows colours and NO_COLOR does not ask
// for none.
bool ColoursWanted();

// Once a write to a stream has failed (its reader has gone, its disk is
// full), nothing more is written to it: the run goes on without it.
void Write(Stream stream, std::string_view utf8);

// Text for the person at the terminal, such as a question: standard output
// when that is the terminal, else standard error when that is, else the
// terminal itself (/dev/tty, the console), so that it never lands in a file
// or pipe that the output was sent to. False when the text did not get
// there: a question nobody saw has no answer.
bool WriteToTerminal(std::string_view utf8);

// One line from standard input without its line end; nothing at its end.
std::optional<std::string> ReadLine();
