// game_process.cpp -- starting, watching and reading the real game in a private X server.
#include "tests/e2e/game_process.h"

#include "tests/support/tga_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Runs the game as a child process and watches it from outside, through its exit status, its
// output files and the pixels of its window. Start forks the game and sets the pid, WaitForWindow
// then finds the window id, and the Xlib helpers take that id to read colours, which SlotOf turns
// into picture slots. A pid of -1 means no child is left to wait for; whichever function reaps the
// child sets it. The Xlib helpers share the one connection that TestDisplay opens.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True means only that the fork worked. A directory or program that fails in the child shows up
// later, as exit status 126 or 127 from WaitForExit or as false from WaitForWindow.
bool GameProcess::Start(const std::string& workdir, int console, const std::string& program) {
    if (scratch.path.empty()) {
        return false;
    }
    pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // A lost reader must meet the game as a shell would start it, not with the test's own handling
        signal(SIGPIPE, SIG_DFL);
        if (chdir(workdir.c_str()) != 0) {
            _exit(126);
        }
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        close(err);
        if (console == kStdoutClosed) {
            close(STDOUT_FILENO);
        } else if (console >= 0) {
            // The duplicate does not inherit close-on-exec, so it survives execl even when the
            // caller's descriptor was opened with O_CLOEXEC. The parent's own copy stays open
            // until the caller closes it.
            dup2(console, STDOUT_FILENO);
        } else {
            // Not a tty: the game's printf output reaches the file when it flushes
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            close(out);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffered output that
        // the fork copied from the test program.
        _exit(127);
    }
    return true;
}

// The title is placed inside a quoted search pattern, so regular expression characters in it act
// as such. On a timeout the child is left running and its pid kept.
bool WaitForWindowTitled(const std::string& title, int* pid, unsigned long* window, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string found = Xdo("search --onlyvisible --name '^" + title + "$'");
        if (!found.empty()) {
            *window = std::stoul(found);
            return true;
        }
        int status = 0;
        // A child that has already ended is reaped here, which saves waiting out the deadline. Its
        // exit status is dropped, so a later WaitForExit gives -1.
        if (waitpid(*pid, &status, WNOHANG) == *pid) {
            *pid = -1;
            return false;
        }
        Pause(0.05);
    }
    return false;
}

bool GameProcess::WaitForWindow(double seconds) {
    return WaitForWindowTitled("Tavrel FSM Demo", &pid, &window, seconds);
}

// Gives -1 both when there is no child and when time runs out; in the second case the pid is kept,
// so Kill can still end the game.
int GameProcess::WaitForExit(double seconds) {
    if (pid < 0) {
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            // A death by signal is reported the way a shell does: SIGKILL, signal 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        Pause(0.02);
    }
    return -1;
}

void GameProcess::Kill() {
    // The guard matters because kill with -1 would signal every process the user may signal. It
    // also makes a second call do nothing.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Empty when Start was given a descriptor or kStdoutClosed, since outPath is then never opened for
// the game.
std::string GameProcess::Stdout() const {
    return ReadText(outPath);
}
std::string GameProcess::Stderr() const {
    return ReadText(errPath);
}

// The arguments go through a shell, so callers quote them. Reading to the end of the output means
// xdotool has finished when this returns; an empty string can mean no match, no output or a failed
// start.
std::string Xdo(const std::string& args) {
    std::string command = "xdotool " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    // The first line only: the window id of a search, or a command's one answer
    size_t end = output.find('\n');
    return end == std::string::npos ? output : output.substr(0, end);
}

// A game that dies in the middle of a test takes its window with it; reading that window must fail the
// test's checks, not end the whole test program through Xlib's default handler.
static int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

Display* TestDisplay() {
    static Display* display = [] {
        XSetErrorHandler(IgnoreXError);
        return XOpenDisplay(nullptr);
    }();
    return display;
}

void WindowSize(unsigned long window, int* width, int* height) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(TestDisplay(), window, &attributes);
    *width = attributes.width;
    *height = attributes.height;
}

void WindowPosition(unsigned long window, int* x, int* y) {
    Window child = 0;
    XTranslateCoordinates(TestDisplay(), window, DefaultRootWindow(TestDisplay()), 0, 0, x, y, &child);
}

// An unreadable pixel gives -1 in each channel, which no real colour can equal. Otherwise red is
// taken from bits 16 to 23, so 0xFF8000 becomes 255, 128, 0.
Rgb PixelAt(unsigned long window, int x, int y) {
    XImage* image = XGetImage(TestDisplay(), window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return Rgb{-1, -1, -1};
    }
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return Rgb{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
               static_cast<int>(pixel & 0xFF)};
}

bool SaveWindowPpm(unsigned long window, const std::string& path) {
    int width = 0;
    int height = 0;
    WindowSize(window, &width, &height);
    XImage* image = XGetImage(TestDisplay(), window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            char rgb[3] = {static_cast<char>((pixel >> 16) & 0xFF), static_cast<char>((pixel >> 8) & 0xFF),
                           static_cast<char>(pixel & 0xFF)};
            out.write(rgb, 3);
        }
    }
    XDestroyImage(image);
    return static_cast<bool>(out);
}

// Maps into a 640 by 640 view with y pointing down; z must stay below 5. For (1.2, 1.5, 0)
// halfView is about 2.071, which gives pixel (505, 88).
void WorldToPixel(double x, double y, double z, int* px, int* py) {
    // The 45 degree view from z = 5 reaches this far from the centre at depth z
    double halfView = (5.0 - z) * std::tan(22.5 * M_PI / 180.0);
    *px = static_cast<int>(std::floor((x / halfView + 1.0) * 320.0));
    *py = static_cast<int>(std::floor((1.0 - y / halfView) * 320.0));
}

int SlotOf(Rgb c) {
    return SlotShowing(c.r, c.g, c.b);
}

std::vector<std::array<int, 2>> FieldPoints() {
    const double places[][2] = {{-1.5, 1.5}, {0.0, 1.5}, {1.2, 1.5},  {-1.5, 0.2}, {-0.7, -0.8},
                                {0.8, -0.8}, {1.2, 0.4}, {0.0, -1.5}, {1.2, -1.5}};
    std::vector<std::array<int, 2>> pixels;
    for (const auto& p : places) {
        int px = 0;
        int py = 0;
        WorldToPixel(p[0], p[1], 0.0, &px, &py);
        pixels.push_back({px, py});
    }
    return pixels;
}

// Each point is a separate request to the X server, so one count may mix pixels from successive
// frames.
int CountShowing(unsigned long window, const std::vector<std::array<int, 2>>& pixels, int slot) {
    int n = 0;
    for (const auto& p : pixels) {
        n += SlotOf(PixelAt(window, p[0], p[1])) == slot ? 1 : 0;
    }
    return n;
}

// Returns the last count even when time runs out, so the caller must compare it with atLeast
// itself.
int WaitUntilShowing(unsigned long window, const std::vector<std::array<int, 2>>& pixels, int slot,
                     int atLeast, double seconds) {
    int n = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         std::chrono::steady_clock::now() < end; Pause(0.05)) {
        n = CountShowing(window, pixels, slot);
        if (n >= atLeast) {
            break;
        }
    }
    return n;
}

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void AskTheWindowToClose(unsigned long window) {
    Display* display = TestDisplay();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    // Nothing here waits for a reply, so without the flush the event could sit in Xlib's buffer
    // until some later call.
    XFlush(display);
}
