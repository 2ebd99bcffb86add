// commands.cpp -- the game's side of every key and button: they run between frames and act only on the
// game variables.
#include "behaviour/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "world/game_state.h"
#include "world/random.h"

// World units per window pixel: the 640 pixels of the window span the 4 world units of the field
constexpr double kWorldPerPixel = 0.00625;
// World units from the centre to each side of the field
constexpr float kFieldEdge = 2.0f;
// The window's side in pixels, both ways: it spans the field
constexpr int32_t kWindowPixels = static_cast<int32_t>(2 * kFieldEdge / kWorldPerPixel);

// The mapping in double precision, as F3 prints it; the goal keeps it as floats.
static double PixelToWorldX(int px) {
    return px * kWorldPerPixel - kFieldEdge;
}
static double PixelToWorldY(int py) {
    return kFieldEdge - py * kWorldPerPixel;
}

Vec2 PixelToWorld(int px, int py) {
    return Vec2{static_cast<float>(PixelToWorldX(px)), static_cast<float>(PixelToWorldY(py))};
}

static int32_t NearestPixel(double pixels) {
    return static_cast<int32_t>(std::clamp(std::lround(pixels), 0l, long{kWindowPixels - 1}));
}

Pixel WorldToPixel(Vec2 world) {
    return Pixel{NearestPixel((world.x + kFieldEdge) / kWorldPerPixel),
                 NearestPixel((kFieldEdge - world.y) / kWorldPerPixel)};
}

namespace {

// The mouse steers every agent, not only the first.
void AimAgentesAtGoal() {
    for (Agente* agente = game.agentes->first; agente != nullptr; agente = agente->next) {
        agente->targetX = game.goalX;
        agente->targetY = game.goalY;
    }
}

// True when it set the goal.
bool PressLeft(int px, int py) {
    // The press arms dragging in any mode, so resuming with the button held drags at once
    game.dragMode = DRAG_GOAL;
    if (game.mode != MODE_PLAYING) {
        return false;
    }
    // Not clamped: inside a 640 x 640 window every press lies in the field
    Vec2 goal = PixelToWorld(px, py);
    game.goalX = goal.x;
    game.goalY = goal.y;
    AimAgentesAtGoal();
    return true;
}

void DragTo(int px, int py) {
    if (game.mode != MODE_PLAYING || game.dragMode != DRAG_GOAL) {
        return;
    }
    Vec2 goal = PixelToWorld(px, py);
    game.goalX = goal.x;
    game.goalY = goal.y;
    // GLUT keeps reporting a held button outside the window; the goal stays on the field
    if (game.goalX > kFieldEdge) {
        game.goalX = kFieldEdge;
    }
    if (game.goalY > kFieldEdge) {
        game.goalY = kFieldEdge;
    }
    if (game.goalX < -kFieldEdge) {
        game.goalX = -kFieldEdge;
    }
    if (game.goalY < -kFieldEdge) {
        game.goalY = -kFieldEdge;
    }
    AimAgentesAtGoal();
}

InputOutcome ApplyKey(const GameInput& input, const Rules& rules, char* text, size_t size) {
    InputOutcome outcome;
    switch (input.control) {
    case KEY_ESC:
        outcome.quit = true;
        break;
    case KEY_SPACE:
        NewGame(rules);
        outcome.newGame = true;
        break;
    case KEY_ENTER:
        game.mode = (game.mode == MODE_PAUSED) ? MODE_PLAYING : MODE_PAUSED;
        break;
    case KEY_F3:
        std::snprintf(text, text != nullptr ? size : 0,
                      "PIXELS: x %d,y %d\nRELATIVO: x %f,y %f\nFPS: %d\nteste geraCoord: %G\n", input.px,
                      input.py, PixelToWorldX(input.px), PixelToWorldY(input.py), game.fps,
                      static_cast<double>(geraCoord()));
        outcome.printed = text != nullptr && size > 0;
        break;
    default:
        break;
    }
    return outcome;
}

}  // namespace

InputOutcome ApplyInput(const GameInput& input, const Rules& rules, char* text, size_t size) {
    InputOutcome outcome;
    switch (input.kind) {
    case INPUT_KEY:
        return ApplyKey(input, rules, text, size);
    case INPUT_PRESS:
        if (input.control == BUTTON_LEFT) {
            outcome.cursor = PressLeft(input.px, input.py) ? CURSOR_HIDDEN : CURSOR_UNCHANGED;
        } else if (input.control == BUTTON_RIGHT) {
            game.dragMode = DRAG_SPRAY;
            game.spraying = 1;
            outcome.cursor = CURSOR_SPRAY;
        }
        break;
    case INPUT_RELEASE:
        // Any button's release, also a left or middle one while the right is still held
        game.spraying = 0;
        outcome.cursor = CURSOR_ARROW;
        break;
    case INPUT_DRAG:
        DragTo(input.px, input.py);
        break;
    }
    return outcome;
}
