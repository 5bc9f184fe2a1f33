// Two runs at once: while another run holds the run lock (this test
// process, taking it as any run of the same player does), the command-line
// program changes nothing and says why, with a status of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "childprocess.h"
#include "climachine.h"
#include "platform/platform.h"
#include "safetynet/runlock.h"

#ifdef _WIN32
#include "winetesting.h"
#endif

namespace {

std::filesystem::path Cli()
{
#ifdef _WIN32
    return winetesting::FromUnixPath(MOXI_CLI_EXE);
#else
    return MOXI_CLI_EXE;
#endif
}

constexpr int AnotherRunRunningStatus = 7;

class CliRunLock : public testing::Test {
protected:
    void SetUp() override { machine.Make(); }
    ChildResult Run(const std::vector<std::string>& arguments) const
    {
        return RunChild(Cli(), arguments, machine.release);
    }
    CliMachine machine;
};

} // namespace

TEST_F(CliRunLock, ASecondRunSaysAnotherIsRunningAndChangesNothing)
{
    {
        const RunLock first;
        ASSERT_TRUE(first.Held());
        const TreeSnapshot before = machine.Disk();
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"install", "--yes"}, {"uninstall", "--yes"}, {"detect"}}) {
            const ChildResult second = Run(command);
            EXPECT_EQ(second.status, AnotherRunRunningStatus) << command[0] << "\n" << second.out << second.error;
            EXPECT_NE(second.error.find(AnotherRunLine), std::string::npos) << command[0] << "\n" << second.error;
            EXPECT_EQ(machine.Disk(), before) << command[0];
        }
    }
    // Once the first has ended, the same runs go through.
    const ChildResult install = Run({"install", "--yes"});
    EXPECT_EQ(install.status, 0) << install.out << install.error;
    EXPECT_TRUE(machine.DllInstalled());
    const ChildResult uninstall = Run({"uninstall", "--yes"});
    EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.error;
    EXPECT_FALSE(machine.DllInstalled());
}
