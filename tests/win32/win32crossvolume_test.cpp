// An installation onto another volume, under Wine: the game on a drive
// letter that scripts/lib/wine-session.sh links to a folder on a different Linux
// file system (tmpfs) than drive C:, where the release is unpacked.
//
// Windows refuses a rename between any two volumes; Wine refuses it only
// when the two drives lie on different Linux file systems, so only such a
// drive shows the cross-volume path here.

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "currentfolder.h"
#include "detection/gamefolders.h"
#include "log/log.h"
#include "loglines.h"
#include "platform/platform.h"
#include "procedures/install.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"
#include "winetesting.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder on the other file system's drive, removed afterwards.
class FolderOnTmpfsDrive {
public:
    // Needs the drive to exist: the optional letter is dereferenced unchecked, so a test must pass
    // the skip check before it builds one of these.
    FolderOnTmpfsDrive()
    {
        const fs::path root = CurrentPlatform().DriveRoot(*winetesting::TmpfsDrive());
        std::random_device random;
        // create_directory returns false for a name that is already a folder, so a clash draws
        // another number and an existing folder is never adopted, nor removed later. Other
        // failures throw and end the loop.
        do
            folder = root / ("moxi-test-" + std::to_string(random()));
        while (!fs::create_directory(folder));
    }
    ~FolderOnTmpfsDrive()
    {
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor, which would end the whole test program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // A copy would name the same folder, and the first of the two to go would delete it under the
    // other.
    FolderOnTmpfsDrive(const FolderOnTmpfsDrive&) = delete;
    FolderOnTmpfsDrive& operator=(const FolderOnTmpfsDrive&) = delete;

    fs::path folder;
};

class Win32CrossVolume : public testing::Test {
protected:
    void SetUp() override
    {
        MOXI_SKIP_WITHOUT_TMPFS_DRIVE();
        other.emplace();
    }

    TempFolder temp; // on drive C:
    // Optional because its constructor needs the drive: SetUp fills it only after the check.
    std::optional<FolderOnTmpfsDrive> other;
};

// Guards the premise of the install test: were this rename to succeed, that test would pass
// without ever crossing volumes.
TEST_F(Win32CrossVolume, PlainRenameIsRefusedAsNotTheSameDevice)
{
    const fs::path from = temp / "file.txt";
    PutFile(from, "content");
    const fs::path to = other->folder / "file.txt";

    // MOVEFILE_COPY_ALLOWED is left out on purpose here, since with it Windows would copy and
    // delete instead of refusing.
    EXPECT_FALSE(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    EXPECT_EQ(FileBytes(from), "content");
    EXPECT_FALSE(fs::exists(to));
}

TEST_F(Win32CrossVolume, InstallMovesTheReleaseOverAndLosesNothing)
{
    // A real DLL rather than a few bytes of text, because the installed copy is loaded further
    // down.
    const fs::path probe = winetesting::ThisExeFolder() / "moxi_probe.dll";
    ASSERT_TRUE(fs::exists(probe)) << PathText(probe);
    const std::string dll = FileBytes(probe);

    const fs::path release = temp / "MOXI release";
    fs::create_directories(release);
    fs::copy_file(probe, release / DllItem);
    PutFile(release / DataItem / "Settings.ini", "[moxi]\r\nnew = 1\r\n");
    PutFile(release / DataItem / "Sidecar.exe", "MZ sidecar");
    PutFile(release / ModItem / "moxi.ts4script", "PK script");
    // 262,144 bytes two folders deep, so a copy that stops short or skips nested folders shows up
    // in the comparison of Mods.
    PutFile(release / ModItem / "Deeper" / "Still" / "data.bin", std::string(256 * 1024, '\x5a'));

    // An earlier installation: its DLL is replaced, its settings backed up.
    const fs::path installDir = other->folder / "Games" / "The Sims 4" / "";
    const fs::path docsDir = other->folder / "Documents" / "Electronic Arts" / "The Sims 4";
    PutFile(installDir / GameBinDir / GameExecutable, "MZ game");
    PutFile(installDir / GameBinDir / DllItem, "MZ old MOXI");
    PutFile(docsDir / DataItem / "Settings.ini", "[moxi]\r\nold = 1\r\n");
    fs::create_directories(docsDir / "Mods");

    StringLogView view;
    {
        // Install is given no release folder; the current folder tells it where the release lies.
        // The block ends the log and restores the folder before the page is read.
        ScopedCurrentFolder inRelease(release);
        InstallLog log(view);
        Install(installDir, docsDir, false, log);
    }

    const std::vector<LogLine> lines = LogLines(view.page);
    for (const LogLine& line : lines)
        EXPECT_NE(line.level, LogLevel::Error) << line.text;
    // Stops the test here, as back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), InfoLine("Installation complete. Looks like everything worked ok."));

    const fs::path installedDll = installDir / GameBinDir / DllItem;
    EXPECT_EQ(FileBytes(installedDll), dll);
    const Platform::LoadedLibrary loaded = CurrentPlatform().LoadLibraryFile(installedDll);
    EXPECT_NE(loaded.module, nullptr) << "error " << loaded.error;
    // Windows does not delete a DLL that is still loaded, and the folder's destructor would hide
    // that failure.
    if (loaded.module)
        CurrentPlatform().FreeLibraryModule(loaded.module);

    TreeSnapshot data = SnapshotTree(docsDir / DataItem);
    // Checked for presence only, then taken out, so that the exact comparison below covers the
    // remaining files and would also reveal a stray temporary one.
    EXPECT_TRUE(data.erase("Sidecar.ini"));
    EXPECT_EQ(data, (TreeSnapshot{
                        {"Settings.ini", "file: [moxi]\r\nnew = 1\r\n"},
                        {"Settings.ini.backup", "file: [moxi]\r\nold = 1\r\n"},
                        {"Sidecar.exe", "file: MZ sidecar"},
                    }));
    EXPECT_EQ(SnapshotTree(docsDir / "Mods"), (TreeSnapshot{
                                                  {"MOXI Mod", "dir"},
                                                  {"MOXI Mod/moxi.ts4script", "file: PK script"},
                                                  {"MOXI Mod/Deeper", "dir"},
                                                  {"MOXI Mod/Deeper/Still", "dir"},
                                                  {"MOXI Mod/Deeper/Still/data.bin",
                                                   "file: " + std::string(256 * 1024, '\x5a')},
                                              }));
    // Only the emptied folders stay behind.
    EXPECT_EQ(SnapshotTree(release), (TreeSnapshot{
                                         {"MOXI", "dir"},
                                         {"MOXI Mod", "dir"},
                                         {"MOXI Mod/Deeper", "dir"},
                                         {"MOXI Mod/Deeper/Still", "dir"},
                                     }));
}

} // namespace
