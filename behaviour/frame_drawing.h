// frame_drawing.h -- what a frame draws, handed in by the window (gfx/) or by a test or tool that draws
// nothing, so that the frame's rules never see GL.
#pragma once

#include "world/agente.h"
#include "world/mosquito.h"

// The full-field picture a frame may end with; the drawing knows which texture shows it.
enum EndPicture {
    END_GAME_OVER,
    END_VICTORY,
};

// What a frame draws, and nothing else: every rule of the game is applied by the frame itself, which hands
// each operation what to show. Each operation leaves the drawing state as it found it.
struct FrameDrawing {
    void (*scene)();                             // Background, puddles, areas, goal marker, agents
    void (*mosquito)(const Mosquito& mosquito);  // One mosquito, right after its update
    void (*lifeGauge)(float shown);              // The life gauge at a value of 0 or more
    void (*sprayGauge)(float shown);             // The spray gauge at a value of 0 or more
    // The spray cloud around the agent, while spraying, as far out as the spray reaches
    void (*spraySprite)(const Agente& agente, float reach);
    void (*endPicture)(EndPicture picture);  // Over everything drawn before
};

// Draws nothing: the frame as a test or a tool without a window plays it.
extern const FrameDrawing kNoDrawing;
