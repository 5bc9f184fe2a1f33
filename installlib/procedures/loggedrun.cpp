/*
 * Runs an installation or uninstallation with a log of its own, under the run lock, and turns what
 * it raises into log lines and a LoggedRun for the caller. Both entry functions wrap their
 * procedure in a lambda that RunUnderLog calls once the log is open and the lock is held. The
 * cause of a failure travels beside that, through a local that is copied into the result after the
 * run.
 */
#include "procedures/loggedrun.h"

#include <exception>

#include "detection/gamerunning.h"
#include "log/reportfailure.h"
#include "procedures/install.h"
#include "procedures/uninstall.h"
#include "safetynet/runlock.h"

LoggedRun RunUnderLog(LogView& view, std::string_view failedLine, const std::function<bool(InstallLog&)>& procedure,
                      const FailureExplanation& explain)
{
    LoggedRun run;
    InstallLog log(view);
    // Declared after the log, so it is released before the log goes: destruction runs in reverse
    // order.
    const RunLock lock;
    if (!lock.Held()) {
        log.Error(failedLine, AnotherRunLine);
        run.raised = AnotherRunLine;
        run.anotherRunRunning = true;
        return run;
    }
    // When the procedure raises, the assignment never happens and completed stays false.
    ReportFailureUnlessOutOfMemory([&] { run.completed = procedure(log); },
                                   [&](const std::exception& error) {
                                       log.Error(failedLine, error.what());
                                       run.raised = error.what();
                                       if (explain)
                                           explain(error, log);
                                   });
    return run;
}

FailureExplanation ExplainUninstallFailure(const std::filesystem::path& installDir,
                                           const std::filesystem::path& docsDir, FailureCause* cause)
{
    // The paths are captured by value, but cause only as a pointer: what it points to must outlive
    // the returned function.
    return [=](const std::exception& error, InstallLog& log) {
        const FailureCause found = ClassifyFailure(error, installDir, docsDir);
        LogFailureCause(found, log);
        if (cause != nullptr)
            *cause = found;
    };
}

LoggedRun RunInstallUnderLog(LogView& view, const std::filesystem::path& installDir,
                             const std::filesystem::path& docsDir, bool simulate)
{
    FailureCause cause;
    LoggedRun run = RunUnderLog(view, InstallFailedLine, [&](InstallLog& log) {
        WarnOfRunningGame(installDir, simulate, log);
        // Install logs its ordinary failures itself and returns false, so such a run ends with
        // completed false, raised empty and the cause filled in; hence no explanation is passed.
        return Install(installDir, docsDir, simulate, log, &cause);
    });
    run.cause = cause;
    return run;
}

LoggedRun RunUninstallUnderLog(LogView& view, const std::filesystem::path& installDir,
                               const std::filesystem::path& docsDir, bool simulate)
{
    FailureCause cause;
    LoggedRun run = RunUnderLog(
        view, UninstallFailedLine,
        [&](InstallLog& log) {
            WarnOfRunningGame(installDir, simulate, log);
            Uninstall(installDir, docsDir, simulate, log);
            // Getting here counts as completed; a failure shows only as an exception.
            return true;
        },
        ExplainUninstallFailure(installDir, docsDir, &cause));
    run.cause = cause;
    return run;
}
