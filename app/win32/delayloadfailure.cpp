// The program delay-loads the system DLLs that are not KnownDLLs
// (cmake/delayload): each function is looked up on its first call. When
// Windows cannot provide it (a DLL that does not load, an older Windows
// without that function), the delay-load helper raises a structured
// exception that nothing catches, and the program would vanish without a
// word. The helper calls this hook first: it shows the program's fatal-error
// box and ends the process with status 255.

#include <windows.h>

#include <delayimp.h>

#include <atomic>

#include <wx/string.h>

#include "errorending.h"

namespace {

wxString WhatWindowsCannotProvide(unsigned notification, const DelayLoadInfo& info)
{
    const wxString dll = wxString::FromAscii(info.szDll);
    const wxString error = wxString::Format(L" (error %lu)", info.dwLastError);
    if (notification == dliFailLoadLib)
        return L"Windows could not load " + dll + error;
    const wxString function =
        info.dlp.fImportByName ? wxString::FromAscii(info.dlp.szProcName) : wxString::Format(L"#%lu", info.dlp.dwOrdinal);
    return L"Windows has no function " + function + L" in " + dll + error;
}

FARPROC WINAPI DelayLoadFailed(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliFailLoadLib && notification != dliFailGetProc)
        return nullptr;
    // The box may need a delay-loaded function itself: a failure while it
    // is being shown ends the process at once.
    static std::atomic_flag showing = ATOMIC_FLAG_INIT;
    if (showing.test_and_set())
        EndProcessNow(UnrecoverableErrorStatus);
    EndWithError(WhatWindowsCannotProvide(notification, *info), EndProcessNow);
    return nullptr;
}

} // namespace

// The delay-load helper's failure hook, in place of the runtime's empty one.
extern "C" {
PfnDliHook __pfnDliFailureHook2 = DelayLoadFailed;
}
