#pragma once

// The player logged on at this desktop, and that player's Documents folder,
// when this program may run as another account: an administrator prompt
// answered with an administrator's password starts it as the administrator,
// while the player stays at the desktop.
//
// Two ways lead there. The shell's process (Explorer) belongs to the player:
// its token names the account and lets the shell look up the folder for it.
// Opening another account's process needs the debug privilege, which an
// elevated administrator holds but has disabled; it is enabled for that
// moment only. Where the token still cannot be had, the session names its
// user, and the user's loaded registry hive and profile path give the folder.
// Accounts are SIDs in their text form ("S-1-5-21-...-1001").

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace desktopuser {

// Enables SeDebugPrivilege in this process's token for its lifetime, and
// puts back afterwards what was there before: a privilege that was already
// enabled stays enabled. Without the privilege in the token (a program that
// is not elevated) it changes nothing.
class ScopedDebugPrivilege {
public:
    ScopedDebugPrivilege();
    ~ScopedDebugPrivilege();
    ScopedDebugPrivilege(const ScopedDebugPrivilege&) = delete;
    ScopedDebugPrivilege& operator=(const ScopedDebugPrivilege&) = delete;

private:
    HANDLE token = nullptr;
    TOKEN_PRIVILEGES previous{};
    bool adjusted = false;
};

// The account this program runs as.
std::optional<std::wstring> ProgramUserSid();

// The owner of the desktop shell's process, read from its token; none
// without a shell or when its token cannot be opened.
std::optional<std::wstring> ShellUserSid();

// The user logged on to this program's session (Remote Desktop Services'
// answer); none in a session without a user, such as services'.
std::optional<std::wstring> SessionUserSid();

// The shell's user, else the session's.
std::optional<std::wstring> DesktopUserSid();

// The shell's lookup of FOLDERID_Documents with the shell process's token.
std::optional<std::wstring> ShellUserDocuments();

// The Documents folder of an account whose registry hive is loaded (an
// account logged on): "Personal" of its User Shell Folders, with
// %USERPROFILE% taken from the machine's profile list; the profile's
// "Documents" when the account never moved it.
std::optional<std::wstring> RegisteredDocumentsOf(const std::wstring& sid);

// Expands the %VARIABLE% references of a folder text of another account.
// %USERPROFILE% is that account's profile; only variables that name the
// same folder for every account (%SystemDrive%, %SystemRoot%, %windir%,
// %ProgramData%, %ALLUSERSPROFILE%, %PUBLIC%) come from this program's
// environment. Any other (%USERNAME%, %HOMEPATH%, ...) would give this
// program's own account's value: no answer. A "%" without a partner stays.
std::optional<std::wstring> ExpandForAccount(std::wstring_view text, std::optional<std::wstring_view> profile);

// Called while the shell's process and token are being opened, with the
// debug privilege enabled (tests look at the privilege there). Returns the
// hook it replaces.
using ShellOpenHook = std::function<void()>;
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);

} // namespace desktopuser
