// How long the command-line program takes to install a release of N files
// into a sample Wine prefix (the whole process: start, detection, the log on
// standard output and, in a second column, also as the page in a file),
// beside the engine's own Install in this process as the wizard runs it (the
// same prefix and platform, the log kept as a string) and a bare loop of
// renames over an identical tree, all in the same run.
//   cli_install_bench [repetitions]     (default 3; the fastest of each is shown)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchrelease.h"
#include "childprocess.h"
#include "currentfolder.h"
#include "detection/gamefolders.h"
#include "environmentguard.h"
#include "log/log.h"
#include "procedures/install.h"
#include "pagelogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A sample prefix with the game, and a release of N files beside it.
struct Machine {
    explicit Machine(int files)
    {
        const std::string command = "bash '" MOXI_SAMPLE_PREFIX_SCRIPT "' '" + PathText(prefix) + "' '" +
                                    PathText(release) + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "cannot make a sample prefix: %s\n", command.c_str());
            std::exit(1);
        }
        bench::AddReleaseFiles(release, files);
        environment.Set("WINEPREFIX", PathText(prefix));
        ForgetUserDocumentsDir();
    }

    TempFolder temp;
    const fs::path prefix = temp / "prefix";
    const fs::path release = temp / "release";
    EnvironmentGuard environment;
};

void Fail(const char* what, const std::string& log)
{
    std::fprintf(stderr, "%s failed:\n%s\n", what, log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
    std::exit(1);
}

double TimeCli(int files, bool withLogFile)
{
    Machine machine(files);
    std::vector<std::string> arguments = {"install", "--yes"};
    if (withLogFile)
        arguments.insert(arguments.end(), {"--log", PathText(machine.temp / "log.html")});
    const auto start = std::chrono::steady_clock::now();
    const ChildResult result = RunChild(MOXI_CLI_EXE, arguments, machine.release);
    const double time = Milliseconds(std::chrono::steady_clock::now() - start);
    if (result.status != 0)
        Fail("the command-line installation", result.out + result.error);
    return time;
}

double TimeEngine(int files)
{
    Machine machine(files);
    const auto installDir = FindInstallDir();
    const auto docsDir = FindDocsDir();
    PageLogView view;
    const ScopedCurrentFolder inRelease(machine.release);
    const auto start = std::chrono::steady_clock::now();
    {
        InstallLog log(view);
        Install(installDir.value(), docsDir.value(), false, log);
    }
    const double time = Milliseconds(std::chrono::steady_clock::now() - start);
    if (view.page.find("Installation complete.") == std::string::npos)
        Fail("the engine's installation", view.page);
    return time;
}

double TimeRenames(int files)
{
    TempFolder temp;
    bench::MakeRelease(temp / "bare", files);
    const auto start = std::chrono::steady_clock::now();
    bench::BareMoveRelease(temp / "bare", temp / "moved");
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("%8s %12s %12s %14s %12s %10s %10s\n", "files", "renames ms", "engine ms", "cli ms", "cli+log ms",
                "cli/ren", "cli/engine");
    for (const int files : {1000, 10000}) {
        double renames = 1e300, engine = 1e300, cli = 1e300, cliLog = 1e300;
        for (int i = 0; i < repetitions; ++i) {
            renames = std::min(renames, TimeRenames(files));
            engine = std::min(engine, TimeEngine(files));
            cli = std::min(cli, TimeCli(files, false));
            cliLog = std::min(cliLog, TimeCli(files, true));
        }
        std::printf("%8d %12.1f %12.1f %14.1f %12.1f %10.2f %10.2f\n", files, renames, engine, cli, cliLog,
                    cli / renames, cli / engine);
        std::fflush(stdout);
    }
    return 0;
}
