#include "procedures/loggedrun.h"

#include <exception>

#include "detection/gamerunning.h"
#include "log/reportfailure.h"
#include "procedures/install.h"
#include "procedures/uninstall.h"

LoggedRun RunUnderLog(LogView& view, std::string_view failedLine, const std::function<bool(InstallLog&)>& procedure)
{
    LoggedRun run;
    InstallLog log(view);
    ReportFailureUnlessOutOfMemory([&] { run.completed = procedure(log); },
                                   [&](const std::exception& error) {
                                       log.Error(failedLine, error.what());
                                       run.raised = error.what();
                                   });
    return run;
}

LoggedRun RunInstallUnderLog(LogView& view, const std::filesystem::path& installDir,
                             const std::filesystem::path& docsDir, bool simulate)
{
    FailureCause cause;
    LoggedRun run = RunUnderLog(view, InstallFailedLine, [&](InstallLog& log) {
        WarnOfRunningGame(installDir, simulate, log);
        return Install(installDir, docsDir, simulate, log, &cause);
    });
    run.cause = cause;
    return run;
}

LoggedRun RunUninstallUnderLog(LogView& view, const std::filesystem::path& installDir,
                               const std::filesystem::path& docsDir, bool simulate)
{
    FailureCause cause;
    LoggedRun run = RunUnderLog(view, UninstallFailedLine, [&](InstallLog& log) {
        WarnOfRunningGame(installDir, simulate, log);
        try {
            Uninstall(installDir, docsDir, simulate, log);
        } catch (const std::exception& error) {
            cause = ClassifyFailure(error, installDir, docsDir);
            throw;
        }
        return true;
    });
    run.cause = cause;
    return run;
}
