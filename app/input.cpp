// input.cpp -- the input callbacks. They run between frames and act only on the game variables, the
// cursor shape, the console and the process.
#include "app/input.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/console.h"
#include "world/game_state.h"
#include "world/random.h"

// World units per window pixel: the 640 pixels of the window span the 4 world units of the field
constexpr double kWorldPerPixel = 0.00625;
// World units from the centre to each side of the field
constexpr double kFieldEdge = 2.0;
constexpr float kFieldEdgeF = 2.0f;

constexpr unsigned char kKeyEsc = 27;
constexpr unsigned char kKeySpace = 32;
constexpr unsigned char kKeyEnter = 13;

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
    if (game.agentes == nullptr) {
        return;
    }
    for (Agente* agente = game.agentes->first; agente != nullptr; agente = agente->next) {
        agente->targetX = game.goalX;
        agente->targetY = game.goalY;
    }
}

void Keyboard(unsigned char key, int, int) {
    switch (key) {
    case kKeyEsc:
        std::exit(0);
    case kKeySpace:
        NewGame();
        break;
    case kKeyEnter:
        game.mode = (game.mode == MODE_PAUSED) ? MODE_PLAYING : MODE_PAUSED;
        break;
    default:
        break;
    }
}

void SpecialKey(int key, int x, int y) {
    if (key != GLUT_KEY_F3) {
        return;
    }
    std::printf("PIXELS: x %d,y %d\n", x, y);
    std::printf("RELATIVO: x %f,y %f\n", PixelToWorldX(x), PixelToWorldY(y));
    std::printf("FPS: %d\n", game.fps);
    std::printf("teste geraCoord: %G\n", static_cast<double>(geraCoord()));
    // A console piped to a file or another program sees the lines now, or never if it cannot take them now
    FlushConsole();
}

void MouseButton(int button, int state, int x, int y) {
    if (state == GLUT_UP) {
        // Any release ends the spray, also the left or middle one while the right is still held
        game.spraying = 0;
        glutSetCursor(GLUT_CURSOR_LEFT_ARROW);
        return;
    }
    if (state != GLUT_DOWN) {
        return;
    }
    if (button == GLUT_LEFT_BUTTON) {
        // The press arms dragging in any mode, so resuming with the button held drags at once
        game.dragMode = 0;
        if (game.mode == MODE_PLAYING) {
            glutSetCursor(GLUT_CURSOR_NONE);
            // Not clamped: inside a 640 x 640 window every press lies in the field
            Vec2 goal = PixelToWorld(x, y);
            game.goalX = goal.x;
            game.goalY = goal.y;
            AimAgentesAtGoal();
        }
    } else if (button == GLUT_RIGHT_BUTTON) {
        game.dragMode = 1;
        glutSetCursor(GLUT_CURSOR_SPRAY);
        game.spraying = 1;
    }
}

void MouseMotion(int x, int y) {
    if (game.mode != MODE_PLAYING || game.dragMode != 0) {
        return;
    }
    Vec2 goal = PixelToWorld(x, y);
    game.goalX = goal.x;
    game.goalY = goal.y;
    // GLUT keeps reporting a held button outside the window; the goal stays on the field
    if (game.goalX > kFieldEdgeF) {
        game.goalX = kFieldEdgeF;
    }
    if (game.goalY > kFieldEdgeF) {
        game.goalY = kFieldEdgeF;
    }
    if (game.goalX < -kFieldEdgeF) {
        game.goalX = -kFieldEdgeF;
    }
    if (game.goalY < -kFieldEdgeF) {
        game.goalY = -kFieldEdgeF;
    }
    AimAgentesAtGoal();
}

void PassiveMotion(int, int) {}
