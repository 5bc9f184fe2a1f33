#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "log/log.h"

// Files an installation set aside and that no journal speaks for any more:
// - installers before the journal on disk set aside what they replaced
//   under hidden names (".Settings.ini.moxi-undo"); one that was cut off
//   left them for good, some with the player's only copy of their settings;
// - a journal's own set-aside names ("Settings.ini.~moxi", "~moxi2", ...)
//   stay when its installation was left as it is, or its journal was lost.
// Each one found in MOXI's places (the game's binary folder, the MOXI
// documents folder, the installed mod, and the items' own names beside
// them) is named in the log and goes:
// - back to its own name when that is free;
// - for good when the file of that name holds the same bytes;
// - else to a name the player can see, "Settings.ini.interrupted" (".2", ...
//   when taken), which keeps its bytes.

// Puts right what it finds before an installation's or uninstallation's
// first change. The journal's set-aside names are taken only when they are
// no one's: not while an interrupted installation's journal waits for
// recovery (a simulated run leaves it), and not once this run's own journal
// has recorded a change.
void PutRightOldLeftovers(const std::filesystem::path& installDir, const std::filesystem::path& docsDir,
                          bool simulate, InstallLog& log);

// The set-aside files in MOXI's places under these two folders: the hidden
// ones of older installers, the journal's, or both.
struct LeftoverKinds {
    bool hidden = true;
    bool journals = true;
};
std::vector<std::filesystem::path> FindLeftovers(const std::filesystem::path& installDir,
                                                 const std::filesystem::path& docsDir, LeftoverKinds kinds);

// The name a set-aside file stands for ("Settings.ini" for
// ".Settings.ini.moxi-undo-2" or "Settings.ini.~moxi3"), none when the
// name is no set-aside name.
std::optional<std::filesystem::path> SetAsideOriginal(const std::filesystem::path& leftover);

// Hands one set-aside file over by the rule above, with its log line;
// raises filesystem_error when the disk refuses.
void HandOverLeftover(const std::filesystem::path& leftover, bool simulate, InstallLog& log);
