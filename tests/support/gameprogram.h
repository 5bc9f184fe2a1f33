#pragma once

// A real process that the system shows as the game: a small program that
// only waits, copied to a file with the game's name (TS4_x64.exe) and
// started from there. On Linux a copy of sleep; in the Windows build the
// tests' own waiting program (MOXI_WAITING_PROGRAM, built beside the
// tests). It is ended when the object goes, and ends by itself after a
// minute should the test process die first.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "winetesting.h"
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

class GameProgram {
public:
    explicit GameProgram(const std::filesystem::path& programFile)
    {
        std::filesystem::create_directories(programFile.parent_path());
#ifdef _WIN32
        std::filesystem::copy_file(winetesting::FromUnixPath(MOXI_WAITING_PROGRAM), programFile);
        std::wstring commandLine = winetesting::QuotedArgument(programFile.wstring());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(programFile.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &started))
            throw std::runtime_error("cannot start " + programFile.string());
        CloseHandle(started.hThread);
        process = started.hProcess;
        id = started.dwProcessId;
#else
        std::filesystem::copy_file("/bin/sleep", programFile);
        std::string name = programFile.filename().string();
        std::string seconds = "60";
        char* arguments[] = {name.data(), seconds.data(), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, programFile.c_str(), nullptr, nullptr, arguments, environ) != 0)
            throw std::runtime_error("cannot start " + programFile.string());
        process = child;
        id = static_cast<std::uint32_t>(child);
#endif
    }
    ~GameProgram() { End(); }
    GameProgram(const GameProgram&) = delete;
    GameProgram& operator=(const GameProgram&) = delete;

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
#endif
};
