// input.cpp -- the input callbacks. They run between frames; each makes the game's input of its event,
// applies it, and shows what it asks of the window: the cursor shape, the console, the end.
#include "app/input.h"

#include <GL/freeglut.h>

#include <cstdio>

#include "app/console.h"
#include "app/platform.h"

// The keys GLUT reports as characters
constexpr unsigned char kKeyEsc = 27;
constexpr unsigned char kKeySpace = 32;
constexpr unsigned char kKeyEnter = 13;

GameInput InputFromKey(unsigned char key, int x, int y) {
    InputControl control = key == kKeyEsc     ? KEY_ESC
                           : key == kKeySpace ? KEY_SPACE
                           : key == kKeyEnter ? KEY_ENTER
                                              : KEY_OTHER;
    return KeyInput(control, x, y);
}

GameInput InputFromSpecialKey(int key, int x, int y) {
    return KeyInput(key == GLUT_KEY_F3 ? KEY_F3 : KEY_OTHER, x, y);
}

GameInput InputFromButton(int button, int state, int x, int y) {
    InputControl control = button == GLUT_LEFT_BUTTON     ? BUTTON_LEFT
                           : button == GLUT_MIDDLE_BUTTON ? BUTTON_MIDDLE
                           : button == GLUT_RIGHT_BUTTON  ? BUTTON_RIGHT
                                                          : BUTTON_OTHER;
    if (state == GLUT_UP) {
        return ReleaseInput(control, x, y);
    }
    // A state GLUT does not define presses nothing the game knows
    return PressInput(state == GLUT_DOWN ? control : BUTTON_OTHER, x, y);
}

GameInput InputFromMotion(int x, int y) {
    return DragInput(x, y);
}

void ShowInputOutcome(const InputOutcome& outcome, const char* lines) {
    if (outcome.cursor != CURSOR_UNCHANGED) {
        SetGameCursor(outcome.cursor);
    }
    if (outcome.printed) {
        std::fputs(lines, stdout);
        // A console piped to a file or another program sees the lines now, or never if it cannot take them
        // now
        FlushConsole();
    }
}

static void PlayInput(const GameInput& input) {
    char lines[256];
    InputOutcome outcome = ApplyInput(input, kGameRules, lines, sizeof lines);
    if (outcome.quit) {
        QuitGame();
        return;
    }
    ShowInputOutcome(outcome, lines);
}

void Keyboard(unsigned char key, int x, int y) {
    PlayInput(InputFromKey(key, x, y));
}

void SpecialKey(int key, int x, int y) {
    PlayInput(InputFromSpecialKey(key, x, y));
}

void MouseButton(int button, int state, int x, int y) {
    PlayInput(InputFromButton(button, state, x, y));
}

void MouseMotion(int x, int y) {
    PlayInput(InputFromMotion(x, y));
}

void PassiveMotion(int, int) {}
