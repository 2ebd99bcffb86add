// input.cpp -- the input callbacks. They run between frames; the game's side of each is a command, and
// what is left here is the cursor shape, the console and the process.
#include "app/input.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/console.h"

void Keyboard(unsigned char key, int, int) {
    switch (key) {
    case kKeyEsc:
        std::exit(0);
    case kKeySpace:
        StartNewGame();
        break;
    case kKeyEnter:
        TogglePause();
        break;
    default:
        break;
    }
}

void SpecialKey(int key, int x, int y) {
    if (key != GLUT_KEY_F3) {
        return;
    }
    char lines[256];
    DebugLines(lines, sizeof lines, x, y);
    std::fputs(lines, stdout);
    // A console piped to a file or another program sees the lines now, or never if it cannot take them now
    FlushConsole();
}

void MouseButton(int button, int state, int x, int y) {
    if (state == GLUT_UP) {
        ReleaseButton();
        glutSetCursor(GLUT_CURSOR_LEFT_ARROW);
        return;
    }
    if (state != GLUT_DOWN) {
        return;
    }
    if (button == GLUT_LEFT_BUTTON) {
        if (PressLeft(x, y)) {
            glutSetCursor(GLUT_CURSOR_NONE);
        }
    } else if (button == GLUT_RIGHT_BUTTON) {
        PressRight();
        glutSetCursor(GLUT_CURSOR_SPRAY);
    }
}

void MouseMotion(int x, int y) {
    DragTo(x, y);
}

void PassiveMotion(int, int) {}
