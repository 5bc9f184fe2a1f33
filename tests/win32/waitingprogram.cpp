// Stands in for another program in tests that need a real process: copied
// to a file named TS4_x64.exe and started from there, it is the game; with
// the argument "shell" it is the desktop's shell, which Wine's own desktop
// does not set up. It only waits, and ends by itself after a minute should
// nobody end it.

#include <windows.h>

#include <cstring>

namespace {

// Makes a window of this process the desktop's shell window, as Explorer's
// is. SetShellWindow is exported by user32 but declared in no header.
bool BecomeDesktopShell()
{
    using SetShellWindowFunction = BOOL(WINAPI*)(HWND);
    const auto setShellWindow = reinterpret_cast<SetShellWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
    const HWND window = CreateWindowExW(0, L"STATIC", L"desktop shell stand-in", WS_POPUP, 0, 0, 1, 1, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    return setShellWindow != nullptr && window != nullptr && setShellWindow(window);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "shell") == 0 && !BecomeDesktopShell())
        return 1;
    // Messages are answered meanwhile, as a shell's window does.
    const DWORD end = GetTickCount() + 60'000;
    for (DWORD now = GetTickCount(); now < end; now = GetTickCount()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return 0;
}
