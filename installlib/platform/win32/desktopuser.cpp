/*
 * Finds the account at the desktop and its Documents folder by two routes. ShellToken opens the
 * token of the shell window's process, from which ShellUserSid takes the SID and
 * ShellUserDocuments the folder. When no shell token can be had, SessionUserSid asks for the
 * session's user name and looks up its SID, and RegisteredDocumentsOf turns a SID into a folder
 * through the registry and ExpandForAccount. Each lookup reports failure as an empty optional, so
 * callers can fall through to the next route. The only state kept between calls is the hook that
 * ShellToken runs.
 */
#include "platform/win32/desktopuser.h"

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>
#include <wtsapi32.h>

#include <array>
#include <cwchar>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/win32/win32handle.h"

namespace desktopuser {

namespace {

// The hook is a static inside a function, so it exists from the first call on, whatever the order
// in which other files' globals are initialised. It is returned by reference because
// SetShellOpenHook replaces it in place.
ShellOpenHook& ShellHook()
{
    static ShellOpenHook hook;
    return hook;
}

// Frees what the system allocated with LocalAlloc (a SID's text).
struct LocalFreer {
    void operator()(wchar_t* text) const { LocalFree(text); }
};

// Frees what the shell allocated for an answer.
struct CoTaskMemFreer {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// Lets a unique_ptr own a loaded DLL, so each early return in SessionUserSid unloads it.
struct ModuleFreer {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};

std::optional<std::wstring> SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return std::nullopt;
    // Ownership is taken before the copy, so the system's text is freed even if building the
    // wstring throws.
    const std::unique_ptr<wchar_t, LocalFreer> owned(text);
    return std::wstring(text);
}

// The account of a token, from its TOKEN_USER.
std::optional<std::wstring> TokenUserSid(HANDLE token)
{
    DWORD size = 0;
    // This call is meant to fail: with no buffer it only reports the size needed. A size still at
    // zero means the token could not be queried at all.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> user(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size))
        return std::nullopt;
    // The SID pointer inside TOKEN_USER points into the same buffer, so the text must be made
    // while the vector is alive.
    return SidText(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

// The token of the desktop shell's process with the given rights; no
// handle when there is no shell (a service's session, a shell that has
// ended) or it cannot be opened. The debug privilege is enabled only while
// the process and its token are opened: the handles keep their rights.
Handle ShellToken(DWORD access)
{
    const HWND shell = GetShellWindow();
    if (shell == nullptr)
        return Handle();
    DWORD processId = 0;
    GetWindowThreadProcessId(shell, &processId);
    if (processId == 0)
        return Handle();
    // Lives until the function returns, so the privilege is put back on each path out, after the
    // process handle is closed and before the caller uses the token.
    const ScopedDebugPrivilege debug;
    if (ShellHook())
        ShellHook()();
    // The limited query right is enough for OpenProcessToken; what may be done with the token is
    // decided by the access asked for there.
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return Handle();
    HANDLE token = nullptr;
    if (!OpenProcessToken(process.get(), access, &token))
        return Handle();
    return Handle(token);
}

// A REG_SZ or REG_EXPAND_SZ value as written, references unexpanded.
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& key, const wchar_t* name)
{
    // Without RRF_NOEXPAND the system would expand a REG_EXPAND_SZ value with this process's
    // environment, giving this program's account's folders instead of the other account's.
    constexpr DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD bytes = 0;
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // The first call gave the size in bytes. One more character is added, and the text is cut at
    // its first null afterwards, so neither the terminator nor the spare room ends up in the
    // result. A value that outgrows the buffer between the two calls fails the second one.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(std::wcslen(text.c_str()));
    return text;
}

// Compares without regard to case, as Windows does for variable names, and independently of the
// locale. Lengths are passed because the views are pieces of a longer text with no terminator of
// their own.
bool SameName(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The value of one %VARIABLE% for the other account.
std::optional<std::wstring> VariableOfAccount(std::wstring_view name, std::optional<std::wstring_view> profile)
{
    if (SameName(name, L"USERPROFILE")) {
        // RegisteredDocumentsOf passes no profile while it expands the profile path itself, so a
        // path that refers to %USERPROFILE% gives no answer instead of this program's own profile.
        if (!profile)
            return std::nullopt;
        return std::wstring(*profile);
    }
    constexpr std::array<std::wstring_view, 6> machineWide = {L"SystemDrive", L"SystemRoot", L"windir",
                                                              L"ProgramData", L"ALLUSERSPROFILE", L"PUBLIC"};
    for (const std::wstring_view machine : machineWide) {
        if (!SameName(name, machine))
            continue;
        // The view need not end in a null, which the environment call requires, hence the copy.
        const std::wstring variable(name);
        const DWORD size = GetEnvironmentVariableW(variable.c_str(), nullptr, 0);
        if (size == 0)
            return std::nullopt;
        std::wstring value(size, L'\0');
        // The size asked for counts the terminator, the length returned by the filling call does
        // not: for "C:" the buffer has 3 characters and is cut to 2.
        value.resize(GetEnvironmentVariableW(variable.c_str(), value.data(), size));
        return value;
    }
    return std::nullopt;
}

} // namespace

// The token stays open for the object's lifetime because the destructor needs it to restore the
// privilege. Any step that fails leaves adjusted false, and the destructor then only closes what
// was opened.
ScopedDebugPrivilege::ScopedDebugPrivilege()
{
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        token = nullptr;
        return;
    }
    TOKEN_PRIVILEGES enable{};
    enable.PrivilegeCount = 1;
    enable.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &enable.Privileges[0].Luid))
        return;
    // The previous state lists only what the call changed: nothing when the
    // privilege was enabled already or is not in the token at all.
    DWORD size = sizeof previous;
    // The call also succeeds when the token lacks the privilege, so success alone does not mean it
    // is enabled; the count in previous tells the destructor whether there is anything to undo.
    adjusted = AdjustTokenPrivileges(token, FALSE, &enable, sizeof previous, &previous, &size) != FALSE;
}

// Restores before closing, since the restore goes through the same token handle.
ScopedDebugPrivilege::~ScopedDebugPrivilege()
{
    if (adjusted && previous.PrivilegeCount > 0)
        AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
    if (token != nullptr)
        CloseHandle(token);
}

std::optional<std::wstring> ProgramUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::nullopt;
    const Handle own(token);
    return TokenUserSid(own.get());
}

std::optional<std::wstring> ShellUserSid()
{
    const Handle token = ShellToken(TOKEN_QUERY);
    if (!token)
        return std::nullopt;
    return TokenUserSid(token.get());
}

// wtsapi32.dll is not one of the DLLs Windows maps from the system folder
// only: it is loaded from there by its full name, and only here.
std::optional<std::wstring> SessionUserSid()
{
    // Declared before the function pointers and the lambda that use it, so the DLL stays mapped
    // until they are done.
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer> wtsapi(
        LoadLibraryExW(L"wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!wtsapi)
        return std::nullopt;
    using Query = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
    using Free = void(WINAPI*)(PVOID);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(wtsapi.get(), "WTSQuerySessionInformationW")));
    const auto freeMemory = reinterpret_cast<Free>(reinterpret_cast<void*>(GetProcAddress(wtsapi.get(), "WTSFreeMemory")));
    if (query == nullptr || freeMemory == nullptr)
        return std::nullopt;
    // Gives an empty text for a failed query as well as for an empty answer. The text is copied
    // first, because the service's buffer must go back through WTSFreeMemory.
    const auto sessionText = [&](WTS_INFO_CLASS what) -> std::wstring {
        wchar_t* text = nullptr;
        DWORD bytes = 0;
        if (!query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &text, &bytes) || text == nullptr)
            return {};
        std::wstring copy(text);
        freeMemory(text);
        return copy;
    };
    const std::wstring user = sessionText(WTSUserName);
    if (user.empty())
        return std::nullopt;
    const std::wstring domain = sessionText(WTSDomainName);
    // Qualifying the name, as in "DESK\ann", keeps the lookup from settling on an account of the
    // same name elsewhere; a bare name is used only when no domain is given.
    const std::wstring account = domain.empty() ? user : domain + L"\\" + user;

    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use{};
    // Called without buffers to learn both sizes, so its failure is expected and only a SID size
    // of zero ends the search.
    LookupAccountNameW(nullptr, account.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
    if (sidSize == 0)
        return std::nullopt;
    std::vector<unsigned char> sid(sidSize);
    std::wstring foundDomain(domainSize + 1, L'\0');
    domainSize = static_cast<DWORD>(foundDomain.size());
    if (!LookupAccountNameW(nullptr, account.c_str(), sid.data(), &sidSize, foundDomain.data(), &domainSize, &use))
        return std::nullopt;
    return SidText(sid.data());
}

std::optional<std::wstring> DesktopUserSid()
{
    // The shell comes first because its token names the account directly; the session's answer is
    // a name that still has to be resolved to a SID.
    if (auto shellUser = ShellUserSid())
        return shellUser;
    return SessionUserSid();
}

std::optional<std::wstring> ShellUserDocuments()
{
    // The shell's known folder lookup needs query and impersonate rights on a token it is given,
    // and in some cases the right to duplicate it.
    const Handle token = ShellToken(TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE);
    if (!token)
        return std::nullopt;
    wchar_t* answer = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, 0, token.get(), &answer);
    // The answer is freed whether or not the lookup succeeded.
    const std::unique_ptr<wchar_t, CoTaskMemFreer> owned(answer);
    if (FAILED(result) || answer == nullptr)
        return std::nullopt;
    return std::wstring(answer);
}

std::optional<std::wstring> RegisteredDocumentsOf(const std::wstring& sid)
{
    // Only a loaded hive (an account logged on) answers; HKEY_USERS holds
    // nothing of the others.
    HKEY hive = nullptr;
    // Opened only as a probe. ReadText fails alike for a missing hive and a missing value, so
    // without this check an account that is not loaded would be given the default Documents
    // folder.
    if (RegOpenKeyExW(HKEY_USERS, sid.c_str(), 0, KEY_READ, &hive) != ERROR_SUCCESS)
        return std::nullopt;
    RegCloseKey(hive);

    const std::wstring shellFolders = sid + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const std::wstring documents = ReadText(HKEY_USERS, shellFolders, L"Personal").value_or(L"%USERPROFILE%\\Documents");

    const std::wstring profileKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid;
    std::optional<std::wstring> profile;
    // The profile path may hold references itself: "%SystemDrive%\Users\ann" becomes
    // "C:\Users\ann", and the default text then gives "C:\Users\ann\Documents". A missing profile
    // matters only if the folder text uses %USERPROFILE%.
    if (const auto written = ReadText(HKEY_LOCAL_MACHINE, profileKey, L"ProfileImagePath"))
        profile = ExpandForAccount(*written, std::nullopt);
    return ExpandForAccount(documents, profile);
}

// Works in one pass from left to right and does not scan inserted values again. For
// "%SystemDrive%\Users" the signs are at 0 and 12, the name is the 11 characters between them, and
// copying resumes at 13.
std::optional<std::wstring> ExpandForAccount(std::wstring_view text, std::optional<std::wstring_view> profile)
{
    std::wstring expanded;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(L'%', at);
        const std::size_t close = open == std::wstring_view::npos ? open : text.find(L'%', open + 1);
        // Reached when no sign is left or the last one has no partner; both searches then give
        // npos, and the rest is copied as it stands.
        if (close == std::wstring_view::npos) {
            expanded.append(text.substr(at));
            break;
        }
        expanded.append(text.substr(at, open - at));
        const auto value = VariableOfAccount(text.substr(open + 1, close - open - 1), profile);
        if (!value)
            return std::nullopt;
        expanded.append(*value);
        at = close + 1;
    }
    return expanded;
}

ShellOpenHook SetShellOpenHook(ShellOpenHook hook)
{
    return std::exchange(ShellHook(), std::move(hook));
}

} // namespace desktopuser
