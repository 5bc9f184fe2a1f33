// The program runs as administrator from a downloaded folder, which may
// hold any DLL beside it. Every DLL it loads by name therefore comes from
// the system folder only: the exe imports nothing but KnownDLLs (and the
// common controls, which its manifest redirects), delay-loads the rest, and
// this sets the search order before the first of those loads.
//
// A constructor of the first priority runs before every other static
// initializer, those of the linked-in wxWidgets included; only the CRT's
// start-up and the KnownDLLs' own start-up run earlier.

#include "systemdllsonly.h"

namespace systemdllsonly {

void ShowRefusal()
{
    MessageBoxW(nullptr, L"Windows refused to restrict where DLLs are loaded from.", L"MOXI Installer",
                MB_OK | MB_ICONERROR);
}

// The error is read before the box: showing it may leave another.
DWORD RefuseToRun(void (*show)())
{
    const DWORD error = GetLastError();
    show();
    return error;
}

} // namespace systemdllsonly

namespace {

__attribute__((constructor(101))) void LoadDllsFromTheSystemFolderOnly()
{
    // Not running rather than running elevated with the unsafe order.
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        ExitProcess(systemdllsonly::RefuseToRun());
}

} // namespace
