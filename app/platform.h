// platform.h -- what the game does differently on the desktop and in a web page, named here so that the
// code that calls it shows the difference: app/platform_desktop.cpp is the desktop's, web/platform_web.cpp
// the page's, and each build links its own.
#pragma once

#include "behaviour/commands.h"

// The cursor an input asks for: one of freeglut's, or, in the page, the style sheet's (emscripten's GLUT
// has no spray can).
void SetGameCursor(InputCursor cursor);

// Esc, and on the desktop a window destroyed from outside. The desktop ends the process at once with
// status 0, its console's lines sent first, releasing and saving nothing; a page cannot
// close its tab, so it stops its frame loop and its input, and returns.
void QuitGame();
