#include "program.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include "commandline.h"
#include "detection/gamefolders.h"
#include "detection/gamerunning.h"
#include "disk/disk.h"
#include "folders.h"
#include "installtexts.h"
#include "interrupted.h"
#include "pagefile.h"
#include "platform/platform.h"
#include "procedures/loggedrun.h"
#include "procedures/modswitches.h"
#include "question.h"
#include "safetynet/runlock.h"
#include "procedures/spacecheck.h"
#include "terminal.h"
#include "text/pathtext.h"
#include "textlogview.h"

#ifndef _WIN32
#include "prefixsearch/prefixchoice.h"
#endif

namespace fs = std::filesystem;

namespace {

void Say(std::string_view text) { Write(Stream::Out, text); }
void Complain(std::string_view text) { Write(Stream::Error, text); }

std::string FolderLine(std::string_view label, const std::optional<fs::path>& folder)
{
    return std::string(label) + ": " + (folder ? PathText(*folder) : std::string("not found")) + "\n";
}

// The log file ran out of space or failed otherwise while the run went on:
// the whole log is on standard output all the same.
std::string LogFileFailure(const fs::path& file, const std::string& problem)
{
    return "Writing the log file " + QuotedPathText(file) + " failed: " + problem +
           ". The whole log went to standard output.\n";
}

// The game's two switches for mods, one line each: on, off, or why not
// known.
std::string ModSwitchLines(const std::optional<fs::path>& docsDir)
{
    const OptionsFile options = docsDir ? ReadOptionsFile(*docsDir) : OptionsFile{};
    std::string mods, scriptMods;
    if (!docsDir) {
        mods = scriptMods = "unknown (no documents folder)";
    } else if (options.state == OptionsFile::State::Missing) {
        mods = scriptMods = "not set (no Options.ini: the game has not been started)";
    } else if (options.state == OptionsFile::State::Refused) {
        mods = scriptMods = "unknown (Options.ini is left alone: " + options.refusal + ")";
    } else {
        mods = options.switches.modsEnabled ? "on" : "off";
        scriptMods = options.switches.scriptModsEnabled ? "on" : "off";
    }
    return "enable-custom-content-and-mods: " + mods + "\nscript-mods-allowed: " + scriptMods + "\n";
}

// After an installation that went through, with a switch off: turned on
// with --enable-mods, or when the player says yes at the terminal (a real
// run without --yes). Its lines are a log document of their own.
void OfferModSwitches(LogView& view, const CommandLine& line, const fs::path& installDir, const fs::path& docsDir)
{
    const OptionsFile options = ReadOptionsFile(docsDir);
    if (!options.SomeSwitchOff())
        return;
    const bool ask = !line.enableMods && !line.simulate && !line.yes && InputIsTerminal();
    if (!line.enableMods && !ask)
        return; // the log's warning says what to do
    const bool turnOn = line.enableMods || AskAtTerminal(ModSwitchesQuestion(options.switches));
    InstallLog log(view);
    if (!turnOn) {
        LeaveModSwitches(log);
        return;
    }
    if (!ChangeWentThrough(TurnOnModSwitches(installDir, docsDir, line.simulate, log)))
        Complain("The game's switches for mods were not turned on: the log says why.\n");
}

// The folders the wizard would show, one line each; 0 when both are there
// and look like the game's.
ExitStatus DetectFolders()
{
#ifndef _WIN32
    Say(FolderLine("wine-prefix", NativeWinePrefix()));
#endif
    bool allValid = true;
    std::optional<fs::path> docsDir;
    for (const GameFolder* folder : {&InstallFolder(), &DocsFolder()}) {
        const std::optional<fs::path> found = Detect(*folder);
        Say(FolderLine(folder->label, found));
        if (folder == &DocsFolder())
            docsDir = found;
        allValid = found && LooksValid(*folder, *found) && allValid;
    }
    Say(ModSwitchLines(docsDir));
    return allValid ? ExitStatus::Done : ExitStatus::FolderNotValid;
}

// The folder named on the command line, else the detected one; nothing when
// there is none or it does not look right and --force does not say go on.
std::optional<fs::path> ChooseFolder(const GameFolder& folder, const std::optional<std::string>& given, bool force)
{
    const std::optional<fs::path> path = given ? std::optional<fs::path>(PathFromText(*given)) : Detect(folder);
    if (!path) {
        Complain("The " + std::string(folder.name) + " was not found: name it with " + std::string(folder.option) +
                 " DIR.\n");
        return std::nullopt;
    }
    if (LooksValid(folder, *path))
        return path;
    if (force) {
        Complain("Going on anyway (--force).\n");
        return path;
    }
    Complain("Name another with " + std::string(folder.option) + " DIR, or go on anyway with --force.\n");
    return std::nullopt;
}

// The player's go-ahead: --yes, or "y" at the terminal.
ExitStatus Confirm(bool yes)
{
    if (yes)
        return ExitStatus::Done;
    if (!InputIsTerminal()) {
        Complain("Not asking without a terminal: give --yes to go on. Nothing was changed.\n");
        return ExitStatus::Refused;
    }
    // At the terminal, also when the output goes into a file or a pipe. A
    // question that could not be shown is not answered with what is typed.
    if (!WriteToTerminal("Continue? [y/N] ")) {
        Complain("The question could not be shown at the terminal: give --yes to go on. Nothing was changed.\n");
        return ExitStatus::Refused;
    }
    const std::optional<std::string> answer = ReadLine();
    if (!answer)
        WriteToTerminal("\n");
    if (answer && IsYes(*answer))
        return ExitStatus::Done;
    Complain("Nothing was changed.\n");
    return ExitStatus::Refused;
}

void ShowInstallWarnings()
{
    Say(ExperimentalSoftwareWarning);
    Say(std::string(LicenceTitle) + "\n" + std::string(WarrantyDisclaimer) + "\n\n" + std::string(LicenceSmallPrint) +
        "\n\n");
}

constexpr const char* ReleaseFolderHint =
    "The MOXI release's folder cannot be changed (read-only, on a CD or on a share that cannot be written): unpack "
    "the MOXI release into a folder of your own and run moxi-installer-cli there.\n";

// The closing hint: what the player can do about the cause of a failure.
void HintAtTheCause(const FailureCause& cause)
{
    using Kind = FailureCause::Kind;
    const std::string path = QuotedPathText(cause.path);
    switch (cause.kind) {
    case Kind::Unknown:
        return;
    case Kind::ControlledFolderAccess:
        Complain("Windows Security's Controlled folder access probably refused the change: allow "
                 "moxi-installer-cli.exe in Windows Security > Virus & threat protection > Ransomware protection > "
                 "\"Allow an app through Controlled folder access\", then run it again.\n");
        return;
    case Kind::AccessDenied:
        if (cause.place == FailureCause::Place::Release) {
            Complain(ReleaseFolderHint);
            return;
        }
#ifdef _WIN32
        if (cause.place == FailureCause::Place::Documents) {
            Complain("Access to " + path + " was denied: a program that guards your files (an antivirus, a "
                     "cloud-sync client) may have refused it. Allow moxi-installer-cli there or pause that program, "
                     "then run it again.\n");
            return;
        }
        Complain("Access was denied: run moxi-installer-cli from an administrator prompt (Command Prompt or "
                 "PowerShell opened with \"Run as administrator\").\n");
#else
        Complain("Access was denied: run moxi-installer-cli as the user who owns the game's folders.\n");
#endif
        return;
    case Kind::DiskFull:
        Complain("The drive " + path + " is too full" +
                 (cause.needed != 0 ? ": the installation needs " + HumanBytes(cause.needed) + " there, " +
                                          HumanBytes(cause.free) + " free"
                                    : std::string()) +
                 ". Free up space on it, then run it again.\n");
        return;
    case Kind::QuotaFull:
        Complain("Your disk quota on the drive " + path + " is used up: free up space in your own files there, then "
                 "run it again.\n");
        return;
    case Kind::ReadOnlyDrive:
        if (cause.place == FailureCause::Place::Release)
            Complain(ReleaseFolderHint);
        else
            Complain("The drive that holds " + path + " can only be read: make it writable, then run it again.\n");
        return;
    case Kind::WriteFailed:
        Complain("Writing " + path + " failed (" + cause.reason.message() +
                 "): check that the drive works and can be written, then run it again.\n");
        return;
    case Kind::InUse:
        Complain(path + " is in use by another program: close that program (or the game), then run it again.\n");
        return;
    case Kind::PathTooLong:
        Complain("The path " + path + " is too long: move the game or the MOXI release to a folder with a shorter "
                 "path, then run it again.\n");
        return;
    case Kind::SpentRelease:
        Complain("MOXI is installed already from " + path + ", which no longer holds the release's files: to "
                 "install it again, unpack the MOXI download again and run it in the unpacked folder.\n");
        return;
    case Kind::NoRelease:
        Complain("There is no MOXI DLL in " + path + ": run moxi-installer-cli in the folder of the unpacked MOXI "
                 "release.\n");
        return;
    }
}

// `recoveryPage`: the lines of a recovery before it, which begin the --log file.
ExitStatus RunProcedure(const CommandLine& line, const std::string& recoveryPage)
{
    const bool installing = line.command == Command::Install;

    // The log file first: one that cannot be written ends the program
    // before anything else happens.
    std::unique_ptr<PageFile> page;
    if (line.logFile) {
        auto opened = PageFile::Open(PathFromText(*line.logFile));
        if (auto* error = std::get_if<std::string>(&opened)) {
            Complain(*error + "\n");
            return ExitStatus::Refused;
        }
        page = std::move(std::get<std::unique_ptr<PageFile>>(opened));
    }
    auto endEarly = [&](ExitStatus status) {
        // What recovery did stays in the log; without it the file goes.
        if (page && !recoveryPage.empty()) {
            page->Start();
            page->AppendToPage(recoveryPage);
            page->Close();
        } else if (page) {
            page->Discard();
        }
        return status;
    };

    const std::optional<fs::path> installDir = ChooseFolder(InstallFolder(), line.installDir, line.force);
    // The game named by its folder: the Documents folder and the rest of
    // the run follow it (on Linux into the Wine prefix that holds it).
    if (installDir && line.installDir)
        SettleOnInstallDir(*installDir);
    const std::optional<fs::path> docsDir = ChooseFolder(DocsFolder(), line.docsDir, line.force);
    if (!installDir || !docsDir)
        return endEarly(ExitStatus::FolderNotValid);

    if (installing) {
        ShowInstallWarnings();
        Say("MOXI will be installed from " + QuotedPathText(disk::CurrentFolder()) + " into:\n");
    } else {
        Say("MOXI will be removed from:\n");
    }
    Say(FolderLine(InstallFolder().label, installDir) + FolderLine(DocsFolder().label, docsDir));
    if (line.simulate)
        Say("Simulated: nothing will be changed.\n");
    if (const ExitStatus confirmed = Confirm(line.yes); confirmed != ExitStatus::Done)
        return endEarly(confirmed);
    // The last moment before the disk changes, as in the wizards. A
    // simulated run goes on; its log starts with a warning.
    if (!line.simulate && IsGameRunning(*installDir)) {
        Complain("The Sims 4 is running: close it (and wait until it has ended), then run again. Nothing was "
                 "changed.\n");
        return endEarly(ExitStatus::GameRunning);
    }

    TextLogView text(ColoursWanted());
    LoggedRun run;
    bool logFileWritten = true;
    if (page) {
        page->Start();
        page->AppendToPage(recoveryPage);
        SplitLogView both(text, *page);
        run = installing ? RunInstallUnderLog(both, *installDir, *docsDir, line.simulate)
                         : RunUninstallUnderLog(both, *installDir, *docsDir, line.simulate);
        if (installing && run.completed)
            OfferModSwitches(both, line, *installDir, *docsDir);
        logFileWritten = page->Close();
        if (!logFileWritten)
            Complain(LogFileFailure(PathFromText(*line.logFile), page->Problem()));
    } else {
        run = installing ? RunInstallUnderLog(text, *installDir, *docsDir, line.simulate)
                         : RunUninstallUnderLog(text, *installDir, *docsDir, line.simulate);
        if (installing && run.completed)
            OfferModSwitches(text, line, *installDir, *docsDir);
    }
    // The run's own status first: a log file that failed only tells a run
    // that went through from one that went through with the whole log.
    if (run.completed)
        return logFileWritten ? ExitStatus::Done : ExitStatus::LogFileFailed;
    HintAtTheCause(run.cause);
    return ExitStatus::ProcedureFailed;
}

} // namespace

ExitStatus RunProgram(const std::vector<std::string>& arguments)
{
    const auto parsed = ParseCommandLine(arguments);
    if (const auto* status = std::get_if<ExitStatus>(&parsed))
        return *status;
    const CommandLine& line = std::get<CommandLine>(parsed);
    const PlatformRun run; // what the platform finds out holds for the command
    // One run at a time, for the whole command: recovery and the procedure.
    const RunLock lock;
    if (!lock.Held()) {
        Complain(std::string(AnotherRunLine) + "\n");
        return ExitStatus::AnotherRunRunning;
    }
    // Before anything else: an installation cut off from outside is put
    // right, and nothing new starts on top of one that could not be.
    // Leaving one as it is is the way on when it cannot be.
    if (line.command == Command::LeaveInterrupted)
        return LeaveInterrupted(line);
    std::string recoveryPage;
    if (const ExitStatus recovered = RecoverBeforeTheCommand(line, recoveryPage); recovered != ExitStatus::Done)
        return recovered;
    if (line.command == Command::Detect)
        return DetectFolders();
    return RunProcedure(line, recoveryPage);
}
