// A DLL that only names itself: built with one of the version resources
// beside it, it stands for MOXI's release DLL or another program's
// d3d11.dll in the tests of whose DLL is whose.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
