// A planted DLL: a file named like a system DLL, put beside the program.
// Whoever loads it gets its exports forwarded to the system folder's copy
// (see the .def files), and it leaves a marker "<its path>.loaded" that
// names the program that loaded it.

#include <windows.h>

#include <string>

namespace {

std::wstring ModulePath(HMODULE module)
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    const std::wstring marker = ModulePath(self) + L".loaded";
    const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const std::wstring loader = ModulePath(nullptr);
        DWORD written = 0;
        WriteFile(file, loader.data(), static_cast<DWORD>(loader.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
