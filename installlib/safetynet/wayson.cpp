/*
 * Runs the recovery of an interrupted installation and, when something could not be put back, logs
 * where the journal is and how to go on. RecoverAtStart hands the outcome to its caller unchanged;
 * LogWaysOn reads the journal again only to word its messages, so a failure in that reading costs
 * at most one warning line.
 */
#include "safetynet/wayson.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "disk/disk.h"
#include "disk/primitives.h"
#include "safetynet/journalplace.h"
#include "safetynet/leaveasitis.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

Recovery RecoverAtStart(bool simulate, InstallLog& log)
{
    // Starts as the failure value: an exception that stops the assignment below still ends in
    // CannotPutBack and in the ways on.
    Recovery outcome = Recovery::CannotPutBack;
    try {
        outcome = RecoverInterruptedInstallation(simulate, log);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // A folder it cannot read, say: it stopped where it was.
        log.Error("Putting back the interrupted installation failed: ", error.what());
    }
    if (outcome == Recovery::CannotPutBack)
        if (const std::optional<fs::path> journal = InstallationJournalPath())
            LogWaysOn(*journal, log);
    return outcome;
}

void LogWaysOn(const fs::path& journal, InstallLog& log)
{
    log.Error("Not everything the interrupted installation changed is back. Its record stays in " +
              QuotedPathText(journal) + ".");
    std::optional<RunFolders> folders;
    try {
        // The file object ends with this statement; only the folders read from it are used
        // afterwards.
        if (const auto file = disk::primitives::LockedFile::OpenExisting(journal))
            folders = JournalFolders(file->ReadAll());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Busy or refused: its folders are not known, the ways on the same.
    }
    if (folders && !disk::IsDirectory(folders->release))
        log.Warning("The folder of the MOXI release " + QuotedPathText(folders->release) +
                    " is gone: what the installation took from it cannot go back there. Leave everything as it is "
                    "to go on.");
    log.Info("Two ways on: try again once the cause above is dealt with, or leave everything as it is (what the "
             "installation had set aside gets names you can see, and its record goes).");
}
