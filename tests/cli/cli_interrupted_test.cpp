// moxi-installer-cli after an installation cut off from outside, where the
// player then unpacked the release again: recovery cannot put the DLL back
// over the new one, the output names the journal and the two ways on, and
// leave-interrupted is the way out.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "childprocess.h"
#include "climachine.h"
#include "environmentguard.h"
#include "loglines.h"
#include "safetynet/recovery.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The journal an interrupted installation left, wherever the state folder
// keeps it.
std::vector<fs::path> Journals(const fs::path& state)
{
    std::vector<fs::path> found;
    if (fs::exists(state))
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(state))
            if (entry.path().filename() == "installation.journal")
                found.push_back(entry.path());
    return found;
}

} // namespace

TEST(CliInterrupted, ARecoveryThatCannotPutBackNamesTheJournalAndLeaveInterruptedGoesOn)
{
    const fs::path strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no strace to cut the installation with";
    EnvironmentGuard environment;
    environment.Set("ASAN_OPTIONS", "detect_leaks=0"); // LeakSanitizer cannot work under strace
    CliMachine machine;
    machine.Make();
    const fs::path state = machine.prefix.parent_path() / "state";
    const auto run = [&](const std::vector<std::string>& arguments) {
        return RunChild(MOXI_CLI_EXE, arguments, machine.release);
    };

    // Cut once the DLL has left the release, before the installation went
    // through.
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 40) << "no cut left the DLL installed and the journal there";
        const ChildResult cut = RunChild(strace,
                                         {"-f", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                                          "inject=renameat2:signal=KILL:when=" + std::to_string(n), MOXI_CLI_EXE,
                                          "install", "--yes"},
                                         machine.release);
        ASSERT_NE(cut.status, 0) << "went through before the DLL moved";
        if (machine.DllInstalled() && !Journals(state).empty())
            break;
        ASSERT_EQ(run({"detect"}).status, 0);
    }
    const std::vector<fs::path> journals = Journals(state);
    ASSERT_EQ(journals.size(), 1u);
    const fs::path journal = journals.front();
    PutFile(machine.release / "d3d11.dll", "MZ a newer download");

    // Every command says what it could not put back, where the journal
    // is, and how to go on.
    const fs::path logFile = machine.temp / "recovery.html";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"detect"}, {"install", "--yes", "--log", PathText(logFile)}}) {
        SCOPED_TRACE(command.front());
        const ChildResult stuck = run(command);
        EXPECT_EQ(stuck.status, 6) << stuck.out << stuck.error;
        EXPECT_TRUE(Contains(stuck.out, "Its record stays in " + QuotedPathText(journal))) << stuck.out;
        EXPECT_TRUE(Contains(stuck.error, "moxi-installer-cli leave-interrupted")) << stuck.error;
    }
    // The --log file has recovery's lines.
    const std::vector<LogLine> logged = LogLines(FileBytes(logFile));
    EXPECT_NE(std::find(logged.begin(), logged.end(), WarningLine(InterruptedLine)), logged.end());
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const LogLine& line) { return line.level == LogLevel::Unreadable; }),
              0);

    // Simulated, it changes nothing.
    const TreeSnapshot before = machine.Disk();
    const ChildResult simulated = run({"leave-interrupted", "--simulate"});
    EXPECT_EQ(simulated.status, 0) << simulated.out << simulated.error;
    EXPECT_EQ(machine.Disk(), before);
    EXPECT_TRUE(fs::exists(journal));

    const ChildResult left = run({"leave-interrupted"});
    EXPECT_EQ(left.status, 0) << left.out << left.error;
    EXPECT_TRUE(Contains(left.out, "Removing the record " + QuotedPathText(journal))) << left.out;
    EXPECT_FALSE(fs::exists(journal));
    for (const auto& [path, what] : machine.Disk())
        EXPECT_FALSE(Contains(path, ".~moxi")) << path;

    // Nothing waits any more: the next command runs.
    EXPECT_EQ(run({"detect"}).status, 0);
}

namespace {

// How many times a whole installation on a machine like this one flushes
// its journal: the last is the flush of the record that says it went
// through.
int JournalFlushes(const fs::path& strace)
{
    CliMachine machine;
    machine.Make();
    const fs::path trace = machine.temp / "flushes.txt";
    const ChildResult run = RunChild(strace, {"-f", "-o", PathText(trace), "-e", "trace=fdatasync", MOXI_CLI_EXE,
                                              "install", "--yes"},
                                     machine.release);
    EXPECT_EQ(run.status, 0) << run.out << run.error;
    const std::string lines = FileBytes(trace);
    int flushes = 0;
    for (std::size_t at = lines.find("fdatasync("); at != std::string::npos; at = lines.find("fdatasync(", at + 1))
        ++flushes;
    return flushes;
}

} // namespace

// The record that says the installation went through is written and its
// flush fails: it is cut off again and the run undone, or, where the cut
// fails too, the installation stays whole for the next start, which
// finishes it by what the journal says. Either way, never half of each.
TEST(CliInterrupted, ACommittedRecordThatCannotBeFlushedIsNeverHalfActedOn)
{
    const fs::path strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no strace to fail the flush with";
    EnvironmentGuard environment;
    environment.Set("ASAN_OPTIONS", "detect_leaks=0"); // LeakSanitizer cannot work under strace
    const int flushes = JournalFlushes(strace);
    ASSERT_GT(flushes, 2);
    const std::string lastFlushFails = "inject=fdatasync:error=EIO:when=" + std::to_string(flushes);

    for (const bool cutFails : {false, true}) {
        SCOPED_TRACE(cutFails ? "the cut fails too" : "the cut goes through");
        CliMachine machine;
        machine.Make();
        const TreeSnapshot before = machine.Disk();
        std::vector<std::string> arguments = {"-f", "-o", "/dev/null", "-e", lastFlushFails};
        if (cutFails)
            arguments.insert(arguments.end(), {"-e", "inject=ftruncate:error=EIO"});
        arguments.insert(arguments.end(), {MOXI_CLI_EXE, "install", "--yes"});
        const ChildResult failed = RunChild(strace, arguments, machine.release);
        EXPECT_NE(failed.status, 0) << failed.out;
        EXPECT_FALSE(Contains(failed.out, "Mod installed successfully.")) << failed.out;
        EXPECT_TRUE(Contains(failed.out, "cannot flush the journal")) << failed.out;
        const fs::path state = machine.prefix.parent_path() / "state";
        if (!cutFails) {
            EXPECT_EQ(machine.Disk(), before);
            EXPECT_TRUE(Journals(state).empty());
            continue;
        }
        EXPECT_TRUE(Contains(failed.out, "Nothing is undone now")) << failed.out;
        EXPECT_EQ(Journals(state).size(), 1u);

        const ChildResult next = RunChild(MOXI_CLI_EXE, {"detect"}, machine.release);
        EXPECT_EQ(next.status, 0) << next.out << next.error;
        EXPECT_TRUE(machine.DllInstalled() && machine.DataInstalled() && machine.ModInstalled());
        EXPECT_TRUE(Journals(state).empty());
        for (const auto& [path, what] : machine.Disk())
            EXPECT_FALSE(Contains(path, ".~moxi")) << path;
    }
}
