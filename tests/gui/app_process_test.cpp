// The program as a process: what it prints, which window it opens and the
// status it ends with. It runs on the test's display; its windows are found
// and answered from outside with xdotool, as a user would.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tempfolder.h"

namespace {

// A shell command's standard output; empty when it fails.
std::string Output(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// Text as one shell word.
std::string ShellWord(const std::string& text)
{
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The id of a window whose title holds this text (no regex characters),
// waiting up to 20 s for it.
std::string WaitForWindow(const std::string& title)
{
    return Output("timeout 20 xdotool search --sync --onlyvisible --name " + ShellWord(title) + " 2>/dev/null | head -n 1");
}

bool WindowExists(const std::string& title)
{
    return !Output("xdotool search --onlyvisible --name " + ShellWord(title) + " 2>/dev/null").empty();
}

void PressKey(const std::string& window, const std::string& key)
{
    const std::string id = window.substr(0, window.find('\n'));
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + id + " key " + key).c_str()), 0);
}

class Program {
public:
    explicit Program(const std::vector<std::string>& arguments, std::string program = MOXI_INSTALLER_EXE,
                     const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        pid = fork();
        if (pid == 0) {
            // The program's stderr goes to a file the test reads.
            std::freopen(errors.Path().c_str(), "w", stderr);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(program.data());
            std::vector<std::string> copies = arguments;
            for (std::string& argument : copies)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            std::_Exit(127);
        }
    }
    ~Program()
    {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // The exit status, or -1 when the program did not end within 20 s (it
    // is then killed).
    int Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Errors() const
    {
        std::ifstream file(errors.Path());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    struct ErrorFile {
        TempFolder folder;
        std::string Path() const { return (folder / "stderr.txt").string(); }
    } errors;
    pid_t pid = -1;
    bool ended = false;
};

int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(ProgramProcess, HelpAndBadOptionsPrintTheUsageOnceAndLaunchNothing)
{
    const std::string usage = "Usage: moxi-installer [-h] [--verbose] [-m <str>] [-s]\n"
                              "  -h, --help      \tshow this help message\n"
                              "  --verbose       \tgenerate verbose log messages\n"
                              "  -m, --mode=<str>\tChoose the mode the installer runs in.\n"
                              "  -s, --simulate  \tDo a simulated run of the (un)installation.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Case& c : {Case{{"--help"}, ""}, Case{{"-h"}, ""}, Case{{"--bogus"}, "Unknown long option 'bogus'\n"},
                          Case{{"--mode"}, "Option 'mode' requires a value.\n"},
                          Case{{"install"}, "Unexpected parameter 'install'\n"}}) {
        SCOPED_TRACE(c.arguments.front());
        Program program(c.arguments);
        // A dialog or a wizard would keep the process running.
        EXPECT_EQ(program.Wait(), 255);
        const std::string errors = program.Errors();
        EXPECT_EQ(errors, c.error + usage);
        EXPECT_EQ(Count(errors, "Usage:"), 1) << errors;
    }
}

TEST(ProgramProcess, CancelInTheQuestionEndsWithStatus255)
{
    Program program({});
    const std::string question = WaitForWindow("What's Up");
    ASSERT_FALSE(question.empty()) << "no \"What's Up?\" question";
    PressKey(question, "Escape");
    EXPECT_EQ(program.Wait(), 255);
    EXPECT_FALSE(WindowExists("MOXI Install Wizard"));
}

TEST(ProgramProcess, AClosedWizardEndsWithStatus255)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string title;
    };
    for (const Case& c : {Case{{"--mode", "install"}, "MOXI Install Wizard"},
                          Case{{"--mode", "uninstall", "--simulate"}, "Uninstall Wizard"}}) {
        SCOPED_TRACE(c.title);
        Program program(c.arguments);
        const std::string wizard = WaitForWindow(c.title);
        ASSERT_FALSE(wizard.empty()) << "no wizard";
        EXPECT_FALSE(WindowExists("What's Up")) << "asked although the mode was given";
        PressKey(wizard, "Escape"); // Cancel on the first page
        EXPECT_EQ(program.Wait(), 255);
    }
}

// An error the program cannot go on from, out of a wizard's handler: one
// box tells what is known, and once it is answered the process ends with
// 255 and the wizard is gone.
TEST(ProgramProcess, AnUnrecoverableErrorShowsOneBoxAndEndsWithStatus255)
{
    struct Case {
        std::string thrown;
        std::string message;
    };
    for (const Case& c : {Case{"bad_alloc", "MOXI Installer failed!: Out of memory (std::bad_alloc)"},
                          Case{"int", "MOXI Installer failed!: unknown error (a thrown int)"}}) {
        SCOPED_TRACE(c.thrown);
        Program program({"--mode", "uninstall"}, MOXI_FATAL_ERROR_APP, {{"MOXI_TEST_THROW", c.thrown}});
        const std::string wizard = WaitForWindow("Uninstall Wizard");
        ASSERT_FALSE(wizard.empty()) << "no wizard";
        PressKey(wizard, "Return"); // Next: the directories page detects the folders
        const std::string box = WaitForWindow("MOXI Installer Error");
        ASSERT_FALSE(box.empty()) << "no error box";
        EXPECT_TRUE(WindowExists("Uninstall Wizard")) << "ended before the box";
        PressKey(box, "Return");
        EXPECT_EQ(program.Wait(), 255);
        EXPECT_EQ(Count(program.Errors(), c.message + "\n"), 1) << program.Errors();
        EXPECT_FALSE(WindowExists("MOXI Installer Error"));
    }
}

// Memory that has run out and stays out: not even the message can be made,
// and on this system no box either. The fixed text says what happened, and
// the process still ends with 255 (the Windows build shows the fixed text in
// a box too: fatalerror-under-wine.sh).
TEST(ProgramProcess, MemoryThatStaysExhaustedEndsWithTheFixedTextAndStatus255)
{
    Program program({"--mode", "uninstall"}, MOXI_FATAL_ERROR_APP, {{"MOXI_TEST_THROW", "exhausted"}});
    const std::string wizard = WaitForWindow("Uninstall Wizard");
    ASSERT_FALSE(wizard.empty()) << "no wizard";
    PressKey(wizard, "Return"); // Next: the drive scan runs out of memory for good
    EXPECT_EQ(program.Wait(), 255);
    EXPECT_EQ(Count(program.Errors(), "MOXI Installer failed!: Out of memory\n"), 1) << program.Errors();
}

} // namespace
