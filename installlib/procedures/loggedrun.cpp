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
    return RunUnderLog(view, InstallFailedLine, [&](InstallLog& log) {
        WarnOfRunningGame(installDir, simulate, log);
        return Install(installDir, docsDir, simulate, log);
    });
}

LoggedRun RunUninstallUnderLog(LogView& view, const std::filesystem::path& installDir,
                               const std::filesystem::path& docsDir, bool simulate)
{
    return RunUnderLog(view, UninstallFailedLine, [&](InstallLog& log) {
        WarnOfRunningGame(installDir, simulate, log);
        Uninstall(installDir, docsDir, simulate, log);
        return true;
    });
}
