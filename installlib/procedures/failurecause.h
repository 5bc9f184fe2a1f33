#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "log/installerror.h"
#include "log/log.h"

// Why an installation failed, in terms a player can act on: read from the
// error that ended it and from where the refused path lies. Shared by the
// install log (the lines after the failure) and the command-line program's
// closing hint.
struct FailureCause {
    enum class Kind {
        Unknown,
        AccessDenied,           // refused: permissions, an antivirus, a cloud-sync client
        ControlledFolderAccess, // refused under Documents, probably by Windows Security
        DiskFull,
        QuotaFull,     // the user's disk quota is used up
        ReadOnlyDrive, // a read-only file system, a write-protected disk
        WriteFailed,   // a file could not be written, for another reason
        InUse,       // another program holds the file
        PathTooLong, // longer than the system takes
        SpentRelease, // an earlier installation moved the release's files into the game
        NoRelease,    // no MOXI DLL in the folder the installer runs in
    };
    // Where the path concerned lies: Release is the folder the release is
    // moved out of (the installer's current folder).
    enum class Place { Game, Documents, Release, Elsewhere };

    Kind kind = Kind::Unknown;
    Place place = Place::Elsewhere;
    std::filesystem::path path; // the file or folder concerned; DiskFull: the drive
    // DiskFull: what the check before the installation needed (0: not
    // known), and the room left on the drive.
    std::uintmax_t needed = 0;
    std::uintmax_t free = 0;
    bool freeKnown = false;
    // WriteFailed: the system's reason.
    std::error_code reason;
};

// The test-load of MOXI's DLL failed; the message stays the one the log
// has always shown.
class MoxiDllNotLoaded : public InstallError {
public:
    explicit MoxiDllNotLoaded(std::filesystem::path dll)
        : InstallError("Unable to load the MOXI DLL"), dll(std::move(dll))
    {
    }

    const std::filesystem::path dll;
};

FailureCause ClassifyFailure(const std::exception& failure, const std::filesystem::path& installDir,
                             const std::filesystem::path& docsDir);

// Whether Windows Security's Controlled folder access is on (blocking, not
// only auditing), as Windows Defender keeps it in the registry.
bool ControlledFolderAccessIsOn();

// Whether this program is on Controlled folder access's list of allowed
// apps (set in Windows Security or by a group policy).
bool AllowedThroughControlledFolderAccess();

// One or two lines on the cause and what to do about it; nothing for an
// unknown cause.
void LogFailureCause(const FailureCause& cause, InstallLog& log);
