// startup_probe.cpp -- times a program from its launch to its first frame on screen, seen from outside as
// a player would see it: the X server reports the window mapped, then its pixels stop being black.
//   startup_probe workdir program [args ...]    prints "map_ms <ms> frame_ms <ms>" and kills the program
// The game has no option or hook that says "first frame swapped", and needs none: the frame is cleared to
// black, and the first swap is the first moment any pixel of the window is not.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>

namespace {

using Clock = std::chrono::steady_clock;

// A window can vanish or not yet be viewable between two requests; such errors only mean "not yet".
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// True once any pixel of three rows across the window is not black.
bool ShowsAFrame(Display* display, Window window) {
    const int rows[] = {160, 320, 480};
    for (int y : rows) {
        XImage* image = XGetImage(display, window, 0, y, 640, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return false;
        }
        bool lit = false;
        for (int x = 0; x < 640 && !lit; x++) {
            lit = (XGetPixel(image, x, 0) & 0xFFFFFF) != 0;
        }
        XDestroyImage(image);
        if (lit) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_probe workdir program [args ...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXErrors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(argv[1]) != 0) {
            _exit(126);
        }
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[2], argv + 2);
        _exit(127);
    }

    Window window = 0;
    double mapMs = -1.0;
    double frameMs = -1.0;
    while (MillisecondsSince(start) < 20000.0) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_probe: %s ended before its first frame\n", argv[2]);
            return 1;
        }
        while (window == 0 && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root) {
                window = event.xmap.window;
                mapMs = MillisecondsSince(start);
            }
        }
        if (window != 0 && ShowsAFrame(display, window)) {
            frameMs = MillisecondsSince(start);
            break;
        }
        usleep(window == 0 ? 200 : 100);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (frameMs < 0.0) {
        std::fprintf(stderr, "startup_probe: no frame within 20 s\n");
        return 1;
    }
    std::printf("map_ms %.3f frame_ms %.3f\n", mapMs, frameMs);
    return 0;
}
