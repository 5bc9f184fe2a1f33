#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "exitstatus.h"

enum class Command { Detect, Install, Uninstall, LeaveInterrupted };

// What the command line asks for. Texts are UTF-8 (on Windows converted from
// the wide command line).
struct CommandLine {
    Command command = Command::Detect;
    bool simulate = false;
    // Made absolute from the current folder, as the wizard's folder dialog
    // gives them.
    std::optional<std::string> installDir;
    std::optional<std::string> docsDir;
    bool force = false;
    bool yes = false;
    // Turn on the game's switches for mods after the installation.
    bool enableMods = false;
    std::optional<std::string> logFile;
};

// Parses the arguments (without the program name). Help, the version and
// usage errors are printed here (help and version on stdout, errors on
// stderr) and come back as the status to end with.
std::variant<CommandLine, ExitStatus> ParseCommandLine(const std::vector<std::string>& arguments);
