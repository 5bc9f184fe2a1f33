// The program runs as administrator from a downloaded folder, which may
// hold any DLL beside it. Every DLL it loads by name therefore comes from
// the system folder only: the exe imports nothing but KnownDLLs (and the
// common controls, which its manifest redirects), delay-loads the rest, and
// this sets the search order before the first of those loads.
//
// A constructor of the first priority runs before every other static
// initializer, those of the linked-in wxWidgets included; only the CRT's
// start-up and the KnownDLLs' own start-up run earlier.

#include <windows.h>

namespace {

__attribute__((constructor(101))) void LoadDllsFromTheSystemFolderOnly()
{
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // Not running rather than running elevated with the unsafe order.
        MessageBoxW(nullptr, L"Windows refused to restrict where DLLs are loaded from.", L"MOXI Installer",
                    MB_OK | MB_ICONERROR);
        ExitProcess(GetLastError());
    }
}

} // namespace
