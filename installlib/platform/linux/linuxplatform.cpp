// The native platform of the Linux build: the platform of the prefix the
// game runs in. Within a run (PlatformRun) the prefix is chosen once, and
// again only when what chooses it changes (the environment, the current
// folder, the platform in place); its registry is read once. Outside a run
// every question chooses afresh, since the disk may change between them
// (tests change it).

#include <cstdlib>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "detection/gamefolders.h"
#include "log/log.h"
#include "platform/linux/prefixplatform.h"
#include "platform/linux/regularfile.h"
#include "platform/linux/statefolders.h"
#include "platform/linux/wineregistry.h"
#include "prefixsearch/prefixchoice.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// Why a prefix's system.reg was not read, as the log says it; absent when
// there is nothing to say: it was read, or there is none (a prefix not yet
// set up).
std::optional<std::string> RegistryNotRead(const PrefixPlatform& candidate)
{
    switch (candidate.RegistryRefusal().value_or(RegularFile::Refusal::NoSuchFile)) {
    case RegularFile::Refusal::NoSuchFile:
        return std::nullopt;
    case RegularFile::Refusal::NotRegular:
        return "is no regular file";
    case RegularFile::Refusal::TooLarge:
        return "is larger than " + std::to_string(MaxRegistryFileBytes >> 20) + " MiB";
    case RegularFile::Refusal::Unreadable:
        break;
    }
    return "cannot be read";
}

// Whether the game is in a prefix, by the engine's own detection asked of
// that prefix alone, which reads its drive links once. A prefix whose
// system.reg is there but is not read (no regular file, too large, a read
// that fails) is passed over, whatever its drives hold, and so is one that
// raises anything while it is asked (a drive scan in a folder it may not
// read): no candidate stops the search. The log, where one is open, says
// why.
bool PrefixHoldsGame(PrefixPlatform& candidate)
{
    const PrefixPlatform::DriveLinksHeld once(candidate);
    std::string why;
    try {
        const bool holds = HoldsGame(candidate);
        const auto notRead = RegistryNotRead(candidate);
        if (!notRead)
            return holds;
        why = "its system.reg " + *notRead;
    } catch (const std::exception& error) {
        why = error.what();
    } catch (...) {
        why = "an unknown error";
    }
    if (InstallLog* log = InstallLog::OpenOnThisThread())
        log->Notice("The Wine prefix ", QuotedPathText(candidate.Prefix().value_or(fs::path())),
                    " was passed over: ", why, ".");
    return false;
}

// The platform of the chosen prefix, with the registry read while choosing:
// each candidate's system.reg is read once, and the chosen one's is kept.
// Only the first candidate and the last one asked are kept meanwhile, as the
// choice takes one of them.
std::shared_ptr<PrefixPlatform> ChoosePrefixPlatform()
{
    std::shared_ptr<PrefixPlatform> first;
    std::shared_ptr<PrefixPlatform> last;
    const auto prefix = FindWinePrefix([&](const fs::path& candidate) {
        last = std::make_shared<PrefixPlatform>(candidate);
        if (!first)
            first = last;
        return PrefixHoldsGame(*last);
    });
    for (const auto& asked : {last, first})
        if (asked && asked->Prefix() == prefix)
            return asked;
    return std::make_shared<PrefixPlatform>(prefix);
}

// The choice kept for a run, with what it was made under.
struct KeptChoice {
    std::uint64_t run = 0;
    std::uint64_t generation = 0;
    PrefixChoiceInputs inputs;
    std::shared_ptr<PrefixPlatform> platform;

    bool StillHolds() const
    {
        return platform && run != 0 && run == CurrentPlatformRun() && generation == PlatformGeneration() &&
               inputs == CurrentPrefixChoiceInputs();
    }
};

class LinuxPlatform final : public Platform {
public:
    RegistryValue ReadLocalMachineValue(const std::u16string& key, const std::u16string& name,
                                        std::size_t bufferBytes, RegistryView view) override
    {
        return Chosen()->ReadLocalMachineValue(key, name, bufferBytes, view);
    }
    long DocumentsFolder(DocumentsBuffer& buffer) override { return Chosen()->DocumentsFolder(buffer); }
    int SystemDefaultLocaleName(LocaleBuffer& buffer) override { return Chosen()->SystemDefaultLocaleName(buffer); }
    std::uint32_t LogicalDrives() override { return Chosen()->LogicalDrives(); }
    fs::path DriveRoot(char letter) override { return Chosen()->DriveRoot(letter); }
    fs::path PathForWindowsPrograms(const fs::path& folder) override
    {
        return Chosen()->PathForWindowsPrograms(folder);
    }
    unsigned SystemFolder(SystemFolderBuffer& buffer) override { return Chosen()->SystemFolder(buffer); }
    LoadedLibrary LoadLibraryFile(const fs::path& file) override { return Chosen()->LoadLibraryFile(file); }
    void FreeLibraryModule(void* module) override { Chosen()->FreeLibraryModule(module); }
    bool LibraryFileExists(const fs::path& file) override { return Chosen()->LibraryFileExists(file); }
    std::vector<Process> RunningProcesses() override { return Chosen()->RunningProcesses(); }
    std::optional<fs::path> ProgramFileOfProcess(std::uint32_t id) override
    {
        return Chosen()->ProgramFileOfProcess(id);
    }

    std::optional<fs::path> InstallerStateFolder() override
    {
        return ChooseStateFolders(CurrentStateFolderInputs()).own;
    }
    std::vector<OtherStateFolder> OtherInstallerStateFolders() override
    {
        return ChooseStateFolders(CurrentStateFolderInputs()).others;
    }

    // Only within a run: outside one nothing is kept to follow with.
    bool FollowInstallDir(const fs::path& folder) override
    {
        const auto holder = CandidateHolding(folder);
        if (!holder)
            return false;
        const std::shared_ptr<PrefixPlatform> current = Chosen();
        if (current->Prefix() == holder || !kept.StillHolds())
            return false;
        kept.platform = std::make_shared<PrefixPlatform>(holder);
        return true;
    }

    // The prefix the platform answers from now.
    std::optional<fs::path> Prefix() { return Chosen()->Prefix(); }

private:
    std::shared_ptr<PrefixPlatform> Chosen()
    {
        if (kept.StillHolds())
            return kept.platform;
        kept = {};
        auto chosen = ChoosePrefixPlatform();
        if (CurrentPlatformRun() != 0)
            kept = {CurrentPlatformRun(), PlatformGeneration(), CurrentPrefixChoiceInputs(), chosen};
        return chosen;
    }

    KeptChoice kept;
};

LinuxPlatform& TheLinuxPlatform()
{
    static LinuxPlatform platform;
    return platform;
}

} // namespace

std::optional<fs::path> NativeWinePrefix() { return TheLinuxPlatform().Prefix(); }

Platform& NativePlatform() { return TheLinuxPlatform(); }
