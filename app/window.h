// window.h -- the game's one window: GLUT started with the command line, then the 640 x 640 double-buffered
// RGBA window with a depth buffer at (100, 100). The game, its tools and the window tests all open it here;
// the game and the lab end with it however it goes.
#pragma once

constexpr int kWindowSide = 640;  // pixels, both ways

// Hands the command line to GLUT (which takes its own options out of it) and opens the window, current for
// GL from then on.
void OpenGameWindow(int* argc, char** argv, const char* title);

// The desktop's alone (app/window_x11.cpp): a page's canvas has no other client to destroy it.
//
// A window destroyed from outside (xdotool windowclose: another client's XDestroyWindow) gets no close
// event. It is noticed when a request about it comes back as an error, as the next swap and the drawable's
// geometry do: Xlib's own handler would print them and end the process with status 1. After this, called
// with the window current, such an error calls `gone` instead, from within Xlib's error handler, so `gone`
// makes no X request; it may end the process at once, or note the loss and return, and the errors about the
// window that follow are dropped. Errors about anything else still go to Xlib's handler.
void EndWithTheWindow(void (*gone)());

// A request about the window, so that `gone` is called if it has been destroyed. freeglut calls no display
// callback for a window it has seen unmapped, as a destroyed window is first: a program that draws only
// there asks with this when its passes have stopped.
void AskAfterTheWindow();
