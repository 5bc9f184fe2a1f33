#pragma once

#include <array>
#include <filesystem>
#include <string_view>

class InstallLog;

// Whether The Sims 4 is running. A running game holds Game\Bin\d3d11.dll
// loaded, so an installation over an earlier MOXI, or an uninstallation,
// would fail half way: every procedure asks first.

// The game's programs: the 64-bit game, its DirectX 9 form, the 32-bit one.
inline constexpr std::array<std::u16string_view, 3> GamePrograms = {u"TS4_x64.exe", u"TS4_DX9_x64.exe", u"TS4.exe"};

// Whether a name the system shows for a process names one of the game's
// programs: its last part (after the last "/" or "\", so that a Windows
// path under Wine counts too), compared without regard to ASCII case.
bool IsGameProgramName(std::u16string_view name);

// Whether a file lies inside a folder (at any depth): their paths are
// compared part by part without regard to ASCII case, as Windows compares
// names; a relative folder is taken from the current folder.
bool LiesInside(const std::filesystem::path& file, const std::filesystem::path& folder);

// Whether a process of the game runs for this installation folder. Where
// the process's program file can be read, it counts only when it lies
// inside the folder (another copy of the game elsewhere does not hold this
// one's files); where it cannot, the name alone decides.
bool IsGameRunning(const std::filesystem::path& installDir);

// A simulated run goes on while the game runs, where a real run has asked
// to close it first: its log says so in one Warning line, before any other.
// A real run, or a game that is not running, logs nothing.
inline constexpr std::string_view GameRunningInSimulation = "The Sims 4 is running: a real run would ask to close it.";
void WarnOfRunningGame(const std::filesystem::path& installDir, bool simulate, InstallLog& log);
