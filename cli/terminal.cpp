#include "terminal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace {

// https://no-color.org: present and not empty.
bool NoColourAsked()
{
    const char* noColour = std::getenv("NO_COLOR");
    return noColour != nullptr && noColour[0] != '\0';
}

FILE* File(Stream stream) { return stream == Stream::Out ? stdout : stderr; }

// The streams that failed once.
bool& Failed(Stream stream)
{
    static bool failed[2] = {false, false};
    return failed[stream == Stream::Out ? 0 : 1];
}

// What CLI11 printed through the C++ and C streams goes out before ours.
void FlushBuffered(Stream stream)
{
    std::cout.flush();
    std::fflush(File(stream));
}

// Whether the text reached the stream (one that failed before gets nothing).
bool WriteAndTell(Stream stream, std::string_view utf8)
{
    Write(stream, utf8);
    return !Failed(stream);
}

} // namespace

#ifdef _WIN32

namespace {

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

bool IsConsole(DWORD handleName) { return IsConsole(GetStdHandle(handleName)); }

bool WriteConsoleText(HANDLE console, std::string_view utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}

} // namespace

// A closed pipe sends no signal on Windows: the write fails (ERROR_NO_DATA).
void KeepRunningWhenOutputCloses() {}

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
    bool& failed = Failed(stream);
    if (failed || utf8.empty())
        return;
    FlushBuffered(stream);
    const HANDLE handle = GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (IsConsole(handle)) {
        failed = !WriteConsoleText(handle, utf8);
        return;
    }
    // Through the C runtime, whose text mode ends lines with CR LF as a
    // Windows program's output does.
    failed = std::fwrite(utf8.data(), 1, utf8.size(), File(stream)) != utf8.size() || std::fflush(File(stream)) != 0;
}

bool WriteToTerminal(std::string_view utf8)
{
    if (IsConsole(STD_OUTPUT_HANDLE))
        return WriteAndTell(Stream::Out, utf8);
    if (IsConsole(STD_ERROR_HANDLE))
        return WriteAndTell(Stream::Error, utf8);
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return WriteAndTell(Stream::Error, utf8);
    const bool written = WriteConsoleText(console, utf8);
    CloseHandle(console);
    return written;
}

#else

namespace {

int Descriptor(Stream stream) { return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }

// All of it, or false at the first error.
bool WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor that another program made non-blocking: wait
            // until the reader takes more (or has gone).
            pollfd ready{descriptor, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

void KeepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ColoursWanted() { return !NoColourAsked() && isatty(STDOUT_FILENO) == 1; }

void Write(Stream stream, std::string_view utf8)
{
    bool& failed = Failed(stream);
    if (failed)
        return;
    FlushBuffered(stream);
    failed = !WriteAll(Descriptor(stream), utf8);
}

bool WriteToTerminal(std::string_view utf8)
{
    if (isatty(STDOUT_FILENO) == 1)
        return WriteAndTell(Stream::Out, utf8);
    if (isatty(STDERR_FILENO) == 1)
        return WriteAndTell(Stream::Error, utf8);
    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return WriteAndTell(Stream::Error, utf8);
    const bool written = WriteAll(terminal, utf8);
    close(terminal);
    return written;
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
