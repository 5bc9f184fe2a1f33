#pragma once

#include <filesystem>
#include <vector>

#include "platform/platform.h"

// The processes in a proc file system (/proc): each numbered folder is one,
// with the names it shows, its command name (comm) and its first argument
// (cmdline up to its first NUL), as UTF-16. Wine and Proton give a Windows
// program its own name as the command name ("TS4_x64.exe") and its Windows
// path as the first argument. A process that ends while it is read shows
// what could still be read; a name that is no UTF-8 shows U+FFFD in its
// place.
std::vector<Platform::Process> ProcessesIn(const std::filesystem::path& proc);
