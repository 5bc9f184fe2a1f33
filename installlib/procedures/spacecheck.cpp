/*
 * Adds up for each volume what the planned moves and writes will put there, and raises an error
 * for a volume whose free space is smaller. A destination still to be made is judged by its
 * nearest existing parent. The totals are local to one call and reserve nothing, so the result
 * holds only for the moment of the check.
 */
#include "procedures/spacecheck.h"

#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "disk/disk.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// Free space is asked for by folder, so one folder is remembered; any on the volume will do, and
// the last one seen stays.
struct VolumeNeed {
    fs::path someFolder; // an existing folder on the volume
    std::uintmax_t bytes = 0;
};

} // namespace

std::optional<fs::path> ExistingFolderAtOrAbove(fs::path folder)
{
    std::error_code error;
    while (!fs::exists(folder, error)) {
        if (!folder.has_relative_path())
            return std::nullopt;
        folder = folder.parent_path();
    }
    return folder;
}

// The base class is built first, so the message still reads `volume` before it is moved into the
// member.
NotEnoughSpace::NotEnoughSpace(fs::path volume, std::uintmax_t needed, std::uintmax_t free)
    : InstallError("Not enough free space on " + QuotedPathText(volume) + ": the installation needs " +
                   HumanBytes(needed) + " there, " + HumanBytes(free) + " free"),
      volume(std::move(volume)), needed(needed), free(free)
{
}

void CheckFreeSpace(const std::vector<PlannedMove>& moves, const std::vector<PlannedWrite>& writes)
{
    std::map<fs::path, VolumeNeed> needs; // by volume root
    try {
        for (const PlannedMove& move : moves) {
            std::error_code error;
            // Looks at the link itself, so a link whose target is missing still counts as an item;
            // an item that is not there needs no room.
            if (!fs::exists(fs::symlink_status(move.item, error)))
                continue;
            const std::optional<fs::path> existing = ExistingFolderAtOrAbove(move.destinationFolder);
            if (!existing)
                continue;
            // The volume the folder lies on, not the one a link or junction
            // to it lies on; one volume reached through two paths is one.
            const fs::path destination = disk::ResolvedFolder(*existing);
            if (disk::OnSameVolume(move.item, destination))
                continue;
            VolumeNeed& need = needs[disk::VolumeRoot(destination)];
            need.someFolder = destination;
            // Summed, not checked move by move: two items of 3 GB each fit singly into 4 GB free,
            // but not together.
            need.bytes += disk::BytesToCopy(move.item, disk::ClusterBytes(destination));
        }
        for (const PlannedWrite& write : writes) {
            const std::optional<fs::path> existing = ExistingFolderAtOrAbove(write.folder);
            if (!existing)
                continue;
            const fs::path folder = disk::ResolvedFolder(*existing);
            VolumeNeed& need = needs[disk::VolumeRoot(folder)];
            need.someFolder = folder;
            need.bytes += write.bytes;
        }
        // Goes by the order of the volume roots in the map, not by the order of the moves. A need
        // exactly equal to the free space passes.
        for (const auto& [volume, need] : needs) {
            const std::uintmax_t free = disk::FreeBytes(need.someFolder);
            if (need.bytes > free)
                throw NotEnoughSpace(volume, need.bytes, free);
        }
    } catch (const fs::filesystem_error&) {
        // Not to be told up front.
    }
}

std::string HumanBytes(std::uintmax_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    // In tenths, rounded, without the C library's locale (no "2,4").
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    std::uintmax_t unitBytes = 1024;
    std::size_t unit = 0;
    while (unit + 1 < std::size(units) && bytes >= unitBytes * 1024) {
        unitBytes *= 1024;
        ++unit;
    }
    // Whole units and remainder are scaled apart so that bytes * 10 cannot overflow. 2500000 bytes
    // are 2 MB and 402848 over: 20 + 4 tenths, "2.4 MB".
    std::uintmax_t tenths = (bytes / unitBytes) * 10 + ((bytes % unitBytes) * 10 + unitBytes / 2) / unitBytes;
    if (tenths >= 10240 && unit + 1 < std::size(units)) {
        // Rounded up into the next unit: 1048575 bytes are "1.0 MB".
        unitBytes *= 1024;
        ++unit;
        // For 1048575 bytes the first pass gave 10240 tenths of a KB; counted again in MB it is 10
        // tenths. At TB there is no larger unit, and the number just grows.
        tenths = (bytes / unitBytes) * 10 + ((bytes % unitBytes) * 10 + unitBytes / 2) / unitBytes;
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}
