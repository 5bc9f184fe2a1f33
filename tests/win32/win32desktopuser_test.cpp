// The player at the desktop and that player's Documents, under Wine: the
// shell's owner and the session's user, the debug privilege around opening
// the shell's process, and the Documents folder read from an account's
// registry hive (a fake account's hive written with reg.exe).
//
// Wine runs every program as its prefix's one user, elevated: the desktop's
// user is always the program's own there, so the lookups for another
// account are shown through their parts. That an elevated administrator
// really opens another account's shell with the privilege only real
// Windows can show.

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "detection/gamefolders.h"
#include "platform/platform.h"
#include "platform/win32/desktopuser.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "waitingprogram.h"
#include "winetesting.h"

namespace fs = std::filesystem;

namespace {

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

std::string Text(const std::optional<std::wstring>& text)
{
    return text ? PathText(fs::path(*text)) : std::string("(none)");
}

// The state of SeDebugPrivilege in this process's token, read from the
// token itself: enabled or not; none when the token does not hold it (a
// program that is not elevated).
std::optional<bool> DebugPrivilegeEnabled()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::nullopt;
    LUID debug{};
    LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug);
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::optional<bool> enabled;
    if (size > 0 && GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            const LUID& luid = privileges->Privileges[i].Luid;
            if (luid.LowPart == debug.LowPart && luid.HighPart == debug.HighPart)
                enabled = (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    CloseHandle(token);
    return enabled;
}

// Sets the privilege by hand, as another part of the program might have.
void SetDebugPrivilege(bool enabled)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES change{};
    change.PrivilegeCount = 1;
    change.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
    LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &change.Privileges[0].Luid);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &change, 0, nullptr, nullptr));
    CloseHandle(token);
    ASSERT_EQ(DebugPrivilegeEnabled(), enabled);
}

// The desktop's shell. Wine's desktop has none; a program of the tests
// takes that place, as Explorer does on Windows, until End.
class DesktopShell {
public:
    DesktopShell()
    {
        if (GetShellWindow() == nullptr) {
            standIn.emplace(temp / "explorer.exe", L"shell");
            WaitFor([] { return GetShellWindow() != nullptr; });
        }
        GetWindowThreadProcessId(GetShellWindow(), &id);
    }

    // Ends the stand-in; false when the shell is a real one, which stays.
    bool End()
    {
        if (!standIn)
            return false;
        standIn->End();
        WaitFor([] { return GetShellWindow() == nullptr; });
        return true;
    }

    DWORD id = 0;

private:
    static void WaitFor(const std::function<bool()>& done)
    {
        for (int wait = 0; wait < 100 && !done(); ++wait)
            Sleep(50);
    }

    TempFolder temp;
    std::optional<WaitingProgram> standIn;
};

// Records the privilege's state each time the shell's process is opened.
class PrivilegeAtShellOpen {
public:
    PrivilegeAtShellOpen()
    {
        previous = desktopuser::SetShellOpenHook([this] { seen.push_back(DebugPrivilegeEnabled().value_or(false)); });
    }
    ~PrivilegeAtShellOpen() { desktopuser::SetShellOpenHook(previous); }
    PrivilegeAtShellOpen(const PrivilegeAtShellOpen&) = delete;
    PrivilegeAtShellOpen& operator=(const PrivilegeAtShellOpen&) = delete;

    std::vector<bool> seen;

private:
    desktopuser::ShellOpenHook previous;
};

// The desktop's user is the owner of the shell window's process, and the
// user of the program's session. Wine runs every program as its prefix's
// one user: the accounts are the same, and the Documents folder is the one
// the program's own lookup gives. The lookup with the shell's token, used
// when they differ, names the same folder here.
TEST(Win32DesktopUser, TheShellsAndTheSessionsUserIsTheProgramsOwn)
{
    MOXI_SKIP_UNLESS_WINE();
    DesktopShell shell;
    ASSERT_NE(shell.id, 0u) << "no desktop shell";

    const auto own = desktopuser::ProgramUserSid();
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->rfind(L"S-1-5-", 0), 0u) << Text(own);
    EXPECT_EQ(desktopuser::ShellUserSid(), own);
    EXPECT_EQ(desktopuser::SessionUserSid(), own);
    EXPECT_EQ(desktopuser::DesktopUserSid(), own);
    EXPECT_EQ(CurrentPlatform().DesktopUserAccount(), Platform::DesktopUser::Same);

    Platform::DocumentsBuffer ownDocuments{};
    Platform::DocumentsBuffer desktopUsers{};
    ASSERT_EQ(CurrentPlatform().DocumentsFolder(ownDocuments), S_OK);
    ASSERT_EQ(CurrentPlatform().DesktopUserDocumentsFolder(desktopUsers), S_OK);
    const std::wstring documents(reinterpret_cast<const wchar_t*>(ownDocuments.data()));
    EXPECT_EQ(Lower(reinterpret_cast<const wchar_t*>(desktopUsers.data())), Lower(documents));
    const auto shellUsers = desktopuser::ShellUserDocuments();
    ASSERT_TRUE(shellUsers.has_value());
    EXPECT_EQ(Lower(*shellUsers), Lower(documents));
    ForgetUserDocumentsDir();
    EXPECT_EQ(GetUserDocumentsDir(), fs::path(documents));

    // Without a shell (once the stand-in has ended) the session still names
    // its user: the desktop's user is still known, and the same.
    if (shell.End()) {
        EXPECT_EQ(desktopuser::ShellUserSid(), std::nullopt);
        EXPECT_EQ(desktopuser::ShellUserDocuments(), std::nullopt);
        EXPECT_EQ(desktopuser::DesktopUserSid(), own);
        EXPECT_EQ(CurrentPlatform().DesktopUserAccount(), Platform::DesktopUser::Same);
        ASSERT_EQ(CurrentPlatform().DesktopUserDocumentsFolder(desktopUsers), S_OK);
        EXPECT_EQ(Lower(reinterpret_cast<const wchar_t*>(desktopUsers.data())), Lower(documents));
        ForgetUserDocumentsDir();
        EXPECT_EQ(GetUserDocumentsDir(), fs::path(documents));
    }
}

// Opening another account's shell needs SeDebugPrivilege, which an
// elevated program holds disabled (Wine's programs do too). It is enabled
// while the shell's process and token are opened, for every lookup, and
// afterwards the token is as it was: disabled again, or still enabled when
// it was before.
TEST(Win32DesktopUser, DebugPrivilegeIsEnabledOnlyWhileTheShellIsOpened)
{
    MOXI_SKIP_UNLESS_WINE();
    const std::optional<bool> original = DebugPrivilegeEnabled();
    if (!original)
        GTEST_SKIP() << "this program's token holds no debug privilege (not elevated)";
    DesktopShell shell;
    ASSERT_NE(shell.id, 0u) << "no desktop shell";

    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "enabled before" : "disabled before");
        SetDebugPrivilege(before);
        PrivilegeAtShellOpen privilege;

        EXPECT_EQ(CurrentPlatform().DesktopUserAccount(), Platform::DesktopUser::Same);
        EXPECT_EQ(DebugPrivilegeEnabled(), before);
        Platform::DocumentsBuffer buffer{};
        EXPECT_EQ(CurrentPlatform().DesktopUserDocumentsFolder(buffer), S_OK);
        EXPECT_EQ(DebugPrivilegeEnabled(), before);

        EXPECT_GE(privilege.seen.size(), 2u);
        EXPECT_EQ(privilege.seen, std::vector<bool>(privilege.seen.size(), true));
    }

    // Nested: the inner one finds it enabled and leaves it so.
    SetDebugPrivilege(false);
    {
        const desktopuser::ScopedDebugPrivilege outer;
        EXPECT_EQ(DebugPrivilegeEnabled(), true);
        {
            const desktopuser::ScopedDebugPrivilege inner;
            EXPECT_EQ(DebugPrivilegeEnabled(), true);
        }
        EXPECT_EQ(DebugPrivilegeEnabled(), true);
    }
    EXPECT_EQ(DebugPrivilegeEnabled(), false);
    SetDebugPrivilege(*original);
}

// The registry's answer for the program's own account (its hive is loaded,
// its profile listed) is the shell's.
TEST(Win32DesktopUser, RegisteredDocumentsOfTheOwnAccountAreTheShells)
{
    const auto own = desktopuser::ProgramUserSid();
    ASSERT_TRUE(own.has_value());
    wchar_t shells[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, shells), S_OK);
    const auto registered = desktopuser::RegisteredDocumentsOf(*own);
    ASSERT_TRUE(registered.has_value());
    EXPECT_EQ(Lower(*registered), Lower(shells)) << Text(registered);
}

struct ExpandCase {
    const char* name;
    std::wstring text;
    std::optional<std::wstring> profile;
    std::optional<std::wstring> expanded;
};

void PrintTo(const ExpandCase& c, std::ostream* out)
{
    *out << c.name;
}

std::wstring SystemDrive()
{
    return winetesting::Environment(L"SystemDrive");
}

class Win32ExpandForAccount : public testing::TestWithParam<ExpandCase> {};

const ExpandCase ExpandCases[] = {
    {"Profile", L"%USERPROFILE%\\Documents", L"C:\\Users\\Player", L"C:\\Users\\Player\\Documents"},
    {"NameInAnyCase", L"%userProfile%\\Documents", L"C:\\Users\\Player", L"C:\\Users\\Player\\Documents"},
    {"NoReference", L"D:\\Documents", std::nullopt, L"D:\\Documents"},
    {"MachineWide", L"%SystemDrive%\\Users\\Player", std::nullopt, SystemDrive() + L"\\Users\\Player"},
    {"TwoReferences", L"%USERPROFILE%\\%SYSTEMDRIVE%", L"P", L"P\\" + SystemDrive()},
    {"LonePercentStays", L"D:\\100%\\Documents", std::nullopt, L"D:\\100%\\Documents"},
    // Without the account's profile, its %USERPROFILE% is unknown.
    {"ProfileUnknown", L"%USERPROFILE%\\Documents", std::nullopt, std::nullopt},
    // These would be this program's account's values.
    {"UserName", L"C:\\Users\\%USERNAME%\\Documents", L"C:\\Users\\Player", std::nullopt},
    {"HomePath", L"%HOMEDRIVE%%HOMEPATH%\\Documents", L"C:\\Users\\Player", std::nullopt},
    {"AppData", L"%APPDATA%\\..\\Documents", L"C:\\Users\\Player", std::nullopt},
    {"EmptyName", L"C:\\%%\\Documents", L"C:\\Users\\Player", std::nullopt},
};

TEST_P(Win32ExpandForAccount, TakesOnlyWhatIsTheAccountsOwnOrTheMachines)
{
    const ExpandCase& c = GetParam();
    ASSERT_FALSE(SystemDrive().empty());
    std::optional<std::wstring_view> profile;
    if (c.profile)
        profile = *c.profile;
    EXPECT_EQ(desktopuser::ExpandForAccount(c.text, profile), c.expanded) << Text(c.expanded);
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32ExpandForAccount, testing::ValuesIn(ExpandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another account logged on: its hive under HKEY_USERS and its profile in
// the machine's profile list, as Windows keeps them, written with reg.exe
// into the prefix's registry; both gone before and after each test.
const std::wstring PlayerSid = L"S-1-5-21-1111111111-2222222222-3333333333-1001";
const std::wstring PlayerHive = L"HKU\\" + PlayerSid;
const std::wstring PlayerShellFolders =
    PlayerHive + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const std::wstring PlayerProfile = L"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + PlayerSid;

struct HiveCase {
    const char* name;
    // Absent: the key without the value.
    std::optional<std::wstring> personal;
    // Absent: no entry in the profile list.
    std::optional<std::wstring> profile;
    std::optional<std::wstring> documents;
};

void PrintTo(const HiveCase& c, std::ostream* out)
{
    *out << c.name;
}

class Win32AccountHive : public testing::Test {
protected:
    void SetUp() override
    {
        MOXI_SKIP_UNLESS_WINE();
        DeleteAccount();
    }
    void TearDown() override
    {
        if (winetesting::IsWine())
            DeleteAccount();
    }

    static void DeleteAccount()
    {
        winetesting::Run({L"reg.exe", L"delete", PlayerHive, L"/f"});
        winetesting::Run({L"reg.exe", L"delete", PlayerProfile, L"/f"});
    }

    static void Add(const std::vector<std::wstring>& arguments)
    {
        std::vector<std::wstring> command{L"reg.exe", L"add"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back(L"/f");
        ASSERT_EQ(winetesting::Run(command), std::optional<DWORD>(0)) << "reg add failed";
    }
};

class Win32AccountHiveDocuments : public Win32AccountHive, public testing::WithParamInterface<HiveCase> {};

const HiveCase HiveCases[] = {
    {"InTheProfile", L"%USERPROFILE%\\Documents", L"C:\\Users\\Player", L"C:\\Users\\Player\\Documents"},
    {"NeverMoved", std::nullopt, L"C:\\Users\\Player", L"C:\\Users\\Player\\Documents"},
    {"ProfileOnTheSystemDrive", L"%USERPROFILE%\\Documents", L"%SystemDrive%\\Users\\Player",
     SystemDrive() + L"\\Users\\Player\\Documents"},
    {"MovedElsewhere", L"D:\\Player\\OneDrive\\Documents", std::nullopt, L"D:\\Player\\OneDrive\\Documents"},
    {"NonAscii", L"%USERPROFILE%\\Dokumente", L"C:\\Users\\J\u00f6rg \u65e5\u672c \u0418\u0433\u0440\u0430",
     L"C:\\Users\\J\u00f6rg \u65e5\u672c \u0418\u0433\u0440\u0430\\Dokumente"},
    {"NoProfileListed", L"%USERPROFILE%\\Documents", std::nullopt, std::nullopt},
    {"AnotherAccountsVariable", L"C:\\Users\\%USERNAME%\\Documents", L"C:\\Users\\Player", std::nullopt},
};

TEST_P(Win32AccountHiveDocuments, FromTheHiveAndTheProfilePath)
{
    const HiveCase& c = GetParam();
    if (c.personal)
        Add({PlayerShellFolders, L"/v", L"Personal", L"/t", L"REG_EXPAND_SZ", L"/d", *c.personal});
    else
        Add({PlayerShellFolders});
    if (c.profile)
        Add({PlayerProfile, L"/v", L"ProfileImagePath", L"/t", L"REG_EXPAND_SZ", L"/d", *c.profile});

    EXPECT_EQ(desktopuser::RegisteredDocumentsOf(PlayerSid), c.documents)
        << Text(desktopuser::RegisteredDocumentsOf(PlayerSid));
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32AccountHiveDocuments, testing::ValuesIn(HiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An account that is not logged on has no hive loaded: no answer, even
// with its profile listed.
TEST_F(Win32AccountHive, NoHiveNoAnswer)
{
    Add({PlayerProfile, L"/v", L"ProfileImagePath", L"/t", L"REG_EXPAND_SZ", L"/d", L"C:\\Users\\Player"});
    EXPECT_EQ(desktopuser::RegisteredDocumentsOf(PlayerSid), std::nullopt);
}

} // namespace
