#include "procedures/install.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "detection/gamefolders.h"
#include "detection/libcheck.h"
#include "disk/disk.h"
#include "safetynet/journal.h"
#include "log/installerror.h"
#include "log/reportfailure.h"
#include "procedures/fileops.h"
#include "procedures/modswitches.h"
#include "safetynet/installundo.h"
#include "procedures/gamedll.h"
#include "safetynet/oldleftovers.h"
#include "safetynet/journalplace.h"
#include "safetynet/recovery.h"
#include "procedures/sidecar.h"
#include "procedures/spacecheck.h"
#include "procedures/unblock.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

const char* InstallLibraryBuildDate()
{
    // "Mmm dd yyyy", a space before a single-digit day: the date of the
    // sources when the build names one (a release), else today's.
#ifdef MOXI_BUILD_DATE
    return MOXI_BUILD_DATE;
#else
    return __DATE__;
#endif
}

bool Install(const fs::path& installDir, const fs::path& docsDir, bool simulate, InstallLog& log,
             FailureCause* cause)
{
    const fs::path moxiDocsDir = docsDir / "MOXI";
    log.Info("Sims 4 Install Dir: ", PathText(installDir));
    log.Info("Sims 4 Documents Dir: ", PathText(docsDir));
    log.Info("MOXI Documents Dir: ", PathText(moxiDocsDir));

    bool installDirValid = false;
    bool docsDirValid = false;
    // A real installation records its changes from the first one on, so
    // that a failure can put everything back.
    std::optional<disk::ChangeJournal> journal;
    // Whatever ends the steps, out of memory and exceptions of other kinds
    // too, the changes made so far are undone, once.
    bool undoStarted = false;
    // A failure in the checks before the first change has nothing to undo.
    bool checked = false;
    const auto changing = [&] { return journal && checked; };
    const auto undo = [&] {
        if (changing() && !undoStarted) {
            undoStarted = true;
            UndoInstallation(*journal, log);
        }
    };
    const auto steps = [&] {
        log.Info("Using MOXI Install Library, built on ", InstallLibraryBuildDate());

        installDirValid = IsValidInstallDir(installDir);
        if (!installDirValid)
            log.Warning("Specified Sims 4 installation directory does not appear to be valid");
        docsDirValid = IsValidDocsDir(docsDir);
        if (!docsDirValid)
            log.Warning("Specified Sims 4 documents directory does not appear to be valid.");

        log.Info("Checking system for requisite libraries...");
        if (!CheckRequisiteLibraries(installDir, log))
            throw InstallError("Requisite library missing");
        log.Info("Looks like all the libraries we need are there. Proceeding...");
        log.Info("Extracting MOXI ZIP to a temporary directory...");

        // The release lies in the current working folder, read anew at each
        // step that needs it.
        log.Info("Testing MOXI DLL...");
        if (!TestLoadLibrary(log, disk::CurrentFolder() / "d3d11.dll"))
            throw MoxiDllNotLoaded(disk::CurrentFolder() / "d3d11.dll");

        const fs::path gameBinDir = installDir / GameBinDir;
        if (!simulate) {
            // What the system can tell before anything changes: most
            // failures then change nothing at all.
            const fs::path release = disk::CurrentFolder();
            const auto journalPath = InstallationJournalPath();
            journal.emplace();
            // The journal's drive takes a record of each of the release's
            // files, from the listing that the moves' records are made of,
            // and room for the rest.
            std::uintmax_t journalBytes = 64 * 1024;
            journalBytes += disk::ListTreeAhead(release / DataItem, docsDir / DataItem);
            journalBytes += disk::ListTreeAhead(release / ModItem, docsDir / "Mods" / ModItem);
            std::vector<PlannedWrite> writes;
            if (journalPath)
                writes.push_back({journalPath->parent_path(), journalBytes});
            CheckFreeSpace({{release / DllItem, gameBinDir},
                            {release / DataItem, docsDir},
                            {release / ModItem, docsDir / "Mods"}},
                           writes);
            checked = true;
            // On disk before the first change: a cut from outside is put
            // right at the next start.
            if (journalPath)
                journal->AttachFile(std::make_unique<disk::JournalFile>(*journalPath, installDir, docsDir, release));
        }

        PutRightOldLeftovers(installDir, docsDir, simulate, log);

        // Before the data folder is moved in over it.
        log.Info("Backing up Settings.ini file if it exists...");
        BackupFile(moxiDocsDir / "Settings.ini", simulate, log);

        log.Info("Installing DLL and related files...");
        KeepForeignDll(gameBinDir, moxiDocsDir, disk::CurrentFolder(), simulate, log);
        MoveItem(disk::CurrentFolder(), gameBinDir, DllItem, simulate, log);
        UnblockFile(gameBinDir / "d3d11.dll", simulate, log);
        // What tells this DLL as MOXI's later, whatever becomes of the data
        // folder (procedures/gamedll.h).
        if (!simulate)
            RecordDll(gameBinDir);

        log.Info("Installing data files...");
        MoveItem(disk::CurrentFolder(), docsDir, DataItem, simulate, log);
        WriteSidecarSettings(moxiDocsDir, installDir, simulate, log);

        log.Info("Installing Sims 4 mod files...");
        MoveItem(disk::CurrentFolder(), docsDir / "Mods", ModItem, simulate, log);
        // Done only once the journal says so on the disk: a run whose last
        // record cannot be written is undone here, not at the next start.
        if (journal)
            RecordCommitted(*journal);
        log.Info("Mod installed successfully.");
    };
    const auto report = [&](const std::exception& failure) {
        // Any other failure ends the steps and is reported in the log; out
        // of memory is undone below and passes on to the caller, which ends
        // the program.
        log.Error("Installer failed!: ", failure.what());
        log.Info("Further Information: Install Dir Valid? ", installDirValid ? "Yes" : "No",
                 ". Docs Dir Valid? ", docsDirValid ? "Yes" : "No", ".");
        const FailureCause found = ClassifyFailure(failure, installDir, docsDir);
        LogFailureCause(found, log);
        if (cause != nullptr)
            *cause = found;
        undo();
    };
    bool installed = false;
    try {
        installed = ReportFailureUnlessOutOfMemory(steps, report);
    } catch (const std::bad_alloc&) {
        if (changing() && !undoStarted)
            log.Error("Installer failed!: ", "out of memory");
        undo();
        throw;
    } catch (...) {
        if (changing() && !undoStarted)
            log.Error("Installer failed!: ", "an unexpected error");
        undo();
        throw;
    }
    if (!installed)
        return false;
    if (journal)
        CommitInstallation(*journal, log);
    // The game loads MOXI Mod only with its own two switches on.
    ReportModSwitches(docsDir, log);

    log.Info("Installation complete. Looks like everything worked ok.");
    if (simulate)
        log.Notice("Simulate: This is the end of the simulated installation. Absolutely nothing was changed.");
    return true;
}
