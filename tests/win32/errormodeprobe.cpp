// A DLL that tells a test with which error mode its loading thread loaded
// it: the mode goes into the process's environment as
// MOXI_ERROR_MODE_AT_LOAD (decimal), which outlives the library.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t digits[16];
        wchar_t* at = digits + 15;
        *at = L'\0';
        DWORD mode = GetThreadErrorMode();
        do {
            *--at = static_cast<wchar_t>(L'0' + mode % 10);
            mode /= 10;
        } while (mode != 0);
        SetEnvironmentVariableW(L"MOXI_ERROR_MODE_AT_LOAD", at);
    }
    return TRUE;
}
