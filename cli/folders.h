#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// One of the game's two folders as the program finds and judges it, with
// the wizard's detection and validity check.
struct GameFolder {
    // The label of `detect` and the option that names the folder.
    std::string_view label;
    std::string_view option;
    // What it is called in messages, and what a valid one has in it.
    std::string_view name;
    std::string mustHold;
    std::optional<std::filesystem::path> (*find)();
    bool (*isValid)(const std::filesystem::path&);
};

const GameFolder& InstallFolder();
const GameFolder& DocsFolder();

// Detection as the wizard's folder page does it; an error it raises is
// reported on stderr and counts as not found.
std::optional<std::filesystem::path> Detect(const GameFolder& folder);

// The folder's check; false, and the reason on stderr, when the folder does
// not look like the game's (or cannot be checked).
bool LooksValid(const GameFolder& folder, const std::filesystem::path& path);
