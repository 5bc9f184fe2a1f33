// The Linux platform reads the game's Wine or Proton prefix. Each test
// builds a small prefix of its own (registry text, drive links, folders,
// library headers) and points the platform at it through the environment.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "currentfolder.h"
#include "detection/gamefolders.h"
#include "detection/gamerunning.h"
#include "detection/libcheck.h"
#include "environmentguard.h"
#include "installdirvalues.h"
#include "log/log.h"
#include "loglines.h"
#include "peimage.h"
#include "platform/platform.h"
#include "platform/linux/prefixplatform.h"
#include "platform/linux/procprocesses.h"
#include "platform/linux/wineprefix.h"
#include "platform/linux/wineregistry.h"
#include "procedures/sidecar.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "text/unicode.h"
#include "text/utf16.h"
#include "waitingprogram.h"
#include "wineprefixfiles.h"

namespace fs = std::filesystem;

namespace {

using win32status::BadExeFormat;
using win32status::FileNotFound;
using win32status::ModuleNotFound;
using win32status::MoreData;

std::optional<fs::path> SystemFolderAnswer()
{
    Platform::SystemFolderBuffer buffer{};
    const unsigned length = CurrentPlatform().SystemFolder(buffer);
    if (length == 0 || length >= buffer.size())
        return std::nullopt;
    return fs::path(std::u16string(buffer.data(), length));
}

// A Wine prefix in a temporary folder, named by WINEPREFIX, with drive C:
// linked as Wine links it. HOME is an empty folder (no Steam, no ~/.wine)
// and USER is unset. The Documents folder cache starts and ends empty.
class LinuxPrefix : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home);
        fs::create_directories(prefix / "drive_c");
        environment.Set("HOME", PathText(home));
        environment.Set("WINEPREFIX", PathText(prefix));
        environment.Unset("USER");
        environment.Unset("XDG_CONFIG_HOME");
        environment.Unset("XDG_DATA_HOME");
        LinkDrive("c:", "../drive_c");
    }

    void LinkDrive(const std::string& name, const fs::path& target)
    {
        fs::create_directories(prefix / "dosdevices");
        fs::create_directory_symlink(target, prefix / "dosdevices" / name);
    }

    void WriteSystemRegistry(const std::string& sections) { WriteText(prefix / "system.reg", RegistryFile(sections)); }

    std::optional<std::vector<std::uint8_t>> StoredGameValue() const
    {
        return ReadWineRegistryValue(prefix / "system.reg", u"SOFTWARE\\Maxis\\The Sims 4", u"Install Dir");
    }

    static Platform::RegistryValue ReadGameValue(Platform::RegistryView view = Platform::RegistryView::Native)
    {
        return CurrentPlatform().ReadLocalMachineValue(u"SOFTWARE\\Maxis\\The Sims 4", u"Install Dir", 260, view);
    }

    TempFolder temp;
    const fs::path home = temp / "home";
    const fs::path prefix = temp / "prefix Ü";
    EnvironmentGuard environment;
    ScopedPlatform native{CurrentPlatform()};
};

// --- Registry ---

TEST_F(LinuxPrefix, GameValueIsFoundUnderTheWindowsRulesAndMappedIntoThePrefix)
{
    const fs::path game = prefix / "drive_c" / "Games" / "The Sims 4" / "";
    fs::create_directories(game / "Game" / "Bin");
    WriteText(game / "Game" / "Bin" / "TS4_x64.exe", "MZ");
    const std::string longest = "C:\\\\" + std::string(126, 'a'); // 129 units and the NUL: 260 bytes

    struct Case {
        const char* what;
        std::string registry; // system.reg sections; empty: no file
        long status;
        std::optional<fs::path> found;
    };
    const std::vector<Case> cases = {
        {"present", GameKey("\"Install Dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\""), 0, game},
        {"names in any case", GameKey("\"INSTALL dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\"", "software\\\\MAXIS\\\\the sims 4"),
         0, game},
        {"empty", GameKey("\"Install Dir\"=\"\""), 0, fs::path()},
        // The rule applies to the Windows text; the Linux path it names may
        // be longer.
        {"260 bytes", GameKey("\"Install Dir\"=\"" + longest + "\""), 0, prefix / "drive_c" / std::string(126, 'a')},
        {"262 bytes", GameKey("\"Install Dir\"=\"" + longest + "a\""), MoreData, std::nullopt},
        {"value missing", GameKey("\"Locale\"=\"en_US\"\n@=\"C:\\\\Games\\\\The Sims 4\\\\\""), FileNotFound,
         std::nullopt},
        {"key missing", GameKey("\"Install Dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\"", "Software\\\\Maxis\\\\The Sims 3"),
         FileNotFound, std::nullopt},
        // Not in this program's view: the 32-bit view has it.
        {"only in the 32-bit view",
         GameKey("\"Install Dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\"", "Software\\\\Wow6432Node\\\\Maxis\\\\The Sims 4"),
         FileNotFound, game},
        {"the value further down",
         GameKey("\"Install Dir\"=\"wrong\"", "Software\\\\Maxis") +
             GameKey("\"Installed\"=dword:00000001\n\"Install Dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\""),
         0, game},
        {"no system.reg", "", FileNotFound, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(prefix / "system.reg");
        if (!c.registry.empty())
            WriteSystemRegistry(c.registry);
        EXPECT_EQ(ReadGameValue().status, c.status);
        EXPECT_EQ(FindInstallDirInRegistry(), c.found);
    }
    // With the value there the drives are not scanned; the folder is the game.
    WriteSystemRegistry(cases.front().registry);
    ASSERT_EQ(FindInstallDir(), game);
    EXPECT_TRUE(IsValidInstallDir(*FindInstallDir()));
}

// A 64-bit prefix keeps what 32-bit programs see under Software\\Wow6432Node.
// That view is read, under the same rules, when the native one has no value.
TEST_F(LinuxPrefix, The32BitViewIsTheWow6432NodeSectionReadWhenTheNativeViewHasNoValue)
{
    const fs::path game = prefix / "drive_c" / "Program Files" / "EA Games" / "The Sims 4" / "";
    WriteText(game / "Game" / "Bin" / "TS4_x64.exe", "MZ");
    const fs::path other = prefix / "drive_c" / "Games" / "The Sims 4" / "";
    WriteText(other / "Game" / "Bin" / "TS4_x64.exe", "MZ");
    const fs::path disk = temp / "disk d";
    fs::create_directories(disk / "Sims");
    LinkDrive("d:", disk);
    const auto native = [](const std::string& data) { return GameKey("\"Install Dir\"=" + data); };
    const auto wow64 = [](const std::string& data, const std::string& key = "Software\\\\Wow6432Node\\\\Maxis\\\\The Sims 4") {
        return GameKey("\"Install Dir\"=" + data, key);
    };
    const std::string gameText = "\"C:\\\\Games\\\\The Sims 4\\\\\"";
    const std::string longest = "\"D:\\\\" + std::string(126, 's') + "\""; // 129 units and the NUL

    struct Case {
        const char* what;
        std::string registry;
        long nativeStatus;
        long wow64Status;
        std::optional<fs::path> found; // by FindInstallDir: the drive scan finds `game`
    };
    const std::vector<Case> cases = {
        {"32-bit only", wow64(gameText), FileNotFound, 0, other},
        {"names in any case", wow64(gameText, "SOFTWARE\\\\WOW6432NODE\\\\maxis\\\\The Sims 4"), FileNotFound, 0, other},
        {"on another drive", wow64("\"D:\\\\SIMS\""), FileNotFound, 0, disk / "Sims"},
        {"native first", native("\"D:\\\\Sims\"") + wow64(gameText), 0, 0, disk / "Sims"},
        {"native empty", native("\"\"") + wow64(gameText), 0, 0, fs::path()},
        {"native too long", native(longest.substr(0, longest.size() - 1) + "s\"") + wow64(gameText), MoreData, 0, other},
        {"native unmappable", native("\"Q:\\\\Sims\"") + wow64(gameText), FileNotFound, 0, other},
        {"32-bit fills the buffer", wow64(longest), FileNotFound, 0, disk / std::string(126, 's')},
        {"32-bit too long", wow64(longest.substr(0, longest.size() - 1) + "s\""), FileNotFound, MoreData, game},
        {"32-bit empty", wow64("\"\""), FileNotFound, 0, fs::path()},
        {"32-bit unmappable", wow64("\"Q:\\\\Sims\""), FileNotFound, FileNotFound, game},
        {"32-bit lone surrogate", wow64("\"C:\\\\\\xd800\""), FileNotFound, FileNotFound, game},
        {"another key under Wow6432Node", GameKey("\"Install Dir\"=" + gameText, "Software\\\\Wow6432Node\\\\The Sims 4"),
         FileNotFound, FileNotFound, game},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSystemRegistry(c.registry);
        EXPECT_EQ(ReadGameValue().status, c.nativeStatus);
        EXPECT_EQ(ReadGameValue(Platform::RegistryView::Wow64_32).status, c.wow64Status);
        EXPECT_EQ(FindInstallDir(), c.found);
    }
}

TEST_F(LinuxPrefix, RegistryTextIsReadWithWinesEscapes)
{
    struct Case {
        std::string written; // between the quotes in system.reg
        std::u16string text;
    };
    // The registry's data as it is stored, before any mapping into the prefix.
    const std::vector<Case> cases = {
        {"\\\\\\\\server\\\\share", u"\\\\server\\share"},
        {"say \\\"hi\\\"", u"say \"hi\""},
        {"a\\tb\\nc\\rd\\ae\\bf\\vg\\fh\\ei", u"a\tb\nc\rd\ae\bf\vg\fh\x1bi"},
        // What `wine reg add` writes for text outside ASCII: \x and up to
        // four hex digits, four when a hex digit follows.
        {"Spiele \\xdc \\xe9 \\xdf\\\\\\x418\\x433\\x440\\x44b", u"Spiele Ü é ß\\Игры"},
        {"\\x30b2\\x30fc\\x30e0 \\xd83d\\xde00", u"ゲーム 😀"},
        {"\\x00dca\\x0041b", u"Üa\x41" u"b"},
        {"\\x", u"x"},
        {"\\101\\60\\0011", u"A0\x01" u"1"},
        {"\\q\\]", u"q]"},
        {"hand-edited Ü ゲーム", u"hand-edited Ü ゲーム"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        WriteSystemRegistry(GameKey("\"Install Dir\"=\"" + c.written + "\""));
        EXPECT_EQ(StoredGameValue(), Utf16LeBytesWithNul(c.text));
    }
}

// Wine writes only ASCII; a hand-edited file may hold UTF-8, read as the
// engine reads UTF-8 everywhere: each ill-formed part is one U+FFFD.
TEST_F(LinuxPrefix, HandEditedRegistryTextIsReadAsUtf8)
{
    struct Case {
        std::string written;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"Spiele \xC3\x9C \xE3\x82\xB2 \xF0\x9F\x98\x80", u"Spiele Ü ゲ 😀"},
        {"\xF8\x80\x80", u"\uFFFD\uFFFD\uFFFD"}, // no lead byte at all, not U+8000
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a\xFF" "b", u"a\uFFFD" "b"},
        {"a\xC3", u"a\uFFFD"}, // cut short by the closing quote
        {"\xE3\x82 x", u"\uFFFD x"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"}, // an overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // a surrogate's code point
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.written));
        WriteSystemRegistry(GameKey("\"Install Dir\"=\"" + c.written + "\""));
        EXPECT_EQ(StoredGameValue(), Utf16LeBytesWithNul(c.text));
    }
}

TEST_F(LinuxPrefix, RegistryDataOfOtherNotationsIsReturnedAsStored)
{
    struct Case {
        std::string written; // after the =
        std::vector<std::uint8_t> data;
    };
    const std::vector<Case> cases = {
        {"str(2):\"%ProgramFiles%\\\\x\"", Utf16LeBytesWithNul(u"%ProgramFiles%\\x")},
        {"hex(1):5c,00,5c,00,\\\n  73,00,00,00", {0x5c, 0, 0x5c, 0, 0x73, 0, 0, 0}},
        {"hex:41,00,42,00", {0x41, 0, 0x42, 0}}, // no NUL: the text ends with the data
        {"dword:0000002a", {0x2a, 0, 0, 0}},
        {"\"a\\0b\"", {'a', 0, 0, 0, 'b', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        WriteSystemRegistry(GameKey("\"Install Dir\"=" + c.written + "\n\"Next\"=\"n\""));
        EXPECT_EQ(StoredGameValue(), c.data);
    }
    // Whatever its notation, text is a Windows path like any other.
    WriteSystemRegistry(GameKey("\"Install Dir\"=hex:43,00,3a,00,5c,00,41,00"));
    EXPECT_EQ(FindInstallDirInRegistry(), prefix / "drive_c" / "A");
}

TEST_F(LinuxPrefix, WindowsPathIsMappedThroughTheDriveLinks)
{
    const fs::path disk = temp / "other disk";
    fs::create_directories(disk / "Sims" / "Game");
    fs::create_directories(temp / "elsewhere" / "Spiele Ü");
    fs::create_directories(prefix / "drive_c" / "Games" / "The Sims 4");
    LinkDrive("d:", disk);
    LinkDrive("e:", "../../elsewhere");

    struct Case {
        std::string written;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"C:\\\\Games\\\\The Sims 4\\\\", prefix / "drive_c" / "Games" / "The Sims 4" / ""},
        {"c:/Games/The Sims 4", prefix / "drive_c" / "Games" / "The Sims 4"},
        // Windows names ignore case; the mapped path has the names on disk.
        {"D:\\\\SIMS\\\\game", disk / "Sims" / "Game"},
        {"E:\\\\Spiele \\xdc\\\\", temp / "elsewhere" / "Spiele Ü" / ""},
        {"C:\\\\Games\\\\..\\\\..\\\\Games\\\\.\\\\The Sims 4", prefix / "drive_c" / "Games" / "The Sims 4"},
        {"C:\\\\Not There\\\\Yet\\\\", prefix / "drive_c" / "Not There" / "Yet" / ""},
        {"C:\\\\", prefix / "drive_c" / ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        WriteSystemRegistry(GameKey("\"Install Dir\"=\"" + c.written + "\""));
        EXPECT_EQ(FindInstallDirInRegistry(), c.expected);
    }
}

// The values that the Windows build takes, and those it does not, are
// taken and left the same way here.
TEST_F(LinuxPrefix, InstallDirValuesAreTakenAsOnWindows)
{
    fs::create_directories(prefix / "drive_c" / "Games" / "The Sims 4");
    for (const InstallDirValue& c : InstallDirValues) {
        SCOPED_TRACE(c.name);
        std::string written;
        for (const char16_t unit : c.value)
            written += unit == u'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(unit));
        WriteSystemRegistry(GameKey("\"Install Dir\"=\"" + written + "\""));
        if (c.belowDriveC)
            EXPECT_EQ(FindInstallDirInRegistry(), prefix / "drive_c" / *c.belowDriveC);
        else
            EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
    }
}

// A value that names no folder of the prefix is no value: taken as it is it
// would be a path relative to the current folder (the release folder), and
// an installation would go there. The drives are scanned instead.
TEST_F(LinuxPrefix, WindowsPathThePrefixCannotMapIsNoValue)
{
    const fs::path game = prefix / "drive_c" / "Program Files" / "EA Games" / "The Sims 4" / "";
    WriteText(game / "Game" / "Bin" / "TS4_x64.exe", "MZ");
    fs::create_directories(temp / "gone");
    LinkDrive("d:", temp / "gone");
    fs::remove(temp / "gone"); // the link stays, its folder is gone
    LinkDrive("e:", "../no such folder");

    const std::vector<std::string> unmappable = {
        "Q:\\\\Games\\\\The Sims 4\\\\", // no such drive
        "D:\\\\Games\\\\The Sims 4\\\\", // the drive's folder is gone
        "E:\\\\Games", // a relative link to nothing
        "Games\\\\The Sims 4", // no drive at all
        "\\\\Games\\\\The Sims 4", // the current drive's root
        "\\\\\\\\server\\\\share\\\\The Sims 4", // a network share
        "C",
        "C:", // the current folder of drive C:
        "C:Games\\\\The Sims 4",
        ":\\\\Games",
        "1:\\\\Games",
        "\\xff21:\\\\Games", // a fullwidth letter
        "C:\\\\Games\\\\\\xd800 Sims", // a lone surrogate names no Linux file
        "C:\\\\Games\\\\\\xdc00",
        "dword:00000043",
    };
    for (const std::string& written : unmappable) {
        SCOPED_TRACE(written);
        const std::string data = written.starts_with("dword:") ? written : "\"" + written + "\"";
        WriteSystemRegistry(GameKey("\"Install Dir\"=" + data));
        EXPECT_EQ(ReadGameValue().status, FileNotFound);
        EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
        EXPECT_EQ(FindInstallDir(), game);
    }
    // The drives of the gone folders are no drives either.
    const auto drive = [](char letter) { return std::uint32_t{1} << (letter - 'A'); };
    EXPECT_EQ(CurrentPlatform().LogicalDrives(), drive('C'));
}

// Whatever the text, the mapping answers nothing or an absolute path inside
// one drive's folder; a prefix named by a relative path included.
TEST_F(LinuxPrefix, MappedPathsAreAbsoluteAndInsideTheirDrive)
{
    using namespace std::string_literals;
    fs::create_directories(prefix / "drive_c" / "Games");
    LinkDrive("z:", "/");
    const fs::path driveC = prefix / "drive_c";
    const auto inside = [](const fs::path& path, const fs::path& folder) {
        const fs::path below = path.lexically_normal().lexically_relative(folder.lexically_normal());
        return !below.empty() && *below.begin() != "..";
    };
    const std::vector<std::u16string> texts = {
        u"C:\\Games"s, u"c:..\\..\\..\\etc"s, u"C:\\Games\\..\\..\\.."s, u"C:/../drive_c/../.."s,
        u"C:\\A\\.\\B\\"s, u"C:\\Games\0\\..\\.."s, u"C:\\\0"s, u"C:\\\xd800"s, u"Z:\\..\\tmp"s, u"Z:"s,
        u"Q:\\"s, u""s, u"\\"s, u"..\\.."s,
    };
    ScopedCurrentFolder inTemp(temp.Path());
    for (const fs::path& given : {fs::path(prefix), fs::path("prefix Ü"), fs::path("./prefix Ü/")}) {
        for (const std::u16string& text : texts) {
            SCOPED_TRACE(PathText(given) + " " + Utf8FromUtf16WithReplacement(text));
            const auto mapped = MapWindowsPath(given, text);
            if (!mapped)
                continue;
            EXPECT_TRUE(mapped->is_absolute()) << PathText(*mapped);
            EXPECT_TRUE(inside(*mapped, driveC) || (text.starts_with(u"Z") && inside(*mapped, "/")))
                << PathText(*mapped);
        }
    }
    EXPECT_EQ(MapWindowsPath("prefix Ü", u"C:\\Games"), driveC / "Games");
    EXPECT_EQ(MapWindowsPath("prefix Ü", u"C:\\Games\\..\\..\\.."), driveC);
    EXPECT_EQ(MapWindowsPath("prefix Ü", u"C:\\Games\0"s), std::nullopt);
    EXPECT_EQ(MapWindowsPath("prefix Ü", u"C:\\\xd800"), std::nullopt);

    // Through a relative WINEPREFIX, detection and the drives are absolute too.
    environment.Set("WINEPREFIX", "prefix Ü");
    WriteSystemRegistry(GameKey("\"Install Dir\"=\"C:\\\\Games\\\\\""));
    EXPECT_EQ(FindInstallDirInRegistry(), prefix / "drive_c" / "Games" / "");
    EXPECT_EQ(CurrentPlatform().DriveRoot('C'), prefix / "drive_c" / "");
    EXPECT_EQ(GetUserDocumentsDir(), prefix / "drive_c" / "users" / "steamuser" / "Documents");
    EXPECT_EQ(SystemFolderAnswer(), prefix / "drive_c" / "windows" / "system32");
}

// --- Paths for the Windows programs in the prefix ---

TEST_F(LinuxPrefix, LinuxPathsAreNamedThroughTheClosestDrive)
{
    const fs::path disk = temp / "other disk";
    fs::create_directories(disk / "Spiele Ü");
    LinkDrive("d:", disk);
    LinkDrive("z:", "/");

    struct Case {
        fs::path path;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {prefix / "drive_c" / "Games" / "The Sims 4" / "", "C:\\Games\\The Sims 4\\"},
        {prefix / "dosdevices" / "c:" / "Games", "C:\\Games"},
        {prefix / "drive_c", "C:\\"},
        {disk / "Spiele Ü", "D:\\Spiele Ü"},
        // Only Z: holds it: the whole Linux path below the root.
        {home / "Games", "Z:" + PathText(home / "Games")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PathText(c.path));
        auto expected = c.expected;
        if (expected && expected->starts_with("Z:"))
            std::replace(expected->begin(), expected->end(), '/', '\\');
        EXPECT_EQ(WindowsPathText(prefix, c.path), expected);
    }
}

TEST_F(LinuxPrefix, SidecarSettingsNameTheGameByItsDriveLetter)
{
    fs::create_directories(prefix / "drive_c" / "Games" / "The Sims 4");
    fs::create_directories(temp / "MOXI");
    StringLogView view;
    {
        InstallLog log(view);
        WriteSidecarSettings(temp / "MOXI", prefix / "drive_c" / "Games" / "The Sims 4" / "", false, log);
    }
    std::ifstream file(temp / "MOXI" / "Sidecar.ini", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "[general]\r\ninstallDirectory = \"C:\\\\Games\\\\The Sims 4\\\\\"");

    // Without a prefix there is no drive to name it by: the folder as it is.
    environment.Unset("WINEPREFIX");
    {
        InstallLog log(view);
        WriteSidecarSettings(temp / "MOXI", "/opt/The Sims 4/", false, log);
    }
    std::ifstream again(temp / "MOXI" / "Sidecar.ini", std::ios::binary);
    const std::string plain((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(plain, "[general]\r\ninstallDirectory = \"/opt/The Sims 4/\"");
}

// --- Drives ---

TEST_F(LinuxPrefix, DrivesAreTheLettersOfTheDriveLinks)
{
    const fs::path disk = temp / "disk d";
    fs::create_directories(disk / "Games" / "The Sims 4" / "Game" / "Bin");
    WriteText(disk / "Games" / "The Sims 4" / "Game" / "Bin" / "TS4_x64.exe", "MZ");
    LinkDrive("d:", disk);
    LinkDrive("z:", "/");
    LinkDrive("c::", "/dev/sda1"); // a raw device, no drive
    LinkDrive("com1", "/dev/ttyS0");
    LinkDrive("lpt1", "/dev/lp0");

    const auto drive = [](char letter) { return std::uint32_t{1} << (letter - 'A'); };
    EXPECT_EQ(CurrentPlatform().LogicalDrives(), drive('C') | drive('D') | drive('Z'));
    EXPECT_EQ(CurrentPlatform().DriveRoot('C'), prefix / "drive_c" / "");
    EXPECT_EQ(CurrentPlatform().DriveRoot('D'), disk / "");
    EXPECT_EQ(CurrentPlatform().DriveRoot('Z'), fs::path("/"));
    EXPECT_EQ(CurrentPlatform().DriveRoot('E'), fs::path());

    // No registry value: the scan finds the game on D:.
    EXPECT_EQ(FindInstallDir(), disk / "Games" / "The Sims 4" / "");
}

// While a candidate prefix is asked whether it holds the game, its drive
// links are read once; after that each question looks again.
TEST_F(LinuxPrefix, DriveLinksHeldAreReadOnce)
{
    const fs::path disk = temp / "disk d";
    fs::create_directories(disk);
    PrefixPlatform platform(prefix);
    {
        const PrefixPlatform::DriveLinksHeld once(platform);
        EXPECT_EQ(platform.DriveRoot('D'), fs::path());
        LinkDrive("d:", disk);
        EXPECT_EQ(platform.DriveRoot('D'), fs::path());
        EXPECT_EQ(platform.LogicalDrives(), std::uint32_t{1} << ('C' - 'A'));
    }
    EXPECT_EQ(platform.DriveRoot('D'), disk / "");
}

// --- Documents ---

TEST_F(LinuxPrefix, DocumentsAreThePrefixUsersOrWhatItsShellFoldersSay)
{
    const fs::path users = prefix / "drive_c" / "users";
    const fs::path disk = temp / "disk d";
    fs::create_directories(disk / "My Docs");
    LinkDrive("d:", disk);
    LinkDrive("e:", temp / "gone disk");
    const auto shellFolders = [](const std::string& personal) {
        return RegistryFile("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
                            "\"Desktop\"=\"C:\\\\users\\\\x\\\\Desktop\"\n\"Personal\"=\"" +
                                personal + "\"\n\n",
                            "User\\\\S-1-5-21-0-0-0-1000");
    };

    struct Case {
        const char* what;
        std::vector<std::string> userFolders; // besides Public
        const char* linuxUser;
        std::string userRegistry; // empty: no user.reg
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"Proton", {"steamuser"}, "alice", "", users / "steamuser" / "Documents"},
        {"Wine", {"alice", "bob"}, "alice", "", users / "alice" / "Documents"},
        {"the one user", {"root"}, nullptr, "", users / "root" / "Documents"},
        {"no user folder yet", {}, "alice", "", users / "alice" / "Documents"},
        {"shell folder elsewhere", {"alice"}, "alice", shellFolders("D:\\\\My Docs"), disk / "My Docs"},
        {"shell folder on C:", {"alice"}, "alice", shellFolders("C:\\\\users\\\\alice\\\\Documents"),
         users / "alice" / "Documents"},
        // A shell folder the prefix cannot map: the user's own folder.
        {"shell folder on no drive", {"alice"}, "alice", shellFolders("Q:\\\\Docs"), users / "alice" / "Documents"},
        {"shell folder on a gone drive", {"alice"}, "alice", shellFolders("E:\\\\Docs"), users / "alice" / "Documents"},
        {"relative shell folder", {"alice"}, "alice", shellFolders("My Docs"), users / "alice" / "Documents"},
        {"lone surrogate", {"alice"}, "alice", shellFolders("D:\\\\My \\xdc00"), users / "alice" / "Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(users);
        fs::remove(prefix / "user.reg");
        fs::create_directories(users / "Public" / "Documents");
        for (const std::string& user : c.userFolders)
            fs::create_directories(users / user / "Documents");
        environment.Set("USER", c.linuxUser);
        if (!c.userRegistry.empty())
            WriteText(prefix / "user.reg", c.userRegistry);
        ForgetUserDocumentsDir();
        EXPECT_EQ(GetUserDocumentsDir(), c.expected);
    }

    // And the game's folder in them is found.
    WriteText(prefix / "user.reg", shellFolders("D:\\\\My Docs"));
    fs::create_directories(disk / "My Docs" / "Electronic Arts" / "The Sims 4" / "Mods");
    ForgetUserDocumentsDir();
    EXPECT_EQ(FindDocsDir(), disk / "My Docs" / "Electronic Arts" / "The Sims 4");
}

// --- Which prefix ---

TEST_F(LinuxPrefix, PrefixIsWineprefixElseTheGamesProtonPrefixElseDotWine)
{
    const fs::path library = temp / "mnt games" / "SteamLibrary";
    const auto proton = [](const fs::path& steamLibrary) {
        return steamLibrary / "steamapps" / "compatdata" / "1222670" / "pfx";
    };
    const auto libraryFolders = [&](const std::string& body) {
        WriteText(home / ".local" / "share" / "Steam" / "steamapps" / "libraryfolders.vdf", body);
    };
    const std::string currentVdf = "\"libraryfolders\"\n{\n"
                                   "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + PathText(home) + "/.local/share/Steam\"\n"
                                   "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
                                   "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + PathText(library) + "\"\n"
                                   "\t\t\"apps\"\n\t\t{\n\t\t\t\"1222670\"\t\t\"59614029056\"\n\t\t}\n\t}\n}\n";
    const std::string olderVdf = "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                                 "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"" + PathText(library) + "\"\n}\n";

    struct Case {
        const char* what;
        std::vector<fs::path> prefixes; // created
        std::string vdf;                // empty: none
        bool wineprefixSet;
        std::optional<fs::path> used;
    };
    const fs::path dotWine = home / ".wine";
    const fs::path steamDefault = proton(home / ".local" / "share" / "Steam");
    const fs::path steamLink = proton(home / ".steam" / "steam");
    const std::vector<Case> cases = {
        {"WINEPREFIX wins", {dotWine, steamDefault}, "", true, prefix},
        {"only ~/.wine", {dotWine}, "", false, dotWine},
        {"Proton before ~/.wine", {dotWine, steamDefault}, "", false, steamDefault},
        {"~/.steam/steam first", {steamDefault, steamLink}, "", false, steamLink},
        {"a library the vdf lists", {dotWine, proton(library)}, currentVdf, false, proton(library)},
        {"the older vdf", {proton(library)}, olderVdf, false, proton(library)},
        {"a listed library without the game", {dotWine}, currentVdf, false, dotWine},
        {"no prefix at all", {}, currentVdf, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home);
        fs::remove_all(temp / "mnt games");
        for (const fs::path& folder : c.prefixes)
            fs::create_directories(folder);
        if (!c.vdf.empty())
            libraryFolders(c.vdf);
        environment.Set("WINEPREFIX", c.wineprefixSet ? PathText(prefix).c_str() : nullptr);
        const std::optional<fs::path> system =
            c.used ? std::optional(*c.used / "drive_c" / "windows" / "system32") : std::nullopt;
        EXPECT_EQ(SystemFolderAnswer(), system);
    }
}

TEST_F(LinuxPrefix, WithoutAPrefixThereIsNoRegistryNoDriveNoSystemFolderAndXdgDocuments)
{
    environment.Unset("WINEPREFIX");
    WriteText(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(ReadGameValue().status, FileNotFound);
    EXPECT_EQ(CurrentPlatform().LogicalDrives(), 0u);
    EXPECT_EQ(FindInstallDir(), std::nullopt);
    EXPECT_EQ(SystemFolderAnswer(), std::nullopt);
    EXPECT_EQ(GetUserDocumentsDir(), home / "Dokumente");

    StringLogView view;
    {
        InstallLog log(view);
        EXPECT_FALSE(CheckRequisiteLibraries(temp / "game", log));
    }
    EXPECT_EQ(LogLines(view.page), std::vector{ErrorLine("Unable to determine Windows' system directory")});
}

// --- Files the platform reads ---

// A pipe named like one of the files the platform reads would hold detection
// for ever, and a huge line would exhaust the memory: only regular files are
// read, and only up to a bound. Here the line that would count lies behind
// the bound (a sparse file of zeros before it), and every lookup answers as
// it does without the file.
TEST_F(LinuxPrefix, PrefixAndXdgFilesAreReadOnlyAsRegularFilesUpToABound)
{
    const fs::path disk = temp / "disk d";
    fs::create_directories(disk / "My Docs");
    fs::create_directories(prefix / "drive_c" / "users" / "alice" / "Documents");
    LinkDrive("d:", disk);
    environment.Set("USER", "alice");
    struct Case {
        const char* what;
        fs::path file;
        std::string head; // before the zeros
        std::string line; // behind them
        std::function<void()> expectAsWithoutTheFile;
    };
    const std::vector<Case> cases = {
        {"system.reg", prefix / "system.reg", RegistryFile("[Software\\\\Maxis\\\\The Sims 4] 1\n"),
         "\n\"Install Dir\"=\"C:\\\\Games\"\n",
         [] { EXPECT_EQ(ReadGameValue().status, FileNotFound); }},
        {"user.reg", prefix / "user.reg",
         RegistryFile("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n",
                      "User\\\\S-1-5-21-0-0-0-1000"),
         "\n\"Personal\"=\"D:\\\\My Docs\"\n",
         [&] { EXPECT_EQ(GetUserDocumentsDir(), prefix / "drive_c" / "users" / "alice" / "Documents"); }},
        // Read only without a prefix.
        {"user-dirs.dirs", home / ".config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\n",
         "\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", [&] {
             environment.Unset("WINEPREFIX");
             EXPECT_EQ(GetUserDocumentsDir(), home / "Documents");
             environment.Set("WINEPREFIX", PathText(prefix));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.file.parent_path());
        ASSERT_EQ(mkfifo(c.file.c_str(), 0600), 0);
        ForgetUserDocumentsDir();
        c.expectAsWithoutTheFile();
        fs::remove(c.file);

        WriteText(c.file, c.head);
        fs::resize_file(c.file, MaxRegistryFileBytes);
        std::ofstream(c.file, std::ios::binary | std::ios::app) << c.line;
        ForgetUserDocumentsDir();
        c.expectAsWithoutTheFile();
        fs::remove(c.file);
    }
}

// --- Library loads ---

TEST_F(LinuxPrefix, LibraryLoadsWhenItIsAWindowsX64DllImage)
{
    const std::string dll = peimage::Headers();
    std::string farHeader = dll;
    farHeader[0x3D] = '\x7f'; // e_lfanew past the end
    std::string notPe = dll;
    notPe[0x81] = 'X';

    struct Case {
        const char* what;
        std::optional<std::string> bytes; // absent: no file
        unsigned long error;              // 0: loads
    };
    const std::vector<Case> cases = {
        {"x64 DLL", dll, 0},
        {"x64 DLL, nothing else set", peimage::Headers(peimage::MachineX64, peimage::Dll), 0},
        {"32-bit DLL", peimage::Headers(peimage::MachineX86, peimage::X64DllCharacteristics), BadExeFormat},
        {"x64 exe", peimage::Headers(peimage::MachineX64, peimage::ExecutableImage | peimage::LargeAddressAware),
         BadExeFormat},
        {"truncated in the PE header", dll.substr(0, 0x90), BadExeFormat},
        {"truncated in the DOS header", dll.substr(0, 0x30), BadExeFormat},
        {"PE header past the end", farHeader, BadExeFormat},
        {"no PE signature", notPe, BadExeFormat},
        {"text", std::string("MZ is not enough, this is text\n"), BadExeFormat},
        {"empty", std::string(), BadExeFormat},
        {"missing", std::nullopt, ModuleNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = temp / "lib Ü" / "library.dll";
        fs::remove(file);
        if (c.bytes)
            peimage::Write(file, *c.bytes);
        const auto loaded = CurrentPlatform().LoadLibraryFile(file);
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_EQ(loaded.module != nullptr, c.error == 0);
        if (loaded.module)
            CurrentPlatform().FreeLibraryModule(loaded.module);
    }
    fs::create_directories(temp / "folder.dll");
    EXPECT_EQ(CurrentPlatform().LoadLibraryFile(temp / "folder.dll").error, ModuleNotFound);

    // The name is matched as Windows matches it; the folder is taken as given.
    peimage::Write(temp / "lib Ü" / "library.dll");
    EXPECT_NE(CurrentPlatform().LoadLibraryFile(temp / "lib Ü" / "LIBRARY.Dll").module, nullptr);
    EXPECT_TRUE(CurrentPlatform().LibraryFileExists(temp / "lib Ü" / "LIBRARY.Dll"));
    EXPECT_FALSE(CurrentPlatform().LibraryFileExists(temp / "lib Ü" / "other.dll"));
    EXPECT_EQ(CurrentPlatform().LoadLibraryFile(temp / "LIB Ü" / "library.dll").error, ModuleNotFound);
}

TEST_F(LinuxPrefix, RequisiteLibrariesAreCheckedInThePrefixSystemFolder)
{
    // Wine names its libraries in lower case: "d3dcompiler_47.dll". Windows
    // names ignore case, so "D3DCompiler_47.dll" is found all the same.
    const fs::path system32 = prefix / "drive_c" / "windows" / "system32";
    for (std::string name : RequisiteLibraries) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        peimage::Write(system32 / name);
    }
    const fs::path game = prefix / "drive_c" / "Games" / "The Sims 4";

    StringLogView passing;
    {
        InstallLog log(passing);
        EXPECT_TRUE(CheckRequisiteLibraries(game, log));
    }
    EXPECT_EQ(LogLines(passing.page).size(), 3u * RequisiteLibraries.size());
    EXPECT_EQ(LogLines(passing.page).front(),
              InfoLine("System DLL found. Using \"" + PathText(system32 / "dbghelp.dll") + "\" for library \"dbghelp.dll\""));
    EXPECT_EQ(LogLines(passing.page).back(), InfoLine("Loading succeeded."));
    EXPECT_EQ(LogLines(passing.page).end()[-2],
              InfoLine("Testing loading library \"" + PathText(system32 / "D3DCompiler_47.dll") + "\"..."));

    peimage::Write(system32 / "ole32.dll", peimage::Headers(peimage::MachineX86));
    StringLogView failing;
    {
        InstallLog log(failing);
        EXPECT_FALSE(CheckRequisiteLibraries(game, log));
    }
    const auto lines = LogLines(failing.page);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              ErrorLine("Unable to load library \"" + PathText(system32 / "ole32.dll") + "\". Error code: 193"));
    EXPECT_EQ(lines.back(), ErrorLine("Requsite library found, but loading it failed"));
}

// Only a regular file is read as a library: a pipe named like one would
// wait for a writer forever, a device could give anything. Either is a
// library that cannot be opened, as a folder is. The check runs on a
// thread of its own; should it wait on the pipe after all, the test gives it
// the end it waits for and fails instead of hanging.
TEST_F(LinuxPrefix, ALibraryThatIsNoRegularFileIsNeitherReadNorWaitedFor)
{
    const fs::path system32 = prefix / "drive_c" / "windows" / "system32";
    for (const std::string name : RequisiteLibraries)
        peimage::Write(system32 / name);
    const fs::path game = prefix / "drive_c" / "Games" / "The Sims 4";
    const fs::path dbghelp = system32 / "dbghelp.dll";

    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"a pipe", [&] { ASSERT_EQ(mkfifo(dbghelp.c_str(), 0600), 0); }},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", dbghelp); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dbghelp);
        c.make();
        StringLogView view;
        std::packaged_task<bool()> check([&] {
            InstallLog log(view);
            return CheckRequisiteLibraries(game, log);
        });
        std::future<bool> passed = check.get_future();
        std::thread checking(std::move(check));
        if (passed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the library check still waits after 10 s";
            // A writer that comes and goes ends the reader's wait.
            while (passed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
                const int writer = open(dbghelp.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    close(writer);
            }
        }
        checking.join();
        EXPECT_FALSE(passed.get());
        const auto lines = LogLines(view.page);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2],
                  ErrorLine("Unable to load library \"" + PathText(dbghelp) + "\". Error code: 126"));
        EXPECT_EQ(lines.back(), ErrorLine("Requsite library found, but loading it failed"));
    }
}

// --- Processes ---

// Each numbered folder of the proc file system is a process with its
// command name and its first argument; under Wine the first is often the
// loader's, the second the Windows program's path.
TEST(LinuxPlatform, ProcessesShowTheirCommandNameAndFirstArgument)
{
    TempFolder proc;
    WriteText(proc / "4242" / "comm", "wine64-preloader\n");
    constexpr char arguments[] = "C:\\Games\\The Sims 4\\Game\\Bin\\TS4_x64.exe\0-w\0";
    WriteText(proc / "4242" / "cmdline", std::string(arguments, sizeof arguments - 1));
    WriteText(proc / "2" / "comm", "kthreadd\n"); // a kernel thread: no arguments
    WriteText(proc / "2" / "cmdline", "");
    WriteText(proc / "77" / "comm", "TS4\xff.exe\n");
    WriteText(proc / "self" / "comm", "not a process\n");
    WriteText(proc / "12a" / "comm", "not a process\n");

    auto processes = ProcessesIn(proc.Path());
    std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    ASSERT_EQ(processes.size(), 3u);
    EXPECT_EQ(processes[0].id, 2u);
    EXPECT_EQ(processes[0].names, std::vector<std::u16string>{u"kthreadd"});
    EXPECT_EQ(processes[1].id, 77u);
    EXPECT_EQ(processes[1].names, std::vector<std::u16string>{u"TS4\ufffd.exe"});
    EXPECT_EQ(processes[2].id, 4242u);
    EXPECT_EQ(processes[2].names, (std::vector<std::u16string>{
                                      u"wine64-preloader", u"C:\\Games\\The Sims 4\\Game\\Bin\\TS4_x64.exe"}));

    EXPECT_TRUE(ProcessesIn(proc / "missing").empty());
}

// A real process named as the game counts by its name, wherever its file
// is: the Linux system cannot tell which Windows folder it runs from.
TEST(LinuxPlatform, ARealProcessNamedAsTheGameRunsTheGame)
{
    TempFolder temp;
    auto listed = [](std::uint32_t id) {
        const auto processes = CurrentPlatform().RunningProcesses();
        const auto found = std::find_if(processes.begin(), processes.end(),
                                        [id](const Platform::Process& process) { return process.id == id; });
        return found == processes.end() ? std::vector<std::u16string>{} : found->names;
    };

    WaitingProgram game(temp / "Elsewhere" / "TS4_x64.exe");
    EXPECT_EQ(listed(game.id), (std::vector<std::u16string>{u"TS4_x64.exe", u"TS4_x64.exe"}));
    EXPECT_EQ(CurrentPlatform().ProgramFileOfProcess(game.id), std::nullopt);
    EXPECT_TRUE(IsGameRunning(temp / "Games" / "The Sims 4"));

    game.End();
    EXPECT_TRUE(listed(game.id).empty());
}

} // namespace
