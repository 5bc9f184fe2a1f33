#pragma once

// A real process of another program's name: a small program that only
// waits, copied to a file of that name (TS4_x64.exe: the game) and started
// from there. On Linux a copy of sleep; in the Windows build the tests' own
// waiting program (MOXI_WAITING_PROGRAM, built beside the tests), which
// with the argument "shell" also becomes the desktop's shell. It is ended
// when the object goes, and ends by itself after a minute should the test
// process die first. The constructor returns once the process runs as
// that program (a process just started still shows its starter's name and
// no arguments for a moment), so the system lists it as such right away.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "winetesting.h"
#else
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

class WaitingProgram {
public:
    explicit WaitingProgram(const std::filesystem::path& programFile, const std::wstring& argument = L"")
    {
        std::filesystem::create_directories(programFile.parent_path());
#ifdef _WIN32
        std::filesystem::copy_file(winetesting::FromUnixPath(MOXI_WAITING_PROGRAM), programFile);
        std::wstring commandLine = winetesting::QuotedArgument(programFile.wstring());
        if (!argument.empty())
            commandLine += L" " + winetesting::QuotedArgument(argument);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(programFile.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started))
            throw std::runtime_error("cannot start " + programFile.string());
        CloseHandle(started.hThread);
        process = started.hProcess;
        id = started.dwProcessId;
#else
        if (!argument.empty())
            throw std::logic_error("sleep takes no argument of the tests");
        std::filesystem::copy_file("/bin/sleep", programFile);
        std::string name = programFile.filename().string();
        std::string seconds = "60";
        char* arguments[] = {name.data(), seconds.data(), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, programFile.c_str(), nullptr, nullptr, arguments, environ) != 0)
            throw std::runtime_error("cannot start " + programFile.string());
        process = child;
        id = static_cast<std::uint32_t>(child);
        WaitUntilRunningAs(name);
#endif
    }
    ~WaitingProgram() { End(); }
    WaitingProgram(const WaitingProgram&) = delete;
    WaitingProgram& operator=(const WaitingProgram&) = delete;

    // Ends the process and waits until it has ended.
    void End()
    {
#ifdef _WIN32
        if (process == nullptr)
            return;
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10'000);
        CloseHandle(process);
        process = nullptr;
#else
        if (process == 0)
            return;
        kill(process, SIGKILL);
        int status = 0;
        waitpid(process, &status, 0);
        process = 0;
#endif
    }

    std::uint32_t id = 0;

private:
#ifdef _WIN32
    HANDLE process = nullptr;
#else
    pid_t process = 0;

    static std::string ProcText(pid_t child, const char* entry)
    {
        std::ifstream file("/proc/" + std::to_string(child) + "/" + entry, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // posix_spawn returns while the exec is still under way: the command
    // name and then the arguments appear a moment later, the arguments last.
    void WaitUntilRunningAs(const std::string& name)
    {
        const std::string command = name.substr(0, 15) + "\n"; // the kernel keeps 15 bytes of it
        const std::string firstArgument = name + '\0';
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ProcText(process, "comm") != command || !ProcText(process, "cmdline").starts_with(firstArgument)) {
            if (std::chrono::steady_clock::now() > deadline) {
                End();
                throw std::runtime_error("the process did not become " + name + " within 10 s");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
#endif
};
