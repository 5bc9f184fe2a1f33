#pragma once

// A machine with the game on it for moxi-installer-cli run as a process:
// the game's two folders, found the way the program finds them, and a MOXI
// release in a folder of its own. On Linux a sample Wine prefix named by
// WINEPREFIX (scripts/make-sample-prefix.sh); under Wine the prefix's
// registry (`reg add`) and its user's Documents folder.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "detection/gamefolders.h"
#include "environmentguard.h"
#include "procedures/install.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

#ifdef _WIN32
#include "winetesting.h"
#endif

class CliMachine {
public:
    // Call from SetUp (it may skip the test).
    void Make()
    {
#ifdef _WIN32
        if (!winetesting::IsWine())
            GTEST_SKIP() << "changes the machine: runs only in the test script's private Wine prefix";
        installDir = temp / "Games" / "The Sims 4" / "";
        PutFile(installDir / GameBinDir / GameExecutable, "MZ");
        ASSERT_EQ(winetesting::Run({L"reg.exe", L"add", GameKey, L"/v", L"Install Dir", L"/t", L"REG_SZ", L"/d",
                                    installDir.wstring(), L"/f", L"/reg:64"}),
                  std::optional<DWORD>(0));
        ForgetUserDocumentsDir();
        electronicArts = GetUserDocumentsDir() / "Electronic Arts";
        std::filesystem::remove_all(electronicArts);
        docsDir = electronicArts / "The Sims 4";
        std::filesystem::create_directories(docsDir / "Mods");
        // A real DLL: the program loads it to test it.
        std::filesystem::create_directories(release);
        std::filesystem::copy_file(winetesting::ThisExeFolder() / "moxi_probe.dll", release / DllItem);
        PutFile(release / DataItem / "Settings.ini", "[moxi]\n");
        PutFile(release / ModItem / "moxi.ts4script", "PK");
#else
        const std::string command = "bash '" MOXI_SAMPLE_PREFIX_SCRIPT "' '" + PathText(prefix) + "' '" +
                                    PathText(release) + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        environment.Set("WINEPREFIX", PathText(prefix));
        // The journal of an installation in progress: one for each machine.
        environment.Set("XDG_STATE_HOME", PathText(prefix.parent_path() / "state"));
        installDir = prefix / "drive_c" / "Games" / "The Sims 4" / "";
        docsDir = prefix / "drive_c" / "users" / "steamuser" / "Documents" / "Electronic Arts" / "The Sims 4";
#endif
    }

    ~CliMachine()
    {
#ifdef _WIN32
        if (winetesting::IsWine()) {
            winetesting::Run({L"reg.exe", L"delete", GameKey, L"/f", L"/reg:64"});
            std::error_code ignored;
            if (!electronicArts.empty())
                std::filesystem::remove_all(electronicArts, ignored);
        }
#endif
    }

    // The game and the release (and on Linux the prefix): all a run may
    // change.
    TreeSnapshot Disk() const
    {
        TreeSnapshot disk;
        for (const auto& [name, root] : {std::pair{"game/", installDir}, std::pair{"docs/", docsDir},
                                         std::pair{"release/", release}})
            for (auto& [path, what] : SnapshotTree(root))
                disk[name + path] = what;
        return disk;
    }

    // Whether each item lies where an installation puts it.
    bool DllInstalled() const { return std::filesystem::exists(installDir / GameBinDir / DllItem); }
    bool DataInstalled() const { return std::filesystem::exists(docsDir / DataItem / "Settings.ini"); }
    bool ModInstalled() const { return std::filesystem::exists(docsDir / "Mods" / ModItem / "moxi.ts4script"); }

    TempFolder temp;
    const std::filesystem::path prefix = temp / "prefix";
    const std::filesystem::path release = temp / "release";
    std::filesystem::path installDir;
    std::filesystem::path docsDir;

private:
#ifdef _WIN32
    static constexpr const wchar_t* GameKey = L"HKLM\\SOFTWARE\\Maxis\\The Sims 4";
    std::filesystem::path electronicArts;
#endif
    EnvironmentGuard environment;
};

// The command-line program under test, as the system running it names it.
inline std::filesystem::path CliProgram()
{
#ifdef _WIN32
    return winetesting::FromUnixPath(MOXI_CLI_EXE);
#else
    return MOXI_CLI_EXE;
#endif
}
