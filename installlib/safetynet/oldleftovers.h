#pragma once

#include <filesystem>

#include "log/log.h"

// Installers before the journal on disk set aside what they replaced under
// hidden names (".Settings.ini.moxi-undo"); one that was cut off left them
// for good, some with the player's only copy of their settings. Each one
// found in MOXI's places (the game's binary folder, the MOXI documents
// folder, the installed mod) is named in the log and goes:
// - back to its own name when that is free;
// - for good when the file of that name holds the same bytes;
// - else to a name the player can see, "Settings.ini.interrupted" (".2", ...
//   when taken), which keeps its bytes.
void PutRightOldLeftovers(const std::filesystem::path& installDir, const std::filesystem::path& docsDir,
                          bool simulate, InstallLog& log);
