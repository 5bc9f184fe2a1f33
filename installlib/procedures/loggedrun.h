#pragma once

#include <filesystem>
#include <functional>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "log/log.h"
#include "procedures/failurecause.h"

// The Error line in front of the message of an error that a procedure
// raises to its caller.
inline constexpr std::string_view InstallFailedLine = "Installer failed!: ";
inline constexpr std::string_view UninstallFailedLine = "Uninstaller failed!: ";

// What a procedure run under its log came to.
struct LoggedRun {
    // The procedure went through to its end.
    bool completed = false;
    // The message of the error it raised, as raised (what()).
    std::optional<std::string> raised;
    // Why it failed, as far as can be told (the procedures' runs fill it).
    FailureCause cause;
    // It did not start: another run held the run lock (safetynet/runlock.h).
    bool anotherRunRunning = false;
};

// Runs a procedure with a new log over the view: the log's document is
// opened before and closed after it. An error the procedure raises becomes
// an Error line, `failedLine` and then the error's message, at the end of
// that document. Running out of memory is no failure to log: std::bad_alloc
// passes on to the caller. `procedure` returns whether it went through.
// `explain`, when given, adds its lines on the error after that line.
// The procedure runs under the run lock: while another run holds it, the
// procedure does not start, and the log's one Error line says so.
using FailureExplanation = std::function<void(const std::exception& error, InstallLog& log)>;
LoggedRun RunUnderLog(LogView& view, std::string_view failedLine, const std::function<bool(InstallLog&)>& procedure,
                      const FailureExplanation& explain = {});

// The cause of a failed uninstallation, named after its error line as an
// installation names its own; the cause is kept where given.
FailureExplanation ExplainUninstallFailure(const std::filesystem::path& installDir,
                                           const std::filesystem::path& docsDir, FailureCause* cause = nullptr);

// The two procedures as the wizards and the command line run them; a
// simulated run with the game running starts its log with a warning
// (WarnOfRunningGame).
LoggedRun RunInstallUnderLog(LogView& view, const std::filesystem::path& installDir,
                             const std::filesystem::path& docsDir, bool simulate);
LoggedRun RunUninstallUnderLog(LogView& view, const std::filesystem::path& installDir,
                               const std::filesystem::path& docsDir, bool simulate);
