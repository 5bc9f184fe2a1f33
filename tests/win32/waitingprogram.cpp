// Stands in for the game in tests that need a real process of its name: it
// is copied to a file named TS4_x64.exe and started from there. It only
// waits, and ends by itself after a minute should nobody end it.

#include <windows.h>

int main()
{
    Sleep(60'000);
    return 0;
}
