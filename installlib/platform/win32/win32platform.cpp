// The native platform of the Windows build: the Win32 functions themselves.
// Every text that may hold a path goes through the wide (W) functions, so a
// folder or library name outside the ANSI code page works.

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/win32/desktopuser.h"
#include "platform/win32/elevation.h"
#include "platform/win32/win32handle.h"

namespace fs = std::filesystem;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

// The names the rest of the engine uses are Windows' own numbers.
static_assert(win32status::Success == ERROR_SUCCESS && win32status::Success == S_OK);
static_assert(win32status::FileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(win32status::AccessDenied == ERROR_ACCESS_DENIED);
static_assert(win32status::ModuleNotFound == ERROR_MOD_NOT_FOUND);
static_assert(win32status::BadExeFormat == ERROR_BAD_EXE_FORMAT);
static_assert(win32status::MoreData == ERROR_MORE_DATA);
static_assert(win32status::Fail == E_FAIL);

namespace {

wchar_t* Wide(char16_t* text)
{
    return reinterpret_cast<wchar_t*>(text);
}

const wchar_t* Wide(const char16_t* text)
{
    return reinterpret_cast<const wchar_t*>(text);
}

// An open registry key, closed when it goes.
class RegistryKey {
public:
    RegistryKey(HKEY parent, const std::u16string& name, REGSAM access)
    {
        status = RegOpenKeyExW(parent, Wide(name.c_str()), 0, access, &key);
    }
    ~RegistryKey()
    {
        if (status == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY key = nullptr;
    LSTATUS status;
};

// A found folder into the buffer, as SHGetFolderPathW fills it, with its
// limit: a path that does not fit MAX_PATH fails as there.
long CopyFolder(const std::wstring& folder, Platform::DocumentsBuffer& buffer)
{
    if (folder.size() >= buffer.size())
        return E_FAIL;
    std::copy(folder.begin(), folder.end(), buffer.begin());
    buffer[folder.size()] = u'\0';
    return S_OK;
}

// Where runs of this account keep the record of an installation in
// progress, in its local application data: an elevated run a folder of its
// own, which only administrators can write (the disk unit makes it so and
// checks it).
std::optional<fs::path> StateFolder(bool elevated)
{
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return std::nullopt;
    return fs::path(folder) / (elevated ? L"MOXI Installer (administrator)" : L"MOXI Installer");
}

class Win32Platform final : public Platform {
public:
    RegistryValue ReadLocalMachineValue(const std::u16string& key, const std::u16string& name,
                                        std::size_t bufferBytes, RegistryView view) override
    {
        // The native view is asked with KEY_READ alone, no view flag.
        const REGSAM access = view == RegistryView::Wow64_32 ? KEY_READ | KEY_WOW64_32KEY : KEY_READ;
        const RegistryKey open(HKEY_LOCAL_MACHINE, key, access);
        if (open.status != ERROR_SUCCESS)
            return {open.status, {}};
        std::vector<std::uint8_t> data(bufferBytes);
        DWORD size = static_cast<DWORD>(data.size());
        const LSTATUS status = RegQueryValueExW(open.key, Wide(name.c_str()), nullptr, nullptr, data.data(), &size);
        if (status != ERROR_SUCCESS)
            return {status, {}};
        // Only the bytes the query wrote are the value.
        data.resize(size < data.size() ? size : data.size());
        return {status, std::move(data)};
    }

    std::optional<std::uint32_t> ReadLocalMachineDword(const std::u16string& key, const std::u16string& name) override
    {
        const RegistryKey open(HKEY_LOCAL_MACHINE, key, KEY_READ);
        if (open.status != ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof(value);
        const LSTATUS status =
            RegQueryValueExW(open.key, Wide(name.c_str()), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value))
            return std::nullopt;
        return value;
    }

    std::optional<fs::path> InstallerStateFolder() override { return StateFolder(ProcessRunsElevated()); }

    // Each run looks at the other elevation's folder too: a record there is
    // an interrupted run of the other kind, not to be installed over.
    std::vector<OtherStateFolder> OtherInstallerStateFolders() override
    {
        const bool elevated = ProcessRunsElevated();
        const auto other = StateFolder(!elevated);
        if (!other)
            return {};
        return {{*other, elevated ? OtherStateFolder::Runs::NotElevated : OtherStateFolder::Runs::Elevated, {}}};
    }

    std::vector<std::u16string> LocalMachineValueNames(const std::u16string& key) override
    {
        const RegistryKey open(HKEY_LOCAL_MACHINE, key, KEY_READ);
        std::vector<std::u16string> names;
        if (open.status != ERROR_SUCCESS)
            return names;
        // Value names are at most 16,383 characters.
        std::u16string name(16384, u'\0');
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            const LSTATUS status =
                RegEnumValueW(open.key, index, Wide(name.data()), &length, nullptr, nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS)
                return names;
            names.emplace_back(name.data(), length);
        }
    }

    fs::path ProgramFileName() override { return ProgramFile().filename(); }

    fs::path ProgramFile() override
    {
        std::wstring file(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
            if (length == 0)
                return Platform::ProgramFileName();
            if (length < file.size()) {
                file.resize(length);
                return fs::path(file);
            }
            file.resize(file.size() * 2);
        }
    }

    // A loaded DLL is mapped as an image: Windows refuses to open it for
    // writing with a sharing violation, whoever asks.
    bool FileHeldByAProgram(const fs::path& file) override
    {
        const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return false;
        }
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }

    long DocumentsFolder(DocumentsBuffer& buffer) override
    {
        static_assert(std::tuple_size_v<DocumentsBuffer> == MAX_PATH);
        return SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, Wide(buffer.data()));
    }

    // The account at the desktop found neither through the shell nor
    // through the session: Unknown, and the program's own Documents serve.
    DesktopUser DesktopUserAccount() override
    {
        const auto desktopUser = desktopuser::DesktopUserSid();
        const auto programUser = desktopuser::ProgramUserSid();
        if (!desktopUser || !programUser)
            return DesktopUser::Unknown;
        return *desktopUser == *programUser ? DesktopUser::Same : DesktopUser::Other;
    }

    // The shell's own lookup with the shell's token first; where the token
    // is out of reach, the desktop user's registry hive.
    long DesktopUserDocumentsFolder(DocumentsBuffer& buffer) override
    {
        if (const auto documents = desktopuser::ShellUserDocuments())
            return CopyFolder(*documents, buffer);
        if (const auto sid = desktopuser::DesktopUserSid())
            if (const auto documents = desktopuser::RegisteredDocumentsOf(*sid))
                return CopyFolder(*documents, buffer);
        return E_FAIL;
    }

    int SystemDefaultLocaleName(LocaleBuffer& buffer) override
    {
        static_assert(std::tuple_size_v<LocaleBuffer> == LOCALE_NAME_MAX_LENGTH);
        return GetSystemDefaultLocaleName(Wide(buffer.data()), static_cast<int>(buffer.size()));
    }

    std::uint32_t LogicalDrives() override { return GetLogicalDrives(); }

    fs::path DriveRoot(char letter) override { return std::wstring{static_cast<wchar_t>(letter), L':', L'\\'}; }

    unsigned SystemFolder(SystemFolderBuffer& buffer) override
    {
        return GetSystemDirectoryW(Wide(buffer.data()), static_cast<UINT>(buffer.size()));
    }

    LoadedLibrary LoadLibraryFile(const fs::path& file) override
    {
        HMODULE module = LoadLibraryW(file.c_str());
        if (module == nullptr)
            return {nullptr, GetLastError()};
        return {module, 0};
    }

    void FreeLibraryModule(void* module) override { FreeLibrary(static_cast<HMODULE>(module)); }

    std::vector<Process> RunningProcesses() override
    {
        const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot)
            return {};
        std::vector<Process> processes;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
            const std::wstring name(entry.szExeFile);
            processes.push_back({entry.th32ProcessID, {std::u16string(name.begin(), name.end())}});
        }
        return processes;
    }

    // Limited query rights are enough for the program's path and are given
    // for other accounts' processes too, where the game's own rights allow.
    std::optional<fs::path> ProgramFileOfProcess(std::uint32_t id) override
    {
        const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        if (!process)
            return std::nullopt;
        // Long enough for any path Windows can give.
        std::vector<wchar_t> path(32768);
        DWORD size = static_cast<DWORD>(path.size());
        if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size) || size == 0)
            return std::nullopt;
        return fs::path(std::wstring(path.data(), size));
    }

    // Only the critical-error flag is added; the thread's other flags stay.
    unsigned long CriticalErrorBoxesOff() override
    {
        const DWORD previous = GetThreadErrorMode();
        SetThreadErrorMode(previous | SEM_FAILCRITICALERRORS, nullptr);
        return previous;
    }

    void RestoreCriticalErrorMode(unsigned long previous) override { SetThreadErrorMode(previous, nullptr); }
};

} // namespace

Platform& NativePlatform()
{
    static Win32Platform platform;
    return platform;
}
