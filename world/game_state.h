// game_state.h -- the one record of program-wide game variables, the new-game reset and the frame-rate meter.
#pragma once

#include <cstdint>

#include "world/agente.h"
#include "world/mosquito.h"
#include "world/poca.h"
#include "world/rules.h"

enum : int16_t {
    MODE_PAUSED = 0,
    MODE_PLAYING = 1,
};

// The last mouse press, which decides what moving the mouse with a button held does. Its values are those
// of the world's dumps and checksums.
enum DragMode : int32_t {
    DRAG_NONE = -1,  // No press yet: moving the mouse does nothing
    DRAG_GOAL = 0,   // The left button: moving the mouse drags the goal
    DRAG_SPRAY = 1,  // The right button: moving the mouse drags nothing
};

// The frame-rate meter's phases. Its first window opens on the process's first frame, not at start-up,
// since the time before that frame went to loading the pictures; until that window has lasted a second,
// every frame reads the rate over it so far, so no frame but the first few runs the rules at the start-up
// guess of 10 while the window draws hundreds. From then on, one reading a window of over a second.
enum : uint8_t {
    METER_WAITING = 0,  // No frame yet
    METER_EARLY = 1,    // In the first window, read on every frame from kEarlyReadingMs on
    METER_STEADY = 2,   // Read once a window, when it has lasted over a second
};
// The first window's shortest reading, in ms: long enough that the clock's 1 ms tick is at most half of it,
// short enough that at 500 frames a second one frame only runs before it
constexpr int32_t kEarlyReadingMs = 2;

// Everything that outlives a callback. Zero-initialised at start but for dragMode; NewGame resets the
// members marked "reset" and leaves the others as they are.
struct GameState {
    int16_t mode = 0;          // MODE_PAUSED or MODE_PLAYING; Enter toggles; reset to paused
    uint8_t playingShown = 0;  // mode as of the last frame that showed no end picture; reset to 0
    uint8_t victory = 0;       // Every mosquito killed; reset
    uint8_t gameOver = 0;      // The agent's life fell below 0; reset
    float goalX = 0.0f;        // Goal set with the mouse, world units; reset to (0, 0)
    float goalY = 0.0f;
    float goalSpin = 0.0f;          // Rotation of the goal marker, degrees; kept
    uint8_t spraying = 0;           // The right button sprays; kept
    DragMode dragMode = DRAG_NONE;  // The last press; kept
    int32_t fps = 0;          // Whole frames per second as last measured; the first NewGame sets 10; kept
    float maxStep = 0.0f;     // Largest displacement per frame, the top speed over fps; kept
    int32_t frameCount = 0;   // Frames since the last measurement; kept
    int32_t lastFpsTime = 0;  // Milliseconds on GLUT's clock at the last measurement; kept
    uint8_t meterPhase = METER_WAITING;  // Where the frame-rate meter stands; kept
    AgenteList* agentes = nullptr;       // Exactly one agent from the first NewGame on; replaced
    PocaList* pocas = nullptr;           // rules.pocasAtStart puddles, always as many; replaced
    MosquitoList* mosquitos = nullptr;   // rules.mosquitoesAtStart at first, then more or fewer; replaced
};

extern GameState game;

// A fresh world by `rules`: one agent, its puddles and its mosquitoes, paused. It takes two random values
// for each of rules.pocasAtStart puddles, then four for each of rules.mosquitoesAtStart mosquitoes.
void NewGame(const Rules& rules);

// Appends the player's agent near the centre, with full gauges, aimed at the current goal.
void SpawnAgente(const Rules& rules);

// The frame-rate meter, once per frame with the time in milliseconds on GLUT's clock.
void UpdateFps(int32_t now);
