#pragma once

// The synthetic MOXI release the benchmarks install, and the least a move
// of it can do, to measure against.

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

namespace fs = std::filesystem;

inline void Put(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// prefix + number, appended in place: GCC 12 at -O3 warns wrongly
// (-Wrestrict) about "g" + std::to_string(n).
inline std::string Name(const char* prefix, int number, const char* suffix = "")
{
    std::string name = prefix;
    name += std::to_string(number);
    name += suffix;
    return name;
}

// N files split between MOXI and MOXI Mod, ten to a folder, in folders
// nested three deep.
inline void AddReleaseFiles(const fs::path& release, int files)
{
    const std::string bytes(200, 'x');
    for (int i = 0; i < files; ++i) {
        const fs::path folder = release / (i % 2 == 0 ? "MOXI" : "MOXI Mod") / Name("g", i / 2000) /
                                Name("h", i / 200 % 10) / Name("k", i / 20 % 10);
        fs::create_directories(folder);
        Put(folder / Name("file", i, ".dat"), bytes);
    }
}

// d3d11.dll and the N files.
inline void MakeRelease(const fs::path& release, int files)
{
    fs::create_directories(release);
    Put(release / "d3d11.dll", "MZ moxi");
    AddReleaseFiles(release, files);
}

// The least a move can do: walk the tree, make each folder, rename each file.
inline void BareMove(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_directory())
            BareMove(entry.path(), target);
        else
            fs::rename(entry.path(), target);
    }
}

// The release's three items moved bare to where an installation puts them
// in a game and documents folder laid out as the player's are (`into`
// stands for the folder that holds both), so that each rename walks paths
// as long as the installation's own.
inline void BareMoveRelease(const fs::path& release, const fs::path& into)
{
    const fs::path docs = into / "Documents" / "Electronic Arts" / "The Sims 4";
    fs::create_directories(into / "The Sims 4" / "Game" / "Bin");
    fs::rename(release / "d3d11.dll", into / "The Sims 4" / "Game" / "Bin" / "d3d11.dll");
    BareMove(release / "MOXI", docs / "MOXI");
    BareMove(release / "MOXI Mod", docs / "Mods" / "MOXI Mod");
}

} // namespace bench
