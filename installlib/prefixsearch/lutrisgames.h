#pragma once

#include <filesystem>
#include <optional>
#include <vector>

// Lutris keeps one YAML file per game in its games folder
// (~/.local/share/lutris/games/the-sims-4-1700000000.yml), the game's Wine
// prefix under game > prefix:
//     game:
//       exe: /home/alice/Games/the-sims-4/drive_c/.../TS4_x64.exe
//       prefix: ~/Games/the-sims-4
//     wine:
//       version: lutris-GE-Proton8-26-x86_64

// The prefix one game file names, "~" taken from home. Absent when the file
// is not a small regular file (see ReadSmallRegularFile), is no YAML, holds
// no text at game > prefix, or that text names no absolute path.
std::optional<std::filesystem::path> LutrisGamePrefix(const std::filesystem::path& gameFile,
                                                      const std::filesystem::path& home);

// The prefixes that the *.yml files of a games folder name, in the order of
// their file names.
std::vector<std::filesystem::path> LutrisPrefixes(const std::filesystem::path& gamesFolder,
                                                  const std::filesystem::path& home);
