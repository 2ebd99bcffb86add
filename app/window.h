// window.h -- the game's one window: GLUT started with the command line, then the 640 x 640 double-buffered
// RGBA window with a depth buffer at (100, 100). The game, its tools and the window tests all open it here.
#pragma once

constexpr int kWindowSide = 640;  // pixels, both ways

// Hands the command line to GLUT (which takes its own options out of it) and opens the window, current for
// GL from then on.
void OpenGameWindow(int* argc, char** argv, const char* title);
