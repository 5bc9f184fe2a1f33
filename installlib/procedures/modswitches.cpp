/*
 * Reads the game's options file in the documents folder, tells whether its two switches for mods
 * are on, and turns them on when asked. ReadOptionsFile sorts the file into Missing, Refused or
 * Read, and the reporting and the changing both branch on that state. Only in the Read state do
 * the switches and bytes mean anything; the change is made from those same bytes and written under
 * a journal, so that a failure can be undone.
 */
#include "procedures/modswitches.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "detection/gamerunning.h"
#include "disk/disk.h"
#include "safetynet/installundo.h"
#include "safetynet/journal.h"
#include "safetynet/journalplace.h"
#include "text/pathtext.h"

namespace fs = std::filesystem;

namespace {

// A name as the game's options show it, in quotes.
std::string Quoted(std::string_view name)
{
    std::string quoted = "\"";
    quoted.append(name);
    quoted += '"';
    return quoted;
}

const std::string BothNames = Quoted(ModsSwitchName) + " and " + Quoted(ScriptModsSwitchName);

// Where a player finds them in the game.
constexpr const char* WhereInTheGame = "Game Options, Other";

// The names of the switches that are off, joined with "and".
std::string OffNames(const ModSwitches& switches)
{
    // At least one switch must be off: with both on the list is empty and at(0) throws
    // std::out_of_range. The functions that log check BothOn() first.
    std::vector<std::string> off;
    if (!switches.modsEnabled)
        off.push_back(Quoted(ModsSwitchName));
    if (!switches.scriptModsEnabled)
        off.push_back(Quoted(ScriptModsSwitchName));
    return off.size() == 2 ? off[0] + " and " + off[1] : off.at(0);
}

// Refused, with why.
OptionsFile Refused(OptionsFile file, std::string why)
{
    file.state = OptionsFile::State::Refused;
    file.refusal = std::move(why);
    return file;
}

// The file a link in the documents folder leads to, as a path inside that
// folder; nothing when it leads out of it or nowhere.
std::optional<fs::path> LinkedInside(const fs::path& link, const fs::path& docsDir)
{
    fs::path target;
    try {
        target = disk::ResolvedFile(link);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
    // Both sides are compared in resolved form, since the documents folder may itself be reached
    // through a link.
    const fs::path docs = disk::ResolvedFolder(docsDir);
    // The second test turns down a link to the documents folder itself, which counts as being at
    // or under it.
    if (!IsAtOrUnder(target, docs) || IsAtOrUnder(docs, target))
        return std::nullopt;
    // Put back under the folder as the caller spelled it: with docsDir D:\Docs leading to E:\Real,
    // a target E:\Real\a\o.ini becomes D:\Docs\a\o.ini.
    return docsDir / target.lexically_relative(docs);
}

OptionsFile Read(const fs::path& docsDir)
{
    OptionsFile options;
    options.file = docsDir / OptionsFileName;
    // The kind is settled before anything is read, because reading a pipe could wait for ever. A
    // link is reported as a link here, not as what it leads to.
    switch (disk::KindOfEntry(options.file)) {
    case disk::EntryKind::None:
        return options;
    case disk::EntryKind::Folder:
        return Refused(options, "it is a folder");
    case disk::EntryKind::Other:
        return Refused(options, "it is no regular file (a pipe or a device)");
    case disk::EntryKind::Link: {
        if (!disk::Exists(options.file))
            return Refused(options, "it is a link that leads nowhere");
        const std::optional<fs::path> inside = LinkedInside(options.file, docsDir);
        if (!inside)
            return Refused(options, "it is a link that leads out of the documents folder");
        // Being inside the folder is not enough: the target may still be a folder or a device.
        if (disk::KindOfEntry(*inside) != disk::EntryKind::File)
            return Refused(options, "it is a link to something that is no regular file");
        // From here on the target stands for the file, so a later write changes the target and the
        // link stays a link.
        options.file = *inside;
        break;
    }
    case disk::EntryKind::File:
        break;
    }
    // One byte more than the limit is asked for, which tells a file of exactly the limit
    // (accepted) from a larger one (refused) without reading all of a huge file.
    options.bytes = disk::ReadFileBytes(options.file, OptionsFileMaxBytes + 1);
    if (options.bytes.size() > OptionsFileMaxBytes)
        return Refused(std::move(options), "it is larger than 1 MiB, far larger than the game's own");
    // A zero byte also rules out UTF-16 text, where every ASCII letter has one.
    if (options.bytes.find('\0') != std::string::npos)
        return Refused(std::move(options), "it is not text");
    options.state = OptionsFile::State::Read;
    options.switches = ReadModSwitches(options.bytes);
    return options;
}

std::string LeftAloneLine(const OptionsFile& options)
{
    return "The game's options " + QuotedPathText(options.file) + " are left alone: " + options.refusal + ".";
}

} // namespace

OptionsFile ReadOptionsFile(const fs::path& docsDir)
{
    try {
        return Read(docsDir);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is a std::exception too; without this handler, running out of memory
        // would pass for an unreadable file.
        throw;
    } catch (const std::exception& error) {
        // Starts from a fresh OptionsFile, so nothing half read is kept, and names the path in the
        // documents folder even if a link had been followed.
        OptionsFile options;
        options.file = docsDir / OptionsFileName;
        return Refused(options, std::string("it cannot be read: ") + error.what());
    }
}

void ReportModSwitches(const fs::path& docsDir, InstallLog& log)
{
    // Install calls this after its journal is committed. A file that cannot be read arrives as
    // Refused and becomes a warning, so it does not turn a finished installation into a failed
    // one.
    const OptionsFile options = ReadOptionsFile(docsDir);
    switch (options.state) {
    case OptionsFile::State::Missing:
        log.Info("The game has no " + std::string(OptionsFileName) + " yet (it has not been started): once it has, " +
                 BothNames + " need to be on (" + WhereInTheGame + ") for MOXI Mod to load.");
        return;
    case OptionsFile::State::Refused:
        log.Warning(LeftAloneLine(options) + " " + BothNames + " need to be on in the game (" + WhereInTheGame +
                    ") for MOXI Mod to load.");
        return;
    case OptionsFile::State::Read:
        if (options.switches.BothOn()) {
            log.Info("The game's switches for mods are on: " + BothNames + ".");
            return;
        }
        // At least one switch is off here, so false means exactly one: the line then says "is" and
        // "it" instead of "are" and "them".
        const bool both = !options.switches.modsEnabled && !options.switches.scriptModsEnabled;
        log.Warning(OffNames(options.switches) + (both ? " are" : " is") +
                    " off in the game's options: the game does not load MOXI Mod. Turn " + (both ? "them" : "it") +
                    " on in the game: " + WhereInTheGame + ".");
        return;
    }
}

std::string ModSwitchesQuestion(const ModSwitches& switches)
{
    // Ask only while a switch is off; with both on, OffNames throws.
    const bool both = !switches.modsEnabled && !switches.scriptModsEnabled;
    return "MOXI is installed, but the game does not load MOXI Mod while " + OffNames(switches) +
           (both ? " are" : " is") + " off in its options (" + WhereInTheGame + "). Turn " + (both ? "them" : "it") +
           " on now? Nothing else in the game's options changes.";
}

void LeaveModSwitches(InstallLog& log)
{
    log.Info("The game's switches for mods are left as they are.");
}

bool ChangeWentThrough(SwitchesChange change)
{
    // Having no options file counts as gone through, as there was nothing to change. LeftAlone,
    // GameRunning and Failed do not.
    return change == SwitchesChange::AlreadyOn || change == SwitchesChange::NoOptionsFile ||
           change == SwitchesChange::TurnedOn || change == SwitchesChange::Simulated;
}

SwitchesChange TurnOnModSwitches(const fs::path& installDir, const fs::path& docsDir, bool simulate, InstallLog& log)
{
    const OptionsFile options = ReadOptionsFile(docsDir);
    switch (options.state) {
    case OptionsFile::State::Missing:
        log.Info("No " + std::string(OptionsFileName) + " to change: the game writes its own at its first start.");
        return SwitchesChange::NoOptionsFile;
    case OptionsFile::State::Refused:
        log.Warning(LeftAloneLine(options));
        return SwitchesChange::LeftAlone;
    case OptionsFile::State::Read:
        break;
    }
    if (options.switches.BothOn())
        return SwitchesChange::AlreadyOn;
    const std::string change = OffNames(options.switches) + " in " + QuotedPathText(options.file);
    // Decided before the check for a running game, so a simulation gives the same answer whether
    // or not the game runs.
    if (simulate) {
        log.Notice("Simulate: Turn on " + change);
        return SwitchesChange::Simulated;
    }
    // The game writes the file when it exits, over any change made now.
    if (IsGameRunning(installDir)) {
        log.Error("The Sims 4 is running: it writes its options when it exits, over any change. " + BothNames +
                  " stay as they are; close the game and turn them on there (" + WhereInTheGame + ").");
        return SwitchesChange::GameRunning;
    }

    log.Info("Turning on " + change + "...");
    // Journaled as an installation's changes are: a failure puts the file
    // back, and a cut is put right at the next start.
    std::optional<disk::ChangeJournal> journal;
    // The journal is declared outside the try so that the handlers can reach it; it is still empty
    // there if making it was what failed, hence their checks.
    try {
        journal.emplace();
        // Attached before the write, so that the record on disk is there before the file changes.
        // Without a journal path the journal has no file, and only this run can undo the change.
        if (const auto journalPath = InstallationJournalPath())
            journal->AttachFile(
                std::make_unique<disk::JournalFile>(*journalPath, installDir, docsDir, disk::CurrentFolder()));
        disk::WriteBytes(options.file, WithModSwitchesOn(options.bytes));
    } catch (const std::bad_alloc&) {
        if (journal)
            UndoInstallation(*journal, log);
        throw;
    } catch (const std::exception& error) {
        // Logged before the undo, so that the log names the failure first and what was put back
        // after it.
        log.Error(std::string("Turning on the game's switches for mods failed: ") + error.what());
        if (journal)
            UndoInstallation(*journal, log);
        return SwitchesChange::Failed;
    }
    // Both handlers leave the function, so the write has gone through here and the journal is sure
    // to exist.
    CommitInstallation(*journal, log);
    log.Info("The game's switches for mods are on: the game loads MOXI Mod at its next start.");
    return SwitchesChange::TurnedOn;
}
