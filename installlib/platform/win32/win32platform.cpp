// The native platform of the Windows build: the Win32 functions themselves.
// Every text that may hold a path goes through the wide (W) functions, so a
// folder or library name outside the ANSI code page works.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cwchar>
#include <memory>

#include "platform/platform.h"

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

// A kernel handle, closed when it goes. Null and INVALID_HANDLE_VALUE are
// both "no handle", as functions differ in which one they return.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle(handle) {}
    ~Handle()
    {
        if (*this)
            CloseHandle(handle);
    }
    Handle(Handle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    Handle& operator=(Handle&&) = delete;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    explicit operator bool() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle; }

private:
    HANDLE handle;
};

// The access token of the desktop shell's process (Explorer): the user
// logged on at this desktop. No handle when there is no shell (a service's
// session, a shell that has ended) or its token cannot be opened. The
// rights are those the shell's folder lookup with a token needs.
Handle DesktopShellToken()
{
    const HWND shell = GetShellWindow();
    if (shell == nullptr)
        return Handle();
    DWORD processId = 0;
    GetWindowThreadProcessId(shell, &processId);
    if (processId == 0)
        return Handle();
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return Handle();
    HANDLE token = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, &token))
        return Handle();
    return Handle(token);
}

// The TOKEN_USER of a token (the account's SID inside it); empty when it
// cannot be read.
std::vector<unsigned char> TokenUserOf(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> user(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size))
        return {};
    return user;
}

PSID SidOf(std::vector<unsigned char>& tokenUser)
{
    return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

// Frees what the shell allocated for an answer.
struct CoTaskMemFreer {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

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

    fs::path ProgramFileName() override
    {
        std::wstring file(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
            if (length == 0)
                return Platform::ProgramFileName();
            if (length < file.size()) {
                file.resize(length);
                return fs::path(file).filename();
            }
            file.resize(file.size() * 2);
        }
    }

    long DocumentsFolder(DocumentsBuffer& buffer) override
    {
        static_assert(std::tuple_size_v<DocumentsBuffer> == MAX_PATH);
        return SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, Wide(buffer.data()));
    }

    DesktopUser DesktopUserAccount() override
    {
        const Handle shellToken = DesktopShellToken();
        if (!shellToken)
            return DesktopUser::Unknown;
        HANDLE ownToken = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &ownToken))
            return DesktopUser::Unknown;
        const Handle own(ownToken);
        auto desktopUser = TokenUserOf(shellToken.get());
        auto programUser = TokenUserOf(own.get());
        if (desktopUser.empty() || programUser.empty())
            return DesktopUser::Unknown;
        return EqualSid(SidOf(desktopUser), SidOf(programUser)) ? DesktopUser::Same : DesktopUser::Other;
    }

    // The same folder SHGetFolderPathW(CSIDL_PERSONAL) names, asked for the
    // shell's user, and the same limit: a path that does not fit MAX_PATH
    // fails as there.
    long DesktopUserDocumentsFolder(DocumentsBuffer& buffer) override
    {
        const Handle shellToken = DesktopShellToken();
        if (!shellToken)
            return E_FAIL;
        wchar_t* answer = nullptr;
        const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, 0, shellToken.get(), &answer);
        // The answer is freed whether or not the lookup succeeded.
        const std::unique_ptr<wchar_t, CoTaskMemFreer> owned(answer);
        if (FAILED(result))
            return result;
        if (answer == nullptr)
            return E_FAIL;
        const std::size_t length = std::wcslen(answer);
        if (length >= buffer.size())
            return E_FAIL;
        std::copy(answer, answer + length + 1, buffer.begin());
        return S_OK;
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
