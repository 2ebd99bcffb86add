// game_process.h -- runs the real game binary in the test's X server and talks to it as a player would:
// xdotool for key and mouse events, Xlib for window geometry and pixels read off the screen.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

struct Rgb {
    int r, g, b;
};

// One run of the game. The working directory decides which imagens/ it reads.
struct GameProcess {
    int pid = -1;
    std::string outPath;  // Standard output of the game
    std::string errPath;  // Standard error of the game
    unsigned long window = 0;

    // Starts the game in `workdir`; false when it could not be started.
    bool Start(const std::string& workdir);
    // Waits up to `seconds` for the game's top-level window; false when none appeared.
    bool WaitForWindow(double seconds = 20);
    // Waits up to `seconds` for the process to end; its exit status, or -1 when it is still running.
    int WaitForExit(double seconds = 10);
    // Ends the process if it still runs.
    void Kill();
    std::string Stdout() const;
    std::string Stderr() const;
    ~GameProcess() { Kill(); }
};

// Waits up to `seconds` for a top-level window titled exactly `title`; false when none appeared or the
// process `pid` ended first (then *pid becomes -1).
bool WaitForWindowTitled(const std::string& title, int* pid, unsigned long* window, double seconds);

// Runs `xdotool` with the given arguments; its standard output.
std::string Xdo(const std::string& args);

// The X display of the test run, opened once.
Display* TestDisplay();

// Size of the window as the X server has it.
void WindowSize(unsigned long window, int* width, int* height);
// Position of the window's top-left corner on the root window.
void WindowPosition(unsigned long window, int* x, int* y);
// The colour on screen at window pixel (x, y).
Rgb PixelAt(unsigned long window, int x, int y);
// Captures the window as a binary PPM file (for the screenshots a person looks at).
bool SaveWindowPpm(unsigned long window, const std::string& path);

// The window pixel at which the camera shows world point (x, y, z) in the 640 x 640 window.
void WorldToPixel(double x, double y, double z, int* px, int* py);
// The slot of a flat picture tree whose colour a pixel shows, or -1.
int SlotOf(Rgb c);

// Runs a shell command; its exit status.
int Shell(const std::string& command);
// Sleeps for the given seconds.
void Pause(double seconds);
