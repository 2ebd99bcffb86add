// window.cpp -- opens the game's window.
#include "app/window.h"

#include <GL/freeglut.h>

void OpenGameWindow(int* argc, char** argv, const char* title) {
    glutInit(argc, argv);
    // Mode, position and size only set what the next glutCreateWindow uses, so they must come
    // before it.
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(100, 100);
    glutInitWindowSize(kWindowSide, kWindowSide);
    glutCreateWindow(title);
}
