#include "safetynet/installundo.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <string>

#include "text/pathtext.h"

namespace {

using Kind = disk::JournalEntry::Kind;

std::string UndoLine(const disk::JournalEntry& entry)
{
    switch (entry.kind) {
    case Kind::Moved:
        return "Putting back " + QuotedPathText(entry.Path()) + " as " + QuotedPathText(entry.Other());
    case Kind::SetAside:
        return "Restoring " + QuotedPathText(entry.Path()) + " from " + QuotedPathText(entry.Other());
    case Kind::KeptBytes:
        return "Restoring " + QuotedPathText(entry.Path());
    case Kind::Created:
        return "Removing " + QuotedPathText(entry.Path()) + " created by this installation";
    case Kind::CreatedFolder:
        return "Removing directory " + QuotedPathText(entry.Path()) + " created by this installation";
    }
    return {};
}

// Whether the step failed because something is in its place now.
bool PlaceTaken(const std::exception& error)
{
    const auto* failure = dynamic_cast<const std::filesystem::filesystem_error*>(&error);
    return failure != nullptr && failure->code() == std::errc::file_exists;
}

// What could not be put back, and where it is now. A place that is taken is
// never overwritten: both files are named, and both stay.
std::string FailedLine(const disk::JournalEntry& entry, const std::exception& error)
{
    const std::string why = std::string(": ") + error.what() + ".";
    const bool taken = PlaceTaken(error);
    switch (entry.kind) {
    case Kind::Moved:
        if (taken)
            return "Could not put back " + QuotedPathText(entry.Path()) + " as " + QuotedPathText(entry.Other()) +
                   ": something else is there now. Both are left as they are: the one from this installation is " +
                   QuotedPathText(entry.Path()) + ".";
        return "Could not put back " + QuotedPathText(entry.Other()) + why + " It is now " +
               QuotedPathText(entry.Path()) + ".";
    case Kind::SetAside:
        if (taken)
            return "Could not restore " + QuotedPathText(entry.Path()) + " from " + QuotedPathText(entry.Other()) +
                   ": something else is there now. Both are left as they are: the earlier file is " +
                   QuotedPathText(entry.Other()) + ".";
        return "Could not restore " + QuotedPathText(entry.Path()) + why + " It is now " +
               QuotedPathText(entry.Other()) + ".";
    case Kind::KeptBytes:
        if (taken)
            return "Could not restore " + QuotedPathText(entry.Path()) + ": something else is there now.";
        return "Could not restore " + QuotedPathText(entry.Path()) + why;
    case Kind::Created:
        return "Could not remove " + QuotedPathText(entry.Path()) + why + " It is still there.";
    case Kind::CreatedFolder:
        return "Could not remove directory " + QuotedPathText(entry.Path()) + why + " It is still there.";
    }
    return {};
}

bool HoldsSomething(const std::filesystem::path& folder)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)) &&
           !std::filesystem::is_empty(folder, error) && !error;
}

} // namespace

bool UndoInstallation(disk::ChangeJournal& journal, InstallLog& log)
{
    journal.Close();
    log.Info("Undoing the changes of this installation...");
    const bool allBack = UndoEntries(journal.Entries(), log);
    journal.FinishUndo(allBack);
    return allBack;
}

bool UndoEntries(const std::vector<disk::JournalEntry>& entries, InstallLog& log)
{
    bool allBack = true;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        // With everything of this installation back so far, what a folder
        // it made still holds was put there by someone else (the game,
        // started since): the folder stays with it.
        if (allBack && entry->kind == disk::JournalEntry::Kind::CreatedFolder && HoldsSomething(entry->Path())) {
            log.Info("Leaving directory " + QuotedPathText(entry->Path()) +
                     ", created by this installation: it holds files that the installation did not put there");
            continue;
        }
        log.Warning(UndoLine(*entry));
        try {
            disk::ChangeJournal::Reverse(*entry);
        } catch (const std::exception& error) {
            log.Error(FailedLine(*entry, error));
            allBack = false;
        }
    }
    if (allBack)
        log.Info("The game and the MOXI release are as they were before the installation.");
    else
        log.Error("Not everything could be put back: the lines above say what, and where it is now.");
    return allBack;
}

void CommitInstallation(disk::ChangeJournal& journal, InstallLog& log)
{
    journal.Commit([&](const disk::JournalEntry& entry, const std::exception& error) {
        log.Warning("Could not remove " + QuotedPathText(entry.Other()) + ", the earlier " +
                    QuotedPathText(entry.Path()) + " that the installation replaced: " + error.what() +
                    ". The next start of the installer removes it.");
    });
}
