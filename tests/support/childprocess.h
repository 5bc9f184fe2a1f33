#pragma once

// Runs a program as a child process and waits for it: its arguments, its
// current folder, standard input from the null device (no terminal),
// standard output and error caught whole. The environment is the test's
// (set it with EnvironmentGuard). Native and Windows builds alike.

#include <filesystem>
#include <string>
#include <vector>

#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

#ifdef _WIN32
#include <windows.h>

#include "winetesting.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifndef _WIN32
// In a forked child: becomes `program` with its arguments, or ends with 127.
[[noreturn]] inline void ExecOrExit(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}
#endif

struct ChildResult {
    int status = -1;
    std::string out;
    std::string error;
};

namespace childprocess {

#ifdef _WIN32

inline HANDLE OpenInheritable(const wchar_t* name, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, disposition, 0, nullptr);
}

// Starts the program with the given standard handles (inheritable ones);
// false when it cannot be started.
inline bool Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder, HANDLE in, HANDLE out, HANDLE error,
                  PROCESS_INFORMATION& process)
{
    std::wstring commandLine = winetesting::QuotedArgument(program.wstring());
    for (const std::string& argument : arguments)
        commandLine += L" " + winetesting::QuotedArgument(PathFromText(argument).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = error;
    // No console: Wine would start a console host for one, which inherits
    // the test's own output and the files above and may outlive the child.
    return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                          folder.c_str(), &startup, &process);
}

// Its exit status, once it has ended (ended by force after two minutes).
inline int Wait(PROCESS_INFORMATION& process)
{
    if (WaitForSingleObject(process.hProcess, 120'000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 255);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// A Windows program's text output ends its lines with CR LF.
inline void DropCarriageReturns(std::string& text)
{
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
}

#else

// In a forked child: input from the null device, output and error into
// the descriptors given, the folder as the current one; then the program.
[[noreturn]] inline void BecomeChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& folder, int out, int error)
{
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || out < 0 || error < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0 ||
        chdir(folder.c_str()) != 0)
        _exit(127);
    ExecOrExit(program, arguments);
}

// Its exit status as a shell shows it: 128 + the signal that ended it.
inline int Wait(pid_t child)
{
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child)
        return -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

} // namespace childprocess

inline ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& folder)
{
    TempFolder outputs;
    const std::filesystem::path outFile = outputs / "out";
    const std::filesystem::path errorFile = outputs / "error";
    ChildResult result;
#ifdef _WIN32
    using childprocess::OpenInheritable;
    const HANDLE in = OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = OpenInheritable(outFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = OpenInheritable(errorFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    const bool started = childprocess::Start(program, arguments, folder, in, out, error, process);
    for (const HANDLE handle : {in, out, error})
        CloseHandle(handle);
    if (started)
        result.status = childprocess::Wait(process);
#else
    const pid_t child = fork();
    if (child == 0)
        childprocess::BecomeChild(program, arguments, folder, open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                                  open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    result.status = childprocess::Wait(child);
#endif
    result.out = FileBytes(outFile);
    result.error = FileBytes(errorFile);
#ifdef _WIN32
    childprocess::DropCarriageReturns(result.out);
    childprocess::DropCarriageReturns(result.error);
#endif
    return result;
}

// The capacity of the pipe that RunChildUntilFirstLine reads: a program that
// writes more than this (and its first line) is still writing when the
// reader goes.
inline constexpr unsigned SmallPipeBytes = 4096;

// Runs the program as `program | head -n 1` does: its standard output is a
// small pipe whose reader takes the first line and then closes it. `out` is
// that line; the exit status is the program's (128 + a signal that ended
// it natively).
inline ChildResult RunChildUntilFirstLine(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          const std::filesystem::path& folder)
{
    TempFolder outputs;
    const std::filesystem::path errorFile = outputs / "error";
    ChildResult result;
#ifdef _WIN32
    using childprocess::OpenInheritable;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inheritable, SmallPipeBytes))
        return result;
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    const HANDLE in = OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE error = OpenInheritable(errorFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    const bool started = childprocess::Start(program, arguments, folder, in, writer, error, process);
    for (const HANDLE handle : {in, writer, error})
        CloseHandle(handle);
    char c = 0;
    DWORD got = 0;
    while (started && ReadFile(reader, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        result.out += c;
    CloseHandle(reader);
    if (started)
        result.status = childprocess::Wait(process);
    childprocess::DropCarriageReturns(result.error);
    if (!result.out.empty() && result.out.back() == '\r')
        result.out.pop_back();
#else
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return result;
    fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(SmallPipeBytes));
    const pid_t child = fork();
    if (child == 0)
        childprocess::BecomeChild(program, arguments, folder, ends[1],
                                  open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    close(ends[1]);
    char c = 0;
    while (child > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
        result.out += c;
    close(ends[0]);
    result.status = childprocess::Wait(child);
#endif
    result.error = FileBytes(errorFile);
    return result;
}
