// platform_desktop.cpp -- the desktop's side of app/platform.h: freeglut's cursors and the process exit.
// The web build links web/platform_web.cpp in its place.
#include "app/platform.h"

#include <GL/freeglut.h>

#include <cstdlib>

void SetGameCursor(InputCursor cursor) {
    switch (cursor) {
    case CURSOR_HIDDEN:
        glutSetCursor(GLUT_CURSOR_NONE);
        break;
    case CURSOR_SPRAY:
        glutSetCursor(GLUT_CURSOR_SPRAY);
        break;
    case CURSOR_ARROW:
        glutSetCursor(GLUT_CURSOR_LEFT_ARROW);
        break;
    case CURSOR_UNCHANGED:
        break;
    }
}

void QuitGame() {
    std::exit(0);
}
