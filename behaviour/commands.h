// commands.h -- what the player's keys and buttons do to the game, with no window: the goal from a pixel,
// the drag, the spray, pause, a new game and F3's lines. The GLUT callbacks call these, and so does anything
// else that plays the game (tests, tools), so every player drives the same commands.
#pragma once

#include <cstddef>

#include "world/vec2.h"

// The world point under window pixel (px, py), counted from the top-left corner; not clamped.
Vec2 PixelToWorld(int px, int py);

// A left press at a pixel: arms the drag in any mode and, while playing, sets the goal there and aims every
// agent at it. True when it set the goal.
bool PressLeft(int px, int py);
// A right press: starts the spray (and ends any drag).
void PressRight();
// Any button's release: ends the spray, also a left or middle one while the right is still held.
void ReleaseButton();
// The pointer moved to a pixel with a button held: after a left press while playing, the goal follows it,
// kept inside the field.
void DragTo(int px, int py);
// Enter: pauses a game in play, resumes a paused one.
void TogglePause();
// Space: a new game.
void StartNewGame();

// F3's four lines for the pointer at pixel (px, py), into `text` (NUL-terminated, cut short if `size` is too
// small); the last line draws one random coordinate, as the game's F3 does. Returns the length the lines
// need, as snprintf does.
int DebugLines(char* text, size_t size, int px, int py);
