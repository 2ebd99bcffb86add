// commands.cpp -- the game's side of every key and button: they run between frames and act only on the
// game variables.
#include "behaviour/commands.h"

#include <cstdio>

#include "world/game_state.h"
#include "world/random.h"

// World units per window pixel: the 640 pixels of the window span the 4 world units of the field
constexpr double kWorldPerPixel = 0.00625;
// World units from the centre to each side of the field
constexpr float kFieldEdge = 2.0f;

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

// The mouse steers every agent, not only the first.
static void AimAgentesAtGoal() {
    for (Agente* agente = game.agentes->first; agente != nullptr; agente = agente->next) {
        agente->targetX = game.goalX;
        agente->targetY = game.goalY;
    }
}

bool PressLeft(int px, int py) {
    // The press arms dragging in any mode, so resuming with the button held drags at once
    game.dragMode = 0;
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

void PressRight() {
    game.dragMode = 1;
    game.spraying = 1;
}

void ReleaseButton() {
    game.spraying = 0;
}

void DragTo(int px, int py) {
    if (game.mode != MODE_PLAYING || game.dragMode != 0) {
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

void TogglePause() {
    game.mode = (game.mode == MODE_PAUSED) ? MODE_PLAYING : MODE_PAUSED;
}

void StartNewGame() {
    NewGame();
}

int DebugLines(char* text, size_t size, int px, int py) {
    return std::snprintf(text, size, "PIXELS: x %d,y %d\nRELATIVO: x %f,y %f\nFPS: %d\nteste geraCoord: %G\n",
                         px, py, PixelToWorldX(px), PixelToWorldY(py), game.fps,
                         static_cast<double>(geraCoord()));
}
