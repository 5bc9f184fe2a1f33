// How long `moxi-installer-cli detect` takes to find the game's Wine prefix
// among N launcher prefixes (the whole process), against the same with
// WINEPREFIX naming the game's prefix, in the same run. Each prefix has the
// registry of a used prefix (a few megabytes of system.reg); the first N - 1
// are Bottles without the game, the game is in a Heroic prefix after them,
// as the launchers' order puts it.
//   prefix_detect_bench [rounds]     (default 5; the fastest of each is shown)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "childprocess.h"
#include "environmentguard.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "wineprefixfiles.h"

namespace fs = std::filesystem;

namespace {

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A registry as Wine keeps it for a prefix in use: COM classes, file types,
// services, time zones, binary values over several lines; about 3.4 MB.
std::string UsedSystemRegistry(bool withGame)
{
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    const auto hex = [](std::uint32_t value, int digits) {
        char text[9];
        std::snprintf(text, sizeof text, "%0*x", digits, value & (digits == 8 ? 0xffffffffu : (1u << (4 * digits)) - 1));
        return std::string(text);
    };
    const auto guid = [&] {
        std::string id(1, '{');
        for (const int digits : {8, -4, -4, -4, -8, 4}) {
            if (digits < 0)
                id += '-';
            id += hex(next(), digits < 0 ? -digits : digits);
        }
        return id + "}";
    };
    const auto header = [&](const std::string& key) {
        return "[" + key + "] 1797385810\n#time=1dd8cff" + hex(next(), 8) + "\n";
    };

    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    for (int i = 0; text.size() < (std::size_t{3400} << 10); ++i) {
        const std::string id = guid();
        text += header("Software\\\\Classes\\\\CLSID\\\\" + id + "\\\\InprocServer32");
        text += "@=\"C:\\\\windows\\\\system32\\\\component" + std::to_string(i) + ".dll\"\n";
        text += "\"ThreadingModel\"=\"Both\"\n\n";
        std::string extension;
        for (int n = i; extension.size() < 4; n /= 26)
            extension += static_cast<char>('a' + n % 26);
        text += header("Software\\\\Classes\\\\." + extension);
        text += "@=\"File.Type." + std::to_string(i) + "\"\n\"Content Type\"=\"application/x-" +
                std::to_string(i) + "\"\n\n";
        if (i % 10 == 0) {
            text += header("System\\\\CurrentControlSet\\\\Services\\\\Service" + std::to_string(i));
            text += "\"Start\"=dword:00000003\n\"Type\"=dword:00000010\n\"Data\"=hex:";
            for (int b = 0; b < 120; ++b)
                text += hex(next(), 2) + (b + 1 < 120 ? "," : "") + (b % 24 == 23 ? "\\\n  " : "");
            text += "\n\n";
        }
        if (i % 100 == 0)
            text += header("Software\\\\Classes\\\\CLSID\\\\" + id + "\\\\Win64") + "@=\"\"\n\n";
        if (i % 200 == 0) {
            const int hours = (i / 200) % 15;
            text += header("Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Time Zones\\\\UTC+" +
                           std::to_string(hours));
            text += "\"Display\"=\"(UTC+" + std::to_string(hours) + ":00) Somewhere\"\n\"TZI\"=hex:";
            for (int b = 0; b < 44; ++b)
                text += hex(next(), 2) + (b + 1 < 44 ? "," : "");
            text += "\n\n";
        }
        if (withGame && i == 5000)
            text += header("Software\\\\Maxis\\\\The Sims 4") +
                    "\"Install Dir\"=\"C:\\\\Games\\\\The Sims 4\\\\\"\n\"Locale\"=\"en_US\"\n\n";
    }
    return text;
}

// A prefix as wineboot leaves one, with the registry of a used one; with the
// game's folder, its Documents folder and its registry key when it holds the
// game.
void MakePrefix(const fs::path& prefix, const std::string& registry, bool withGame)
{
    MakeEmptyPrefix(prefix);
    WriteText(prefix / "system.reg", registry);
    WriteText(prefix / "user.reg", RegistryFile("", "User\\\\S-1-5-21-0-0-0-1000"));
    fs::create_directories(prefix / "drive_c" / "users" / "steamuser" / "Documents");
    if (withGame) {
        WriteText(prefix / "drive_c" / "Games" / "The Sims 4" / "Game" / "Bin" / "TS4_x64.exe", "MZ");
        fs::create_directories(prefix / "drive_c" / "users" / "steamuser" / "Documents" / "Electronic Arts" /
                               "The Sims 4" / "Mods");
    }
}

// A home with N launcher prefixes, the game in the last.
struct Home {
    explicit Home(int prefixes)
    {
        const std::string used = UsedSystemRegistry(false);
        for (int i = 1; i < prefixes; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Bottle %02d", i);
            MakePrefix(home / ".local" / "share" / "bottles" / "bottles" / name, used, false);
        }
        MakePrefix(game, UsedSystemRegistry(true), true);
        WriteText(home / ".config" / "heroic" / "GamesConfig" / "Sims4.json",
                  "{\"Sims4\": {\"winePrefix\": \"" + PathText(game) + "\"}}");
    }

    TempFolder temp;
    const fs::path home = temp / "home";
    const fs::path game = home / "Games" / "Heroic" / "Prefixes" / "The Sims 4";
};

// How long one run of `detect` takes, which must find the game's folder.
double TimeDetect(const Home& machine)
{
    const std::string expected = "install-dir: " + PathText(machine.game / "drive_c" / "Games" / "The Sims 4" / "");
    const auto start = std::chrono::steady_clock::now();
    const ChildResult result = RunChild(MOXI_CLI_EXE, {"detect"}, machine.temp.Path());
    const double took = Milliseconds(std::chrono::steady_clock::now() - start);
    if (result.status != 0 || result.out.find(expected) == std::string::npos) {
        std::fprintf(stderr, "detect did not find the game:\n%s%s\n", result.out.c_str(), result.error.c_str());
        std::exit(1);
    }
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    EnvironmentGuard environment;
    for (const char* variable : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "USER"})
        environment.Unset(variable);

    // Every home is made first and each round runs `detect` in each of them
    // in turn, so that what else the machine does meanwhile falls on all
    // alike; the fastest of each is shown.
    const std::vector<int> sizes = {1, 10, 30};
    std::vector<std::unique_ptr<Home>> homes;
    for (const int prefixes : sizes)
        homes.push_back(std::make_unique<Home>(prefixes));
    std::vector<double> search(sizes.size(), 1e300);
    std::vector<double> named(sizes.size(), 1e300);
    for (int round = 0; round < repetitions; ++round) {
        for (std::size_t i = 0; i < homes.size(); ++i) {
            environment.Set("HOME", PathText(homes[i]->home));
            search[i] = std::min(search[i], TimeDetect(*homes[i]));
            environment.Set("WINEPREFIX", PathText(homes[i]->game));
            named[i] = std::min(named[i], TimeDetect(*homes[i]));
            environment.Unset("WINEPREFIX");
        }
    }

    std::printf("%9s %12s %15s %18s %18s\n", "prefixes", "search ms", "WINEPREFIX ms", "search/WINEPREFIX",
                "search/search(1)");
    for (std::size_t i = 0; i < sizes.size(); ++i)
        std::printf("%9d %12.1f %15.1f %18.2f %18.2f\n", sizes[i], search[i], named[i], search[i] / named[i],
                    search[i] / search[0]);
    std::printf("%d prefixes take %.2f times as long as one (the goal: at most 6)\n", sizes.back(),
                search.back() / search[0]);
    return 0;
}
