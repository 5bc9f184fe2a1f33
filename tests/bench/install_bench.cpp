// How long Install takes to move a release of N files into an empty game
// layout, against a bare loop of renames over an identical tree in the same
// run, with the journal on disk and with the undo in memory only. Prints
// milliseconds, the ratio, the flushes, time(10k)/time(1k) and peak memory.
//   install_bench [repetitions]     (default 5; the fastest of each is shown)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "benchrelease.h"
#include "currentfolder.h"
#include "safetynet/journalfile.h"
#include "fakeplatform.h"
#include "log/log.h"
#include "procedures/install.h"
#include "pagelogview.h"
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

Times RunOnce(int files, bool journalOnDisk)
{
    TempFolder temp;
    FakePlatform platform;
    ScopedPlatform usePlatform(platform);
    platform.FillSystemFolder(temp / "System32");
    // The journal on disk, as a real installation keeps it; without, the
    // undo of a failure is recorded in memory only.
    if (journalOnDisk)
        platform.stateFolder = temp / "state" / "moxi-installer";

    const fs::path installDir = temp / "The Sims 4";
    const fs::path docsDir = temp / "Documents" / "Electronic Arts" / "The Sims 4";
    fs::create_directories(installDir / "Game" / "Bin");
    bench::Put(installDir / "Game" / "Bin" / "TS4_x64.exe", "MZ game");
    fs::create_directories(docsDir / "Mods");
    bench::MakeRelease(temp / "release", files);
    bench::MakeRelease(temp / "bare", files);

    Times times;
    sync();
    auto start = std::chrono::steady_clock::now();
    bench::BareMoveRelease(temp / "bare", temp / "bare-moved");
    times.bare = Milliseconds(std::chrono::steady_clock::now() - start);

    // What this benchmark wrote itself (two releases, the bare moves) is
    // put on the disk before each timing: the installation's first flush
    // would otherwise pay for it, where a player's release was unpacked
    // well before.
    sync();

    PageLogView view;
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

    std::printf("%8s %8s %12s %12s %8s %8s\n", "files", "journal", "Install ms", "renames ms", "ratio", "flushes");
    std::vector<double> installTimes;
    for (int files : {1000, 10000}) {
        // Both kinds in turn, so that whatever else the machine does falls
        // on both alike.
        Times best[2] = {{1e300, 1e300, 0}, {1e300, 1e300, 0}};
        for (int i = 0; i < repetitions; ++i) {
            for (const bool onDisk : {false, true}) {
                const Times times = RunOnce(files, onDisk);
                Times& b = best[onDisk];
                b.install = std::min(b.install, times.install);
                b.bare = std::min(b.bare, times.bare);
                b.flushes = times.flushes;
            }
        }
        for (const bool onDisk : {false, true}) {
            const Times& b = best[onDisk];
            std::printf("%8d %8s %12.1f %12.1f %8.2f %8ld\n", files, onDisk ? "on disk" : "memory", b.install, b.bare,
                        b.install / b.bare, b.flushes);
        }
        installTimes.push_back(best[1].install);
        std::fflush(stdout);
    }
    std::printf("scaling time(10k)/time(1k), journal on disk: %.2f\n", installTimes[1] / installTimes[0]);

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (ru_maxrss): %ld KiB\n", usage.ru_maxrss);
    return 0;
}
