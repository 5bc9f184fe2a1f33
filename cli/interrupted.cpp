/*
 * Recovers or leaves an interrupted installation while its log goes both to standard output and to
 * a page in memory. That page reaches a file only after the work: RecoverBeforeTheCommand hands it
 * on through `page` once everything is put back, and writes the --log file itself when the command
 * cannot go on. LeaveInterrupted writes it whatever the outcome.
 */
#include "interrupted.h"

#include <memory>
#include <variant>

#include "log/log.h"
#include "log/pagerecord.h"
#include "pagefile.h"
#include "safetynet/leaveasitis.h"
#include "safetynet/wayson.h"
#include "terminal.h"
#include "text/pathtext.h"
#include "textlogview.h"

namespace {

// The --log file with a page written as a whole; false when it could not
// be (said on standard error).
bool WritePageFile(const std::string& file, const std::string& page)
{
    auto opened = PageFile::Open(PathFromText(file));
    if (auto* error = std::get_if<std::string>(&opened)) {
        Write(Stream::Error, *error + "\n");
        return false;
    }
    PageFile& log = *std::get<std::unique_ptr<PageFile>>(opened);
    log.Start();
    log.AppendToPage(page);
    // Close also reports failures of Start and AppendToPage, so one check covers all three.
    if (log.Close())
        return true;
    Write(Stream::Error, "Writing the log file " + QuotedPathText(PathFromText(file)) + " failed: " + log.Problem() +
                             ".\n");
    return false;
}

} // namespace

ExitStatus RecoverBeforeTheCommand(const CommandLine& line, std::string& page)
{
    TextLogView text(ColoursWanted());
    PageRecord record;
    Recovery outcome;
    {
        SplitLogView both(text, record);
        InstallLog log(both);
        outcome = RecoverAtStart(line.simulate, log);
    }
    // `page` stays untouched here; an empty one lets a later early end discard a log file it
    // created.
    if (outcome == Recovery::NothingToDo)
        return ExitStatus::Done;
    if (outcome == Recovery::PutBack) {
        page = std::move(record.page);
        return ExitStatus::Done;
    }
    // The result is ignored: the status tells of the interrupted installation even if the log file
    // fails too.
    if (line.logFile)
        WritePageFile(*line.logFile, record.page);
    Write(Stream::Error, WaysOnHint);
    return ExitStatus::InterruptedNotPutBack;
}

ExitStatus LeaveInterrupted(const CommandLine& line)
{
    TextLogView text(ColoursWanted());
    PageRecord record;
    Leaving outcome;
    {
        SplitLogView both(text, record);
        InstallLog log(both);
        outcome = LeaveInterruptedInstallation(line.simulate, log);
    }
    // True without --log as well; NotLeft outranks a failed log file.
    const bool logWritten = !line.logFile || WritePageFile(*line.logFile, record.page);
    if (outcome == Leaving::NotLeft)
        return ExitStatus::InterruptedNotPutBack;
    return logWritten ? ExitStatus::Done : ExitStatus::LogFileFailed;
}
