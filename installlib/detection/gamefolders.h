#pragma once

#include <array>
#include <filesystem>
#include <optional>

class Platform;

// Where the game lives: its installation folder (Game/Bin/TS4_x64.exe below
// it) and its documents folder (the one with Mods), found on this machine or
// judged plausible when the user picks one.

// "Game\Bin\" with its trailing separator.
inline const std::filesystem::path GameBinDir = std::filesystem::path("Game") / "Bin" / "";
inline const std::filesystem::path GameExecutable = "TS4_x64.exe";

// Drive-relative folders searched on every drive, in this order; each ends
// with a separator.
extern const std::array<std::filesystem::path, 4> DefaultInstallDirs;

bool IsValidInstallDir(const std::filesystem::path& folder);
bool IsValidDocsDir(const std::filesystem::path& folder);

// Each asks the current platform, or the one given.
std::optional<std::filesystem::path> FindInstallDirInRegistry();
std::optional<std::filesystem::path> FindInstallDirInRegistry(Platform& platform);
std::optional<std::filesystem::path> FindInstallDirOnDrives();
std::optional<std::filesystem::path> FindInstallDirOnDrives(Platform& platform);
std::optional<std::filesystem::path> FindInstallDir();

// Whether the game is installed on the system a platform answers for: its
// registry names a valid installation folder, or the drive scan finds one.
// (The Linux platform asks this of each Wine prefix it could use.)
bool HoldsGame(Platform& platform);

// The installation folder the player settled on (chosen, typed, or named on
// the command line). Where the machine holds several Windows installations
// (Wine prefixes on Linux) and the folder lies in another one than detection
// found, detection answers for the rest of the run from that one (see
// Platform::FollowInstallDir), its Documents folder looked up anew. True
// when it did.
bool SettleOnInstallDir(const std::filesystem::path& folder);

// The user's Documents folder, looked up once and then kept for the process
// (for as long as the same platform is in place: see PlatformGeneration).
const std::filesystem::path& GetUserDocumentsDir();
// Test hook: empties that cache. The program itself never clears it.
void ForgetUserDocumentsDir();
std::optional<std::filesystem::path> FindDocsDir();
