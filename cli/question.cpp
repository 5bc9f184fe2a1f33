/*
 * Puts a yes-or-no question at the terminal, with end of input counting as no.
 */
#include "question.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "terminal.h"

bool IsYes(std::string answer)
{
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

bool AskAtTerminal(std::string_view question)
{
    if (!WriteToTerminal(std::string(question) + " [y/N] "))
        return false;
    const std::optional<std::string> answer = ReadLine();
    // No Enter ended the question's line, so end it here.
    if (!answer)
        WriteToTerminal("\n");
    return answer && IsYes(*answer);
}
