// frame_watch.h -- the seam through which a companion watches a frame as it is played: each mosquito's
// report of its update, each agent's step, and the frame's events, each told as it happens. The game
// watches nothing and passes none.
#pragma once

#include "behaviour/mosquito_fsm.h"
#include "behaviour/steering.h"
#include "world/agente.h"
#include "world/mosquito.h"

enum FrameEventKind : uint8_t {
    FRAME_BITE,       // `mosquito` bit the agent; `before` and `after` are the agent's life
    FRAME_BIRTH,      // `parent` laid `mosquito`, now at the tail of the list
    FRAME_KILL,       // The spray kills `mosquito`, which is removed right after
    FRAME_REFILL,     // An area raised `gauge` from `before` to `after` in this frame
    FRAME_GAME_OVER,  // The life gauge ended the game in this frame
    FRAME_VICTORY,    // The spray removed the last mosquito
};

enum Gauge : uint8_t {
    GAUGE_LIFE,
    GAUGE_SPRAY,
};

struct FrameEvent {
    FrameEventKind kind = FRAME_BITE;
    const Mosquito* mosquito = nullptr;
    const Mosquito* parent = nullptr;
    Gauge gauge = GAUGE_LIFE;
    float before = 0.0f, after = 0.0f;
};

// What watches a frame: every function is called with `context`, and none may change the world.
struct FrameWatcher {
    void* context;
    // After each mosquito's update, before it is drawn; with the update's report
    void (*mosquito)(void* context, const Mosquito& mosquito, const MosquitoReport& report);
    // After each agent's step, with what the step applied
    void (*agent)(void* context, const Agente& agente, const StepReport& step);
    void (*event)(void* context, const FrameEvent& event);
};

// Tells the watcher, when there is one.
inline void Tell(const FrameWatcher* watcher, const FrameEvent& event) {
    if (watcher != nullptr) {
        watcher->event(watcher->context, event);
    }
}
