#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "log/installerror.h"

// The check before an installation changes anything: whether every volume
// that a move across volumes writes to has room for what it receives. A
// move on one volume is a rename and needs no room.

// One release item and the folder it goes into (which may not exist yet).
struct PlannedMove {
    std::filesystem::path item;
    std::filesystem::path destinationFolder;
};

// Raised when a volume lacks room: it names the volume, the bytes needed
// there and the bytes free.
class NotEnoughSpace : public InstallError {
public:
    NotEnoughSpace(std::filesystem::path volume, std::uintmax_t needed, std::uintmax_t free);

    const std::filesystem::path volume;
    const std::uintmax_t needed;
    const std::uintmax_t free;
};

// Bytes written into a folder (which may not exist yet) whatever volume
// they come from: the installation's journal.
struct PlannedWrite {
    std::filesystem::path folder;
    std::uintmax_t bytes;
};

// Raises NotEnoughSpace for the first volume that cannot take what the
// moves carry onto it, with what is written there. What the system cannot
// tell up front (a folder that cannot be read) is left to the moves
// themselves, which fail safely.
void CheckFreeSpace(const std::vector<PlannedMove>& moves, const std::vector<PlannedWrite>& writes = {});

// The folder itself, or the nearest one above it that exists: where a
// folder still to be made will lie. Absent when not even its root exists.
std::optional<std::filesystem::path> ExistingFolderAtOrAbove(std::filesystem::path folder);

// A size as a player reads it: "812 bytes", "4.0 KB", "2.4 MB", "1.1 GB".
std::string HumanBytes(std::uintmax_t bytes);
