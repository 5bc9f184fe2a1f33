#pragma once

#include <string>

#include "commandline.h"
#include "exitstatus.h"

// An interrupted installation, before every command: put right, or named
// with the two ways on; and the command that leaves it as it is.

// Recovery, its lines on standard output and, when it had anything to do,
// kept in `page` for the --log file (the procedure's log follows them there).
// Done when the command can go on; when not everything could be put back,
// the --log file gets the lines at once, and the way to each way on is said.
ExitStatus RecoverBeforeTheCommand(const CommandLine& line, std::string& page);

// The leave-interrupted command.
ExitStatus LeaveInterrupted(const CommandLine& line);

// How to take each way on, from the command line.
inline constexpr const char* WaysOnHint =
    "To try again, deal with the cause above, then run moxi-installer-cli again (any command). To leave everything "
    "as it is, run: moxi-installer-cli leave-interrupted\n";
