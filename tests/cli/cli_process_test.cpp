// moxi-installer-cli as a process, as scripts and players run it: its exit
// status, what it prints and what it leaves on the disk.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "childprocess.h"
#include "climachine.h"
#include "environmentguard.h"
#include "tempfolder.h"
#include "loglines.h"
#include "platform/platform.h"
#include "readonlyfolder.h"
#include "tmpfsmount.h"
#include "waitingprogram.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <functional>

#include "platform/linux/wineregistry.h"
#endif

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class CliProcess : public testing::Test {
protected:
    void SetUp() override { machine.Make(); }

    ChildResult Run(const std::vector<std::string>& arguments) const
    {
        return RunChild(CliProgram(), arguments, machine.release);
    }

    // The game's folders gone, the registry value still there.
    void RemoveGameFolders()
    {
        fs::remove_all(machine.installDir);
        fs::remove_all(machine.docsDir.parent_path());
    }

    void RemoveRegistryValue()
    {
#ifdef _WIN32
        winetesting::Run({L"reg.exe", L"delete", L"HKLM\\SOFTWARE\\Maxis\\The Sims 4", L"/f", L"/reg:64"});
#else
        PutFile(machine.prefix / "system.reg", "WINE REGISTRY Version 2\n\n#arch=win64\n");
#endif
    }

    CliMachine machine;
};

TEST_F(CliProcess, DetectPrintsTheFoldersTheWizardShows)
{
    const ChildResult result = Run({"detect"});
    std::string expected;
#ifndef _WIN32
    expected += "wine-prefix: " + PathText(machine.prefix) + "\n";
#endif
    expected += "install-dir: " + PathText(machine.installDir) + "\n";
    expected += "docs-dir: " + PathText(machine.docsDir) + "\n";
    // The sample game was never started.
    expected += "enable-custom-content-and-mods: not set (no Options.ini: the game has not been started)\nscript-mods-allowed: not set (no Options.ini: the game has not been started)\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(CliProcess, DetectWithoutTheGameEndsWithStatus3)
{
    // The registry's folder is shown as found, as in the wizard, but it
    // does not look like the game's.
    RemoveGameFolders();
    ChildResult result = Run({"detect"});
    EXPECT_TRUE(Contains(result.out, "install-dir: " + PathText(machine.installDir) + "\n")) << result.out;
    EXPECT_TRUE(Contains(result.error, "does not appear to be a valid Sims 4 installation directory"))
        << result.error;
    EXPECT_TRUE(Contains(result.out, "docs-dir: not found\n")) << result.out;
    EXPECT_EQ(result.status, 3);

    RemoveRegistryValue();
    result = Run({"detect"});
    EXPECT_TRUE(Contains(result.out, "install-dir: not found\n")) << result.out;
    EXPECT_EQ(result.status, 3);
}

TEST_F(CliProcess, SimulatedInstallAndUninstallChangeNothing)
{
    const TreeSnapshot before = machine.Disk();
    const ChildResult install = Run({"install", "--simulate", "--yes"});
    EXPECT_EQ(install.status, 0) << install.out << install.error;
    EXPECT_TRUE(Contains(install.out, "Remember, MOXI is Experimental Software!")) << install.out;
    EXPECT_TRUE(Contains(install.out, "The software is provided \"as is\"")) << install.out;
    EXPECT_TRUE(install.out.ends_with(
        "Simulate: This is the end of the simulated installation. Absolutely nothing was changed.\n"))
        << install.out;

    // Nothing installed: a simulation reports the three removals and goes
    // through.
    const ChildResult uninstall = Run({"uninstall", "-s", "-y"});
    EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.error;
    EXPECT_TRUE(uninstall.out.ends_with(
        "Simulate: This is the end of the simulated uninstallation. Absolutely nothing was changed.\n"))
        << uninstall.out;
    EXPECT_FALSE(Contains(uninstall.out, "Remember, MOXI")) << "the warning belongs to the installation";
    EXPECT_EQ(machine.Disk(), before);
}

// A real process of the game (in the game's folder, where the Windows build
// looks): a real run ends with status 4 before anything changes; a
// simulated one goes on with the warning first in its log; once the game
// has ended the installation goes through.
TEST_F(CliProcess, ARunningGameEndsARealRunWithStatus4AndASimulatedOneWarns)
{
    fs::remove(machine.installDir / GameBinDir / GameExecutable);
    WaitingProgram game(machine.installDir / GameBinDir / GameExecutable);
    const TreeSnapshot before = machine.Disk();
    for (const char* command : {"install", "uninstall"}) {
        const ChildResult refused = Run({command, "--yes"});
        EXPECT_EQ(refused.status, 4) << command << "\n" << refused.out << refused.error;
        EXPECT_TRUE(Contains(refused.error, "The Sims 4 is running")) << refused.error;
    }
    EXPECT_EQ(machine.Disk(), before);

    const ChildResult simulated = Run({"install", "--simulate", "--yes"});
    EXPECT_EQ(simulated.status, 0) << simulated.out << simulated.error;
    const std::size_t warning = simulated.out.find("The Sims 4 is running: a real run would ask to close it.\n");
    ASSERT_NE(warning, std::string::npos) << simulated.out;
    EXPECT_LT(warning, simulated.out.find("Sims 4 Install Dir: ")) << simulated.out;
    EXPECT_EQ(machine.Disk(), before);

    game.End();
    const ChildResult install = Run({"install", "--yes"});
    EXPECT_EQ(install.status, 0) << install.out << install.error;
    EXPECT_FALSE(Contains(install.out, "The Sims 4 is running")) << install.out;
    EXPECT_TRUE(machine.DllInstalled());
}

TEST_F(CliProcess, InstallAndUninstallMoveTheItemsAndFailuresEndWithStatus1)
{
    const ChildResult install = Run({"install", "--yes"});
    EXPECT_EQ(install.status, 0) << install.out << install.error;
    EXPECT_TRUE(install.out.ends_with("Installation complete. Looks like everything worked ok.\n")) << install.out;
    EXPECT_TRUE(machine.DllInstalled() && machine.DataInstalled() && machine.ModInstalled());
    EXPECT_FALSE(fs::exists(machine.release / DllItem));

    // The release has gone into the game: a second installation fails
    // before it changes anything.
    TreeSnapshot before = machine.Disk();
    const ChildResult again = Run({"install", "--yes"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(Contains(again.out, "Installer failed!: Unable to load the MOXI DLL\n")) << again.out;
    EXPECT_TRUE(Contains(again.out, "MOXI is installed: an earlier installation from ")) << again.out;
    EXPECT_TRUE(Contains(again.error, "unpack the MOXI download again")) << again.error;
    EXPECT_EQ(machine.Disk(), before);

    const ChildResult uninstall = Run({"uninstall", "--yes"});
    EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.error;
    EXPECT_TRUE(uninstall.out.ends_with("Uninstallation complete. Thanks for trying MOXI.\n")) << uninstall.out;
    EXPECT_FALSE(machine.DllInstalled() || machine.DataInstalled() || machine.ModInstalled());
    EXPECT_TRUE(fs::is_directory(machine.docsDir / "Mods"));

    // Nothing left to remove: the engine raises, the log says so.
    before = machine.Disk();
    const ChildResult nothingLeft = Run({"uninstall", "--yes"});
    EXPECT_EQ(nothingLeft.status, 1);
    EXPECT_TRUE(Contains(nothingLeft.out, "Uninstaller failed!: Unable to remove file: file doesn't exist\n"))
        << nothingLeft.out;
    EXPECT_EQ(machine.Disk(), before);
}

// Another program's d3d11.dll, a real PE file: under Wine the prefix's own
// dxgi.dll; in the sample prefix one of its system libraries with bytes of
// its own, since they all share the release DLL's headers.
std::string OtherProgramsDllBytes([[maybe_unused]] const CliMachine& machine)
{
#ifdef _WIN32
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
    return FileBytes(fs::path(system) / "dxgi.dll");
#else
    return FileBytes(machine.prefix / "drive_c" / "windows" / "system32" / "gdi32.dll") + "another program";
#endif
}

// Another program's DLL in the game's binary folder, a real PE file (under
// Wine the prefix's own dxgi.dll; in the sample prefix one of its system
// libraries with bytes of its own, since they all share the release DLL's
// headers): the installation keeps it beside MOXI's, the uninstallation makes
// it d3d11.dll again, byte for byte.
TEST_F(CliProcess, AnotherProgramsDllIsKeptAndComesBackAfterTheUninstallation)
{
    const std::string otherBytes = OtherProgramsDllBytes(machine);
    const fs::path dll = machine.installDir / GameBinDir / DllItem;
    const fs::path kept = machine.installDir / GameBinDir / "d3d11.dll.before-moxi";
    PutFile(dll, otherBytes);
    const std::string moxiBytes = FileBytes(machine.release / DllItem);
    ASSERT_TRUE(otherBytes.starts_with("MZ"));
    ASSERT_NE(otherBytes, moxiBytes);

    const ChildResult install = Run({"install", "--yes"});
    EXPECT_EQ(install.status, 0) << install.out << install.error;
    EXPECT_TRUE(Contains(install.out, "Keeping another program's DLL \"" + PathText(dll) + "\" as \"" +
                                          PathText(kept) + "\"\n"))
        << install.out;
    EXPECT_FALSE(Contains(install.out, "Replacing file \"" + PathText(dll))) << install.out;
    EXPECT_EQ(FileBytes(kept), otherBytes);
    EXPECT_EQ(FileBytes(dll), moxiBytes);

    const ChildResult uninstall = Run({"uninstall", "--yes"});
    EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.error;
    EXPECT_TRUE(Contains(uninstall.out, "Putting back another program's DLL \"" + PathText(kept) + "\" as \"" +
                                            PathText(dll) + "\"\n"))
        << uninstall.out;
    EXPECT_EQ(FileBytes(dll), otherBytes);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(machine.DataInstalled() || machine.ModInstalled());
}

// Another program's DLL and no MOXI: an uninstallation leaves it where it is
// and says so (and, with nothing of MOXI there, ends as before with nothing
// to remove); after an installation and its uninstallation, an uninstallation
// run again leaves the DLL it gave back. It is d3d11.dll, byte for byte,
// after each.
TEST_F(CliProcess, AnotherProgramsDllOutlivesEveryUninstallation)
{
    const std::string otherBytes = OtherProgramsDllBytes(machine);
    const fs::path dll = machine.installDir / GameBinDir / DllItem;
    PutFile(dll, otherBytes);
    const std::string leftAlone = "Leaving \"" + PathText(dll) + "\" in place: it is taken to be another program's DLL";

    const ChildResult withoutMoxi = Run({"uninstall", "--yes"});
    EXPECT_EQ(withoutMoxi.status, 1) << withoutMoxi.out << withoutMoxi.error;
    EXPECT_TRUE(Contains(withoutMoxi.out, leftAlone)) << withoutMoxi.out;
    EXPECT_TRUE(Contains(withoutMoxi.out, "Uninstaller failed!: Unable to remove file: file doesn't exist\n"))
        << withoutMoxi.out;
    EXPECT_EQ(FileBytes(dll), otherBytes);

    const ChildResult install = Run({"install", "--yes"});
    EXPECT_EQ(install.status, 0) << install.out << install.error;
    const ChildResult uninstall = Run({"uninstall", "--yes"});
    EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.error;
    EXPECT_EQ(FileBytes(dll), otherBytes);
    const ChildResult again = Run({"uninstall", "--yes"});
    EXPECT_TRUE(Contains(again.out, leftAlone)) << again.out;
    EXPECT_EQ(FileBytes(dll), otherBytes);
    // Nothing of MOXI's is left beside it.
    EXPECT_FALSE(fs::exists(machine.installDir / GameBinDir / "d3d11.dll.before-moxi"));
    EXPECT_FALSE(fs::exists(machine.installDir / GameBinDir / "d3d11.dll.moxi-record"));
}

#ifndef _WIN32
// The program killed (SIGKILL, from outside) just before its N-th call of
// each system call that changes the disk, for every N of a whole
// installation: the next install puts the interrupted one right and then
// installs as a clean one does, and an uninstallation after it leaves no
// MOXI file and no set-aside or hidden file.
TEST_F(CliProcess, KilledMidWayTheNextInstallAndUninstallGoCleanly)
{
    const fs::path strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no strace to kill the program with";
    const TreeSnapshot before = machine.Disk();
    ASSERT_EQ(Run({"install", "--yes"}).status, 0);
    const TreeSnapshot clean = machine.Disk();
    ASSERT_EQ(Run({"uninstall", "--yes"}).status, 0);
    fs::remove_all(machine.release);
    machine.Make();
    ASSERT_EQ(machine.Disk(), before);

    // LeakSanitizer cannot work under strace and would end every traced run
    // of a sanitized build with 1.
    EnvironmentGuard environment;
    environment.Set("ASAN_OPTIONS", "detect_leaks=0");
    int kills = 0;
    for (const std::string call : {"renameat2", "mkdir", "unlink", "fdatasync"}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(call + " #" + std::to_string(n));
            fs::remove_all(machine.release);
            machine.Make();
            ASSERT_EQ(machine.Disk(), before);
            const ChildResult killed =
                RunChild(strace, {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                  "inject=" + call + ":signal=KILL:when=" + std::to_string(n), PathText(CliProgram()),
                                  "install", "--yes"},
                         machine.release);
            if (killed.status == 0)
                break; // fewer calls than n: the run went through
            ++kills;
            // Killed once it had gone through (removing its journal): it
            // is installed, and the release is spent as after any
            // installation.
            if (machine.Disk() != clean) {
                const ChildResult again = Run({"install", "--yes"});
                ASSERT_EQ(again.status, 0) << again.out << again.error;
                EXPECT_EQ(machine.Disk(), clean) << again.out;
            }
            const ChildResult uninstall = Run({"uninstall", "--yes"});
            EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.error;
            EXPECT_FALSE(machine.DllInstalled() || machine.DataInstalled() || machine.ModInstalled());
            for (const auto& [path, what] : machine.Disk())
                EXPECT_TRUE(path.find(".~moxi") == std::string::npos && path.find(".moxi-undo") == std::string::npos &&
                            path.find(".partial") == std::string::npos)
                    << path;
            ASSERT_LT(n, 200);
        }
    }
    std::cout << kills << " kills" << std::endl;
    EXPECT_GT(kills, 4);
}
#endif

#ifndef _WIN32
// Run as root into a player's prefix (`sudo -E`, a root shell): what the run
// makes there (its folders, Sidecar.ini, the DLL's record, the backup of the
// settings, Options.ini written anew) is the player's, as the folders it
// lies in are, so that the game and the player's own later runs can change
// and remove it.
TEST_F(CliProcess, AsRootWhatItMakesInThePlayersFoldersIsThePlayers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, as a run under sudo has";
    constexpr uid_t player = 65534;
    constexpr gid_t group = 65534;
    PutFile(machine.docsDir / "MOXI" / "Settings.ini", "[the player's]\n");
    PutFile(machine.docsDir / "Options.ini", "[options]\nmodsdisabled = 1\nscriptmodsenabled = 0\n");
    PutFile(machine.release / DataItem / "Presets" / "Calm.ini", "[calm]\n");
    const auto entries = [](const fs::path& root) {
        std::vector<fs::path> all{root};
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
            all.push_back(entry.path());
        return all;
    };
    for (const fs::path& root : {machine.prefix, machine.release})
        for (const fs::path& entry : entries(root))
            ASSERT_EQ(lchown(entry.c_str(), player, group), 0) << entry;

    const ChildResult result = Run({"install", "--yes", "--enable-mods"});
    ASSERT_EQ(result.status, 0) << result.out << result.error;
    for (const fs::path& made :
         {machine.docsDir / DataItem / "Sidecar.ini", machine.docsDir / DataItem / "Settings.ini.backup",
          machine.docsDir / DataItem / "Presets", machine.docsDir / "Mods" / ModItem,
          machine.installDir / GameBinDir / "d3d11.dll.moxi-record"})
        EXPECT_TRUE(fs::exists(made)) << made;
    EXPECT_TRUE(Contains(FileBytes(machine.docsDir / "Options.ini"), "modsdisabled = 0"));
    for (const fs::path& entry : entries(machine.prefix)) {
        struct stat status {};
        ASSERT_EQ(lstat(entry.c_str(), &status), 0) << entry;
        EXPECT_EQ(status.st_uid, player) << entry;
        EXPECT_EQ(status.st_gid, group) << entry;
    }
}
#endif

TEST_F(CliProcess, AFolderThatDoesNotLookRightNeedsForce)
{
    const fs::path elsewhere = machine.temp / "Elsewhere";
    fs::create_directories(elsewhere);
    const TreeSnapshot before = machine.Disk();

    const ChildResult refused = Run({"install", "--simulate", "--yes", "--install-dir", PathText(elsewhere)});
    EXPECT_EQ(refused.status, 3);
    EXPECT_TRUE(Contains(refused.error, "does not appear to be a valid Sims 4 installation directory")) << refused.error;
    EXPECT_TRUE(Contains(refused.error, "--force")) << refused.error;
    EXPECT_FALSE(Contains(refused.out, "Sims 4 Install Dir:")) << "the procedure ran";

    const ChildResult forced =
        Run({"install", "--simulate", "--yes", "--force", "--install-dir", PathText(elsewhere)});
    EXPECT_EQ(forced.status, 0) << forced.out << forced.error;
    EXPECT_TRUE(Contains(forced.out, "Sims 4 Install Dir: " + PathText(elsewhere) + "\n")) << forced.out;
    EXPECT_TRUE(Contains(forced.out, "Specified Sims 4 installation directory does not appear to be valid\n"));
    EXPECT_EQ(machine.Disk(), before);
}

// `moxi-installer-cli install --yes | head -n 1`: the reader goes after the
// first line while the program is still writing. The run goes on to its
// end and its status is the run's: 0 for the installation, 1 for a second
// one that fails.
TEST_F(CliProcess, AnOutputClosedMidRunDoesNotStopTheRun)
{
    const ChildResult whole = Run({"install", "--simulate", "--yes"});
    ASSERT_GT(whole.out.size(), SmallPipeBytes + 1024) << "the program must still be writing when the reader goes";
    const std::string firstLine = whole.out.substr(0, whole.out.find('\n'));

    const ChildResult install = RunChildUntilFirstLine(CliProgram(), {"install", "--yes"}, machine.release);
    EXPECT_EQ(install.status, 0) << install.error;
    EXPECT_EQ(install.out, firstLine);
    EXPECT_TRUE(machine.DllInstalled() && machine.DataInstalled() && machine.ModInstalled());
    EXPECT_TRUE(fs::exists(machine.docsDir / DataItem / "Sidecar.ini"));
    EXPECT_FALSE(fs::exists(machine.release / DllItem));

    const ChildResult again = RunChildUntilFirstLine(CliProgram(), {"install", "--yes"}, machine.release);
    EXPECT_EQ(again.status, 1) << again.error;
}

// A relative folder is taken from the current folder, and the run and
// Sidecar.ini (which Sidecar reads from a folder of its own) get it
// absolute, as the wizard's folder dialog gives it.
TEST_F(CliProcess, RelativeFoldersAreMadeAbsolute)
{
    const fs::path installDir = machine.installDir.parent_path(); // without the closing separator
    const fs::path up = fs::path("..") / "..";
    const fs::path relativeInstallDir =
        up / machine.temp.Path().filename() / installDir.lexically_relative(machine.temp.Path());
    const fs::path relativeDocsDir = machine.docsDir.lexically_relative(machine.release);
    ASSERT_TRUE(relativeInstallDir.is_relative() && relativeDocsDir.is_relative());

    const ChildResult result = Run({"install", "--yes", "--install-dir", PathText(relativeInstallDir), "--docs-dir",
                                    PathText(relativeDocsDir)});
    ASSERT_EQ(result.status, 0) << result.out << result.error;
    EXPECT_TRUE(Contains(result.out, "Sims 4 Install Dir: " + PathText(installDir) + "\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "Sims 4 Documents Dir: " + PathText(machine.docsDir) + "\n")) << result.out;

#ifdef _WIN32
    std::string windowsFolder;
    for (const char c : PathText(installDir))
        windowsFolder += c == '\\' ? std::string("\\\\") : std::string(1, c);
#else
    // Natively the folder as the game's prefix names it.
    const std::string windowsFolder = "C:\\\\Games\\\\The Sims 4";
#endif
    EXPECT_EQ(FileBytes(machine.docsDir / DataItem / "Sidecar.ini"),
              "[general]\r\ninstallDirectory = \"" + windowsFolder + "\"");
}

#ifdef __linux__
// A --log file on a disk that runs full during the run: the run goes on to
// its end (the log is on standard output), then the status is 5, which
// tells a finished run from one that changed nothing (2), and the reason
// is told.
TEST_F(CliProcess, ALogFileThatRunsOutOfSpaceEndsWithStatus5)
{
    const fs::path small = machine.temp / "small";
    TmpfsMount disk(small, "size=4k");
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    const fs::path log = small / "log.html";
    const ChildResult result = Run({"install", "--yes", "--log", PathText(log)});
    EXPECT_EQ(result.status, 5) << result.out << result.error;
    EXPECT_TRUE(Contains(result.error, "Writing the log file " + QuotedPathText(log) + " failed: " +
                                           std::make_error_code(std::errc::no_space_on_device).message()))
        << result.error;
    EXPECT_TRUE(result.out.ends_with("Installation complete. Looks like everything worked ok.\n")) << result.out;
    EXPECT_TRUE(machine.DllInstalled() && machine.DataInstalled() && machine.ModInstalled());
    EXPECT_GT(FileBytes(log).size(), 0u) << "the log as far as it fitted";

    // A failed run (the release is spent now) keeps its own status 1 when
    // its log file fails too.
    const ChildResult failed = Run({"install", "--yes", "--log", "/dev/full"});
    EXPECT_EQ(failed.status, 1) << failed.out << failed.error;
    EXPECT_TRUE(Contains(failed.error, "Writing the log file \"/dev/full\" failed")) << failed.error;
}

// A --log target that refuses some writes and then takes the rest (a
// network share that comes back, a disk freed again): the page is
// incomplete all the same, so the run ends with 5 although the last writes
// and the closing went through. strace makes the log file's second and
// third writes fail and no other.
TEST_F(CliProcess, ALogFileThatFailsSomeWritesAndThenTakesTheRestEndsWithStatus5)
{
    const fs::path strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no strace to make the log's writes fail with";
    EnvironmentGuard environment;
    environment.Set("ASAN_OPTIONS", "detect_leaks=0"); // LeakSanitizer cannot work under strace
    const fs::path log = machine.temp / "log.html";
    const ChildResult result =
        RunChild(strace, {"-f", "-qq", "-o", "/dev/null", "-P", PathText(log), "-e", "trace=write", "-e",
                          "inject=write:error=EIO:when=2..3", PathText(CliProgram()), "install", "--yes", "--log",
                          PathText(log)},
                 machine.release);
    EXPECT_EQ(result.status, 5) << result.out << result.error;
    EXPECT_TRUE(Contains(result.error, "Writing the log file " + QuotedPathText(log) + " failed: " +
                                           std::make_error_code(std::errc::io_error).message()))
        << result.error;
    EXPECT_TRUE(machine.DllInstalled() && machine.DataInstalled() && machine.ModInstalled());
    EXPECT_TRUE(FileBytes(log).ends_with("</body></html>\n")) << "the writes after the failed ones went through";
}

// --log names something that is no plain file of its own: the null device,
// a FIFO, standard output sent into a file, a process substitution. The
// program writes into what it opened and never empties or reopens it by
// name, so each gets the whole page (as a plain file does) and the run ends
// with 0. The shell runs the program as $0, with the temporary folder as $1.
struct LogTargetCase {
    const char* name;
    const char* script;
    const char* page; // the file in $1 that ends up with the page; none: nothing to read
};

TEST_F(CliProcess, TheLogGoesWholeIntoPipesDevicesAndStandardOutput)
{
    const fs::path reference = machine.temp / "reference.html";
    const ChildResult plain = Run({"install", "--simulate", "--yes", "--log", PathText(reference)});
    ASSERT_EQ(plain.status, 0) << plain.error;
    const std::string page = FileBytes(reference);
    ASSERT_TRUE(page.ends_with("</body></html>\n")) << page;

    const std::vector<LogTargetCase> cases = {
        {"the null device", R"("$0" install --simulate --yes --log /dev/null)", nullptr},
        {"a FIFO", R"(mkfifo "$1/fifo" && { cat "$1/fifo" > "$1/page.html" & }
                      "$0" install --simulate --yes --log "$1/fifo"; status=$?; wait; exit $status)",
         "page.html"},
        // The shell keeps its end of the pipe open while it runs; in a
        // subshell that becomes the program, the pipe ends with it.
        {"a process substitution",
         R"((exec "$0" install --simulate --yes --log >(cat > "$1/page.html"; : > "$1/read"))
            status=$?; until [ -e "$1/read" ]; do sleep 0.1; done; exit $status)",
         "page.html"},
        {"standard output sent into a file", R"("$0" install --simulate --yes --log /dev/stdout > "$1/out.txt")",
         "out.txt"},
        {"standard output appended to a file",
         R"(echo earlier > "$1/out.txt"; "$0" install --simulate --yes --log /dev/stdout >> "$1/out.txt")", "out.txt"},
    };
    for (const LogTargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ChildResult result =
            RunChild("/bin/bash", {"-c", c.script, PathText(CliProgram()), PathText(folder.Path())}, machine.release);
        EXPECT_EQ(result.status, 0) << result.out << result.error;
        EXPECT_EQ(result.error, "");
        if (c.page == nullptr)
            continue;
        const std::string got = FileBytes(folder / c.page);
        if (std::string_view(c.page) != "out.txt") {
            EXPECT_EQ(got, page);
            continue;
        }
        // Standard output and the page in one file, line after line: none
        // written over, no hole of NUL bytes where the file was emptied.
        EXPECT_EQ(got.find('\0'), std::string::npos);
        std::string html;
        std::string text;
        for (const std::string& line : Lines(got))
            (line.starts_with("<") ? html : text) += line + "\n";
        EXPECT_EQ(html, page);
        const std::string earlier = Contains(c.name, "appended") ? "earlier\n" : "";
        EXPECT_EQ(text, earlier + plain.out);
    }
}
#endif

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* told;
};

TEST_F(CliProcess, RefusalsEndWithTheirStatusAndChangeNothing)
{
    const std::string log = PathText(machine.temp / "log.html");
    const std::string nowhere = PathText(machine.temp / "nowhere");
    const std::vector<Refusal> refusals = {
        {"no --yes and no terminal", {"install", "--log", log}, 2, "give --yes"},
        {"uninstall: no --yes and no terminal", {"uninstall"}, 2, "give --yes"},
        {"documents folder not valid", {"install", "--yes", "--docs-dir", nowhere, "--log", log}, 3, "--docs-dir"},
        {"log file in a folder that is not there", {"install", "--yes", "--log", nowhere + "/log.html"}, 2,
         "Cannot write the log file"},
        {"unknown option", {"install", "--yes", "--everything"}, 2, "--everything"},
        {"no command", {}, 2, "subcommand"},
    };
    const TreeSnapshot before = machine.Disk();
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const ChildResult result = Run(refusal.arguments);
        EXPECT_EQ(result.status, refusal.status) << result.out << result.error;
        EXPECT_TRUE(Contains(result.error, refusal.told)) << result.error;
        EXPECT_FALSE(Contains(result.out, "Sims 4 Install Dir:")) << "the procedure ran";
        EXPECT_EQ(machine.Disk(), before);
        EXPECT_FALSE(fs::exists(machine.temp / "log.html")) << "a log file of a run that never began";
    }

    // A log file that is there already stays as it was.
    const fs::path oldLog = machine.temp / "old.html";
    PutFile(oldLog, "an earlier log");
    EXPECT_EQ(Run({"install", "--log", PathText(oldLog)}).status, 2);
    EXPECT_EQ(FileBytes(oldLog), "an earlier log");
}

TEST_F(CliProcess, TheLogFileIsTheHtmlPageAndStandardOutputItsLinesAsText)
{
    // An earlier, longer log in the file is replaced whole.
    const fs::path log = machine.temp / "log.html";
    PutFile(log, std::string(100000, '#'));
    const ChildResult result = Run({"install", "--simulate", "--yes", "--log", PathText(log)});
    ASSERT_EQ(result.status, 0) << result.error;

    const std::string page = FileBytes(log);
    EXPECT_TRUE(page.starts_with("<html><body>\n<font face=\"Courier New\">Sims 4 Install Dir: ")) << page;
    EXPECT_TRUE(page.ends_with("</i></font><br />\n</body></html>\n")) << page;
    std::vector<std::string> messages;
    for (const LogLine& line : LogLines(page)) {
        ASSERT_NE(line.level, LogLevel::Unreadable) << line.text;
        messages.push_back(line.text);
    }
    // Standard output ends with the same lines, plain: no terminal, so no
    // colours.
    const std::vector<std::string> out = Lines(result.out);
    ASSERT_GE(out.size(), messages.size());
    EXPECT_EQ(std::vector<std::string>(out.end() - static_cast<std::ptrdiff_t>(messages.size()), out.end()), messages);
    EXPECT_FALSE(Contains(result.out, "\x1b[")) << "colours without a terminal";
}

#ifndef _WIN32
// Two Bottles prefixes both hold the game; detection takes the first. The
// player names the second's game: its Documents folder, its system folder
// (the library check) and its drive letters (Sidecar's path) are used.
TEST(CliPrefixes, TheRunFollowsTheInstallationFolderNamedOnTheCommandLine)
{
    TempFolder temp;
    EnvironmentGuard environment;
    const fs::path home = temp / "home";
    const fs::path bottles = home / ".local" / "share" / "bottles" / "bottles";
    const fs::path release = temp / "release";
    for (const auto& [prefix, releaseFolder] : {std::pair{bottles / "A", release}, std::pair{bottles / "B", fs::path()}}) {
        const std::string command = "bash '" MOXI_SAMPLE_PREFIX_SCRIPT "' '" + PathText(prefix) + "'" +
                                    (releaseFolder.empty() ? "" : " '" + PathText(releaseFolder) + "'") + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    environment.Set("HOME", PathText(home));
    for (const char* variable : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "USER"})
        environment.Unset(variable);
    const auto documents = [](const fs::path& prefix) {
        return prefix / "drive_c" / "users" / "steamuser" / "Documents" / "Electronic Arts" / "The Sims 4";
    };
    const fs::path settled = bottles / "B" / "drive_c" / "Games" / "The Sims 4" / "";

    const ChildResult detected = RunChild(CliProgram(), {"detect"}, release);
    EXPECT_TRUE(Contains(detected.out, "wine-prefix: " + PathText(bottles / "A") + "\n")) << detected.out;

    const ChildResult result = RunChild(CliProgram(), {"install", "--yes", "--install-dir", PathText(settled)}, release);
    EXPECT_EQ(result.status, 0) << result.out << result.error;
    EXPECT_TRUE(Contains(result.out, "docs-dir: " + PathText(documents(bottles / "B")) + "\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "\"" + PathText(bottles / "B" / "drive_c" / "windows" / "system32") + "/"))
        << result.out;
    EXPECT_FALSE(Contains(result.out, PathText(bottles / "A"))) << result.out;
    EXPECT_EQ(FileBytes(documents(bottles / "B") / "MOXI" / "Sidecar.ini"),
              "[general]\r\ninstallDirectory = \"C:\\\\Games\\\\The Sims 4\\\\\"");
}

// A Steam prefix whose registry names the game, and a Heroic prefix after
// it that holds the game too: the Steam prefix's registry is read up to
// exactly the size limit; one byte more, a pipe, a folder or a file that
// cannot be opened (a link to itself: no permission refuses root) is passed
// over and the search goes on to the Heroic prefix.
TEST(CliPrefixes, ARegistryThatCannotBeReadLeavesTheSearchToTheNextPrefix)
{
    TempFolder temp;
    EnvironmentGuard environment;
    const fs::path home = temp / "home";
    const fs::path steam = home / ".local" / "share" / "Steam" / "steamapps" / "compatdata" / "1222670" / "pfx";
    const fs::path heroic = home / "Games" / "Heroic" / "Prefixes" / "Sims";
    for (const fs::path& prefix : {steam, heroic}) {
        const std::string command = "bash '" MOXI_SAMPLE_PREFIX_SCRIPT "' '" + PathText(prefix) + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    PutFile(home / ".config" / "heroic" / "GamesConfig" / "Sims4.json",
            "{\"Sims4\": {\"winePrefix\": \"" + PathText(heroic) + "\"}}");
    environment.Set("HOME", PathText(home));
    for (const char* variable : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "USER"})
        environment.Unset(variable);
    const fs::path registry = steam / "system.reg";
    const std::string text = FileBytes(registry);

    struct Case {
        const char* what;
        std::function<void()> make;
        fs::path chosen;
    };
    const auto sized = [&](std::size_t size) {
        return [&, size] {
            PutFile(registry, text);
            fs::resize_file(registry, size);
        };
    };
    const std::vector<Case> cases = {
        {"exactly the size limit", sized(MaxRegistryFileBytes), steam},
        {"one byte past it", sized(MaxRegistryFileBytes + 1), heroic},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0); }, heroic},
        {"a folder", [&] { fs::create_directory(registry); }, heroic},
        {"a link to itself", [&] { fs::create_symlink("system.reg", registry); }, heroic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(registry);
        c.make();
        const ChildResult result = RunChild(CliProgram(), {"detect"}, temp.Path());
        EXPECT_EQ(result.status, 0) << result.out << result.error;
        EXPECT_EQ(result.out, "wine-prefix: " + PathText(c.chosen) + "\ninstall-dir: " +
                                  PathText(c.chosen / "drive_c" / "Games" / "The Sims 4" / "") + "\ndocs-dir: " +
                                  PathText(c.chosen / "drive_c" / "users" / "steamuser" / "Documents" /
                                           "Electronic Arts" / "The Sims 4") +
                                  "\n" + "enable-custom-content-and-mods: not set (no Options.ini: the game has not been started)\nscript-mods-allowed: not set (no Options.ini: the game has not been started)\n");
    }
}
#endif

TEST(CliCommandLine, HelpAndVersionEndWith0AndHelpListsTheExitStatuses)
{
    TempFolder folder;
    const ChildResult help = RunChild(CliProgram(), {"--help"}, folder.Path());
    EXPECT_EQ(help.status, 0);
    for (const char* part :
         {"detect", "install", "uninstall", "Exit status:", "  0  done", "  1  ", "  2  ", "  3  ", "  4  The Sims 4"})
        EXPECT_TRUE(Contains(help.out, part)) << part << "\nnot in\n" << help.out;
    const ChildResult installHelp = RunChild(CliProgram(), {"install", "--help"}, folder.Path());
    for (const char* option : {"--simulate", "--install-dir", "--docs-dir", "--force", "--yes", "--log", "--enable-mods"})
        EXPECT_TRUE(Contains(installHelp.out, option)) << option;

    const ChildResult version = RunChild(CliProgram(), {"--version"}, folder.Path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "moxi-installer-cli " MOXI_PROJECT_VERSION "\n");
}

// Documents that cannot take the installation: on a second drive that is
// nearly full, or refusing writes (with or without Windows Security's
// Controlled folder access on). The program ends with status 1, names the
// cause at its end, and the game, Documents and the release are as they
// were. Natively a small tmpfs and chattr +i; under Wine the drive and the
// folder that scripts/lib/wine-session.sh makes.
struct RefusedDocumentsCase {
    const char* name;
    bool fullDrive;              // else a folder under Documents refuses changes
    bool controlledFolderAccess; // on in the registry (Windows only)
    const char* hint;            // in the closing hint, on standard error
    bool throughALink = false;   // the full drive reached through a link to a folder on it
    bool allowedApp = false;     // this program on Controlled folder access's allowed apps
};
void PrintTo(const RefusedDocumentsCase& c, std::ostream* out) { *out << c.name; }

class RefusedDocuments : public CliProcess, public testing::WithParamInterface<RefusedDocumentsCase> {
protected:
#ifdef _WIN32
    static constexpr const wchar_t* DefenderKey =
        L"HKLM\\SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";
    void TearDown() override
    {
        if (GetParam().controlledFolderAccess)
            winetesting::Run({L"reg.exe", L"delete", DefenderKey, L"/f", L"/reg:64"});
    }
#endif
};

TEST_P(RefusedDocuments, ChangeNothingAndNameTheCause)
{
    const RefusedDocumentsCase& c = GetParam();
    fs::path drive;
    fs::path docsDir = machine.docsDir;
#ifdef _WIN32
    if (c.controlledFolderAccess) {
        ASSERT_EQ(winetesting::Run({L"reg.exe", L"add", DefenderKey, L"/v", L"EnableControlledFolderAccess", L"/t",
                                    L"REG_DWORD", L"/d", L"1", L"/f", L"/reg:64"}),
                  std::optional<DWORD>(0));
    }
    if (c.allowedApp) {
        ASSERT_EQ(winetesting::Run({L"reg.exe", L"add", std::wstring(DefenderKey) + L"\\AllowedApplications", L"/v",
                                    CliProgram().wstring(), L"/t", L"REG_DWORD", L"/d", L"0", L"/f", L"/reg:64"}),
                  std::optional<DWORD>(0));
    }
    std::optional<winetesting::RemoveAfterwards> onDrive;
    if (c.fullDrive) {
        const auto letter = winetesting::SmallDrive();
        if (!letter)
            GTEST_SKIP() << "no small drive: run through scripts/lib/wine-session.sh as root";
        drive = CurrentPlatform().DriveRoot(*letter);
        docsDir = drive / "Electronic Arts" / "The Sims 4";
        onDrive.emplace(drive / "Electronic Arts");
        if (c.throughALink) {
            const auto link = winetesting::LinkToSmallDrive();
            if (!link)
                GTEST_SKIP() << "no link to the small drive: run through scripts/lib/wine-session.sh as root";
            docsDir = *link / "Electronic Arts" / "The Sims 4";
            onDrive.emplace(*link / "Electronic Arts");
        }
    } else {
        const auto refusing = winetesting::RefusingFolder();
        if (!refusing)
            GTEST_SKIP() << "no refusing folder: run through scripts/lib/wine-session.sh as root";
        docsDir = *refusing / "The Sims 4";
    }
#else
    if (c.controlledFolderAccess)
        GTEST_SKIP() << "Controlled folder access is Windows Security's";
    std::optional<TmpfsMount> small;
    if (c.fullDrive) {
        drive = machine.temp / "Second Drive";
        small.emplace(drive, "size=64k");
        if (!small->Mounted())
            GTEST_SKIP() << small->WhyNot();
        docsDir = drive / "Electronic Arts" / "The Sims 4";
        if (c.throughALink) {
            fs::create_directory_symlink(drive, machine.temp / "Linked Documents");
            docsDir = machine.temp / "Linked Documents" / "Electronic Arts" / "The Sims 4";
        }
    }
#endif
    if (c.fullDrive) {
        fs::create_directories(docsDir / "Mods");
        PutFile(machine.release / DataItem / "Textures" / "LUT.png", std::string(400000, 't'));
    }
    const TreeSnapshot before = machine.Disk();
    const TreeSnapshot driveBefore = c.fullDrive ? SnapshotTree(drive) : TreeSnapshot{};
    ChildResult result;
    {
#ifndef _WIN32
        std::optional<ReadOnlyFolder> refusing;
        if (!c.fullDrive) {
            refusing.emplace(docsDir / "Mods");
            if (!refusing->Active())
                GTEST_SKIP() << refusing->WhyNot();
        }
#endif
        result = Run({"install", "--yes", "--force", "--docs-dir", PathText(docsDir)});
    }

    EXPECT_EQ(result.status, 1) << result.out << result.error;
    EXPECT_TRUE(Contains(result.out, "Installer failed!: ")) << result.out;
    EXPECT_FALSE(Contains(result.out, "Installation complete.")) << result.out;
    EXPECT_TRUE(Contains(result.error, c.hint)) << result.error;
    if (c.fullDrive) {
        // The drive the folder lies on, named before any change.
        EXPECT_TRUE(Contains(result.error, "The drive " + QuotedPathText(drive) + " is too full")) << result.error;
        EXPECT_FALSE(Contains(result.out, "Putting back ")) << result.out;
    } else {
        // The DLL had gone into the game before Documents refused.
        EXPECT_TRUE(Contains(result.out, "Putting back ")) << result.out;
        EXPECT_TRUE(Lines(result.out).back() == "The game and the MOXI release are as they were before the installation.")
            << result.out;
    }
    EXPECT_EQ(machine.Disk(), before);
    if (c.fullDrive) {
        EXPECT_EQ(SnapshotTree(drive), driveBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDocuments,
    testing::Values(RefusedDocumentsCase{"OnANearlyFullSecondDrive", true, false, " is too full: the installation needs "},
                    RefusedDocumentsCase{"LinkedToANearlyFullSecondDrive", true, false,
                                         " is too full: the installation needs ", true},
#ifdef _WIN32
                    RefusedDocumentsCase{"RefusingWritesWithControlledFolderAccessOnButAllowed", false, true,
                                         "was denied: a program that guards your files", false, true},
#endif
#ifdef _WIN32
                    RefusedDocumentsCase{"RefusingWrites", false, false,
                                         "was denied: a program that guards your files"},
#else
                    RefusedDocumentsCase{"RefusingWrites", false, false,
                                         "Access was denied: run moxi-installer-cli as the user who owns"},
#endif
                    RefusedDocumentsCase{"RefusingWritesWithControlledFolderAccess", false, true,
                                         "Controlled folder access probably refused the change: allow moxi-installer-cli.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

// The release unpacked where nothing may be changed (a CD, a read-only
// share): the moves out of it fail, and the release's folder is named as
// the cause with its own advice, not the game or Documents. A tmpfs
// remounted read-only stands in for the CD. Under Wine a removal that the
// file system refuses is not reported (Wine deletes when the last handle
// closes and drops the error), so a read-only release on another drive is
// copied and kept there: only Windows shows this.
#ifdef __linux__
TEST_F(CliProcess, AReleaseFolderThatCannotBeChangedIsNamedAsTheCause)
{
    const fs::path drive = machine.temp / "CD";
    TmpfsMount cd(drive, "size=4m");
    if (!cd.Mounted())
        GTEST_SKIP() << cd.WhyNot();
    fs::copy(machine.release, drive / "MOXI", fs::copy_options::recursive);
    if (!cd.RemountReadOnly())
        GTEST_SKIP() << cd.WhyNot();
    const fs::path release = drive / "MOXI";
    const TreeSnapshot before = machine.Disk();
    const TreeSnapshot releaseBefore = SnapshotTree(release);

    const ChildResult result = RunChild(CliProgram(), {"install", "--yes"}, release);

    EXPECT_EQ(result.status, 1) << result.out << result.error;
    EXPECT_TRUE(Contains(result.out, "The MOXI release's folder cannot be changed")) << result.out;
    EXPECT_TRUE(Contains(result.error, "The MOXI release's folder cannot be changed")) << result.error;
    EXPECT_FALSE(Contains(result.error, "administrator")) << result.error;
    EXPECT_EQ(machine.Disk(), before);
    EXPECT_EQ(SnapshotTree(release), releaseBefore);
}
#endif

} // namespace

#ifdef _WIN32

// Windows refuses to delete a read-only file with "access denied", as it
// refuses a program without administrator rights the game's folder.
TEST_F(CliProcess, AccessDeniedSaysToRunItFromAnAdministratorPrompt)
{
    // MOXI's DLL: the release's own bytes.
    const fs::path dll = machine.installDir / GameBinDir / DllItem;
    PutFile(dll, FileBytes(machine.release / DllItem));
    ASSERT_TRUE(SetFileAttributesW(dll.c_str(), FILE_ATTRIBUTE_READONLY));
    const ChildResult result = Run({"uninstall", "--yes"});
    SetFileAttributesW(dll.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_TRUE(Contains(result.out, "Uninstaller failed!: ")) << result.out;
    EXPECT_TRUE(Contains(result.error, "run moxi-installer-cli from an administrator prompt")) << result.error;
}

// The exe as Windows sees it before it runs: a console program whose
// manifest asks for no elevation.
TEST(CliExe, IsAConsoleProgramThatRunsAsInvoker)
{
    const fs::path exe = CliProgram();
    const HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << PathText(exe);
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(found, nullptr) << "no manifest";
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
    const std::string manifest(bytes, SizeofResource(image, found));
    EXPECT_TRUE(Contains(manifest, "level=\"asInvoker\"")) << manifest;
    FreeLibrary(image);

    const std::string file = FileBytes(exe);
    ASSERT_GT(file.size(), 0x40u);
    const auto peAt = *reinterpret_cast<const std::uint32_t*>(file.data() + 0x3C);
    const auto* optional = reinterpret_cast<const IMAGE_OPTIONAL_HEADER64*>(file.data() + peAt + 4 +
                                                                           sizeof(IMAGE_FILE_HEADER));
    EXPECT_EQ(optional->Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

#endif
