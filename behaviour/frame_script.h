// frame_script.h -- the phases of one frame in their fixed order, with the drawing handed in, so the same
// script runs in the window (the game) and without one (soak tests).
#pragma once

#include "world/agente.h"
#include "world/mosquito.h"

// What a frame draws. Each operation leaves the drawing state as it found it.
struct FrameDrawing {
    void (*scene)();                                // Background, puddles, areas, goal marker, agents
    void (*mosquito)(Mosquito* mosquito);           // One mosquito, right after its update
    void (*lifeBar)(float life);                    // Must apply LifeGaugeValue
    void (*sprayBar)(float spray, Agente* agente);  // Must apply SprayGaugeValue, then the spray sprite
    void (*overlay)(int slot);                      // A full-field end picture
};

// Draws nothing but keeps the gauges' rules: the frame as a test without a window plays it.
extern const FrameDrawing kNoDrawing;

constexpr int kGameOverSlot = 12;
constexpr int kVictorySlot = 14;

// Every mosquito updated (while playing and not over) and drawn, in list order, with the pushes summed from
// the push field. PlayFrame runs it; the benchmark times it alone.
void MosquitoPass(const FrameDrawing& drawing, Agente* agente);

// Everything between clearing the frame and measuring its rate: the scene, the mosquito pass, the gauges
// and the spray, then an end picture or, while playing, the simulation step.
void PlayFrame(const FrameDrawing& drawing);
