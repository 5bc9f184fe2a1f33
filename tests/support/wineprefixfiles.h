#pragma once

// The files of a Wine prefix and of the Linux launchers, written as those
// programs write them, for the Linux platform's tests.

#include <filesystem>
#include <fstream>
#include <string>

// Writes a whole file, making its folders.
inline void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A registry file as Wine writes it, around the given sections.
inline std::string RegistryFile(const std::string& sections, const char* relativeTo = "Machine")
{
    return std::string("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\") + relativeTo +
           "\n\n#arch=win64\n\n[Software\\\\Classes] 1797385807\n#time=1dd8cff546a6264\n\"x\"=\"y\"\n\n" +
           sections;
}

// The game's key with these value lines.
inline std::string GameKey(const std::string& values, const std::string& key = "Software\\\\Maxis\\\\The Sims 4")
{
    return "[" + key + "] 1797385810\n#time=1dd8cffc90a6132\n" + values + "\n\n";
}

// A prefix as wineboot leaves it, reduced to what the installer reads:
// drive C: linked to drive_c and an empty registry.
inline void MakeEmptyPrefix(const std::filesystem::path& prefix)
{
    std::filesystem::create_directories(prefix / "drive_c");
    std::filesystem::create_directories(prefix / "dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    WriteText(prefix / "system.reg", RegistryFile(""));
}
