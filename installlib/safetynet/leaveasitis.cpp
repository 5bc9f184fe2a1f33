/*
 * Ends an interrupted installation without undoing it. The journal is opened and held, its first
 * record gives the folders to search, each set-aside file found there is handed over, and only
 * then is the journal removed. A set-aside file that cannot be handed over keeps the journal in
 * place, so the whole step can be run again.
 */
#include "safetynet/leaveasitis.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "disk/primitives.h"
#include "safetynet/journalfile.h"
#include "safetynet/journalplace.h"
#include "safetynet/oldleftovers.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

std::optional<RunFolders> JournalFolders(const std::string& bytes)
{
    std::vector<disk::JournalRecord> records;
    try {
        records = disk::DecodeRecords(bytes);
    } catch (const disk::JournalDamaged&) {
        // Damage anywhere in the journal gives no folders, even when the first record itself is
        // sound.
        return std::nullopt;
    }
    // The records are empty when the first one was cut off. The three folders are told apart by
    // position alone: game, documents, release.
    if (records.empty() || records.front().kind != disk::JournalRecord::Kind::Folders ||
        records.front().folders.size() != 3)
        return std::nullopt;
    const auto& folders = records.front().folders;
    return RunFolders{folders[0], folders[1], folders[2]};
}

Leaving LeaveInterruptedInstallation(const fs::path& journal, bool simulate, InstallLog& log)
{
    std::unique_ptr<disk::primitives::LockedFile> file;
    try {
        file = disk::primitives::LockedFile::OpenExisting(journal);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the journal, so it goes on to the caller
        // instead of being logged as a journal that cannot be used.
        throw;
    } catch (const std::exception& error) {
        log.Error("The record of an earlier installation of MOXI " + QuotedPathText(journal) + " cannot be used: " +
                  error.what() + ". Nothing was changed.");
        return Leaving::NotLeft;
    }
    if (!file) {
        log.Info("There is no interrupted installation of MOXI to leave as it is.");
        return Leaving::NothingToDo;
    }

    log.Warning("Leaving the interrupted installation of MOXI as it is, as its record " + QuotedPathText(journal) +
                " names it...");
    bool allHandedOver = true;
    const std::optional<RunFolders> folders = JournalFolders(file->ReadAll());
    // Without folders there is nothing to search, but the journal still goes: once it is gone,
    // PutRightOldLeftovers may take the set-aside names.
    if (!folders)
        log.Warning("The record cannot be read: the next installation or uninstallation names what it set aside.");
    if (folders) {
        for (const fs::path& leftover : FindLeftovers(folders->game, folders->docs, {.hidden = false, .journals = true})) {
            try {
                HandOverLeftover(leftover, simulate, log);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& error) {
                log.Error("Could not give " + QuotedPathText(leftover) + " a name of its own: " + error.what());
                // The loop goes on, so one run hands over all it can and logs each file it could
                // not. A second try finds only those, as the others no longer have set-aside
                // names.
                allHandedOver = false;
            }
        }
    }
    if (!allHandedOver) {
        log.Error("The record " + QuotedPathText(journal) + " stays: deal with the file named above, then try again.");
        return Leaving::NotLeft;
    }
    log.Warning("Removing the record " + QuotedPathText(journal));
    // The files above were only reported as well, so the journal has to stay.
    if (simulate) {
        log.Notice("Simulate: std::filesystem::remove");
        return Leaving::Left;
    }
    try {
        file->RemoveFile();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        log.Error("Could not remove the record " + QuotedPathText(journal) + ": " + error.what());
        return Leaving::NotLeft;
    }
    log.Info("Everything stays where it lies. To remove what was installed, uninstall MOXI; to install it, unpack "
             "the MOXI release again and install it from there.");
    return Leaving::Left;
}

Leaving LeaveInterruptedInstallation(bool simulate, InstallLog& log)
{
    const std::optional<fs::path> journal = InstallationJournalPath();
    if (!journal) {
        log.Info("There is no interrupted installation of MOXI to leave as it is.");
        return Leaving::NothingToDo;
    }
    return LeaveInterruptedInstallation(*journal, simulate, log);
}
