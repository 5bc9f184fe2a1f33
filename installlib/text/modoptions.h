#pragma once

#include <string>
#include <string_view>

// The game's two switches for mods in the text of its Options.ini (the file
// in its documents folder, section [options]): "Enable Custom Content and
// Mods" is `modsdisabled = 0`, "Script Mods Allowed" is
// `scriptmodsenabled = 1`. Text only: no disk.
//
// Section and key names are matched without regard to ASCII case, as
// Windows' own INI reader does. A value counts only when it is exactly the
// one digit (spaces around it aside): anything else, a missing key included,
// counts as off. A key that is there more than once counts as on only when
// every one of its lines says on: whichever line the game takes, it is on
// then.

struct ModSwitches {
    bool modsEnabled = false;       // "Enable Custom Content and Mods"
    bool scriptModsEnabled = false; // "Script Mods Allowed"

    bool BothOn() const { return modsEnabled && scriptModsEnabled; }
    bool operator==(const ModSwitches&) const = default;
};

inline constexpr std::string_view ModsSwitchName = "Enable Custom Content and Mods";
inline constexpr std::string_view ScriptModsSwitchName = "Script Mods Allowed";

ModSwitches ReadModSwitches(std::string_view optionsIni);

// The same text with both switches on. Only their values change: every other
// byte stays (line ends, spacing around "=", order, comments, other sections
// and keys, a UTF-8 byte-order mark). A missing key is added at the end of
// the first [options] section, a missing section at the end of the file,
// with the file's own line end (CR LF in a file without one, as the game
// writes it) and the spacing of the section's first key.
std::string WithModSwitchesOn(std::string_view optionsIni);
