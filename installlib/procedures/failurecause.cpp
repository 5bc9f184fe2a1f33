#include "procedures/failurecause.h"

#include <ios>
#include <optional>
#include <string>
#include <system_error>

#include "disk/disk.h"
#include "detection/gamefolders.h"
#include "platform/platform.h"
#include "procedures/install.h"
#include "procedures/spacecheck.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

using Kind = FailureCause::Kind;
using Place = FailureCause::Place;

#ifdef _WIN32
// Windows' own numbers, where an error arrives unmapped.
constexpr int Win32AccessDenied = 5;
constexpr int Win32SharingViolation = 32;
constexpr int Win32LockViolation = 33;
constexpr int Win32DiskFull = 112;
constexpr int Win32HandleDiskFull = 39;
constexpr int Win32FilenameTooLong = 206;
#endif

Kind KindOf(const std::error_code& code)
{
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return Kind::AccessDenied;
    if (code == std::errc::no_space_on_device)
        return Kind::DiskFull;
    if (code == std::errc::device_or_resource_busy || code == std::errc::text_file_busy)
        return Kind::InUse;
    if (code == std::errc::filename_too_long)
        return Kind::PathTooLong;
#ifdef _WIN32
    if (code.category() == std::system_category()) {
        switch (code.value()) {
        case Win32AccessDenied:
            return Kind::AccessDenied;
        case Win32SharingViolation:
        case Win32LockViolation:
            return Kind::InUse;
        case Win32DiskFull:
        case Win32HandleDiskFull:
            return Kind::DiskFull;
        case Win32FilenameTooLong:
            return Kind::PathTooLong;
        default:
            break;
        }
    }
#endif
    return Kind::Unknown;
}

bool IsAtOrUnder(const fs::path& path, const fs::path& folder)
{
    if (folder.empty() || path.empty())
        return false;
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

Place PlaceOf(const fs::path& path, const fs::path& installDir, const fs::path& docsDir)
{
    // The documents folder first: it may lie inside the game's folder.
    if (IsAtOrUnder(path, docsDir))
        return Place::Documents;
    if (IsAtOrUnder(path, installDir))
        return Place::Game;
    return Place::Elsewhere;
}

std::optional<std::uint32_t> Dword(const char16_t* key, const char16_t* name)
{
    return CurrentPlatform().ReadLocalMachineDword(key, name);
}

std::string ProgramName() { return PathText(CurrentPlatform().ProgramFileName()); }

// A full disk is named by its drive and the room left on it, where the
// system tells them.
void NameTheDrive(FailureCause& cause)
{
    const std::optional<fs::path> folder = ExistingFolderAtOrAbove(cause.path);
    if (!folder)
        return; // named by the path itself
    try {
        cause.free = disk::FreeBytes(*folder);
        cause.path = disk::VolumeRoot(*folder);
        cause.freeKnown = true;
    } catch (const fs::filesystem_error&) {
        // Named by the path itself.
    }
}

bool EntryThere(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Whether a release item has left the folder: an installation moves a
// folder's files and leaves the folders behind, empty.
bool ItemMovedOut(const fs::path& item)
{
    std::error_code error;
    for (fs::recursive_directory_iterator entry(item, error), end; !error && entry != end; entry.increment(error))
        if (!entry->is_directory(error))
            return false;
    return true;
}

// A DLL that is not there at all: the release was installed from this
// folder before (its items moved out, MOXI's DLL and data folder in the
// game), or the installer runs in some other folder. A DLL that is there
// and does not load has no cause to name beyond the loader's error.
FailureCause MissingDllCause(const fs::path& dll, const fs::path& installDir, const fs::path& docsDir)
{
    FailureCause cause;
    if (EntryThere(dll))
        return cause;
    const fs::path release = dll.parent_path();
    cause.path = release;
    const bool releaseEmptied = ItemMovedOut(release / DataItem) && ItemMovedOut(release / ModItem);
    const bool installed = EntryThere(installDir / GameBinDir / DllItem) && EntryThere(docsDir / DataItem);
    cause.kind = releaseEmptied && installed ? Kind::SpentRelease : Kind::NoRelease;
    return cause;
}

} // namespace

bool ControlledFolderAccessIsOn()
{
    // A group policy's setting overrides the one made in Windows Security.
    // 1 blocks; 2 only audits; 3 and 4 concern disk sectors, not folders.
    const char16_t* const name = u"EnableControlledFolderAccess";
    std::optional<std::uint32_t> setting =
        Dword(u"SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access",
              name);
    if (!setting)
        setting = Dword(u"SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access",
                        name);
    return setting == 1u;
}

FailureCause ClassifyFailure(const std::exception& failure, const fs::path& installDir, const fs::path& docsDir)
{
    FailureCause cause;
    if (const auto* space = dynamic_cast<const NotEnoughSpace*>(&failure)) {
        cause.kind = Kind::DiskFull;
        cause.path = space->volume;
        cause.place = PlaceOf(space->volume, installDir, docsDir);
        cause.needed = space->needed;
        cause.free = space->free;
        cause.freeKnown = true;
        return cause;
    }
    if (const auto* dll = dynamic_cast<const MoxiDllNotLoaded*>(&failure))
        return MissingDllCause(dll->dll, installDir, docsDir);
    const auto* error = dynamic_cast<const fs::filesystem_error*>(&failure);
    if (error == nullptr)
        return cause;
    cause.kind = KindOf(error->code());
    if (cause.kind == Kind::Unknown)
        return cause;

    // The path in the game's or the player's folders, the destination of a
    // move before its source.
    cause.path = error->path1();
    for (const fs::path& path : {error->path2(), error->path1()}) {
        if (!path.empty() && PlaceOf(path, installDir, docsDir) != Place::Elsewhere) {
            cause.path = path;
            break;
        }
    }
    cause.place = PlaceOf(cause.path, installDir, docsDir);
    if (cause.kind == Kind::DiskFull)
        NameTheDrive(cause);
    if (cause.kind == Kind::AccessDenied && cause.place == Place::Documents && ControlledFolderAccessIsOn())
        cause.kind = Kind::ControlledFolderAccess;
    return cause;
}

void LogFailureCause(const FailureCause& cause, InstallLog& log)
{
    const std::string path = QuotedPathText(cause.path);
    switch (cause.kind) {
    case Kind::Unknown:
        return;
    case Kind::ControlledFolderAccess:
        log.Warning("Windows Security's Controlled folder access is on and refused the change of " + path + ".");
        log.Info("Allow " + ProgramName() +
                 " in Windows Security > Virus & threat protection > Ransomware protection > \"Allow an app "
                 "through Controlled folder access\", then run the installer again.");
        return;
    case Kind::AccessDenied:
        log.Warning("Access to " + path + " was denied.");
#ifdef _WIN32
        // The administrator prompt opens the game's folder; under Documents
        // the player is allowed already, and something else refused.
        if (cause.place == Place::Documents)
            log.Info("A program that guards your files (an antivirus, a cloud-sync client such as OneDrive) may "
                     "have refused it: allow the installer there or pause that program, then run the installer "
                     "again.");
        else
            log.Info("Run the installer as administrator (right-click it, \"Run as administrator\"), then run it "
                     "again.");
#else
        log.Info("Run the installer as the user who owns the game's folders, then run it again.");
#endif
        return;
    case Kind::DiskFull:
        if (cause.needed != 0)
            log.Warning("The drive " + path + " is too full: the installation needs " + HumanBytes(cause.needed) +
                        " there, " + HumanBytes(cause.free) + " free.");
        else if (cause.freeKnown)
            log.Warning("The drive " + path + " is full: " + HumanBytes(cause.free) + " free.");
        else
            log.Warning("The drive that holds " + path + " is full.");
        log.Info("Free up space on it, then run the installer again.");
        return;
    case Kind::InUse:
        log.Warning(path + " is in use by another program.");
        log.Info("Close that program (or the game), then run the installer again.");
        return;
    case Kind::PathTooLong:
        log.Warning("The path " + path + " is too long for the system.");
        log.Info("Move the game or the MOXI release to a folder with a shorter path, then run the installer again.");
        return;
    case Kind::SpentRelease:
        log.Warning("MOXI is installed: an earlier installation from " + path +
                    " moved the release's files into the game, so they are no longer in that folder.");
        log.Info("To install MOXI again, unpack the MOXI download again and run the installer in the unpacked "
                 "folder.");
        return;
    case Kind::NoRelease:
        log.Warning("There is no MOXI DLL in " + path + ", the folder the installer runs in.");
        log.Info("Run the installer in the folder of the unpacked MOXI release, beside its d3d11.dll (unpack the "
                 "MOXI download again if an earlier installation took its files).");
        return;
    }
}
