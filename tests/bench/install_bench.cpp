// How long Install takes to move a release of N files into an empty game
// layout, against a bare loop of renames over an identical tree in the same
// run. Prints milliseconds, the ratio, time(10k)/time(1k) and peak memory.
//   install_bench [repetitions]     (default 5; the fastest of each is shown)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "benchrelease.h"
#include "currentfolder.h"
#include "disk/journalfile.h"
#include "fakeplatform.h"
#include "log/log.h"
#include "procedures/install.h"
#include "stringlogview.h"
#include "tempfolder.h"

namespace fs = std::filesystem;

namespace {

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Times {
    double install = 0;
    double bare = 0;
    long flushes = 0;
};

Times RunOnce(int files)
{
    TempFolder temp;
    FakePlatform platform;
    ScopedPlatform usePlatform(platform);
    platform.FillSystemFolder(temp / "System32");
    // The journal on disk, as a real installation keeps it.
    platform.stateFolder = temp / "state" / "moxi-installer";

    const fs::path installDir = temp / "The Sims 4";
    const fs::path docsDir = temp / "Documents" / "Electronic Arts" / "The Sims 4";
    fs::create_directories(installDir / "Game" / "Bin");
    bench::Put(installDir / "Game" / "Bin" / "TS4_x64.exe", "MZ game");
    fs::create_directories(docsDir / "Mods");
    bench::MakeRelease(temp / "release", files);
    bench::MakeRelease(temp / "bare", files);

    Times times;
    auto start = std::chrono::steady_clock::now();
    bench::BareMove(temp / "bare", temp / "bare-moved");
    times.bare = Milliseconds(std::chrono::steady_clock::now() - start);

    StringLogView view;
    {
        const ScopedCurrentFolder inRelease(temp / "release");
        start = std::chrono::steady_clock::now();
        const long flushesBefore = disk::FlushCount();
        InstallLog log(view);
        Install(installDir, docsDir, false, log);
        times.install = Milliseconds(std::chrono::steady_clock::now() - start);
        times.flushes = disk::FlushCount() - flushesBefore;
    }
    if (view.page.find("Installation complete.") == std::string::npos) {
        std::fprintf(stderr, "the installation failed:\n%s\n", view.page.c_str());
        std::exit(1);
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    std::printf("%8s %12s %12s %8s %8s\n", "files", "Install ms", "renames ms", "ratio", "flushes");
    std::vector<double> installTimes;
    for (int files : {1000, 10000}) {
        Times best{1e300, 1e300, 0};
        for (int i = 0; i < repetitions; ++i) {
            const Times times = RunOnce(files);
            best.install = std::min(best.install, times.install);
            best.bare = std::min(best.bare, times.bare);
            best.flushes = times.flushes;
        }
        installTimes.push_back(best.install);
        std::printf("%8d %12.1f %12.1f %8.2f %8ld\n", files, best.install, best.bare, best.install / best.bare,
                    best.flushes);
        std::fflush(stdout);
    }
    std::printf("scaling time(10k)/time(1k): %.2f\n", installTimes[1] / installTimes[0]);

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (ru_maxrss): %ld KiB\n", usage.ru_maxrss);
    return 0;
}
