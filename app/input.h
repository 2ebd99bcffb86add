// input.h -- the keyboard and mouse callbacks: pause, new game, quit, debug lines, the goal and the spray.
// What each does to the game is a command of behaviour/commands.h; these add the cursor, the console and
// the process.
#pragma once

#include "behaviour/commands.h"

// The keys GLUT reports as characters.
constexpr unsigned char kKeyEsc = 27;
constexpr unsigned char kKeySpace = 32;
constexpr unsigned char kKeyEnter = 13;

// GLUT keyboard callback: Esc quits with status 0, Space starts a new game, Enter pauses or resumes.
void Keyboard(unsigned char key, int x, int y);
// GLUT special-key callback: F3 prints the pointer, the frame rate and one random coordinate.
void SpecialKey(int key, int x, int y);
// GLUT mouse-button callback: the left button sets the goal, the right one sprays, a release stops it.
void MouseButton(int button, int state, int x, int y);
// GLUT motion callback: dragging after a left press moves the goal, kept inside the field.
void MouseMotion(int x, int y);
// GLUT passive-motion callback: a pointer moving with no button held changes nothing.
void PassiveMotion(int x, int y);
