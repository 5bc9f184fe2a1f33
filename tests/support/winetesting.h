#pragma once

// Helpers of the tests that run the Windows build for real under Wine: is
// this Wine, where is this exe, run a program and wait for it, the drive
// that scripts/lib/wine-session.sh links to a different Linux file system.

#include <windows.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace winetesting {

// Wine's ntdll exports its version; Windows' does not.
inline bool IsWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Tests that change the machine (HKLM, drive letters) run only in Wine's
// throwaway prefix, never on a real Windows machine.
#define MOXI_SKIP_UNLESS_WINE()                                                                        \
    do {                                                                                               \
        if (!winetesting::IsWine())                                                                    \
            GTEST_SKIP() << "changes the machine: runs only in the test script's private Wine prefix"; \
    } while (false)

inline std::wstring Environment(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

inline std::filesystem::path ThisExeFolder()
{
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return std::filesystem::path(name).parent_path();
}

// A Unix path (as CMake knows the build tree) as Wine's DOS path for it.
inline std::filesystem::path FromUnixPath(const std::string& unixPath)
{
    using ToDos = WCHAR* (*)(const char*);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_dos_file_name")));
    if (toDos == nullptr)
        return unixPath;
    WCHAR* dos = toDos(unixPath.c_str());
    if (dos == nullptr)
        return unixPath;
    std::filesystem::path path(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return path;
}

// One argument quoted for the command line so that the child's argv parsing
// gives it back unchanged (backslashes before a quote are doubled).
inline std::wstring QuotedArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

// Runs a program with its output on NUL and waits for it (a minute at most);
// its exit code, or nothing when it could not start or did not end.
inline std::optional<DWORD> Run(const std::vector<std::wstring>& arguments)
{
    std::wstring commandLine;
    for (const std::wstring& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + QuotedArgument(argument);

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    // No console (and so no console host of Wine's, which could outlive it).
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(nul);
    if (!started)
        return std::nullopt;
    std::optional<DWORD> result;
    if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code))
            result = code;
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// The drive letter that scripts/lib/wine-session.sh links to a folder on another
// Linux file system than drive C: (tmpfs under /dev/shm), if it made one.
inline std::optional<char> TmpfsDrive()
{
    const std::wstring letter = Environment(L"MOXI_WINE_TMPFS_DRIVE");
    if (letter.size() != 1 || letter[0] < L'D' || letter[0] > L'Y')
        return std::nullopt;
    return static_cast<char>(letter[0]);
}

#define MOXI_SKIP_WITHOUT_TMPFS_DRIVE()                                                                  \
    do {                                                                                                 \
        if (!winetesting::TmpfsDrive())                                                                  \
            GTEST_SKIP() << "no drive on a second Linux file system: run through scripts/lib/wine-session.sh"; \
    } while (false)

// Drive S: of scripts/lib/wine-session.sh, a small tmpfs that runs full, if
// it made one.
inline std::optional<char> SmallDrive()
{
    const std::wstring letter = Environment(L"MOXI_WINE_SMALL_DRIVE");
    if (letter.size() != 1 || letter[0] < L'D' || letter[0] > L'Y')
        return std::nullopt;
    return static_cast<char>(letter[0]);
}

// A folder that refuses every new entry (chattr +i), made by
// scripts/lib/wine-session.sh as root, as Windows names it; none without it.
inline std::optional<std::filesystem::path> RefusingFolder()
{
    const std::wstring folder = Environment(L"MOXI_WINE_REFUSING_FOLDER");
    if (folder.empty())
        return std::nullopt;
    return FromUnixPath(std::filesystem::path(folder).string());
}

// A Unix symbolic link to a folder on drive S: (SmallDrive), made by
// scripts/lib/wine-session.sh, as Windows names it; none without it.
inline std::optional<std::filesystem::path> LinkToSmallDrive()
{
    const std::wstring link = Environment(L"MOXI_WINE_LINK_TO_SMALL_DRIVE");
    if (link.empty())
        return std::nullopt;
    return FromUnixPath(std::filesystem::path(link).string());
}

// Removes a folder of the prefix with everything in it when it goes away.
struct RemoveAfterwards {
    explicit RemoveAfterwards(std::filesystem::path folder) : folder(std::move(folder)) {}
    RemoveAfterwards(const RemoveAfterwards&) = delete;
    RemoveAfterwards& operator=(const RemoveAfterwards&) = delete;
    ~RemoveAfterwards()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
};

} // namespace winetesting
