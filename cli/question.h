#pragma once

#include <string>
#include <string_view>

// A yes-or-no question for the person at the terminal.

// Whether an answer means yes: "y" or "yes", in any case.
bool IsYes(std::string answer);

// Shows the question with " [y/N] " at the terminal (terminal.h) and reads
// the answer: true only for a yes. A question that could not be shown is
// not answered with what is typed.
bool AskAtTerminal(std::string_view question);
