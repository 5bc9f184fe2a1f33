#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "platform/win32status.h"

// The operating-system functions the engine needs, behind one small
// interface: a Win32 implementation for the Windows build, a Linux one, and
// test doubles. Implementations only answer the question as the system would;
// everything above it (buffer sizes, NUL handling, drive order, messages) is
// shared code in the engine.
class Platform {
public:
    virtual ~Platform() = default;

    // Registry: reads a string value under HKEY_LOCAL_MACHINE into a buffer of
    // bufferBytes bytes. status is the system error code (win32status::Success,
    // FileNotFound for a missing key or value, MoreData when the data does not
    // fit, or any other the system gives); on success data
    // holds exactly the bytes the query returned (UTF-16LE, at most
    // bufferBytes, not necessarily NUL-terminated). The Linux platform
    // answers with the Linux path that the value names in the Wine prefix,
    // which may be longer, and with win32status::FileNotFound when the value
    // names no folder there.
    struct RegistryValue {
        long status = 0;
        std::vector<std::uint8_t> data;
    };
    // Which registry a 64-bit program reads: its own, or the one 32-bit
    // programs see (KEY_WOW64_32KEY; SOFTWARE\WOW6432Node for a 64-bit one).
    enum class RegistryView { Native, Wow64_32 };
    virtual RegistryValue ReadLocalMachineValue(const std::u16string& key, const std::u16string& name,
                                                std::size_t bufferBytes, RegistryView view) = 0;

    // Registry: a DWORD value under HKEY_LOCAL_MACHINE (the program's own
    // view); absent when the key or value is missing or is no DWORD. Where
    // there is no such registry setting to honour (Linux): absent.
    virtual std::optional<std::uint32_t> ReadLocalMachineDword(const std::u16string& key, const std::u16string& name)
    {
        static_cast<void>(key);
        static_cast<void>(name);
        return std::nullopt;
    }

    // The folder where this account keeps the record of an installation in
    // progress, which only it can write: its own local application data
    // (%LOCALAPPDATA% on Windows, $XDG_STATE_HOME or ~/.local/state on
    // Linux). None: installations are recorded in memory only.
    virtual std::optional<std::filesystem::path> InstallerStateFolder() { return std::nullopt; }

    // The folders where other runs of the same player keep theirs, which
    // this run looks at but may not write: on Windows the folder of the
    // runs with the other elevation (an elevated run's is only the
    // administrators'); on Linux, for a run whose $HOME is another
    // account's (`sudo -E`), the folder that account's runs use. A record
    // there is the other runs' to put right.
    struct OtherStateFolder {
        enum class Runs { Elevated, NotElevated, OtherAccount };
        std::filesystem::path folder;
        Runs runs = Runs::OtherAccount;
        // The account's name, for OtherAccount (UTF-8).
        std::string account;
    };
    virtual std::vector<OtherStateFolder> OtherInstallerStateFolders() { return {}; }

    // Registry: the names of the values of a key under HKEY_LOCAL_MACHINE
    // (the program's own view); none when the key is missing or cannot be
    // read, and none where there is no such registry to honour (Linux).
    virtual std::vector<std::u16string> LocalMachineValueNames(const std::u16string& key)
    {
        static_cast<void>(key);
        return {};
    }

    // The file name of the running program ("moxi-installer.exe"), for
    // texts that tell the player which program to allow somewhere.
    virtual std::filesystem::path ProgramFileName() { return "moxi-installer.exe"; }
    // Its full path, as lists of allowed programs name it; the file name
    // alone where the system gives no path.
    virtual std::filesystem::path ProgramFile() { return ProgramFileName(); }

    // Whether another program holds an existing file so that it cannot be
    // written or deleted: on Windows a DLL that a running program has loaded
    // (its deletion is refused as "access denied"). Other systems let such a
    // file go: false.
    virtual bool FileHeldByAProgram(const std::filesystem::path& file)
    {
        static_cast<void>(file);
        return false;
    }

    // The user's Documents folder as a NUL-terminated UTF-16 text in buffer;
    // returns win32status::Success, or an error code (an HRESULT such as
    // win32status::Fail).
    using DocumentsBuffer = std::array<char16_t, 260>;
    virtual long DocumentsFolder(DocumentsBuffer& buffer) = 0;

    // Whose Documents folder DocumentsFolder answers: the account this
    // program runs as. An administrator prompt answered with another
    // account's password runs it as that account, while the player stays
    // logged on at the desktop. Compared with the owner of the desktop's
    // shell, else with the user of the program's session: the same account,
    // another one, or none to be found (a service's session without a
    // shell). Where programs always run as the desktop's user, as on
    // Linux: the same.
    enum class DesktopUser { Same, Other, Unknown };
    virtual DesktopUser DesktopUserAccount() { return DesktopUser::Same; }
    // The Documents folder of the desktop's user when that is another
    // account (DesktopUser::Other), answered as DocumentsFolder answers.
    virtual long DesktopUserDocumentsFolder(DocumentsBuffer& buffer)
    {
        static_cast<void>(buffer);
        return win32status::Fail;
    }

    // The system default locale name ("en-US") as a NUL-terminated UTF-16
    // text; returns its length including the NUL, 0 on failure.
    using LocaleBuffer = std::array<char16_t, 85>;
    virtual int SystemDefaultLocaleName(LocaleBuffer& buffer) = 0;

    // Bit n set: the drive with letter 'A' + n exists.
    virtual std::uint32_t LogicalDrives() = 0;

    // The root folder of an existing drive: "D:\" on Windows.
    virtual std::filesystem::path DriveRoot(char letter) = 0;

    // The system folder into buffer; returns its length without the NUL, or
    // 0 on failure. A length that does not fit the buffer means failure too.
    using SystemFolderBuffer = std::array<char16_t, 254>;
    virtual unsigned SystemFolder(SystemFolderBuffer& buffer) = 0;

    // Loads a library by its full path. On failure module is null and error
    // holds the system's error number (win32status::ModuleNotFound,
    // BadExeFormat, ...).
    struct LoadedLibrary {
        void* module = nullptr;
        unsigned long error = 0;
    };
    virtual LoadedLibrary LoadLibraryFile(const std::filesystem::path& file) = 0;
    virtual void FreeLibraryModule(void* module) = 0;

    // Whether a library file is there as the loader would find it: the
    // filesystem's existence test (raising its errors) where names ignore
    // case, as on Windows; a case-sensitive system matches names as Windows.
    virtual bool LibraryFileExists(const std::filesystem::path& file) { return disk::Exists(file); }

    // The processes running now, each with the names the system shows for
    // it: on Windows its program file's name; on Linux its command name and
    // its first argument, which for a Windows program under Wine or Proton
    // is that program's Windows path. An empty list when they cannot be
    // listed.
    struct Process {
        std::uint32_t id = 0;
        std::vector<std::u16string> names;
    };
    virtual std::vector<Process> RunningProcesses() = 0;
    // The full path of a process's program file; none when it cannot be read
    // (access refused, the process has ended) or the system shows none.
    virtual std::optional<std::filesystem::path> ProgramFileOfProcess(std::uint32_t id) = 0;

    // Windows can stop a thread with a box of its own when a drive has no
    // disk in it ("There is no disk in the drive") or a library cannot be
    // loaded. Off turns those boxes off for the calling thread, so that the
    // call just fails, and returns the thread's mode before; Restore puts
    // that mode back. Other systems show no such boxes: nothing to do.
    virtual unsigned long CriticalErrorBoxesOff() { return 0; }
    virtual void RestoreCriticalErrorMode(unsigned long previous) { static_cast<void>(previous); }

    // A folder as a Windows program on this system names it. On Windows the
    // folder itself; on Linux, where MOXI's Windows programs run under Wine,
    // its path through the prefix's drive letters.
    virtual std::filesystem::path PathForWindowsPrograms(const std::filesystem::path& folder) { return folder; }

    // The game's installation folder that the player settled on (chosen,
    // typed, or named on the command line). Where the machine holds several
    // Windows installations to answer from (Wine prefixes on Linux), the
    // platform answers for the rest of the run (PlatformRun) from the one
    // that holds this folder. True when that changed which one answers.
    // Windows itself is one: nothing to do.
    virtual bool FollowInstallDir(const std::filesystem::path& folder)
    {
        static_cast<void>(folder);
        return false;
    }
};

// One run of the program as the player sees it: a wizard from its first
// page to its end, one command of the command-line program. While one
// lives, the platform may keep what it has found out about the machine for
// the questions that follow (on Linux: which Wine prefix the game runs in,
// and that prefix's registry); outside of one every question is answered
// afresh, so that a change on the disk between two questions counts. Runs
// nest: the outermost one counts.
class PlatformRun {
public:
    PlatformRun();
    ~PlatformRun();
    PlatformRun(const PlatformRun&) = delete;
    PlatformRun& operator=(const PlatformRun&) = delete;
};

// The outermost run alive, by a number no run before it had; 0 when none
// lives.
std::uint64_t CurrentPlatformRun();

// The platform the engine uses: the native one unless a test put another in
// place.
Platform& CurrentPlatform();

// A number that changes whenever a platform is put in place and again when
// the previous one comes back. Whatever the engine keeps of a platform's
// answers (the Documents folder) it keeps with this number, and drops when
// the number has changed: each platform starts from an empty cache.
std::uint64_t PlatformGeneration();

// Puts a platform in place for the lifetime of this object (tests).
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* previous;
};

// No critical-error box of the system on this thread while it lives (the
// drive scan, the library check); the mode before comes back when it goes.
class ScopedNoCriticalErrorBoxes {
public:
    explicit ScopedNoCriticalErrorBoxes(Platform& on = CurrentPlatform())
        : platform(on), previous(on.CriticalErrorBoxesOff())
    {
    }
    ~ScopedNoCriticalErrorBoxes() { platform.RestoreCriticalErrorMode(previous); }
    ScopedNoCriticalErrorBoxes(const ScopedNoCriticalErrorBoxes&) = delete;
    ScopedNoCriticalErrorBoxes& operator=(const ScopedNoCriticalErrorBoxes&) = delete;

private:
    Platform& platform;
    unsigned long previous;
};
