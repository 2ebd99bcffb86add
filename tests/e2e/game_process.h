// game_process.h -- runs the real game binary in the test's X server and talks to it as a player would:
// xdotool for key and mouse events, Xlib for window geometry and pixels read off the screen.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

struct Rgb {
    int r, g, b;
};

// Where the game's standard output goes, besides any descriptor of the test's own.
constexpr int kStdoutToFile = -1;  // A scratch file, read back with Stdout()
constexpr int kStdoutClosed = -2;  // Nowhere: the game starts with descriptor 1 closed

// One run of the game. The working directory decides which imagens/ it reads. Its standard output and
// error files are removed with it, however the test went.
struct GameProcess {
    int pid = -1;
    ScratchDir scratch{"e2e"};
    std::string outPath = scratch.File("out");  // Standard output of the game
    std::string errPath = scratch.File("err");  // Standard error of the game
    unsigned long window = 0;

    // Starts `program` (the game built here, or a command that starts it) in `workdir` with its standard
    // output as `console` says: kStdoutToFile, kStdoutClosed, or a descriptor of the test's; false when it
    // could not be started.
    bool Start(const std::string& workdir, int console = kStdoutToFile,
               const std::string& program = TAVREL_BINARY);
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

// The whole of a file, or nothing when it cannot be read.
std::string ReadText(const std::string& path);

// Waits up to `seconds` for a top-level window titled exactly `title`; false when none appeared or the
// process `pid` ended first (then *pid becomes -1).
bool WaitForWindowTitled(const std::string& title, int* pid, unsigned long* window, double seconds);

// Runs `xdotool` with the given arguments; its standard output.
std::string Xdo(const std::string& args);

// The X display of the test run, opened once.
Display* TestDisplay();

// What a window manager sends when the player clicks the window's close button (WM_DELETE_WINDOW).
void AskTheWindowToClose(unsigned long window);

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

// Points of the field where only the background lies, whatever the game placed: away from the centre
// (agent and goal), the lower-left areas and the gauges on the right.
std::vector<std::array<int, 2>> FieldPoints();
// How many of the points show `slot`: a few of them may be covered by a mosquito or a puddle placed at
// random.
int CountShowing(unsigned long window, const std::vector<std::array<int, 2>>& pixels, int slot);
// Polls until at least `atLeast` of the points show `slot`; the count last seen.
int WaitUntilShowing(unsigned long window, const std::vector<std::array<int, 2>>& pixels, int slot,
                     int atLeast, double seconds = 5);

// Runs a shell command; its exit status.
int Shell(const std::string& command);
// Sleeps for the given seconds.
void Pause(double seconds);
