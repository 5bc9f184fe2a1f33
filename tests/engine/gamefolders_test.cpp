/*
 * Checks how the game's install folder and its documents folder are validated and found. Real
 * folders and files are built below a temporary folder, while a fake platform answers for
 * registry, drives, locale and shell; the finders ask whichever platform is in use, so the scoped
 * object that puts a fake in place has to outlive the calls. The install folder is expected from
 * the registry first and from the drives second; the documents folder from the locale name, then
 * the Documents lookup, then a check for Mods. Some tables of cases build a new fake per pass, so
 * that answers, counters and the kept Documents folder do not carry over. The tests at the end,
 * built only off Windows, run against the real platform under a controlled environment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "detection/gamefolders.h"
#include "disk/disk.h"
#include "currentfolder.h"
#include "environmentguard.h"
#include "fakeplatform.h"
#include "log/installerror.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "text/unicode.h"
#include "text/utf16.h"

namespace fs = std::filesystem;

namespace {

// Folder names that trip up quoting and code-page conversions. Windows
// allows no double quote in a name.
const std::vector<std::string> AwkwardNames = {
    "Spiele Ü é ß", "Игры", "ゲーム", "Tom & Jerry", "O'Brien's games", "plain",
#ifndef _WIN32
    "say \"hello\"",
#endif
};

void Touch(const fs::path& file)
{
    // An output stream creates a missing file but no missing folders, so the parents have to exist
    // before it opens.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// A game installation: Game/Bin/TS4_x64.exe below the folder.
void MakeGame(const fs::path& folder)
{
    Touch(folder / "Game" / "Bin" / "TS4_x64.exe");
}

// Whether the path's text ends with a separator, as "E:\Games\The Sims 4\" does.
bool EndsWithSeparator(const fs::path& path)
{
    // native() and preferred_separator share the platform's character type, wide on Windows and
    // narrow on Linux, so nothing is converted. The test for empty text comes first because back()
    // on an empty string is undefined.
    const auto text = path.native();
    return !text.empty() && text.back() == fs::path::preferred_separator;
}

// A symbolic link that points at itself: any existence test below it fails
// with an error other than "not found". Empty where links cannot be made.
std::optional<fs::path> MakeLinkLoop(const fs::path& link)
{
    // The overload with an error code reports a refusal, such as a missing privilege on Windows,
    // as a value. The caller can then skip its test instead of failing it.
    std::error_code error;
    fs::create_directory_symlink(link, link, error);
    if (error)
        return std::nullopt;
    return link;
}

// The start of an absolute path in registry text: "D:\" on Windows. On
// Linux the platform answers with the Linux path a value names, so the
// engine sees "/..." there.
#ifdef _WIN32
const std::u16string Root = u"D:\\";
#else
// Root is one unit long here and three on Windows. Tests that need a text of an exact length
// therefore subtract Root.size() and do not count on either number.
const std::u16string Root = u"/";
#endif

// The order of the members matters: they are destroyed in reverse, so the platform in use is
// switched back before the fake it refers to goes away, and the temporary folder goes last. A test
// may put another platform in place for a while with a ScopedPlatform of its own.
class GameFolders : public ::testing::Test {
protected:
    TempFolder temp;
    FakePlatform fake;
    ScopedPlatform use{fake};
};

// --- Validation ---

TEST_F(GameFolders, InstallDirIsValidWhenTheGameExecutableIsThere)
{
    for (const std::string& name : AwkwardNames) {
        SCOPED_TRACE(name);
        const fs::path folder = temp / PathFromText(name);
        // The folders down to Bin exist before the first check, so the answer can turn from false
        // to true only through the executable itself.
        fs::create_directories(folder / "Game" / "Bin");
        EXPECT_FALSE(IsValidInstallDir(folder));
        MakeGame(folder);
        EXPECT_TRUE(IsValidInstallDir(folder));
        EXPECT_TRUE(IsValidInstallDir(folder / "")); // with a trailing separator
    }
}

// The entry's type is swapped in both halves: a folder bears the executable's name, and a plain
// file is called Mods. Both still pass, because validation asks whether the entry exists and not
// what it is.
TEST_F(GameFolders, OnlyTheEntryCountsNotItsKind)
{
    fs::create_directories(temp / "install" / "Game" / "Bin" / "TS4_x64.exe");
    EXPECT_TRUE(IsValidInstallDir(temp / "install"));

    Touch(temp / "docs" / "Mods");
    EXPECT_TRUE(IsValidDocsDir(temp / "docs"));
}

TEST_F(GameFolders, DocsDirIsValidWhenModsIsThere)
{
    for (const std::string& name : AwkwardNames) {
        SCOPED_TRACE(name);
        const fs::path folder = temp / PathFromText(name);
        // The first check sees an existing but empty folder, so it is the missing Mods that makes
        // it invalid and not a missing parent.
        fs::create_directories(folder);
        EXPECT_FALSE(IsValidDocsDir(folder));
        fs::create_directories(folder / "Mods");
        EXPECT_TRUE(IsValidDocsDir(folder));
        EXPECT_TRUE(IsValidDocsDir(folder / ""));
    }
}

TEST_F(GameFolders, AFailingExistenceTestIsRaised)
{
    const auto loop = MakeLinkLoop(temp / "loop");
    if (!loop)
        GTEST_SKIP() << "symbolic links cannot be made here";
    // The error has to come out as an exception. An answer of false would make a folder that
    // cannot be examined look the same as one without the game.
    EXPECT_THROW(IsValidInstallDir(*loop), fs::filesystem_error);
    EXPECT_THROW(IsValidDocsDir(*loop), fs::filesystem_error);
}

// --- Registry ---

TEST_F(GameFolders, RegistryValueIsTakenAsItIsAndTheDrivesAreNotScanned)
{
    // This game is one the drive scan would find. Getting the registered folder back instead,
    // though no game is in it, shows that the registry value wins and is not validated.
    MakeGame(temp / "C" / "Games" / "The Sims 4");
    fake.MapDrive('C', temp / "C");

    const fs::path registered = temp / "no game here";
    fake.SetRegistryPath(registered);
    EXPECT_EQ(FindInstallDir(), registered);

    // An empty text is still a value: the result holds an empty path, which differs from
    // std::nullopt, and it too keeps the scan from running.
    fake.SetRegistryText(u"");
    const auto empty = FindInstallDir();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST_F(GameFolders, RegistryTextEndsAtTheFirstNulOrTheEndOfTheData)
{
    // At two bytes a unit, 130 units make 260 bytes: Root and 127 letters on Windows, Root and 129
    // on Linux.
    const std::u16string full = Root + std::u16string(130 - Root.size(), u'x'); // fills all 260 bytes, no NUL
    // One byte too many leaves half a unit at the end. On Linux "/Sims" is 5 units or 10 bytes,
    // the extra byte makes 11, and the expected text is still the 5 whole units.
    auto odd = Utf16LeBytes(Root + u"Sims");
    odd.push_back('!');

    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::u16string expected;
    };
    // Texts with a NUL inside are built with an explicit length, 5 and 6 units here, because a
    // string made from the pointer alone would end before the NUL and the case would test nothing.
    // With no data at all the expected result is an empty path, not a missing value.
    const std::vector<Case> cases = {
        {"no terminator", Utf16LeBytes(Root + u"Games\\The Sims 4"), Root + u"Games\\The Sims 4"},
        {"terminated", Utf16LeBytes(Root + std::u16string(u"Sims\0", 5)), Root + u"Sims"},
        {"text after the NUL", Utf16LeBytes(Root + std::u16string(u"A\0B:\\C", 6)), Root + u"A"},
        {"260 bytes without NUL", Utf16LeBytes(full), full},
        {"odd byte at the end", odd, Root + u"Sims"},
        {"no data", {}, u""},
        {"non-ASCII", Utf16LeBytes(Root + u"Spiele\\Die Sims 4 \u00dc\u0418\u30b2"),
         Root + u"Spiele\\Die Sims 4 \u00dc\u0418\u30b2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.SetRegistryBytes(c.data);
        EXPECT_EQ(FindInstallDirInRegistry(), fs::path(c.expected));
    }
}

// Each case leaves the registry without a usable value for a different reason, and the outcome
// must be the same: no value from the registry, no exception, and the folder on drive C from the
// full search.
TEST_F(GameFolders, UnreadableRegistryValueLeadsToTheDriveScan)
{
    const fs::path root = temp / "C";
    MakeGame(root / "Games" / "The Sims 4");
    fake.MapDrive('C', root);
    // Joining with an empty name adds the trailing separator that the drive scan puts on its
    // results.
    const fs::path onDrive = root / "Games" / "The Sims 4" / "";

    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
    };
    // The limit is 260 bytes. Both 262 bytes of data and 130 units followed by a NUL, which is 131
    // units or 262 bytes, are just beyond it; a value that does not fit is dropped whole, not cut
    // to length.
    const std::vector<Case> cases = {
        {"missing value", [](FakePlatform&) {}},
        {"value under another name", [](FakePlatform& f) { f.SetRegistryText(u"D:\\", FakePlatform::GameKey, u"InstallDir"); }},
        {"value under another key", [](FakePlatform& f) { f.SetRegistryText(u"D:\\", u"SOFTWARE\\Maxis\\The Sims 3"); }},
        {"262 bytes", [](FakePlatform& f) { f.SetRegistryBytes(std::vector<std::uint8_t>(262, 'x')); }},
        {"130 units and a NUL", [](FakePlatform& f) { f.SetRegistryText(std::u16string(130, u'x')); }},
        {"access denied",
         [](FakePlatform& f) { f.SetRegistryText(u"D:\\"); f.FailRegistry(win32status::AccessDenied); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform machine;
        machine.MapDrive('C', root);
        c.arrange(machine);
        // This hides the fixture's member of the same name and puts the case's own fake in use
        // until the end of the pass.
        ScopedPlatform use(machine);
        EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
        EXPECT_EQ(FindInstallDir(), onDrive);
    }
}

// The game's 32-bit installer may record the folder only where 32-bit
// programs look. That view is read under the same rules, and only when this
// program's own view has no value.
TEST_F(GameFolders, The32BitViewIsReadOnlyWhenTheNativeViewHasNoValue)
{
    // The game on drive C is what the search falls back on, so a result of onDrive means that
    // neither view gave a usable value.
    const fs::path root = temp / "C";
    MakeGame(root / "Games" / "The Sims 4");
    const fs::path onDrive = root / "Games" / "The Sims 4" / "";
    const fs::path native = temp / "native";
    const fs::path wow64 = temp / "wow64";
    using View = Platform::RegistryView;
    // The view is the last parameter, so the default key and value name have to be written out to
    // reach it.
    const auto Set = [](FakePlatform& f, View view, std::u16string_view text) {
        f.SetRegistryText(text, FakePlatform::GameKey, FakePlatform::GameValue, view);
    };
    const auto SetBytes = [](FakePlatform& f, View view, std::vector<std::uint8_t> bytes) {
        f.SetRegistryBytes(std::move(bytes), FakePlatform::GameKey, FakePlatform::GameValue, view);
    };
    // Exactly 130 units, the longest text that still fits, to check that the 32-bit view has the
    // same limit as the native one.
    const std::u16string full = Root + std::u16string(130 - Root.size(), u'w');

    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        std::optional<fs::path> found;   // by FindInstallDir
        std::vector<View> reads;         // the views read, in order
    };
    // The cases turn on what counts as a value. An empty native text is one, so the search ends
    // there with an empty path and the 32-bit view is not read. A native text that is too long or
    // relative is none, so the 32-bit view is read next. Refused access does not stop the search
    // either: both views are tried, then the drives.
    const std::vector<Case> cases = {
        {"only native", [&](FakePlatform& f) { f.SetRegistryPath(native); }, native, {View::Native}},
        {"both", [&](FakePlatform& f) { f.SetRegistryPath(native); f.SetRegistryPath(wow64, View::Wow64_32); },
         native, {View::Native}},
        {"only 32-bit", [&](FakePlatform& f) { f.SetRegistryPath(wow64, View::Wow64_32); }, wow64,
         {View::Native, View::Wow64_32}},
        {"native empty", [&](FakePlatform& f) { Set(f, View::Native, u""); f.SetRegistryPath(wow64, View::Wow64_32); },
         fs::path(), {View::Native}},
        {"native too long", [&](FakePlatform& f) {
             SetBytes(f, View::Native, std::vector<std::uint8_t>(262, 'x'));
             f.SetRegistryPath(wow64, View::Wow64_32);
         }, wow64, {View::Native, View::Wow64_32}},
        {"native relative", [&](FakePlatform& f) {
             Set(f, View::Native, u"Games\\The Sims 4\\");
             f.SetRegistryPath(wow64, View::Wow64_32);
         }, wow64, {View::Native, View::Wow64_32}},
        {"native under another name", [&](FakePlatform& f) {
             f.SetRegistryText(u"x", FakePlatform::GameKey, u"InstallDir");
             f.SetRegistryPath(wow64, View::Wow64_32);
         }, wow64, {View::Native, View::Wow64_32}},
        // The 32-bit value follows the same rules.
        {"32-bit empty", [&](FakePlatform& f) { Set(f, View::Wow64_32, u""); }, fs::path(),
         {View::Native, View::Wow64_32}},
        {"32-bit fills the buffer", [&](FakePlatform& f) { SetBytes(f, View::Wow64_32, Utf16LeBytes(full)); },
         fs::path(full), {View::Native, View::Wow64_32}},
        {"32-bit text after the NUL",
         [&](FakePlatform& f) { SetBytes(f, View::Wow64_32, Utf16LeBytes(Root + std::u16string(u"A\0B", 3))); },
         fs::path(Root + u"A"), {View::Native, View::Wow64_32}},
        {"32-bit 130 units and a NUL", [&](FakePlatform& f) { Set(f, View::Wow64_32, std::u16string(130, u'w')); },
         onDrive, {View::Native, View::Wow64_32}},
        {"32-bit relative", [&](FakePlatform& f) { Set(f, View::Wow64_32, u"The Sims 4"); }, onDrive,
         {View::Native, View::Wow64_32}},
        {"neither", [](FakePlatform&) {}, onDrive, {View::Native, View::Wow64_32}},
        {"access denied", [&](FakePlatform& f) { f.SetRegistryPath(wow64, View::Wow64_32); f.FailRegistry(win32status::AccessDenied); },
         onDrive, {View::Native, View::Wow64_32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform machine;
        machine.MapDrive('C', root);
        c.arrange(machine);
        ScopedPlatform use(machine);
        EXPECT_EQ(FindInstallDir(), c.found);
        // Only one search has run on this fake, so the list holds a single pass. It shows a
        // needless read of the second view, which the returned path alone would not.
        EXPECT_EQ(machine.registryReads, c.reads);
    }
}

// A value that is a relative path would name a folder below the current
// folder, the release folder: no value, and the drives are scanned.
TEST_F(GameFolders, RelativeRegistryValueIsNoValue)
{
    const fs::path root = temp / "C";
    MakeGame(root / "Games" / "The Sims 4");
    fake.MapDrive('C', root);
    // "C:Games\The Sims 4" names a drive but no root, so Windows would complete it from that
    // drive's current folder. It counts as relative in spite of the drive letter.
    std::vector<std::u16string> relative = {
        u"Games\\The Sims 4\\", u"The Sims 4", u".\\Games", u"..\\Games", u"C:Games\\The Sims 4", u" ",
    };
#ifdef _WIN32
    // With a root but no drive, the path still depends on which drive is current, so on Windows it
    // is not absolute.
    relative.push_back(u"\\Games\\The Sims 4\\"); // the current drive's root
    relative.push_back(u"/Games/The Sims 4");
#else
    // Linux treats the backslash as an ordinary character in a name, so this whole text is one
    // relative name there.
    relative.push_back(u"D:\\Games\\The Sims 4\\"); // a Windows path no prefix mapped
#endif
    for (const std::u16string& text : relative) {
        SCOPED_TRACE(Utf8FromUtf16WithReplacement(text));
        fake.SetRegistryText(text);
        EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
        EXPECT_EQ(FindInstallDir(), root / "Games" / "The Sims 4" / "");
    }
}

// A lone surrogate: on Windows the text is the path, unit for unit, with no
// conversion; on Linux it can name no file, so it is no value.
TEST_F(GameFolders, RegistryTextWithALoneSurrogateRaisesNothing)
{
    const fs::path root = temp / "C";
    MakeGame(root / "Games" / "The Sims 4");
    fake.MapDrive('C', root);
    // The three texts hold a high surrogate at the end, a low one with no high one before it, and
    // two high ones in a row. The last literal is split before the B because a hex escape takes in
    // every hex digit that follows, and B is one.
    for (const std::u16string& text : {Root + u"Games\\\xd800", Root + u"\xdc00 Sims\\", Root + u"A\xdbff\xdbff" u"B"}) {
        SCOPED_TRACE(Utf8FromUtf16WithReplacement(text));
        fake.SetRegistryText(text);
        // Declared outside the assertion, because the macro runs its statement in a block of its
        // own and the result is needed afterwards.
        std::optional<fs::path> found;
        ASSERT_NO_THROW(found = FindInstallDir());
#ifdef _WIN32
        ASSERT_TRUE(found.has_value());
        // wchar_t has 16 bits on Windows, so copying unit by unit gives the expected text without
        // a conversion that might replace the surrogate.
        EXPECT_EQ(found->native(), std::wstring(text.begin(), text.end()));
        EXPECT_NO_THROW(IsValidInstallDir(*found));
        EXPECT_EQ(PathText(*found), Utf8FromUtf16WithReplacement(text)); // shown with U+FFFD
#else
        EXPECT_EQ(found, root / "Games" / "The Sims 4" / "");
#endif
    }
}

// --- Drive scan ---

TEST_F(GameFolders, EachDefaultFolderIsFoundWithItsTrailingSeparator)
{
    // The folders are spelled out here and not read from DefaultInstallDirs, so a change to that
    // table makes this test fail.
    const std::vector<fs::path> defaults = {
        fs::path("Program Files") / "EA Games" / "The Sims 4",
        fs::path("Program Files (x86)") / "Steam" / "steamapps" / "common" / "The Sims 4",
        fs::path("Games") / "The Sims 4",
        fs::path("Program Files (x86)") / "Origin Games" / "The Sims 4",
    };
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        SCOPED_TRACE(PathText(defaults[i]));
        // A root of its own for each folder means that only one candidate exists on the drive, and
        // the match cannot come from another entry.
        const fs::path root = temp / std::to_string(i);
        MakeGame(root / defaults[i]);
        FakePlatform drives;
        drives.MapDrive('E', root);
        ScopedPlatform use(drives);

        const auto found = FindInstallDirOnDrives();
        ASSERT_TRUE(found.has_value());
        // Path comparison sees a trailing separator as an empty last element, so a result without
        // it would not be equal.
        EXPECT_EQ(*found, root / defaults[i] / "");
        EXPECT_TRUE(EndsWithSeparator(*found));
    }
}

TEST_F(GameFolders, EveryDefaultFolderOnOneDriveComesBeforeTheNextDrive)
{
    // Drive C gets the last folder of the default list and drive D the first. A search that went
    // through the list first and the drives second would return the one on D.
    MakeGame(temp / "C" / "Program Files (x86)" / "Origin Games" / "The Sims 4");
    MakeGame(temp / "D" / "Program Files" / "EA Games" / "The Sims 4");
    // D is mapped before C, so that the letter decides and not the order of mapping.
    fake.MapDrive('D', temp / "D");
    fake.MapDrive('C', temp / "C");

    EXPECT_EQ(FindInstallDir(), temp / "C" / "Program Files (x86)" / "Origin Games" / "The Sims 4" / "");
}

TEST_F(GameFolders, WithinADriveTheListOrderDecides)
{
    // Both folders are on the same drive, and the one later in the list is created first, so
    // neither the drive nor the order of creation can explain the result.
    MakeGame(temp / "C" / "Program Files (x86)" / "Steam" / "steamapps" / "common" / "The Sims 4");
    MakeGame(temp / "C" / "Program Files" / "EA Games" / "The Sims 4");
    fake.MapDrive('C', temp / "C");

    EXPECT_EQ(FindInstallDir(), temp / "C" / "Program Files" / "EA Games" / "The Sims 4" / "");
}

TEST_F(GameFolders, DrivesAAndBAreNeverSearched)
{
    MakeGame(temp / "A" / "Games" / "The Sims 4");
    fake.MapDrive('A', temp / "A");
    fake.MapDrive('B', temp / "A");
    // A drive that may be searched but holds no game: its folder is never created. The scan has to
    // pass over it and end without a result.
    fake.MapDrive('C', temp / "empty");
    EXPECT_EQ(FindInstallDir(), std::nullopt);

    // The same folder under the last letter is found, which shows that the earlier empty result
    // came from the letters A and B and not from the folder's content.
    fake.MapDrive('Z', temp / "A");
    EXPECT_EQ(FindInstallDir(), temp / "A" / "Games" / "The Sims 4" / "");
}

// A drive can go away between the listing of the drives and the question
// for its folder. No folder, or one that is not absolute, would put the
// candidates under the current folder (the release folder): such a drive
// is skipped and the scan goes on with the next.
TEST_F(GameFolders, ADriveWithoutAnAbsoluteFolderIsSkipped)
{
    // Drive C stays in the list of drives because it is mapped, but the question for its folder
    // gets vanishedRoot as the answer. Other letters are answered by the base class.
    class VanishingDrive final : public FakePlatform {
    public:
        fs::path vanishedRoot;
        fs::path DriveRoot(char letter) override
        {
            return letter == 'C' ? vanishedRoot : FakePlatform::DriveRoot(letter);
        }
    };
    const fs::path current = temp / "release";
    // Two decoys lie exactly where the candidates would end up if a bad root were joined and then
    // resolved from the current folder: the first for an empty root, the second for "relative". A
    // drive that was not skipped would therefore give a wrong match.
    MakeGame(current / DefaultInstallDirs[0]);
    MakeGame(current / "relative" / DefaultInstallDirs[0]);
    MakeGame(temp / "D" / "Games" / "The Sims 4");
    // As a local it ends before the fixture's temporary folder does. That order matters because
    // Windows does not delete a folder that is some process's current one.
    const ScopedCurrentFolder inRelease(current);
    std::vector<fs::path> roots = {fs::path(), fs::path("relative") / ""};
#ifdef _WIN32
    roots.push_back(u"D:"); // drive-relative
#endif
    for (const fs::path& root : roots) {
        SCOPED_TRACE(PathText(root));
        VanishingDrive machine;
        machine.MapDrive('C', temp / "C");
        machine.MapDrive('D', temp / "D");
        machine.vanishedRoot = root;
        const ScopedPlatform use(machine);
        EXPECT_EQ(FindInstallDirOnDrives(), temp / "D" / "Games" / "The Sims 4" / "");
    }
}

TEST_F(GameFolders, NoDrivesAndNoRegistryFindNothing)
{
    // The fixture's fake has been given neither a value nor a drive. Finding nothing is an
    // ordinary empty result, not an error.
    EXPECT_EQ(FindInstallDir(), std::nullopt);
}

TEST_F(GameFolders, AFailingExistenceTestEndsTheDriveScan)
{
    const auto loop = MakeLinkLoop(temp / "loop");
    if (!loop)
        GTEST_SKIP() << "symbolic links cannot be made here";
    // A valid game waits on the next drive. If the error on C were taken for "not there", the scan
    // would go on and return this folder instead of throwing.
    MakeGame(temp / "D" / "Games" / "The Sims 4");
    fake.MapDrive('C', *loop);
    fake.MapDrive('D', temp / "D");
    EXPECT_THROW(FindInstallDir(), fs::filesystem_error);
}

// An empty card reader or optical drive must not bring up the system's "no
// disk" box: every look at a drive happens with the boxes off, and they are
// on again afterwards, also when the scan ends with an error.
TEST_F(GameFolders, TheDriveScanRunsWithoutCriticalErrorBoxes)
{
    MakeGame(temp / "D" / "Games" / "The Sims 4");
    fake.MapDrive('C', temp / "C");
    fake.MapDrive('D', temp / "D");
    std::vector<bool> readsWithoutBoxes;
    // The hook runs on each disk read and notes whether the boxes were off at that moment. It
    // refers to locals of this test, so it must not stay installed when the test ends.
    const disk::ReadHook previous = disk::SetReadHook(
        [&](disk::Read, const fs::path&) { readsWithoutBoxes.push_back(fake.criticalErrorBoxesOff); });

    EXPECT_EQ(FindInstallDirOnDrives(), temp / "D" / "Games" / "The Sims 4" / "");
    EXPECT_FALSE(fake.criticalErrorBoxesOff);
    // The whole list is tried on C without success, then three entries on D, where the game is in
    // the third default folder. With four entries in the list that makes 7 reads, and each must
    // have seen the boxes off.
    EXPECT_EQ(readsWithoutBoxes, std::vector<bool>(DefaultInstallDirs.size() + 3, true));

    // Already off (a caller of its own): it stays off.
    fake.criticalErrorBoxesOff = true;
    // The folder found does not matter here. The scan has to restore the state it met, not simply
    // switch the boxes on at the end.
    FindInstallDirOnDrives();
    EXPECT_TRUE(fake.criticalErrorBoxesOff);
    fake.criticalErrorBoxesOff = false;

    // The first read throws, so the scan is left by an exception and the boxes can come back on
    // only through cleanup during unwinding.
    disk::SetReadHook([](disk::Read, const fs::path&) {
        throw fs::filesystem_error("device not ready", std::make_error_code(std::errc::io_error));
    });
    EXPECT_THROW(FindInstallDirOnDrives(), fs::filesystem_error);
    EXPECT_FALSE(fake.criticalErrorBoxesOff);
    // Without this the throwing hook would stay in place and break the disk reads of later tests
    // in the same process.
    disk::SetReadHook(previous);
}

// --- Documents folder ---

TEST_F(GameFolders, LocaleNameChoosesTheGameFolderByWholeExactName)
{
    const fs::path documents = temp / "Documents";
    // All five folders exist with Mods, so a wrong choice shows up as a wrong folder and is not
    // hidden behind an empty result.
    for (const char* name : {"The Sims 4", "Los Sims 4", "Les Sims 4", "Die Sims 4", "De Sims 4"})
        fs::create_directories(documents / "Electronic Arts" / name / "Mods");
    fake.SetDocumentsFolder(documents);

    // Only a name that matches the table as a whole and in its exact case picks a localized
    // folder. "es-ES", "ES" and "spanish" do not match and get the default folder, which is there.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"es", "Los Sims 4"},     {u"Spanish", "Los Sims 4"}, {u"fr", "Les Sims 4"},
        {u"French", "Les Sims 4"}, {u"de", "Die Sims 4"},      {u"German", "Die Sims 4"},
        {u"nl", "De Sims 4"},      {u"Dutch", "De Sims 4"},    {u"es-ES", "The Sims 4"},
        {u"ES", "The Sims 4"},     {u"fr-FR", "The Sims 4"},   {u"en-US", "The Sims 4"},
        {u"spanish", "The Sims 4"}, {u"", "The Sims 4"},
    };
    for (const auto& [locale, folder] : cases) {
        SCOPED_TRACE(folder);
        // The Documents folder is kept after the first lookup, but the locale must be asked for on
        // each call, or later passes would still get the first folder.
        fake.SetLocaleName(locale);
        EXPECT_EQ(FindDocsDir(), documents / "Electronic Arts" / folder);
    }
}

// Real locale names carry a region: "de-DE". When the whole name's folder
// is not there, the language's is looked for; the whole name's comes first.
TEST_F(GameFolders, LocaleLanguageChoosesALocalizedFolderWhenTheWholeNamesIsNotThere)
{
    struct Case {
        std::u16string locale;
        std::vector<std::string> present; // game folders with Mods
        std::optional<std::string> found;
    };
    // For "de-DE" the whole name is not in the table, so the default folder is tried first. If
    // that has no Mods, the part before the first "-" or "_", here "de", is looked up and gives
    // "Die Sims 4". For plain "de" the whole name already gives that folder, and the default one
    // is not a fallback. "-de" has an empty language part, which matches nothing.
    const std::vector<Case> cases = {
        {u"de-DE", {"Die Sims 4"}, "Die Sims 4"},
        {u"de-DE", {"The Sims 4"}, "The Sims 4"},
        {u"fr-FR", {"The Sims 4", "Les Sims 4"}, "The Sims 4"},
        {u"fr-FR", {"Les Sims 4"}, "Les Sims 4"},
        {u"es-ES", {"Los Sims 4", "Die Sims 4"}, "Los Sims 4"},
        {u"es_MX", {"Los Sims 4"}, "Los Sims 4"},
        {u"nl-BE", {"De Sims 4"}, "De Sims 4"},
        {u"de-AT-x-private", {"Die Sims 4"}, "Die Sims 4"},
        {u"de-DE", {"Les Sims 4"}, std::nullopt},   // the language's folder only
        {u"de-DE", {}, std::nullopt},
        {u"de", {"The Sims 4"}, std::nullopt},      // the whole name chose "Die Sims 4" already
        {u"German-Swiss", {"Die Sims 4"}, "Die Sims 4"}, // the language part goes through the whole table
        {u"DE-de", {"Die Sims 4"}, std::nullopt},   // exact, case-sensitive
        {u"en-US", {"Die Sims 4"}, std::nullopt},
        {u"-de", {"Die Sims 4"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8FromUtf16WithReplacement(c.locale) + " with " + testing::PrintToString(c.present));
        const fs::path documents = temp / "Documents";
        // The cases share one Documents folder, so what the previous case created has to go first.
        fs::remove_all(documents);
        fs::create_directories(documents / "Electronic Arts");
        for (const std::string& folder : c.present)
            fs::create_directories(documents / "Electronic Arts" / folder / "Mods");
        // Without Mods a folder does not count.
        fs::create_directories(documents / "Electronic Arts" / "Die Sims 4");
        FakePlatform machine;
        machine.SetDocumentsFolder(documents);
        machine.SetLocaleName(c.locale);
        ScopedPlatform use(machine);
        // Without a value unless the case names a folder, so the one comparison below covers both
        // outcomes.
        std::optional<fs::path> expected;
        if (c.found)
            expected = documents / "Electronic Arts" / *c.found;
        EXPECT_EQ(FindDocsDir(), expected);
    }
}

TEST_F(GameFolders, GameFolderWithoutModsIsNotFound)
{
    // Everything but Mods is there. The finder must check the folder it has put together and not
    // just return it.
    fs::create_directories(temp / "Documents" / "Electronic Arts" / "The Sims 4");
    fake.SetDocumentsFolder(temp / "Documents");
    EXPECT_EQ(FindDocsDir(), std::nullopt);
}

TEST_F(GameFolders, DocumentsUnderAnAwkwardUserNameAreFound)
{
    for (const std::string& name : AwkwardNames) {
        SCOPED_TRACE(name);
        FakePlatform user;
        // A newly installed platform starts with no Documents folder kept. Without that, the first
        // user's folder would come back for the names after it.
        ScopedPlatform use(user);
        const fs::path documents = temp / PathFromText(name) / "Documents";
        fs::create_directories(documents / "Electronic Arts" / "The Sims 4" / "Mods");
        user.SetDocumentsFolder(documents);

        const auto found = FindDocsDir();
        ASSERT_TRUE(found.has_value());
        // Compared as text, which also takes the awkward name through the conversion back from a
        // path.
        EXPECT_EQ(PathText(*found), PathText(documents / "Electronic Arts" / "The Sims 4"));
    }
}

// A Documents folder that names no folder is a failed lookup: a relative
// one would be taken from the current folder. A lone surrogate reaches the
// path unchanged on Windows; on Linux it names no file.
TEST_F(GameFolders, DocumentsFolderThatNamesNoFolderIsAFailedLookup)
{
    for (const std::u16string& text : {std::u16string(u"Documents"), std::u16string(u"..\\Documents"),
                                       std::u16string(u"C:Documents"), std::u16string(u" ")}) {
        SCOPED_TRACE(Utf8FromUtf16WithReplacement(text));
        FakePlatform machine;
        machine.SetDocumentsFolder(fs::path(text));
        ScopedPlatform use(machine);
        // The failure is not kept as an answer: the lookup inside FindDocsDir, which comes second,
        // has to raise it again.
        EXPECT_THROW(GetUserDocumentsDir(), InstallError);
        EXPECT_THROW(FindDocsDir(), InstallError);
    }

    const std::u16string lone = Root + u"Users\\J\xd800rg\\Documents";
    FakePlatform machine;
    // Given as text and not as a path, because making a path from it on Linux needs a conversion
    // that a lone surrogate cannot pass.
    machine.SetDocumentsText(lone);
    ScopedPlatform use(machine);
#ifdef _WIN32
    ASSERT_NO_THROW(GetUserDocumentsDir());
    EXPECT_EQ(GetUserDocumentsDir().native(), std::wstring(lone.begin(), lone.end()));
    EXPECT_EQ(FindDocsDir(), std::nullopt); // nothing there, and nothing raised
#else
    EXPECT_THROW(GetUserDocumentsDir(), InstallError);
    EXPECT_THROW(FindDocsDir(), InstallError);
#endif
}

TEST_F(GameFolders, LocaleFailureIsAPlainRuntimeErrorBeforeDocumentsAreLookedUp)
{
    // The Documents lookup would succeed, so the error can come only from the locale.
    fake.SetDocumentsFolder(temp.Path());
    fake.FailLocale();
    // InstallError is caught first so that it is told apart even if it derives from
    // std::runtime_error. In the other order the broader handler could take it.
    try {
        FindDocsDir();
        FAIL() << "no error raised";
    } catch (const InstallError&) {
        FAIL() << "raised as InstallError";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to get system locale?!");
    }
    // No lookup at all shows that the locale is asked for before the Documents folder.
    EXPECT_EQ(fake.documentsLookups, 0);
}

TEST_F(GameFolders, FailedDocumentsLookupIsTriedAgainThenKept)
{
    const fs::path documents = temp / "Documents";
    fs::create_directories(documents / "Electronic Arts" / "The Sims 4" / "Mods");
    fake.SetDocumentsFolder(documents);
    // Just the next lookup fails; the one after it gets the folder set above.
    fake.FailDocumentsLookups(1);

    try {
        FindDocsDir();
        FAIL() << "no error raised";
    } catch (const InstallError& error) {
        EXPECT_STREQ(error.what(), "Unable to determine current user's documents directory");
    }
    EXPECT_EQ(FindDocsDir(), documents / "Electronic Arts" / "The Sims 4");

    // Kept: the shell is not asked again, even when its answer would differ.
    fake.SetDocumentsFolder(temp / "elsewhere");
    EXPECT_EQ(GetUserDocumentsDir(), documents);
    // Two calls give the same address: the function returns a reference to the one kept path, not
    // a new object each time.
    EXPECT_EQ(&GetUserDocumentsDir(), &GetUserDocumentsDir());
    // One failed lookup and one successful one. The later calls were answered from the kept path.
    EXPECT_EQ(fake.documentsLookups, 2);
}

// Elevated with another account's password, the program runs as that
// account; the Documents folder is the one of the player at the desktop,
// asked for with their token. Where the desktop's user is the program's own
// or cannot be found, the lookup is today's.
TEST_F(GameFolders, DocumentsAreThoseOfTheUserAtTheDesktop)
{
    using User = Platform::DesktopUser;
    struct Case {
        const char* what;
        User desktopUser;
        bool otherUsersLookupFails;
        std::optional<fs::path> documents; // none: the lookup fails
        int ownLookups;
        int desktopUserLookups;
    };
    const fs::path own = temp / "Administrator" / "Documents";
    const fs::path player = temp / "Player" / "Documents";
    // Exactly one of the two lookups is made in each case. If the other user's folder cannot be
    // found the result is an error, although the program's own folder is available: falling back
    // on it would give the wrong person's documents.
    const std::vector<Case> cases = {
        {"the same user", User::Same, false, own, 1, 0},
        {"another user", User::Other, false, player, 0, 1},
        {"no desktop user", User::Unknown, false, own, 1, 0},
        {"another user whose folder cannot be found", User::Other, true, std::nullopt, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform machine;
        machine.SetDocumentsFolder(own);
        machine.SetDesktopUser(c.desktopUser);
        // Left unset, the fake has no folder for the desktop's user, and that is what makes the
        // lookup fail.
        if (!c.otherUsersLookupFails)
            machine.SetDesktopUserDocumentsFolder(player);
        ScopedPlatform use(machine);
        if (c.documents) {
            EXPECT_EQ(GetUserDocumentsDir(), *c.documents);
            EXPECT_EQ(GetUserDocumentsDir(), *c.documents); // kept, not asked again
        } else {
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    GetUserDocumentsDir();
                    // Records the failure but does not leave the test, so the second attempt and
                    // the counts below are still checked.
                    ADD_FAILURE() << "no error raised";
                } catch (const InstallError& error) {
                    EXPECT_STREQ(error.what(), "Unable to determine current user's documents directory");
                }
            }
        }
        // For the failing case the desktop user's count must be 1 * 2 = 2 and the own count 0 * 2
        // = 0. A kept result stays at one lookup however often it is asked for.
        const int attempts = c.documents ? 1 : 2; // a failure is asked again
        EXPECT_EQ(machine.documentsLookups, c.ownLookups * attempts);
        EXPECT_EQ(machine.desktopUserDocumentsLookups, c.desktopUserLookups * attempts);
    }
}

// --- The Linux platform without a Wine prefix: no registry or drives,
// Documents and locale from the user's environment ---
#ifndef _WIN32

std::u16string NativeLocaleName()
{
    Platform::LocaleBuffer buffer{};
    const int length = CurrentPlatform().SystemDefaultLocaleName(buffer);
    // This has to come before the subtraction below: a length of 0 minus 1 would turn into a huge
    // size.
    if (length <= 0)
        return u"(failed)";
    // The length includes the terminating NUL, so "de-DE" is reported as 6 and the string takes 5
    // units.
    return std::u16string(buffer.data(), static_cast<std::size_t>(length - 1));
}

TEST(LinuxPlatform, LocaleNameComesFromTheEnvironmentInWindowsForm)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        std::u16string expected;
    };
    // LC_ALL comes before LC_MESSAGES and that before LANG, and an empty value counts as not set.
    // The encoding after "." and the modifier after "@" are dropped and "_" becomes "-", so
    // "sr_RS@latin" gives "sr-RS". "C", "POSIX" and no setting at all give "en-US".
    const std::vector<Case> cases = {
        {nullptr, nullptr, "de_DE.UTF-8", u"de-DE"},
        {nullptr, nullptr, "nl", u"nl"},
        {nullptr, nullptr, "sr_RS@latin", u"sr-RS"},
        {nullptr, "es_ES.UTF-8", "de_DE.UTF-8", u"es-ES"},
        {"fr_FR", "es_ES", "de_DE", u"fr-FR"},
        {"", "", "es", u"es"},
        {nullptr, nullptr, "C.UTF-8", u"en-US"},
        {nullptr, nullptr, "POSIX", u"en-US"},
        {nullptr, nullptr, nullptr, u"en-US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        EnvironmentGuard environment;
        // All three variables are handled in each pass, so that the settings of the machine
        // running the tests cannot show through.
        environment.Set("LC_ALL", c.all);
        environment.Set("LC_MESSAGES", c.messages);
        environment.Set("LANG", c.lang);
        EXPECT_EQ(NativeLocaleName(), c.expected);
    }
}

TEST(LinuxPlatform, DocumentsFolderComesFromTheXdgUserDirectories)
{
    TempFolder temp;
    // This folder is never created: the lookup only has to work out the path, whether or not
    // anything is there. The space and the umlaut check that the name gets through unchanged.
    const fs::path home = temp / "home Ü";
    const fs::path config = temp / "config";
    fs::create_directories(config);
    ScopedPlatform native(CurrentPlatform()); // starts and ends with an empty cache
    EnvironmentGuard environment;
    environment.Set("HOME", PathText(home).c_str()); // no Steam, no ~/.wine in it
    environment.Set("XDG_CONFIG_HOME", PathText(config).c_str());
    environment.Unset("WINEPREFIX");

    struct Case {
        const char* userDirs; // nullptr: no file
        fs::path expected;
    };
    // The value is quoted as in a shell: $HOME is replaced, and \" in the file stands for a plain
    // quote. A value that is not absolute after that is ignored, and the default below the home
    // folder is used.
    const std::vector<Case> cases = {
        {nullptr, home / "Documents"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         home / "Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs of \\\"me\\\"\"\n", fs::path("/srv/docs of \"me\"")},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", home / "Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userDirs ? c.userDirs : "(no file)");
        // Removing a file that is not there is no error, so the first pass needs no special case.
        fs::remove(config / "user-dirs.dirs");
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the lookup reads it.
        if (c.userDirs)
            std::ofstream(config / "user-dirs.dirs") << c.userDirs;
        // Without this the folder kept from the first case would be returned for the others.
        ForgetUserDocumentsDir();
        EXPECT_EQ(GetUserDocumentsDir(), c.expected);
    }
}

TEST(LinuxPlatform, HasNoRegistryValueNoDrivesAndNoSystemFolder)
{
    // With an empty home folder and no WINEPREFIX there is no Wine prefix to find, so a prefix on
    // the machine running the tests cannot supply a registry or drives.
    TempFolder emptyHome;
    EnvironmentGuard environment;
    environment.Set("HOME", PathText(emptyHome.Path()).c_str());
    environment.Unset("WINEPREFIX");
    EXPECT_EQ(FindInstallDirInRegistry(), std::nullopt);
    EXPECT_EQ(CurrentPlatform().LogicalDrives(), 0u);
    EXPECT_EQ(FindInstallDir(), std::nullopt);
    Platform::SystemFolderBuffer buffer{};
    // A length of 0 says that there is no system folder.
    EXPECT_EQ(CurrentPlatform().SystemFolder(buffer), 0u);
}

#endif

} // namespace
