// commands.h -- what the player's keys and buttons do to the game, with no window. An input says what the
// player did; ApplyInput is the one place that says what each does to the game. The GLUT callbacks of the
// game, the lab and the web page make inputs of their events, and so does everything else that plays the
// game (the lab's players, the soak test), so every player drives the same game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/rules.h"
#include "world/vec2.h"

// The world point under window pixel (px, py), counted from the top-left corner; not clamped.
Vec2 PixelToWorld(int px, int py);
// The window pixel nearest a world point, its inverse; a point beyond the window gives the edge pixel.
struct Pixel {
    int32_t x, y;
};
Pixel WorldToPixel(Vec2 world);

// What the player did.
enum InputKind : uint8_t {
    INPUT_KEY,      // A key went down, with the pointer at (px, py)
    INPUT_PRESS,    // A button went down at (px, py)
    INPUT_RELEASE,  // A button came up at (px, py)
    INPUT_DRAG,     // The pointer moved to (px, py) with a button held; any pixel, also outside the window
};

// The keys and buttons the game tells apart; every other is KEY_OTHER or BUTTON_OTHER and does nothing.
enum InputControl : uint8_t {
    CONTROL_NONE,  // A drag names none
    KEY_ESC,
    KEY_SPACE,
    KEY_ENTER,
    KEY_F3,
    KEY_OTHER,
    BUTTON_LEFT,
    BUTTON_MIDDLE,
    BUTTON_RIGHT,
    BUTTON_OTHER,
};

struct GameInput {
    InputKind kind = INPUT_KEY;
    InputControl control = KEY_OTHER;  // Which key or button
    int32_t px = 0;                    // The pointer's window pixel
    int32_t py = 0;
};

constexpr GameInput KeyInput(InputControl key, int32_t px = 0, int32_t py = 0) {
    return GameInput{INPUT_KEY, key, px, py};
}
constexpr GameInput PressInput(InputControl button, int32_t px, int32_t py) {
    return GameInput{INPUT_PRESS, button, px, py};
}
constexpr GameInput ReleaseInput(InputControl button, int32_t px = 0, int32_t py = 0) {
    return GameInput{INPUT_RELEASE, button, px, py};
}
constexpr GameInput DragInput(int32_t px, int32_t py) {
    return GameInput{INPUT_DRAG, CONTROL_NONE, px, py};
}

// The cursor an input leaves the window with.
enum InputCursor : uint8_t {
    CURSOR_UNCHANGED,
    CURSOR_HIDDEN,  // The left button holds the goal
    CURSOR_SPRAY,   // The right button sprays
    CURSOR_ARROW,   // After any release
};

// What an input asks of the program around the game, which only it can do.
struct InputOutcome {
    InputCursor cursor = CURSOR_UNCHANGED;
    bool quit = false;     // Esc: the game ends
    bool newGame = false;  // Space made a new world
    bool printed = false;  // F3 wrote its lines into the text handed in, for the console
};

// Applies one input between frames: Space starts a new game by `rules` (the game hands kGameRules), Enter
// pauses or resumes, F3 writes its four lines into `text` (NUL-terminated, cut short if `size` is too small;
// none when `text` is null, though the random coordinate is drawn all the same, as the game's F3 does); a
// left press arms the drag in any mode and, while playing, sets the goal there and aims every agent at it; a
// right press starts the spray; any release ends it; a drag after a left press while playing moves the goal,
// kept inside the field.
InputOutcome ApplyInput(const GameInput& input, const Rules& rules, char* text = nullptr, size_t size = 0);
