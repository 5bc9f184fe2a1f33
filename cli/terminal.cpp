#include "terminal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// https://no-color.org: present and not empty.
bool NoColourAsked()
{
    const char* noColour = std::getenv("NO_COLOR");
    return noColour != nullptr && noColour[0] != '\0';
}

FILE* File(Stream stream) { return stream == Stream::Out ? stdout : stderr; }

} // namespace

#ifdef _WIN32

namespace {

bool IsConsole(DWORD handleName)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handleName), &mode) != 0;
}

} // namespace

// NUL is a character device too, which _isatty takes for a terminal: only a
// console answers GetConsoleMode.
bool InputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

bool ColoursWanted()
{
    if (NoColourAsked())
        return false;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode))
        return false;
    // Colours as escape sequences, where the console understands them.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void Write(Stream stream, std::string_view utf8)
{
    std::cout.flush();
    std::fflush(File(stream));
    const HANDLE handle = GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!utf8.empty() && GetConsoleMode(handle, &mode)) {
        const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), File(stream));
    std::fflush(File(stream));
}

#else

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ColoursWanted() { return !NoColourAsked() && isatty(STDOUT_FILENO) == 1; }

void Write(Stream stream, std::string_view utf8)
{
    std::cout.flush();
    std::fwrite(utf8.data(), 1, utf8.size(), File(stream));
    std::fflush(File(stream));
}

#endif

std::optional<std::string> ReadLine()
{
    std::string line;
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF)
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
