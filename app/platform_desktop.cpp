// platform_desktop.cpp -- the desktop's side of app/platform.h: freeglut's cursors and the process exit.
// The web build links web/platform_web.cpp in its place.
#include "app/platform.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include "app/console.h"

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

// F3's lines go out first if they can; then the process ends without the libraries' exit-time teardown
// (Mesa's, freeglut's), so it is gone as soon as its window. The game has no file of its own to close.
void QuitGame() {
    FlushConsole();
    _exit(0);
}
