#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/wineregistry.h"
#include "platform/platform.h"

// The platform of the Linux build for one Wine prefix. On Linux the game runs
// under Wine or Steam's Proton, so the Windows the engine asks about is a
// Wine prefix: its registry file, its drive links, its users' folders and
// its system folder. Without a prefix there is no registry value, no drive
// and no system folder, and Documents is the user's XDG Documents folder.
// The locale comes from the environment either way. The prefix's system.reg
// is read once, at the first question that needs it, and answers every
// question after from that read; the other files (drive links, user.reg)
// are looked at for each question.
class PrefixPlatform final : public Platform {
public:
    explicit PrefixPlatform(std::optional<std::filesystem::path> prefix);

    RegistryValue ReadLocalMachineValue(const std::u16string& key, const std::u16string& name,
                                        std::size_t bufferBytes, RegistryView view) override;
    long DocumentsFolder(DocumentsBuffer& buffer) override;
    int SystemDefaultLocaleName(LocaleBuffer& buffer) override;
    std::uint32_t LogicalDrives() override;
    std::filesystem::path DriveRoot(char letter) override;
    std::filesystem::path PathForWindowsPrograms(const std::filesystem::path& folder) override;
    unsigned SystemFolder(SystemFolderBuffer& buffer) override;
    LoadedLibrary LoadLibraryFile(const std::filesystem::path& file) override;
    void FreeLibraryModule(void* module) override;
    bool LibraryFileExists(const std::filesystem::path& file) override;
    // The machine's processes, whichever prefix they run in.
    std::vector<Process> RunningProcesses() override;
    std::optional<std::filesystem::path> ProgramFileOfProcess(std::uint32_t id) override;

    // Why the prefix's system.reg was not read, once a question needed it;
    // absent when it was read or no question needed it.
    std::optional<RegularFile::Refusal> RegistryRefusal() const
    {
        return systemRegistry ? systemRegistry->Refusal() : std::nullopt;
    }

    // While one lives, the prefix's drive links are read once, at the first
    // question that needs them, and the questions after are answered from
    // that reading: for the questions of one look at a candidate prefix,
    // which come moments apart.
    class DriveLinksHeld {
    public:
        explicit DriveLinksHeld(PrefixPlatform& platform);
        ~DriveLinksHeld();
        DriveLinksHeld(const DriveLinksHeld&) = delete;
        DriveLinksHeld& operator=(const DriveLinksHeld&) = delete;

    private:
        PrefixPlatform& platform;
    };

    // The prefix it answers for; absent: none.
    const std::optional<std::filesystem::path>& Prefix() const { return prefix; }

private:
    const WineRegistryFile& SystemRegistry();
    std::map<char, std::filesystem::path> Drives();

    std::optional<std::filesystem::path> prefix;
    std::optional<WineRegistryFile> systemRegistry;
    bool holdingDrives = false;
    std::optional<std::map<char, std::filesystem::path>> heldDrives;
};
