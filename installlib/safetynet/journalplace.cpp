#include "safetynet/journalplace.h"

#include "platform/platform.h"

namespace fs = std::filesystem;

std::optional<fs::path> InstallationJournalPath()
{
    const std::optional<fs::path> folder = CurrentPlatform().InstallerStateFolder();
    if (!folder)
        return std::nullopt;
    return *folder / "installation.journal";
}

Recovery RecoverInterruptedInstallation(bool simulate, InstallLog& log)
{
    const std::optional<fs::path> journal = InstallationJournalPath();
    if (!journal)
        return Recovery::NothingToDo;
    return RecoverInstallationJournal(*journal, simulate, log);
}
