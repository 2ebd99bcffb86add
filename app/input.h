// input.h -- the keyboard and mouse callbacks: pause, new game, quit, debug lines, the goal and the spray.
// Each turns its GLUT event into the game's input (behaviour/commands.h) here, and shows what the input
// asks of the window; the lab's window and the web page make their inputs with the same functions.
#pragma once

#include "behaviour/commands.h"

// The game's input for each kind of GLUT event, GLUT's key and button codes told apart in this one place.
GameInput InputFromKey(unsigned char key, int x, int y);
GameInput InputFromSpecialKey(int key, int x, int y);
GameInput InputFromButton(int button, int state, int x, int y);
GameInput InputFromMotion(int x, int y);

// The way back: the cursor an applied input asks for, and F3's lines on the console. Quitting is the
// caller's, as the game, the lab and the page each end differently.
void ShowInputOutcome(const InputOutcome& outcome, const char* lines);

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
