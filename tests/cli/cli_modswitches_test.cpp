// The game's switches for mods from the command line: detect shows them,
// --enable-mods turns them on and changes nothing else, a simulated run only
// says so, and a run killed while it writes Options.ini is put right at the
// next start.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "childprocess.h"
#include "climachine.h"
#include "safetynet/journal.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string Before = "\xEF\xBB\xBF[options]\r\nmodsdisabled = 1\r\nscriptmodsenabled = 0\r\nlastdevice = 2\r\n";
const std::string After = "\xEF\xBB\xBF[options]\r\nmodsdisabled = 0\r\nscriptmodsenabled = 1\r\nlastdevice = 2\r\n";

class CliModSwitches : public testing::Test {
protected:
    void SetUp() override
    {
        machine.Make();
        options = machine.docsDir / "Options.ini";
        std::ofstream(options, std::ios::binary) << Before;
    }

    ChildResult Run(const std::vector<std::string>& arguments) const
    {
        return RunChild(CliProgram(), arguments, machine.release);
    }

    CliMachine machine;
    fs::path options; // in the documents folder, known once the machine is made

};

TEST_F(CliModSwitches, DetectShowsThem)
{
    const ChildResult result = Run({"detect"});
    EXPECT_TRUE(Contains(result.out, "enable-custom-content-and-mods: off\nscript-mods-allowed: off\n")) << result.out;
}

// With --enable-mods only the two values change: the documents folder is
// the same as after an installation without it, Options.ini aside.
TEST_F(CliModSwitches, EnableModsChangesTheTwoValuesAndNothingElse)
{
    const ChildResult plain = Run({"install", "--yes"});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.error;
    EXPECT_TRUE(Contains(plain.out, "are off in the game's options")) << plain.out;
    EXPECT_EQ(FileBytes(options), Before) << "not without --enable-mods";
    const TreeSnapshot installed = machine.Disk();
    ASSERT_EQ(Run({"uninstall", "--yes"}).status, 0);
    fs::remove_all(machine.release);
    machine.Make();
    std::ofstream(options, std::ios::binary) << Before;

    const ChildResult simulated = Run({"install", "--yes", "--simulate", "--enable-mods"});
    EXPECT_EQ(simulated.status, 0) << simulated.out << simulated.error;
    EXPECT_TRUE(Contains(simulated.out, "Simulate: Turn on \"Enable Custom Content and Mods\" and \"Script Mods "
                                        "Allowed\" in " + QuotedPathText(options)))
        << simulated.out;
    EXPECT_EQ(FileBytes(options), Before);

    const ChildResult result = Run({"install", "--yes", "--enable-mods"});
    EXPECT_EQ(result.status, 0) << result.out << result.error;
    EXPECT_TRUE(Contains(result.out, "The game's switches for mods are on: the game loads MOXI Mod at its next start."))
        << result.out;
    EXPECT_EQ(FileBytes(options), After);
    TreeSnapshot now = machine.Disk();
    now["docs/Options.ini"] = installed.at("docs/Options.ini");
    EXPECT_EQ(now, installed);

    // The uninstallation leaves them on.
    ASSERT_EQ(Run({"uninstall", "--yes"}).status, 0);
    EXPECT_EQ(FileBytes(options), After);
}

#ifndef _WIN32
// Killed (SIGKILL from outside) at each system call on Options.ini and on
// the part file its new bytes are written to, while it is read, set aside,
// written, flushed and put in place: the next start puts it right, to the
// bytes before or after, with nothing set aside or half written left beside
// it, and the installation itself stays.
TEST_F(CliModSwitches, KilledWhileOptionsIniIsWrittenIsPutRightAtTheNextStart)
{
    const fs::path strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no strace to kill the program with";
    EnvironmentGuard environment;
    environment.Set("ASAN_OPTIONS", "detect_leaks=0"); // LeakSanitizer cannot work under strace
    for (const std::string call : {"renameat2", "openat", "write", "fsync"}) {
        int kills = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(call + " #" + std::to_string(n));
            fs::remove_all(machine.release);
            Run({"uninstall", "--yes"});
            machine.Make();
            std::ofstream(options, std::ios::binary) << Before;
            const ChildResult killed = RunChild(
                strace, {"-f", "-qq", "-o", "/dev/null", "-P", PathText(options), "-P",
                         PathText(disk::PartName(options)), "-e", "trace=" + call, "-e",
                         "inject=" + call + ":signal=KILL:when=" + std::to_string(n), PathText(CliProgram()),
                         "install", "--yes", "--enable-mods"},
                machine.release);
            if (killed.status == 0)
                break; // fewer calls than n
            ++kills;
            const ChildResult next = Run({"detect"});
            EXPECT_EQ(next.status, 0) << next.out << next.error;
            const std::string bytes = FileBytes(options);
            EXPECT_TRUE(bytes == Before || bytes == After) << bytes;
            EXPECT_TRUE(machine.DllInstalled() && machine.DataInstalled() && machine.ModInstalled());
            for (const auto& [path, what] : machine.Disk())
                EXPECT_EQ(path.find(".~moxi"), std::string::npos) << path;
            ASSERT_LT(n, 20);
        }
        EXPECT_GT(kills, 0) << "no " << call << " on Options.ini or its part file was cut";
    }
}
#endif

} // namespace
