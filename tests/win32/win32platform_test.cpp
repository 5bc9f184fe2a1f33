// The Win32 platform itself, under Wine: the registry value of the game as
// `reg add` writes it, the Documents folder (the desktop's user in
// win32desktopuser_test.cpp), the drives, the system folder, loading
// libraries by their full path and the running processes.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "detection/gamefolders.h"
#include "detection/gamerunning.h"
#include "detection/libcheck.h"
#include "disk/disk.h"
#include "installdirvalues.h"
#include "log/log.h"
#include "loglines.h"
#include "platform/platform.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "waitingprogram.h"
#include "winetesting.h"

namespace fs = std::filesystem;

namespace {

const std::wstring GameKey = L"HKLM\\SOFTWARE\\Maxis\\The Sims 4";

bool SameText(std::wstring a, std::wstring b)
{
    const auto lower = [](std::wstring& text) {
        std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    };
    lower(a);
    lower(b);
    return a == b;
}

// The real HKLM of the prefix, changed through reg.exe as `wine reg add`
// does; the game's key is gone before and after each test.
class Win32Registry : public testing::Test {
protected:
    void SetUp() override
    {
        MOXI_SKIP_UNLESS_WINE();
        DeleteGameKey();
    }
    void TearDown() override
    {
        if (winetesting::IsWine())
            DeleteGameKey();
    }

    // In both views: a 64-bit program's own, and the one 32-bit programs
    // see (reg.exe's /reg:32).
    static void DeleteGameKey()
    {
        winetesting::Run({L"reg.exe", L"delete", GameKey, L"/f", L"/reg:64"});
        winetesting::Run({L"reg.exe", L"delete", GameKey, L"/f", L"/reg:32"});
    }

    static void AddValue(const std::wstring& name, const std::wstring& type, const std::wstring& data,
                         const wchar_t* view = L"/reg:64")
    {
        ASSERT_EQ(winetesting::Run({L"reg.exe", L"add", GameKey, L"/v", name, L"/t", type, L"/d", data, L"/f", view}),
                  std::optional<DWORD>(0))
            << "reg add failed";
    }

    static Platform::RegistryValue ReadRaw(Platform::RegistryView view = Platform::RegistryView::Native)
    {
        return CurrentPlatform().ReadLocalMachineValue(u"SOFTWARE\\Maxis\\The Sims 4", u"Install Dir", 260, view);
    }
};

struct RegistryCase {
    const char* name;
    const wchar_t* type;
    std::wstring data;
    // Absent: the value is not taken and the drives would be scanned.
    std::optional<std::wstring> found;
    long status;
};

void PrintTo(const RegistryCase& c, std::ostream* out)
{
    *out << c.name;
}

class Win32RegistryValue : public Win32Registry, public testing::WithParamInterface<RegistryCase> {};

// 129 characters and their NUL fill the 260-byte buffer exactly; one more
// does not fit.
std::wstring FolderOfLength(std::size_t length)
{
    std::wstring folder = L"C:\\Games\\";
    folder.append(length - folder.size(), L'x');
    return folder;
}

const RegistryCase RegistryCases[] = {
    {"Folder", L"REG_SZ", L"C:\\Games\\The Sims 4\\", L"C:\\Games\\The Sims 4\\", ERROR_SUCCESS},
    {"Empty", L"REG_SZ", L"", L"", ERROR_SUCCESS},
    {"NonAscii", L"REG_SZ", L"D:\\Spiele\\Die Sims 4 \u00dc\u00e9 \u65e5\u672c \u0418\u0433\u0440\u044b\\",
     L"D:\\Spiele\\Die Sims 4 \u00dc\u00e9 \u65e5\u672c \u0418\u0433\u0440\u044b\\", ERROR_SUCCESS},
    {"FillsTheBuffer", L"REG_SZ", FolderOfLength(129), FolderOfLength(129), ERROR_SUCCESS},
    {"LongerThanTheBuffer", L"REG_SZ", FolderOfLength(130), std::nullopt, ERROR_MORE_DATA},
    // The type is not checked and nothing is expanded.
    {"ExpandString", L"REG_EXPAND_SZ", L"C:\\%GameFolder%\\The Sims 4", L"C:\\%GameFolder%\\The Sims 4",
     ERROR_SUCCESS},
    // Unexpanded, "%ProgramFiles%\..." is a path below the current folder:
    // no value.
    {"ExpandStringRelative", L"REG_EXPAND_SZ", L"%ProgramFiles%\\The Sims 4", std::nullopt, ERROR_SUCCESS},
};

TEST_P(Win32RegistryValue, IsTakenAsWrittenWhenItFits)
{
    const RegistryCase& c = GetParam();
    AddValue(L"Install Dir", c.type, c.data);

    EXPECT_EQ(ReadRaw().status, c.status);
    const std::optional<fs::path> found = FindInstallDirInRegistry();
    if (c.found)
        EXPECT_EQ(found, fs::path(*c.found));
    else
        EXPECT_EQ(found, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32RegistryValue, testing::ValuesIn(RegistryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32Registry, MissingKeyOrMissingValueFindsNothing)
{
    EXPECT_EQ(ReadRaw().status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);

    AddValue(L"Locale", L"REG_SZ", L"en_US");
    EXPECT_EQ(ReadRaw().status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
}

// The game's 32-bit installer may write the value only into the 32-bit
// view, as `reg add ... /reg:32` does. It is read there when the program's
// own view has no value, under the same rules.
TEST_F(Win32Registry, The32BitViewIsReadWhenTheNativeViewHasNoValue)
{
    const std::wstring wow64 = L"D:\\Origin Games\\The Sims 4\\";
    AddValue(L"Install Dir", L"REG_SZ", wow64, L"/reg:32");
    EXPECT_EQ(ReadRaw().status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadRaw(Platform::RegistryView::Wow64_32).status, ERROR_SUCCESS);
    EXPECT_EQ(FindInstallDirInRegistry(), fs::path(wow64));

    // The native value comes first, even when it is empty.
    AddValue(L"Install Dir", L"REG_SZ", L"C:\\Games\\The Sims 4\\");
    EXPECT_EQ(FindInstallDirInRegistry(), fs::path(L"C:\\Games\\The Sims 4\\"));
    AddValue(L"Install Dir", L"REG_SZ", L"");
    EXPECT_EQ(FindInstallDirInRegistry(), fs::path());

    // A native value that does not fit is no value; a 32-bit one neither.
    AddValue(L"Install Dir", L"REG_SZ", FolderOfLength(130));
    EXPECT_EQ(FindInstallDirInRegistry(), fs::path(wow64));
    AddValue(L"Install Dir", L"REG_SZ", FolderOfLength(129), L"/reg:32");
    EXPECT_EQ(FindInstallDirInRegistry(), fs::path(FolderOfLength(129)));
    AddValue(L"Install Dir", L"REG_SZ", FolderOfLength(130), L"/reg:32");
    EXPECT_EQ(ReadRaw(Platform::RegistryView::Wow64_32).status, ERROR_MORE_DATA);
    EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
}

// A relative value would name a folder below the current one, the release
// folder: it is no value, in either view.
TEST_F(Win32Registry, RelativeValueIsNoValue)
{
    for (const wchar_t* relative : {L"Games\\The Sims 4\\", L"\\Games\\The Sims 4", L"C:Games"}) {
        SCOPED_TRACE(PathText(relative));
        AddValue(L"Install Dir", L"REG_SZ", relative);
        EXPECT_EQ(ReadRaw().status, ERROR_SUCCESS);
        EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
        AddValue(L"Install Dir", L"REG_SZ", L"E:\\The Sims 4", L"/reg:32");
        EXPECT_EQ(FindInstallDirInRegistry(), fs::path(L"E:\\The Sims 4"));
        DeleteGameKey();
    }
}

// The table the Linux build runs through its prefix too: a value that is an
// absolute path is the folder as written, any other is none.
TEST_F(Win32Registry, InstallDirValuesAreTakenAsOnLinux)
{
    for (const InstallDirValue& c : InstallDirValues) {
        SCOPED_TRACE(c.name);
        const std::wstring value(c.value.begin(), c.value.end());
        AddValue(L"Install Dir", L"REG_SZ", value);
        if (c.belowDriveC)
            EXPECT_EQ(FindInstallDirInRegistry(), fs::path(value));
        else
            EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
    }
}

// A lone surrogate in the value reaches the path unit for unit: nothing
// converts it, so nothing raises.
TEST_F(Win32Registry, LoneSurrogateReachesThePathUnchanged)
{
    const std::wstring folder = L"C:\\Games\\J\xD800rg \xDC01\\";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Maxis\\The Sims 4", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(RegSetValueExW(key, L"Install Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);

    std::optional<fs::path> found;
    ASSERT_NO_THROW(found = FindInstallDir());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->native(), folder);
    EXPECT_EQ(PathText(*found), "C:\\Games\\J\uFFFDrg \uFFFD\\");
}

// The shell's Documents folder: the one in the prefix's user profile, which
// the test script's prefix holds as a real folder (wineboot would link it to
// the Linux home).
TEST(Win32Documents, IsTheDocumentsFolderOfTheUserProfile)
{
    Platform::DocumentsBuffer buffer{};
    ASSERT_EQ(CurrentPlatform().DocumentsFolder(buffer), S_OK);
    const fs::path documents = GetUserDocumentsDir();
    EXPECT_EQ(documents, fs::path(std::u16string(buffer.data())));
    EXPECT_TRUE(fs::is_directory(documents)) << PathText(documents);

    const std::wstring profile = winetesting::Environment(L"USERPROFILE");
    ASSERT_FALSE(profile.empty());
    EXPECT_TRUE(SameText(documents.wstring(), (fs::path(profile) / "Documents").wstring())) << PathText(documents);
    if (winetesting::IsWine()) {
        EXPECT_FALSE(fs::is_symlink(documents)) << "the prefix's Documents must not lead out of the prefix";
    }
}

// A game documents folder in the real Documents: found with Mods, not
// without. All real locale names fall through the table (see
// win32locale_check), so the folder is "The Sims 4".
TEST(Win32Documents, FindDocsDirLooksUnderElectronicArts)
{
    MOXI_SKIP_UNLESS_WINE();
    const fs::path vendor = GetUserDocumentsDir() / "Electronic Arts";
    fs::remove_all(vendor); // the throwaway prefix's, maybe left by an interrupted run
    const winetesting::RemoveAfterwards cleanup{vendor};

    fs::create_directories(vendor / "The Sims 4");
    EXPECT_EQ(FindDocsDir(), std::nullopt);
    fs::create_directory(vendor / "The Sims 4" / "Mods");
    EXPECT_EQ(FindDocsDir(), vendor / "The Sims 4");
}

TEST(Win32Drives, MaskHasCAndTheDrivesOfTheDosdevicesFolder)
{
    const std::uint32_t drives = CurrentPlatform().LogicalDrives();
    EXPECT_NE(drives & (1u << ('C' - 'A')), 0u);
    EXPECT_EQ(CurrentPlatform().DriveRoot('C'), fs::path(L"C:\\"));
    if (!winetesting::IsWine())
        return;
    // Wine makes a drive of every link in $WINEPREFIX/dosdevices that is
    // there when its session starts: z: -> / from wineboot, and the one
    // scripts/lib/wine-session.sh adds.
    EXPECT_NE(drives & (1u << ('Z' - 'A')), 0u);
    EXPECT_TRUE(fs::is_directory(L"Z:\\tmp"));
    if (const auto added = winetesting::TmpfsDrive()) {
        EXPECT_NE(drives & (1u << (*added - 'A')), 0u) << *added << ":";
        const fs::path root = CurrentPlatform().DriveRoot(*added);
        EXPECT_EQ(root, fs::path(std::wstring{static_cast<wchar_t>(*added), L':', L'\\'}));
        EXPECT_TRUE(fs::is_directory(root));
    }
}

// The drive scan over the real drive mask finds a game on the added drive
// when the registry has no value.
TEST_F(Win32Registry, WithoutTheValueTheDrivesAreScanned)
{
    MOXI_SKIP_WITHOUT_TMPFS_DRIVE();
    const fs::path root = CurrentPlatform().DriveRoot(*winetesting::TmpfsDrive());
    const fs::path game = root / "Games" / "The Sims 4" / "";
    const winetesting::RemoveAfterwards cleanup{root / "Games"};
    fs::create_directories(game / GameBinDir);
    std::ofstream(game / GameBinDir / GameExecutable) << "MZ";

    EXPECT_EQ(FindInstallDir(), game);
}

TEST(Win32SystemFolder, IsSystem32OfTheWindowsFolder)
{
    Platform::SystemFolderBuffer buffer{};
    const unsigned length = CurrentPlatform().SystemFolder(buffer);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, buffer.size());
    const std::wstring folder(reinterpret_cast<const wchar_t*>(buffer.data()), length);

    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetWindowsDirectoryW(windows.data(), MAX_PATH));
    EXPECT_TRUE(SameText(folder, windows + L"\\system32")) << PathText(folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

class Win32Libraries : public testing::Test {
protected:
    StringLogView view;
    std::optional<InstallLog> log{std::in_place, view};
    TempFolder temp;

    std::vector<LogLine> Lines()
    {
        log.reset();
        return LogLines(view.page);
    }
};

// All twelve from the real system folder, each loaded by its full path.
TEST_F(Win32Libraries, AllTwelveLoadFromTheSystemFolder)
{
    Platform::SystemFolderBuffer buffer{};
    const unsigned length = CurrentPlatform().SystemFolder(buffer);
    ASSERT_GT(length, 0u);
    const fs::path system(std::u16string(buffer.data(), length));

    EXPECT_TRUE(CheckRequisiteLibraries(temp / "The Sims 4", *log));

    std::vector<LogLine> expected;
    for (const char* name : RequisiteLibraries) {
        const std::string path = PathText(system / name);
        expected.push_back(
            InfoLine("System DLL found. Using \"" + path + "\" for library \"" + std::string(name) + "\""));
        expected.push_back(InfoLine("Testing loading library \"" + path + "\"..."));
        expected.push_back(InfoLine("Loading succeeded."));
    }
    EXPECT_EQ(Lines(), expected);
}

// The system's error number: 193 (ERROR_BAD_EXE_FORMAT) for a file that is
// no library, 126 (ERROR_MOD_NOT_FOUND) for a path with nothing there.
TEST_F(Win32Libraries, FileThatIsNoLibraryFailsWithTheSystemsErrorNumber)
{
    const fs::path text = temp / "readme.dll";
    std::ofstream(text) << "This is a text file, not a library.\n";
    const fs::path missing = temp / "missing.dll";

    const struct {
        fs::path file;
        unsigned long error;
    } cases[] = {{text, ERROR_BAD_EXE_FORMAT}, {missing, ERROR_MOD_NOT_FOUND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(PathText(c.file));
        const Platform::LoadedLibrary loaded = CurrentPlatform().LoadLibraryFile(c.file);
        EXPECT_EQ(loaded.module, nullptr);
        EXPECT_EQ(loaded.error, c.error);
    }

    EXPECT_FALSE(TestLoadLibrary(*log, text));
    EXPECT_EQ(Lines(), (std::vector<LogLine>{
                           InfoLine("Testing loading library \"" + PathText(text) + "\"..."),
                           ErrorLine("Unable to load library \"" + PathText(text) + "\". Error code: 193"),
                       }));
}

// A real DLL (the tests' probe library) under a folder and file name outside
// any ANSI code page: loaded from exactly that path.
TEST_F(Win32Libraries, NonAsciiPathLoadsThatVeryFile)
{
    const fs::path probe = winetesting::ThisExeFolder() / "moxi_probe.dll";
    ASSERT_TRUE(fs::exists(probe)) << PathText(probe);
    const fs::path library =
        temp / PathFromText("Bibliothek \xC3\x9C\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xD0\x98\xD0\xB3\xD1\x80\xD1\x8B") /
        PathFromText("pr\xC3\xBC" "fe.dll");
    fs::create_directories(library.parent_path());
    fs::copy_file(probe, library);

    const Platform::LoadedLibrary loaded = CurrentPlatform().LoadLibraryFile(library);
    ASSERT_NE(loaded.module, nullptr) << "error " << loaded.error;
    const auto module = static_cast<HMODULE>(loaded.module);
    std::wstring loadedFrom(32768, L'\0');
    loadedFrom.resize(GetModuleFileNameW(module, loadedFrom.data(), static_cast<DWORD>(loadedFrom.size())));
    EXPECT_TRUE(SameText(loadedFrom, library.wstring())) << PathText(loadedFrom);
    using Probe = int (*)();
    const auto probeFunction = reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(module, "MoxiProbe")));
    ASSERT_NE(probeFunction, nullptr);
    EXPECT_EQ(probeFunction(), 42);
    CurrentPlatform().FreeLibraryModule(loaded.module);

    EXPECT_TRUE(TestLoadLibrary(*log, library));
    EXPECT_EQ(Lines(), (std::vector<LogLine>{
                           InfoLine("Testing loading library \"" + PathText(library) + "\"..."),
                           InfoLine("Loading succeeded."),
                       }));
}

// An empty card reader or optical drive, or a library that cannot load,
// must not stop the player with a box of the system: the drive scan and the
// test loads run with SEM_FAILCRITICALERRORS, and the thread's mode before,
// whatever it held, comes back afterwards. (Wine keeps the mode and hands it
// back, but shows no such box either way.)
TEST_F(Win32Libraries, DriveScanAndTestLoadsRunWithoutCriticalErrorBoxes)
{
    const DWORD original = GetThreadErrorMode();
    const DWORD before = SEM_NOGPFAULTERRORBOX;
    ASSERT_TRUE(SetThreadErrorMode(before, nullptr));

    std::vector<DWORD> modes;
    const disk::ReadHook previous =
        disk::SetReadHook([&](disk::Read, const fs::path&) { modes.push_back(GetThreadErrorMode()); });
    FindInstallDirOnDrives();
    disk::SetReadHook(previous);
    EXPECT_FALSE(modes.empty());
    EXPECT_EQ(modes, std::vector<DWORD>(modes.size(), before | SEM_FAILCRITICALERRORS));
    EXPECT_EQ(GetThreadErrorMode(), before);

    // The library itself reads the mode while it is being loaded.
    const fs::path probe = winetesting::ThisExeFolder() / "moxi_errormode_probe.dll";
    ASSERT_TRUE(fs::exists(probe)) << PathText(probe);
    const fs::path library = temp / "errormode.dll";
    fs::copy_file(probe, library);
    SetEnvironmentVariableW(L"MOXI_ERROR_MODE_AT_LOAD", nullptr);
    EXPECT_TRUE(TestLoadLibrary(*log, library));
    EXPECT_EQ(winetesting::Environment(L"MOXI_ERROR_MODE_AT_LOAD"),
              std::to_wstring(before | SEM_FAILCRITICALERRORS));
    EXPECT_EQ(GetThreadErrorMode(), before);

    EXPECT_TRUE(CheckRequisiteLibraries(temp / "The Sims 4", *log));
    EXPECT_EQ(GetThreadErrorMode(), before);

    SetThreadErrorMode(original, nullptr);
}

// Real processes named as the game: one started as Game\Bin\TS4_x64.exe in
// the chosen folder counts, however the folder is spelt; one of the same
// name outside it does not, as its file can be read.
TEST(Win32Processes, AGameCountsOnlyInsideTheChosenFolder)
{
    TempFolder temp;
    const fs::path installDir = temp / "The Sims 4";
    const fs::path inside = installDir / "Game" / "Bin" / "TS4_x64.exe";
    const fs::path outside = temp / "Copy" / "Game" / "Bin" / "TS4_x64.exe";

    WaitingProgram elsewhere(outside);
    const auto processes = CurrentPlatform().RunningProcesses();
    const auto listed = std::find_if(processes.begin(), processes.end(),
                                     [&](const Platform::Process& process) { return process.id == elsewhere.id; });
    ASSERT_NE(listed, processes.end());
    EXPECT_EQ(listed->names, std::vector<std::u16string>{u"TS4_x64.exe"});
    const auto programFile = CurrentPlatform().ProgramFileOfProcess(elsewhere.id);
    ASSERT_TRUE(programFile.has_value());
    EXPECT_TRUE(SameText(programFile->wstring(), outside.wstring())) << PathText(*programFile);
    EXPECT_FALSE(IsGameRunning(installDir));

    {
        WaitingProgram game(inside);
        EXPECT_TRUE(IsGameRunning(installDir));
        EXPECT_TRUE(IsGameRunning(temp / "THE SIMS 4" / ""));
        EXPECT_FALSE(IsGameRunning(temp / "The Sims"));
    }
    EXPECT_FALSE(IsGameRunning(installDir));
}

} // namespace
