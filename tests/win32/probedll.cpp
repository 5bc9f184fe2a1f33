// A real x64 DLL for the Windows build's tests under Wine: the library that
// is test-loaded by path, and MOXI's d3d11.dll in an installation.

#include <windows.h>

// Tells a test that this very library was loaded.
extern "C" __declspec(dllexport) int MoxiProbe()
{
    return 42;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
