// main.cpp -- process entry: GLUT, the window, the callbacks, the one-time initialisation, the loop.
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/console.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/platform.h"
#include "app/window.h"
#include "gfx/textures.h"

// GLUT aborts with a terse message when there is no X display; say instead how to run the game.
static bool HasDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-display") == 0) {
            return true;
        }
    }
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

// A window destroyed from outside (xdotool windowclose: another client's XDestroyWindow) is noticed on the
// next frame, when the swap and the drawable's geometry come back as errors about that window. Xlib's own
// handler would print them and end with status 1; the game ends instead as the window manager's close
// ends it (freeglut's default: status 0, nothing printed). Errors about anything else still go to Xlib's
// handler.
static XID gameWindow = 0;
static XErrorHandler xlibErrorHandler = nullptr;

static int EndWhenTheWindowIsGone(Display* display, XErrorEvent* error) {
    if (error->resourceid == gameWindow) {
        QuitGame();
    }
    return xlibErrorHandler(display, error);
}

static void EndWithTheWindow() {
    // freeglut draws straight into the X window it has just made current
    gameWindow = glXGetCurrentDrawable();
    xlibErrorHandler = XSetErrorHandler(EndWhenTheWindowIsGone);
}

int main(int argc, char** argv) {
    GuardConsole();
    if (!HasDisplay(argc, argv)) {
        std::fprintf(stderr, "No X display: run the game on a desktop, or under a virtual one with "
                             "xvfb-run -s '-screen 0 1024x768x24' build/tavrel\n");
        return 1;
    }
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo");
    EndWithTheWindow();

    glutDisplayFunc(RunFrame);
    glutIdleFunc(RunFrame);
    glutReshapeFunc(Reshape);
    glutKeyboardFunc(Keyboard);
    glutSpecialFunc(SpecialKey);
    glutMouseFunc(MouseButton);
    glutMotionFunc(MouseMotion);
    glutPassiveMotionFunc(PassiveMotion);

    InitGame();
    // The web page's entry (web/platform_web.cpp) hands the frames to the browser's loop instead
    glutMainLoop();
    return 0;
}
