// observer.h -- what the lab sees of each frame without changing it: every mosquito followed by an id
// through the list, its state changes with their cause, bites, births, kills, refills and the ends of a
// game as events, the count per state, and each entity's last step taken apart into pull and push.
//
// It watches through the frame's own drawing table: PlayFrame hands each mosquito to the drawing right
// after its update, so the observer sees the pass exactly as the game runs it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "behaviour/frame_script.h"
#include "world/rules.h"
#include "world/vec2.h"

constexpr int kStates = 4;  // MOSQUITO_WANDER to MOSQUITO_LAY, at index state - 1

// "wander", "attack", "flee", "lay", or "?" for a value outside the machine.
const char* StateName(int16_t state);

// Why a mosquito changed state, as the machine decides it.
enum Cause : uint8_t {
    CAUSE_NONE,
    CAUSE_SAW_AGENT,  // wander -> attack
    CAUSE_BIT,        // attack -> flee
    CAUSE_ARRIVED,    // flee -> wander
    CAUSE_CLAIMED,    // wander or flee -> lay
    CAUSE_LAID,       // lay -> wander, with a newborn
    CAUSE_NO_PUDDLE,  // lay -> wander, holding no puddle
    CAUSE_OTHER,      // anything the machine has no row for
};
// The cause in words, with the bound the rules in use set (a detection radius, a claim reach).
struct CauseWords {
    char text[64];
};
CauseWords CauseText(Cause cause, const Rules& rules);

// One step as the movement rule took it: the pull toward the target and the summed pushes, world units per
// frame. `exact` says the two, capped as the rule caps them, land the entity where the game put it, to the
// bit: the observer then shows the very step the game took.
struct StepVectors {
    Vec2 pull = {0.0f, 0.0f};
    Vec2 push = {0.0f, 0.0f};
    bool stepped = false;
    bool exact = false;
};

struct StateChange {
    int64_t frame;
    int16_t state;
};
constexpr int kHistory = 16;  // State changes kept per mosquito

struct TrackedMosquito {
    const Mosquito* who = nullptr;
    int32_t id = 0;       // From 0 in each game, in order of appearance; never reused within a game
    int32_t parent = -1;  // The mosquito that laid it; -1 for those of the new game
    int64_t bornFrame = 0;
    // As the frame found it, before its update
    int16_t stateBefore = 0;
    float x0 = 0.0f, y0 = 0.0f;
    float targetX0 = 0.0f, targetY0 = 0.0f;
    StepVectors step;
    StateChange history[kHistory] = {};  // A ring: the latest at (changes - 1) % kHistory
    int32_t changes = 0;
};

enum EventKind : uint8_t {
    EVENT_STATE,
    EVENT_BITE,
    EVENT_BIRTH,
    EVENT_KILL,
    EVENT_REFILL,
    EVENT_GAME_OVER,
    EVENT_VICTORY,
    EVENT_NEW_GAME,
};

struct LabEvent {
    int64_t frame = 0;
    EventKind kind = EVENT_STATE;
    int16_t from = 0, to = 0;  // States, for a state change
    Cause cause = CAUSE_NONE;
    int32_t mosquito = -1;
    int32_t other = -1;  // The parent of a birth; for a refill, 0 for life and 1 for spray
    float value = 0.0f;  // The agent's life after a bite; the gauge when a refill begins
};

// The event as one JSON object and as one line for a person, its cause told by the rules in use; both
// NUL-terminated, cut to `size`.
int EventJson(const LabEvent& event, const Rules& rules, char* text, size_t size);
int EventText(const LabEvent& event, const Rules& rules, char* text, size_t size);

constexpr int kEventLog = 4096;   // Events kept for the window
constexpr int kPlotFrames = 900;  // Frames of counts kept for the history plot
constexpr int kCrowdForAllSteps =
    300;  // Above this many mosquitoes, only the inspected one's step is worked out

struct Observer {
    std::vector<TrackedMosquito> tracked;  // In list order, as the list stood after the last frame
    int32_t nextId = 0;
    int64_t games = 0;  // New worlds followed; an id means a mosquito only within one of them
    int64_t frame = 0;  // The frame observed, or the last one

    // The counts after the last frame
    int32_t counts[kStates] = {};
    int32_t total = 0;
    int64_t births = 0, bites = 0, kills = 0;  // Since the lab started

    // The agent: its last step, and whether a refill is going on
    StepVectors agentStep;
    bool refillingLife = false, refillingSpray = false;

    // The newest events, a ring; and the JSON lines file, when events are written
    LabEvent log[kEventLog] = {};
    int64_t logged = 0;
    FILE* jsonl = nullptr;

    // Counts per state and the total of the last frames, a ring
    float plot[kStates + 1][kPlotFrames] = {};
    int64_t plotted = 0;

    // Steps are taken apart only when asked, as it costs a second walk of the crowd per mosquito
    bool stepVectors = false;
    int32_t inspected = -1;  // The mosquito the window inspects, or -1

    // Within a frame
    bool updating = false;
    int32_t seen = 0, before = 0, listCountSeen = 0;
    float agentX0 = 0.0f, agentY0 = 0.0f, life0 = 0.0f, spray0 = 0.0f;
    uint8_t gameOver0 = 0, victory0 = 0;
    struct Birth {
        int32_t id, parent;
        float x, y;
    };
    std::vector<Birth> births0;
    size_t birthsTaken = 0;
    bool lostTrack = false;  // The list changed behind the pass's back: ids restart
};

extern Observer observer;

// A new world: every mosquito gets a fresh id, and a new-game event is logged at `frame` unless it is 0.
void ResetObserver(int64_t frame);

// Around one PlayFrame by `rules`: Begin snapshots the world, the table draws through `inner` while it
// watches, End finds the dead, the ends of the game, the refills and the counts. The steps are rebuilt and
// the causes told by the same rules.
void BeginObservedFrame(int64_t frame, const FrameDrawing* inner, const Rules& rules);
extern const FrameDrawing kObservedDrawing;
void EndObservedFrame();

// The tracked mosquito with this id, or null when it is dead or never was.
const TrackedMosquito* FindTracked(int32_t id);
// The id of the mosquito nearest to a world point within `reach`, or -1.
int32_t MosquitoNear(Vec2 point, float reach);
// The event logged `index`-th since the lab started (from 0), or null once the ring has let it go.
const LabEvent* LoggedEvent(int64_t index);
