#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

// Where a run on Linux keeps the record of an installation in progress.
// The environment names the folder ($XDG_STATE_HOME, else
// ~/.local/state) when $HOME is this account's: a run as root with another
// account's $HOME (`sudo -E`) keeps its own in root's home from the
// password database, so that it never makes folders in the other account's
// home, and only looks into the folder the environment names.

struct StateFolderInputs {
    std::optional<std::string> xdgStateHome;
    std::optional<std::string> home;
    // The account this run is (its effective user id), and the owner of
    // $HOME: none when $HOME is not there.
    unsigned account = 0;
    std::optional<unsigned> homeOwner;
    std::string homeOwnerName;
    // This account's home in the password database; none without an entry.
    std::optional<std::filesystem::path> accountHome;
};

struct StateFolders {
    std::optional<std::filesystem::path> own;
    std::vector<Platform::OtherStateFolder> others;
};

StateFolders ChooseStateFolders(const StateFolderInputs& inputs);

// The inputs as this process has them.
StateFolderInputs CurrentStateFolderInputs();
