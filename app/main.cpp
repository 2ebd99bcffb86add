// main.cpp -- process entry: GLUT, the window, the callbacks, the one-time initialisation, the loop.
#include <GL/freeglut.h>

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

int main(int argc, char** argv) {
    GuardConsole();
    if (!HasDisplay(argc, argv)) {
        std::fprintf(stderr, "No X display: run the game on a desktop, or under a virtual one with "
                             "xvfb-run -s '-screen 0 1024x768x24' build/tavrel\n");
        return 1;
    }
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo");
    // A window destroyed from outside ends the game as the window manager's close does (freeglut's default:
    // status 0, nothing printed); the game draws every frame, so the next one notices
    EndWithTheWindow(QuitGame);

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
