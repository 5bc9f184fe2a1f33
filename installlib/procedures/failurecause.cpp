#include "procedures/failurecause.h"

#include <cerrno>
#include <ios>
#include <optional>
#include <string>
#include <system_error>

#include "disk/disk.h"
#include "detection/gamefolders.h"
#include "platform/platform.h"
#include "procedures/install.h"
#include "procedures/spacecheck.h"
#include "text/asciicase.h"
#include "text/pathtext.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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
constexpr int Win32WriteProtect = 19;
constexpr int Win32DiskQuotaExceeded = 1295;
#endif

Kind KindOf(const std::error_code& code)
{
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return Kind::AccessDenied;
    if (code == std::errc::no_space_on_device)
        return Kind::DiskFull;
    if (code == std::errc::read_only_file_system)
        return Kind::ReadOnlyDrive;
#ifdef EDQUOT
    if (code == std::error_code(EDQUOT, std::generic_category()))
        return Kind::QuotaFull;
#endif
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
        case Win32WriteProtect:
            return Kind::ReadOnlyDrive;
        case Win32DiskQuotaExceeded:
            return Kind::QuotaFull;
        default:
            break;
        }
    }
#endif
    return Kind::Unknown;
}

// The folder the release is moved out of: the current one.
fs::path ReleaseFolder()
{
    std::error_code ignored;
    return fs::current_path(ignored);
}

Place PlaceOf(const fs::path& path, const fs::path& installDir, const fs::path& docsDir)
{
    // The documents folder first: it may lie inside the game's folder.
    if (IsAtOrUnder(path, docsDir))
        return Place::Documents;
    if (IsAtOrUnder(path, installDir))
        return Place::Game;
    if (IsAtOrUnder(path, ReleaseFolder()))
        return Place::Release;
    return Place::Elsewhere;
}

// Whether a folder refuses a new entry: a read-only release folder, a CD, a
// read-only share. Asked by making an empty file there and removing it at
// once; a folder that is not there refuses nothing.
bool FolderRefusesNewEntries(const fs::path& folder)
{
    const fs::path probe = folder / ".moxi-installer-write-check";
#ifdef _WIN32
    const int descriptor = _wopen(probe.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
        _close(descriptor); // _O_TEMPORARY: gone with its last handle
        return false;
    }
#else
    const int descriptor = open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        close(descriptor);
        unlink(probe.c_str());
        return false;
    }
#endif
    return errno == EACCES || errno == EPERM || errno == EROFS;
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
        const fs::path resolved = disk::ResolvedFolder(*folder);
        cause.free = disk::FreeBytes(resolved);
        cause.path = disk::VolumeRoot(resolved);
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

const std::u16string PolicyKey =
    u"SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";
const std::u16string DefenderKey =
    u"SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";

bool ControlledFolderAccessIsOn()
{
    // A group policy's setting overrides the one made in Windows Security.
    // 1 blocks; 2 only audits; 3 and 4 concern disk sectors, not folders.
    const char16_t* const name = u"EnableControlledFolderAccess";
    std::optional<std::uint32_t> setting = Dword(PolicyKey.c_str(), name);
    if (!setting)
        setting = Dword(DefenderKey.c_str(), name);
    return setting == 1u;
}

// Each allowed app is a value named by the program's full path, in either
// list; Windows matches paths without regard to case.
bool AllowedThroughControlledFolderAccess()
{
    const std::string program = PathText(CurrentPlatform().ProgramFile());
    for (const std::u16string& key : {PolicyKey, DefenderKey})
        for (const std::u16string& name : CurrentPlatform().LocalMachineValueNames(key + u"\\AllowedApplications"))
            if (EqualIgnoringAsciiCase(PathText(fs::path(name)), program))
                return true;
    return false;
}

namespace {

// What the path and the system can still tell about a cause: the drive of
// a full disk, a file that another program holds, Controlled folder access.
FailureCause Completed(FailureCause cause)
{
    if (cause.kind == Kind::DiskFull || cause.kind == Kind::QuotaFull)
        NameTheDrive(cause);
    if (cause.kind == Kind::AccessDenied && CurrentPlatform().FileHeldByAProgram(cause.path))
        cause.kind = Kind::InUse;
    // Windows Security does not say what it refused: an access list or a
    // cloud-sync folder refuses in the same words. It is named where it is on
    // and this program is not among the apps it lets through.
    if (cause.kind == Kind::AccessDenied && cause.place == Place::Documents && ControlledFolderAccessIsOn() &&
        !AllowedThroughControlledFolderAccess())
        cause.kind = Kind::ControlledFolderAccess;
    return cause;
}

} // namespace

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
    if (const auto* write = dynamic_cast<const disk::WriteFailed*>(&failure)) {
        cause.kind = KindOf(write->code());
        if (cause.kind == Kind::Unknown) {
            cause.kind = Kind::WriteFailed;
            cause.reason = write->code();
        }
        cause.path = write->file;
        cause.place = PlaceOf(cause.path, installDir, docsDir);
        return Completed(cause);
    }
    const auto* error = dynamic_cast<const fs::filesystem_error*>(&failure);
    if (error == nullptr)
        return cause;
    cause.kind = KindOf(error->code());
    if (cause.kind == Kind::Unknown)
        return cause;

    // A move names its source first: a source folder that refuses changes
    // (a read-only release, a CD, a read-only share) is the cause, whatever
    // the destination would have said.
    const fs::path& source = error->path1();
    const fs::path& destination = error->path2();
    const bool refused = cause.kind == Kind::AccessDenied || cause.kind == Kind::ReadOnlyDrive;
    if (refused && !destination.empty() && FolderRefusesNewEntries(source.parent_path())) {
        cause.path = source;
        cause.place = IsAtOrUnder(source, ReleaseFolder()) ? Place::Release : PlaceOf(source, installDir, docsDir);
        return Completed(cause);
    }
    // Else the path in the game's or the player's folders, the destination
    // of a move before its source.
    cause.path = source;
    for (const fs::path& path : {destination, source}) {
        const Place place = path.empty() ? Place::Elsewhere : PlaceOf(path, installDir, docsDir);
        if (place == Place::Game || place == Place::Documents) {
            cause.path = path;
            break;
        }
    }
    cause.place = PlaceOf(cause.path, installDir, docsDir);
    return Completed(cause);
}

namespace {

const char* const ReleaseFolderAdvice =
    "The MOXI release's folder cannot be changed (read-only, on a CD or on a share that cannot be written): unpack "
    "the MOXI release into a folder of your own, such as Downloads, and run the installer there.";

} // namespace

void LogFailureCause(const FailureCause& cause, InstallLog& log)
{
    const std::string path = QuotedPathText(cause.path);
    switch (cause.kind) {
    case Kind::Unknown:
        return;
    case Kind::ControlledFolderAccess:
        log.Warning("Windows Security's Controlled folder access is on and probably refused the change of " + path +
                    ".");
        log.Info("Allow " + ProgramName() +
                 " in Windows Security > Virus & threat protection > Ransomware protection > \"Allow an app "
                 "through Controlled folder access\", then run the installer again.");
        return;
    case Kind::AccessDenied:
        log.Warning("Access to " + path + " was denied.");
        if (cause.place == Place::Release) {
            log.Info(ReleaseFolderAdvice);
            return;
        }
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
    case Kind::QuotaFull:
        log.Warning("Your disk quota on the drive " + path + " is used up.");
        log.Info("Free up space in your own files there (or ask for a larger quota), then run the installer again.");
        return;
    case Kind::ReadOnlyDrive:
        log.Warning("The drive that holds " + path + " can only be read.");
        log.Info(cause.place == Place::Release ? ReleaseFolderAdvice
                                               : "Make it writable (a write-protect switch, a read-only mount), then "
                                                 "run the installer again.");
        return;
    case Kind::WriteFailed:
        log.Warning("Writing " + path + " failed: " + cause.reason.message() + ".");
        log.Info("Check that the drive works and can be written, then run the installer again.");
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
