#pragma once

#include <string>
#include <vector>

#include "exitstatus.h"

// The command-line program: its arguments (UTF-8, without the program's
// name) in, its exit status out.
ExitStatus RunProgram(const std::vector<std::string>& arguments);
