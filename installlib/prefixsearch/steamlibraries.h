#pragma once

#include <filesystem>
#include <vector>

// The Steam libraries that a libraryfolders.vdf file lists, in its order:
// each numbered entry's "path" (or, in the older form of the file, the
// numbered entry's own text). Nothing when the file is missing or unreadable.
//
// The file is Valve's KeyValues text:
//     "libraryfolders"
//     {
//         "0" { "path" "/home/x/.local/share/Steam" ... }
//         "1" { "path" "/mnt/games/SteamLibrary" ... }
//     }
std::vector<std::filesystem::path> SteamLibraryFolders(const std::filesystem::path& libraryFoldersVdf);
