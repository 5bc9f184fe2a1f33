// moxi-installer-cli at a terminal (a pseudo-terminal): it asks before it
// changes anything, takes "y" as the answer that goes on, and shows the log
// in its levels' colours unless NO_COLOR asks for none.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "climachine.h"

namespace {

struct TerminalRun {
    int status = -1;
    std::string screen;
};

// Files that standard output and error go into instead of the terminal
// (`> out.txt 2> error.txt`); an empty path leaves the stream at the
// terminal.
struct Redirection {
    std::filesystem::path out;
    std::filesystem::path error;
};

// In the child: the stream into the file, if one is named.
bool Redirect(const std::filesystem::path& file, int stream)
{
    if (file.empty())
        return true;
    const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return descriptor >= 0 && dup2(descriptor, stream) >= 0;
}

// Runs the program on a new terminal in `folder`, with `typed` already
// typed, and reads everything it shows until it ends.
TerminalRun RunAtTerminal(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                          const std::string& typed, const Redirection& redirection = {})
{
    TerminalRun run;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(folder.c_str()) != 0 || !Redirect(redirection.out, STDOUT_FILENO) ||
            !Redirect(redirection.error, STDERR_FILENO))
            _exit(127);
        ExecOrExit(MOXI_CLI_EXE, arguments);
    }
    if (child < 0)
        return run;
    if (!typed.empty() && write(terminal, typed.data(), typed.size()) < 0)
        return run;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got > 0)
            run.screen.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the program has ended and closed the terminal
    }
    close(terminal);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliTerminal : public testing::Test {
protected:
    void SetUp() override { machine.Make(); }
    CliMachine machine;
    EnvironmentGuard environment;
};

TEST_F(CliTerminal, AsksAndGoesOnOnlyWithYes)
{
    environment.Unset("NO_COLOR");
    for (const char* yes : {"y\n", "YES\n"}) {
        SCOPED_TRACE(yes);
        const TerminalRun run = RunAtTerminal({"install", "--simulate"}, machine.release, yes);
        EXPECT_EQ(run.status, 0) << run.screen;
        EXPECT_TRUE(Contains(run.screen, "Continue? [y/N] ")) << run.screen;
        EXPECT_TRUE(Contains(run.screen, "Installation complete.")) << run.screen;
    }
    const TreeSnapshot before = machine.Disk();
    for (const char* no : {"n\n", "\n", "yess\n", "\x04"}) { // Ctrl-D: the end of the input
        SCOPED_TRACE(no);
        const TerminalRun run = RunAtTerminal({"uninstall"}, machine.release, no);
        EXPECT_EQ(run.status, 2) << run.screen;
        EXPECT_TRUE(Contains(run.screen, "Continue? [y/N] ")) << run.screen;
        EXPECT_TRUE(Contains(run.screen, "Nothing was changed.")) << run.screen;
        EXPECT_FALSE(Contains(run.screen, "Uninstalling MOXI...")) << "the procedure ran";
    }
    EXPECT_EQ(machine.Disk(), before);
}

// `install > out.txt` at a terminal (also with `2> error.txt`): the question
// appears at the terminal and not in the files, and the answer typed there
// counts.
TEST_F(CliTerminal, AsksAtTheTerminalWhenTheOutputGoesIntoAFile)
{
    const std::filesystem::path out = machine.temp / "out.txt";
    const std::filesystem::path error = machine.temp / "error.txt";
    for (const Redirection& redirection : {Redirection{out, {}}, Redirection{out, error}}) {
        SCOPED_TRACE(redirection.error.empty() ? "errors at the terminal" : "errors into a file too");
        const TerminalRun run = RunAtTerminal({"install", "--simulate"}, machine.release, "y\n", redirection);
        EXPECT_EQ(run.status, 0) << run.screen;
        EXPECT_TRUE(Contains(run.screen, "Continue? [y/N] ")) << run.screen;
        const std::string written = FileBytes(out) + (redirection.error.empty() ? "" : FileBytes(error));
        EXPECT_FALSE(Contains(written, "Continue?")) << written;
        EXPECT_TRUE(Contains(FileBytes(out), "Installation complete.")) << FileBytes(out);
    }
}

// Standard input is a terminal, but the question cannot be shown: the
// program has no terminal of its own (/dev/tty) and its standard error
// fails every write. What is typed is no answer to a question nobody saw.
TEST_F(CliTerminal, AQuestionThatCannotBeShownIsNo)
{
    int typing = -1;
    int input = -1;
    ASSERT_EQ(openpty(&typing, &input, nullptr, nullptr, nullptr), 0);
    const std::filesystem::path out = machine.temp / "out.txt";
    const pid_t child = fork();
    if (child == 0) {
        // A session of its own without a controlling terminal.
        if (setsid() < 0 || dup2(input, STDIN_FILENO) < 0 || !Redirect(out, STDOUT_FILENO) ||
            !Redirect("/dev/full", STDERR_FILENO) || chdir(machine.release.c_str()) != 0)
            _exit(127);
        ExecOrExit(MOXI_CLI_EXE, {"install", "--simulate"});
    }
    ASSERT_GT(child, 0);
    close(input);
    ASSERT_EQ(write(typing, "y\n", 2), 2);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(typing);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << FileBytes(out);
    EXPECT_FALSE(Contains(FileBytes(out), "Installation complete.")) << FileBytes(out);
}

// After a real installation at a terminal without --yes, with the game's
// switches for mods off: a second question, and only "y" turns them on.
TEST_F(CliTerminal, AsksToTurnOnTheSwitchesForModsAfterARealInstallation)
{
    const std::string off = "[options]\nmodsdisabled = 1\nscriptmodsenabled = 0\n";
    const std::string on = "[options]\nmodsdisabled = 0\nscriptmodsenabled = 1\n";
    const std::filesystem::path options = machine.docsDir / "Options.ini";
    for (const auto& [answer, after] : {std::pair{"n\n", off}, std::pair{"y\n", on}}) {
        SCOPED_TRACE(answer);
        PutFile(options, off);
        const TerminalRun run = RunAtTerminal({"install"}, machine.release, std::string("y\n") + answer);
        EXPECT_EQ(run.status, 0) << run.screen;
        EXPECT_TRUE(Contains(run.screen, "Installation complete.")) << run.screen;
        EXPECT_TRUE(Contains(run.screen, "Turn them on now? Nothing else in the game's options changes. [y/N] "))
            << run.screen;
        EXPECT_TRUE(Contains(run.screen, after == on ? "The game's switches for mods are on"
                                                     : "The game's switches for mods are left as they are."))
            << run.screen;
        EXPECT_EQ(FileBytes(options), after);
        // The installation took the release's files: a fresh machine for the
        // next answer.
        ASSERT_EQ(RunAtTerminal({"uninstall", "--yes"}, machine.release, "").status, 0);
        std::filesystem::remove_all(machine.release);
        machine.Make();
    }
}

TEST_F(CliTerminal, ColoursTheLevelsUnlessNoColour)
{
    environment.Unset("NO_COLOR");
    TerminalRun run = RunAtTerminal({"install", "--simulate", "--yes"}, machine.release, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    // Notices purple (magenta), warnings orange (yellow); info as it is.
    EXPECT_TRUE(Contains(run.screen, "\x1b[35mSimulate: std::filesystem::rename\x1b[0m")) << run.screen;
    EXPECT_TRUE(Contains(run.screen, "\x1b[33mBackup failed. Source file doesn't exist.\x1b[0m")) << run.screen;
    EXPECT_TRUE(Contains(run.screen, "\nTesting MOXI DLL...")) << run.screen;

    environment.Set("NO_COLOR", "1");
    run = RunAtTerminal({"install", "--simulate", "--yes"}, machine.release, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_TRUE(Contains(run.screen, "Simulate: std::filesystem::rename")) << run.screen;
    EXPECT_FALSE(Contains(run.screen, "\x1b[")) << run.screen;
}

} // namespace
