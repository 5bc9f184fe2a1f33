// Starts a program and measures how long it takes until a window whose
// title holds the given text appears on the X display (its first page is
// mapped); then ends the program. For tests/bench/startup-bench.sh.
//
//   firstwindow TITLE_TEXT COMMAND [ARGS...]
//
// Prints the milliseconds on stdout. Exit status 0, or 1 when no such window
// appeared within 60 s or the program ended first. Needs a display with no
// window manager (scripts/lib/with-xvfb.sh): top-level windows are then direct
// children of the root window, whose map events this program watches.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The window's title: _NET_WM_NAME (UTF-8) or else WM_NAME.
std::string Title(Display* display, Window window)
{
    std::string title;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Ends the program and whatever it started in its process group; waits for
// it (5 s, then SIGKILL).
void End(pid_t child)
{
    kill(-child, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        usleep(100'000);
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Ignores errors about windows that went away while we looked at them.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: firstwindow TITLE_TEXT COMMAND [ARGS...]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "firstwindow: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[2], argv + 2);
        std::perror("firstwindow: exec");
        _exit(127);
    }
    setpgid(child, child);

    const int connection = ConnectionNumber(display);
    while (Now() - start < 60'000) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            if (Title(display, event.xmap.window).find(wanted) == std::string::npos)
                continue;
            std::printf("%.0f\n", Now() - start);
            std::fflush(stdout);
            End(child);
            XCloseDisplay(display);
            return 0;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "firstwindow: the program ended before a \"%s\" window appeared\n", wanted.c_str());
            return 1;
        }
        pollfd wait{connection, POLLIN, 0};
        poll(&wait, 1, 50);
    }
    std::fprintf(stderr, "firstwindow: no \"%s\" window within 60 s\n", wanted.c_str());
    End(child);
    return 1;
}
