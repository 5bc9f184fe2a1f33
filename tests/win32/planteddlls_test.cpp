// DLL planting: the program runs elevated from a downloaded folder, so a
// file beside it that is named like a system DLL must never be loaded, not
// for its delay-loaded imports and not for what wxWidgets loads at run time
// by bare name. Windows looks into the exe's folder first for every DLL that
// is not a KnownDLL; Wine does the same for a DLL whose override is "n,b",
// which these tests give to the planted names.
//
// Planted: oleacc.dll, which the program imports and Wine's own DLLs never
// load, and riched20.dll, which wxWidgets loads by bare name for rich text.
// Not plantable under Wine: version.dll and uxtheme.dll, which Wine's own
// user32 and comctl32 load before the program's first line runs, and
// msimg32.dll, which Wine's uxtheme delay-loads through a search that
// ignores the program's setting (Windows' own DLLs look in the system
// folder only).

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tempfolder.h"
#include "text/pathtext.h"
#include "winetesting.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path Product = winetesting::FromUnixPath(MOXI_PRODUCT_EXE);
const fs::path PlantedDlls = winetesting::FromUnixPath(MOXI_PLANTED_DLL_FOLDER);
const fs::path BareNameLoader = winetesting::FromUnixPath(MOXI_BARE_NAME_LOADER_EXE);

struct PlantedDll {
    const wchar_t* name;
    const char* function; // one of its exports, for the counter-check
};
const PlantedDll Planted[] = {
    {L"oleacc.dll", "LresultFromObject"},
    {L"riched20.dll", "CreateTextServices"},
};

// CreateProcess's error for a program whose manifest asks for administrator
// rights, started without them (ERROR_ELEVATION_REQUIRED, not in mingw's
// headers).
constexpr DWORD ElevationRequired = 740;

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

fs::path SystemFolder()
{
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetSystemDirectoryW(folder.data(), MAX_PATH));
    return folder;
}

// Under Wine, the override "n,b" for every planted name, set by the test's
// command (the Unix environment a Wine process starts with decides, and
// children inherit it); Windows needs none.
bool PlantedPreferred()
{
    if (!winetesting::IsWine())
        return true;
    const std::wstring overrides = winetesting::Environment(L"WINEDLLOVERRIDES");
    for (const PlantedDll& dll : Planted) {
        const std::wstring entry = fs::path(dll.name).stem().wstring();
        if (overrides.find(entry) == std::wstring::npos)
            return false;
    }
    return overrides.find(L"=n,b") != std::wstring::npos;
}

// A program started in its own folder; ended when the object goes away if it still runs.
class Started {
public:
    Started(const fs::path& exe, const std::vector<std::wstring>& arguments)
    {
        std::wstring commandLine = winetesting::QuotedArgument(exe.wstring());
        for (const std::wstring& argument : arguments)
            commandLine += L" " + winetesting::QuotedArgument(argument);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        const std::wstring folder = exe.parent_path().wstring();
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.c_str(), &startup, &process))
            CloseHandle(process.hThread);
        else
            error = GetLastError();
    }
    ~Started()
    {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 10'000);
            CloseHandle(process.hProcess);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool Running() const { return process.hProcess != nullptr; }
    HANDLE Handle() const { return process.hProcess; }
    DWORD Error() const { return error; }

    // Its exit code once it ended within the time given.
    std::optional<DWORD> ExitCode(std::chrono::milliseconds wait) const
    {
        DWORD code = 0;
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process.hProcess, &code))
            return std::nullopt;
        return code;
    }

    std::vector<HWND> VisibleWindows() const
    {
        struct Search {
            DWORD id;
            std::vector<HWND> found;
        } search{process.dwProcessId, {}};
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto* search = reinterpret_cast<Search*>(context);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == search->id && IsWindowVisible(window))
                    search->found.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // The full paths of the modules it has loaded.
    std::vector<fs::path> Modules() const
    {
        std::vector<HMODULE> modules(1024);
        DWORD needed = 0;
        if (!EnumProcessModulesEx(process.hProcess, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                                  &needed, LIST_MODULES_ALL))
            return {};
        modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
        std::vector<fs::path> paths;
        for (const HMODULE module : modules) {
            std::wstring path(32768, L'\0');
            path.resize(GetModuleFileNameExW(process.hProcess, module, path.data(), static_cast<DWORD>(path.size())));
            paths.emplace_back(path);
        }
        return paths;
    }

private:
    PROCESS_INFORMATION process{};
    DWORD error = 0;
};

// A folder like a downloaded release: the planted DLLs and a copy of a
// program.
class PlantedFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PlantedPreferred()) << "Wine prefers its own DLLs: run it through ctest, which sets "
                                           "MOXI_WINEDLLOVERRIDES for scripts/lib/wine-run.sh";
    }

    fs::path Plant(const fs::path& program)
    {
        for (const PlantedDll& dll : Planted)
            fs::copy_file(PlantedDlls / dll.name, folder / dll.name);
        const fs::path copy = folder / program.filename();
        fs::copy_file(program, copy);
        return copy;
    }

    // The planted DLLs that were loaded, each with the program that loaded
    // it (from its marker).
    std::vector<std::wstring> LoadedPlanted() const
    {
        std::vector<std::wstring> loaded;
        for (const PlantedDll& dll : Planted) {
            std::ifstream marker(folder / (std::wstring(dll.name) + L".loaded"), std::ios::binary);
            if (!marker)
                continue;
            const std::string bytes((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>());
            loaded.push_back(std::wstring(dll.name) + L" by " +
                             std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t)));
        }
        return loaded;
    }

    static std::string Listed(const std::vector<std::wstring>& texts)
    {
        std::string listed;
        for (const std::wstring& text : texts)
            listed += "\n  " + PathText(text);
        return listed;
    }

    TempFolder folder;
};

// Without the program's guard a bare-name load takes the planted file, and
// the planted file forwards to the system copy: the planting works, so the
// test below can fail.
TEST_F(PlantedFolder, ABareNameLoadTakesThePlantedDll)
{
    std::vector<std::wstring> arguments;
    for (const PlantedDll& dll : Planted)
        arguments.push_back(std::wstring(dll.name) + L"!" + std::wstring(dll.function, dll.function + strlen(dll.function)));
    const Started loader(Plant(BareNameLoader), arguments);
    ASSERT_TRUE(loader.Running()) << "CreateProcess: error " << loader.Error();

    EXPECT_EQ(loader.ExitCode(60s), std::optional<DWORD>(0))
        << "1: a planted DLL did not load; 2: its function did not forward to the system folder";
    EXPECT_EQ(LoadedPlanted().size(), std::size(Planted)) << Listed(LoadedPlanted());
}

// Runs LoadLibraryW(name) on a new thread inside a running program: a load
// by bare name as wxWidgets makes them at run time (and as the delay-load
// helper does), under the program's own DLL search order. True when it
// loaded.
bool LoadInside(HANDLE process, const std::wstring& name)
{
    const std::size_t bytes = (name.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr || !WriteProcessMemory(process, remote, name.c_str(), bytes, nullptr))
        return false;
    // kernel32 lies at the same address in every process.
    const auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    DWORD loaded = 0;
    if (const HANDLE thread = CreateRemoteThread(process, nullptr, 0, loadLibrary, remote, 0, nullptr)) {
        if (WaitForSingleObject(thread, 30'000) == WAIT_OBJECT_0)
            GetExitCodeThread(thread, &loaded);
        CloseHandle(thread);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return loaded != 0; // the module handle's low half
}

// The program, started up to its first wizard page: its imports, delayed
// or not, and its loads by bare name come from the system folder, never
// from its own; then it is closed.
TEST_F(PlantedFolder, TheProgramLoadsNoneOfThem)
{
    const Started program(Plant(Product), {L"--simulate", L"--mode", L"install"});
    if (!program.Running() && program.Error() == ElevationRequired)
        GTEST_SKIP() << "the program asks for administrator rights: run the tests elevated";
    ASSERT_TRUE(program.Running()) << "CreateProcess: error " << program.Error();

    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (program.VisibleWindows().empty() && std::chrono::steady_clock::now() < giveUp && !program.ExitCode(0ms))
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(program.VisibleWindows().empty()) << "no window within a minute";
    std::this_thread::sleep_for(1s); // the first page has drawn itself

    for (const PlantedDll& dll : Planted)
        EXPECT_TRUE(LoadInside(program.Handle(), dll.name)) << PathText(dll.name);

    std::vector<std::wstring> fromElsewhere;
    std::vector<std::wstring> loadedNames;
    for (const fs::path& module : program.Modules()) {
        for (const PlantedDll& dll : Planted) {
            if (!SameText(module.filename().wstring(), dll.name))
                continue;
            loadedNames.push_back(dll.name);
            if (!SameText(module.parent_path().wstring(), SystemFolder().wstring()))
                fromElsewhere.push_back(module.wstring());
        }
    }
    EXPECT_EQ(loadedNames.size(), std::size(Planted)) << "loaded:" << Listed(loadedNames);
    EXPECT_TRUE(fromElsewhere.empty()) << "loaded from outside the system folder:" << Listed(fromElsewhere);

    for (const HWND window : program.VisibleWindows())
        PostMessageW(window, WM_CLOSE, 0, 0);
    program.ExitCode(15s);

    EXPECT_TRUE(LoadedPlanted().empty()) << "planted DLLs ran:" << Listed(LoadedPlanted());
}

} // namespace
