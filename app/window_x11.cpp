// window_x11.cpp -- the desktop's watch on the game's window, through Xlib beneath freeglut: the window
// another client destroys is noticed by the errors about it. The web build leaves this file out.
#include <GL/glx.h>

#include "app/window.h"

// Xlib's own handler prints an error and ends the process with status 1; errors about anything but the
// watched window still go to it.
static XID watchedWindow = 0;
static XErrorHandler xlibErrorHandler = nullptr;
static void (*windowGone)() = nullptr;

static int EndWhenTheWindowIsGone(Display* display, XErrorEvent* error) {
    if (error->resourceid != watchedWindow) {
        return xlibErrorHandler(display, error);
    }
    // The program has been told; the requests about the window still to come fail too, and are no news
    windowGone();
    return 0;
}

void EndWithTheWindow(void (*gone)()) {
    // freeglut draws straight into the X window it has just made current
    watchedWindow = glXGetCurrentDrawable();
    windowGone = gone;
    xlibErrorHandler = XSetErrorHandler(EndWhenTheWindowIsGone);
}

void AskAfterTheWindow() {
    Display* display = glXGetCurrentDisplay();
    XWindowAttributes attributes;
    // Comes back as an error about the window, to the handler above, once the window is gone
    XGetWindowAttributes(display, static_cast<Window>(watchedWindow), &attributes);
}
