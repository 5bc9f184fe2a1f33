#pragma once

#include <windows.h>

// When Windows refuses to restrict where DLLs are loaded from, the program
// does not run: it says so in a box and ends with the error Windows gave.
namespace systemdllsonly {

// The box that tells the player.
void ShowRefusal();

// Shows the refusal through `show` and returns the error Windows left.
DWORD RefuseToRun(void (*show)() = ShowRefusal);

} // namespace systemdllsonly
