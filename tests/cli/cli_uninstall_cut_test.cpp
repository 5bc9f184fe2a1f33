// An uninstallation cut off from outside: moxi-installer-cli killed
// (SIGKILL, by strace's fault injection) just before each of its disk
// changes. Run again, the uninstallation ends as a whole one: status 0, and
// the game and the documents folder as an uninstallation that was never cut
// leaves them, another program's DLL back in its place. And what is no DLL
// in the DLL's place ends the uninstallation with a line, not a wait.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "climachine.h"
#include "environmentguard.h"
#include "tempfolder.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

// What the game holds before MOXI is installed; the last: a MOXI installed
// before records, told by its data folder alone.
enum class Before { AnotherProgramsDll, Nothing, NoRecord };

void PrintTo(Before before, std::ostream* out)
{
    *out << (before == Before::AnotherProgramsDll ? "AnotherProgramsDll"
             : before == Before::Nothing          ? "Nothing"
                                                  : "NoRecord");
}

ChildResult RunCli(const CliMachine& machine, const std::vector<std::string>& arguments)
{
    return RunChild(MOXI_CLI_EXE, arguments, machine.release);
}

// A machine with MOXI installed over what was there before.
void Installed(CliMachine& machine, Before before)
{
    machine.Make();
    const fs::path bin = machine.installDir / GameBinDir;
    if (before == Before::AnotherProgramsDll)
        PutFile(bin / DllItem, FileBytes(machine.prefix / "drive_c" / "windows" / "system32" / "gdi32.dll") +
                                   "another program");
    const ChildResult install = RunCli(machine, {"install", "--yes"});
    ASSERT_EQ(install.status, 0) << install.out << install.error;
    if (before == Before::NoRecord)
        fs::remove(bin / "d3d11.dll.moxi-record");
}

class CliUninstallCut : public testing::TestWithParam<Before> {};

TEST_P(CliUninstallCut, RunAgainItEndsAsAWholeUninstallation)
{
    const fs::path strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no strace to kill the program with";
    // LeakSanitizer cannot work under strace and would end every traced run
    // of a sanitized build with 1.
    EnvironmentGuard environment;
    environment.Set("ASAN_OPTIONS", "detect_leaks=0");

    TreeSnapshot whole;
    {
        CliMachine machine;
        Installed(machine, GetParam());
        const ChildResult uninstall = RunCli(machine, {"uninstall", "--yes"});
        ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.error;
        whole = machine.Disk();
    }

    int kills = 0;
    for (const std::string call : {"unlink", "rmdir", "rename", "renameat2"}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE("killed before " + call + " #" + std::to_string(n));
            CliMachine machine;
            Installed(machine, GetParam());
            const ChildResult killed =
                RunChild(strace, {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                  "inject=" + call + ":signal=KILL:when=" + std::to_string(n), MOXI_CLI_EXE,
                                  "uninstall", "--yes"},
                         machine.release);
            if (killed.status == 0)
                break; // fewer calls than n: the run went through
            ++kills;
            const ChildResult again = RunCli(machine, {"uninstall", "--yes"});
            EXPECT_EQ(again.status, 0) << again.out << again.error;
            EXPECT_EQ(machine.Disk(), whole) << again.out;
            ASSERT_LT(n, 100);
        }
    }
    std::cout << kills << " kills" << std::endl;
    EXPECT_GE(kills, 3);
}

INSTANTIATE_TEST_SUITE_P(Installations, CliUninstallCut,
                         testing::Values(Before::AnotherProgramsDll, Before::Nothing, Before::NoRecord),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// A pipe or a folder in the DLL's place after an installation: the
// uninstallation never reads it (a pipe would make it wait for ever), says
// what it is, leaves it, and removes the rest of MOXI with its record.
TEST(CliUninstallNoDll, APipeOrAFolderIsLeftWithALineThatSaysWhatItIs)
{
    const std::vector<std::pair<std::string, void (*)(const fs::path&)>> kinds = {
        {"a pipe or a device", [](const fs::path& dll) { ASSERT_EQ(mkfifo(dll.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& dll) { fs::create_directories(dll / "inside"); }},
    };
    for (const auto& [what, make] : kinds) {
        SCOPED_TRACE(what);
        CliMachine machine;
        Installed(machine, Before::Nothing);
        const fs::path dll = machine.installDir / GameBinDir / DllItem;
        fs::remove(dll);
        make(dll);
        const ChildResult uninstall = RunCli(machine, {"uninstall", "--yes"});
        EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.error;
        EXPECT_NE(uninstall.out.find("Leaving \"" + PathText(dll) + "\" in place: it is " + what + ", not a DLL\n"),
                  std::string::npos)
            << uninstall.out;
        EXPECT_TRUE(fs::exists(fs::symlink_status(dll)));
        EXPECT_FALSE(fs::exists(dll.parent_path() / "d3d11.dll.moxi-record"));
        EXPECT_FALSE(machine.DataInstalled() || machine.ModInstalled());
    }
}

} // namespace
