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

inline ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& folder)
{
    TempFolder outputs;
    const std::filesystem::path outFile = outputs / "out";
    const std::filesystem::path errorFile = outputs / "error";
    ChildResult result;
#ifdef _WIN32
    std::wstring commandLine = winetesting::QuotedArgument(program.wstring());
    for (const std::string& argument : arguments)
        commandLine += L" " + winetesting::QuotedArgument(PathFromText(argument).wstring());
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const auto open = [&](const wchar_t* name, DWORD access, DWORD disposition) {
        return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, disposition, 0, nullptr);
    };
    const HANDLE in = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = open(outFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = open(errorFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // No console: Wine would start a console host for one, which inherits
    // the test's own output and the files above and may outlive the child.
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                        nullptr, folder.c_str(), &startup, &process);
    for (const HANDLE handle : {in, out, error})
        CloseHandle(handle);
    if (started) {
        if (WaitForSingleObject(process.hProcess, 120'000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 255);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#else
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || error < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        ExecOrExit(program, arguments);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
#endif
    result.out = FileBytes(outFile);
    result.error = FileBytes(errorFile);
#ifdef _WIN32
    // A Windows program's text output ends its lines with CR LF.
    for (std::string* text : {&result.out, &result.error})
        for (std::size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at))
            text->erase(at, 1);
#endif
    return result;
}
