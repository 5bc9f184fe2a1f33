#pragma once

#include <filesystem>
#include <string>

#include "log/log.h"
#include "text/modoptions.h"

// The game's own switches for mods, in Options.ini in its documents folder:
// MOXI Mod is a script mod, which the game loads only with both on. Read
// after every installation that went through, turned on only when the
// player says so. An uninstallation never touches them: other mods need
// them too.

inline constexpr std::string_view OptionsFileName = "Options.ini";

// Options.ini as far as the installer reads and changes it.
struct OptionsFile {
    enum class State {
        Missing, // a game never started has none
        Read,
        Refused, // not a regular text file of a sane size: left alone
    };
    State state = State::Missing;
    // <docs>/Options.ini, or the file inside the documents folder that it
    // links to: the one that is changed.
    std::filesystem::path file;
    std::string bytes;
    ModSwitches switches;
    // Why it is left alone (Refused).
    std::string refusal;

    bool SomeSwitchOff() const { return state == State::Read && !switches.BothOn(); }
};

// The largest Options.ini read: the game's is a few KiB.
inline constexpr std::size_t OptionsFileMaxBytes = 1 << 20;

// Reads Options.ini of the documents folder. Raises nothing but
// std::bad_alloc: what cannot be read is Refused.
OptionsFile ReadOptionsFile(const std::filesystem::path& docsDir);

// The lines a player acts on, after an installation that went through: one
// Info line when both are on; a Warning naming each switch that is off and
// where the game shows it; an Info line when the game has no Options.ini
// yet; a Warning when it is left alone.
void ReportModSwitches(const std::filesystem::path& docsDir, InstallLog& log);

enum class SwitchesChange {
    AlreadyOn,     // nothing to change
    NoOptionsFile, // the game writes its own at its first start
    TurnedOn,
    Simulated,     // a simulated run said what it would change
    GameRunning,   // refused: the game writes the file when it exits
    LeftAlone,     // the file is not one to change (OptionsFile::Refused)
    Failed,        // the write failed and was undone
};

// Whether the switches are on now, or will be (a simulation, a game never
// started): the change did what was asked.
bool ChangeWentThrough(SwitchesChange change);

// The question after a real installation that went through, when a switch
// is off (SomeSwitchOff): the wizard and the command line ask the same.
std::string ModSwitchesQuestion(const ModSwitches& switches);

// The line when the player says no.
void LeaveModSwitches(InstallLog& log);

// Turns both switches on, changing nothing else in the file. Refused while
// the game runs. The write is journaled as an installation's changes are:
// undone when it fails, put right at the next start after a cut. Raises
// nothing but std::bad_alloc.
SwitchesChange TurnOnModSwitches(const std::filesystem::path& installDir, const std::filesystem::path& docsDir,
                                 bool simulate, InstallLog& log);
