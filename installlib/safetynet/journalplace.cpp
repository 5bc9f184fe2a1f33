#include "safetynet/journalplace.h"

#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "disk/owneraccount.h"
#include "disk/primitives.h"
#include "platform/platform.h"
#include "safetynet/runlock.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* JournalName = "installation.journal";

using OtherRuns = Platform::OtherStateFolder::Runs;

// A folder to look into, and whose runs keep their journal there: none for
// this run's own.
struct Place {
    fs::path folder;
    std::optional<Platform::OtherStateFolder> other;
};

std::vector<Place> Places()
{
    std::vector<Place> places;
    Platform& platform = CurrentPlatform();
    if (const auto own = platform.InstallerStateFolder())
        places.push_back({*own, std::nullopt});
    for (const Platform::OtherStateFolder& other : platform.OtherInstallerStateFolders())
        places.push_back({other.folder, other});
    return places;
}

// What lies at a journal's path, as this run may use it.
enum class Found { Nothing, Usable, AnotherAccounts, InUse, Unreadable };

struct Look {
    Found found = Found::Nothing;
    std::string why;
};

// Opened and closed again at once: the disk unit's own test of whose it is.
Look LookAt(const fs::path& journal)
{
    try {
        return {disk::primitives::LockedFile::OpenExisting(journal) ? Found::Usable : Found::Nothing, {}};
    } catch (const fs::filesystem_error& error) {
        const std::error_code code = error.code();
        if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
            return {};
        if (code == std::errc::permission_denied)
            return {Found::AnotherAccounts, error.what()};
        if (code == std::errc::device_or_resource_busy)
            return {Found::InUse, error.what()};
        return {Found::Unreadable, error.what()};
    } catch (const std::exception& error) {
        return {Found::Unreadable, error.what()};
    }
}

// The account that owns the journal, else the folder that holds it.
std::string OwnerOf(const fs::path& journal)
{
    std::string owner = disk::primitives::OwnerAccountName(journal);
    if (owner.empty())
        owner = disk::primitives::OwnerAccountName(journal.parent_path());
    return owner.empty() ? "another account" : "the account \"" + owner + "\"";
}

std::string HandBackHint(const fs::path& folder)
{
#ifdef _WIN32
    return "remove " + QuotedPathText(folder) + " as that account";
#else
    return "give " + QuotedPathText(folder) + " back to this account (for example: sudo chown -R \"$USER:\" " +
           QuotedPathText(folder) + ") or remove it as that account";
#endif
}

// What the player is told about a journal that this run may not act on.
std::string WhyNot(const Place& place, const fs::path& journal, const Look& look)
{
    const std::string record = "The record of an earlier installation of MOXI " + QuotedPathText(journal);
    if (look.found == Found::InUse)
        return AnotherRunLine;
    if (look.found == Found::Unreadable)
        return record + " cannot be read: " + look.why + ". Nothing was changed.";
    if (place.other) {
        switch (place.other->runs) {
        case OtherRuns::Elevated:
            return "An installation of MOXI that ran as administrator was interrupted (its record: " +
                   QuotedPathText(journal) +
                   "). Nothing was changed: start MOXI Installer as administrator to put it right, then run this "
                   "again.";
        case OtherRuns::NotElevated:
            return "An installation of MOXI that ran without administrator rights was interrupted (its record: " +
                   QuotedPathText(journal) +
                   "). Nothing was changed: run moxi-installer-cli.exe from a command prompt that is not run as "
                   "administrator to put it right, then run this again.";
        case OtherRuns::OtherAccount:
            break;
        }
        return "An installation of MOXI that ran as the account \"" + place.other->account +
               "\" was interrupted (its record: " + QuotedPathText(journal) +
               "). Nothing was changed: run the installer as that account (without sudo) to put it right, then "
               "run this again.";
    }
    return record + " cannot be used: it, or the folder that holds it, belongs to " + OwnerOf(journal) +
           ", not to this one (a run of the installer as that account made it, for example with sudo). Nothing "
           "was changed. If that run was interrupted, run the installer as that account once more to put it "
           "right; then " + HandBackHint(journal.parent_path()) + ", and run again.";
}

Recovery Worse(Recovery a, Recovery b)
{
    if (a == Recovery::CannotPutBack || b == Recovery::CannotPutBack)
        return Recovery::CannotPutBack;
    return a == Recovery::PutBack ? a : b;
}

} // namespace

std::optional<fs::path> InstallationJournalPath()
{
    const std::optional<fs::path> folder = CurrentPlatform().InstallerStateFolder();
    if (!folder)
        return std::nullopt;
    return *folder / JournalName;
}

Recovery RecoverInterruptedInstallation(bool simulate, InstallLog& log)
{
    const RunLock lock;
    if (!lock.Held()) {
        log.Error(AnotherRunLine);
        return Recovery::CannotPutBack;
    }
    // All of them first: with another run's journal anywhere, nothing of
    // this run's is put right either, since which came last cannot be told.
    std::vector<fs::path> usable;
    bool refused = false;
    for (const Place& place : Places()) {
        const fs::path journal = place.folder / JournalName;
        const Look look = LookAt(journal);
        if (look.found == Found::Nothing)
            continue;
        // A journal of this account's own in another run's folder is one an
        // earlier version kept there: this run puts it right.
        if (look.found == Found::Usable) {
            usable.push_back(journal);
            continue;
        }
        log.Error(WhyNot(place, journal, look));
        refused = true;
    }
    if (refused)
        return Recovery::CannotPutBack;
    Recovery outcome = Recovery::NothingToDo;
    for (const fs::path& journal : usable) {
        outcome = Worse(outcome, RecoverInstallationJournal(journal, simulate, log));
        if (outcome == Recovery::CannotPutBack)
            break;
    }
    return outcome;
}
