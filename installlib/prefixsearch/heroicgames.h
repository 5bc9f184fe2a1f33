#pragma once

#include <filesystem>
#include <vector>

// Heroic keeps one JSON file per game in its GamesConfig folder
// (~/.config/heroic/GamesConfig/<app name>.json): an object whose members
// are games, each with its Wine prefix in winePrefix:
//     {
//       "Sims4AppName": { "winePrefix": "/home/alice/Games/Heroic/Prefixes/The Sims 4",
//                         "wineVersion": { ... }, ... },
//       "version": "v0", "explicit": true
//     }

// The prefixes one GamesConfig file names, by the games' names, "~" taken from
// home. Nothing when the file is not a small regular file (see
// ReadSmallRegularFile) or no JSON; a game without a winePrefix text, or
// whose text names no absolute path, names none.
std::vector<std::filesystem::path> HeroicGamePrefixes(const std::filesystem::path& gamesConfigFile,
                                                      const std::filesystem::path& home);

// The prefixes that the *.json files of a GamesConfig folder name, in the
// order of their file names.
std::vector<std::filesystem::path> HeroicPrefixes(const std::filesystem::path& gamesConfigFolder,
                                                  const std::filesystem::path& home);
