/*
 * Pairs each number the command-line program can end with and the explanation its help prints. The
 * enum gives the code its names, and the help footer walks the table from first to last, casting
 * each status to its number, so the order of the rows is the order the user reads.
 */
#pragma once

#include <array>
#include <string_view>

// How the command-line program ends. Scripts rely on these numbers: a
// status keeps its number for good; a new one takes the next free number
// and a line in ExitStatuses (which --help and the README list).
enum class ExitStatus : int {
    // Also the status after --help and --version, which run no command.
    Done = 0,
    ProcedureFailed = 1,
    // The argument parser returns this for every usage error, whatever CLI11's own code for it
    // was.
    Refused = 2,
    FolderNotValid = 3,
    GameRunning = 4,
    // Kept apart from ProcedureFailed, which wins when both happen: 5 therefore tells a script
    // that the work itself was done.
    LogFileFailed = 5,
    InterruptedNotPutBack = 6,
    AnotherRunRunning = 7,
};

struct ExitStatusMeaning {
    ExitStatus status;
    // Only a view: the text must live as long as the table, as string literals do.
    std::string_view meaning;
};

// The array's size comes from its rows, so the compiler does not notice a status without one; it
// would merely be absent from the help. Write a meaning as one run of text with single spaces: the
// help breaks lines at spaces and would count a line break inside it as an ordinary character.
inline constexpr std::array ExitStatuses = {
    ExitStatusMeaning{ExitStatus::Done, "done"},
    ExitStatusMeaning{ExitStatus::ProcedureFailed,
                      "the installation or uninstallation failed: the log says why. A failed installation puts "
                      "back everything it had changed; a failed uninstallation stops at the failed step, and what "
                      "it had not removed yet stays."},
    ExitStatusMeaning{ExitStatus::Refused,
                      "usage error, confirmation refused or not possible (no --yes and no terminal), or the log "
                      "file cannot be opened (nothing was changed)"},
    ExitStatusMeaning{ExitStatus::FolderNotValid,
                      "a game folder was not found or does not look valid (nothing was changed; --force goes on "
                      "with a folder that does not look valid)"},
    ExitStatusMeaning{ExitStatus::GameRunning,
                      "The Sims 4 is running: close it, wait until it has ended and run again (nothing was changed; "
                      "--simulate only warns in its log)"},
    ExitStatusMeaning{ExitStatus::LogFileFailed,
                      "done, but writing the --log file failed during the run (standard output has the whole log; "
                      "a run that failed ends with 1 all the same)"},
    ExitStatusMeaning{ExitStatus::InterruptedNotPutBack,
                      "an earlier installation was interrupted and not everything it changed could be put back "
                      "(the output says what and where, and names its record; nothing new was started): run it "
                      "again to try again, or leave everything as it is with leave-interrupted; also when "
                      "leave-interrupted could not do all it does"},
    ExitStatusMeaning{ExitStatus::AnotherRunRunning,
                      "another installation or uninstallation of MOXI is running: wait until it has ended and run "
                      "again (nothing was changed)"},
};
