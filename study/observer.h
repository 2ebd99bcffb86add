// observer.h -- what the lab sees of each frame without changing it: every mosquito followed by an id
// through the list, its state changes with the row of the machine that made them, bites, births, kills,
// refills and the ends of a game as events, the count per state and per row, each mosquito's last report
// and each entity's last step.
//
// It is the frame's watcher: PlayFrame tells it each mosquito's report right after the update, the agent's
// step and the frame's events as they happen, so everything it shows is what the game itself did and said.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "behaviour/frame_script.h"
#include "behaviour/frame_watch.h"
#include "behaviour/mosquito_fsm.h"
#include "study/game_figures.h"
#include "world/rules.h"
#include "world/vec2.h"

// A row's condition read with the rules in use ("the agent is within 0.40"); "no row of the machine" for
// ROW_NONE.
struct RowWords {
    char text[160];
};
RowWords RowCondition(MosquitoRowId row, const Rules& rules);

struct StateChange {
    int64_t frame;
    int16_t state;
};
constexpr int kHistory = 16;  // State changes kept per mosquito
// A trail of recent positions per mosquito: one point every kTrailSeconds of game, the last kTrailPoints
constexpr int kTrailPoints = 12;
constexpr float kTrailSeconds = 0.2f;

struct TrackedMosquito {
    const Mosquito* who = nullptr;
    int32_t id = 0;       // From 0 in each game, in order of appearance; never reused within a game
    int32_t parent = -1;  // The mosquito that laid it; -1 for those of the new game
    int64_t bornFrame = 0;
    bool reported = false;  // Updated in the last frame, which `report` tells
    MosquitoReport report;
    StateChange history[kHistory] = {};  // A ring: the latest at (changes - 1) % kHistory
    int32_t changes = 0;
    Vec2 trail[kTrailPoints] = {};  // A ring: the latest at (trailed - 1) % kTrailPoints
    int32_t trailed = 0;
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
    EVENT_INTERVENTION,  // A change made by hand between frames (study/interventions.h)
};

struct LabEvent {
    int64_t frame = 0;
    EventKind kind = EVENT_STATE;
    int16_t from = 0, to = 0;      // States, for a state change
    MosquitoRowId row = ROW_NONE;  // The row that made a state change
    int32_t mosquito = -1;
    // The parent of a birth; for a refill, 0 for life and 1 for spray; for an intervention its kind, with the
    // states of a force in `from` and `to`, the pixel of an add or a move in `from` (x) and `to` (y)
    int32_t other = -1;
    // The value the row tested, for a state change; the agent's life after a bite; the gauge when a refill
    // begins
    float value = 0.0f;
};

// The event as one JSON object and as one line for a person, its cause the row's condition read with the
// rules in use; both NUL-terminated, cut to `size`.
int EventJson(const LabEvent& event, const Rules& rules, char* text, size_t size);
int EventText(const LabEvent& event, const Rules& rules, char* text, size_t size);

// A game's end: the frame of its victory or game over (0: not reached) and the game's clock after it, which
// the session sets (study/session.h).
struct GameEnd {
    int64_t frame = 0;
    double seconds = 0.0;
};

constexpr int kEventLog = 4096;   // Events kept for the window
constexpr int kPlotFrames = 900;  // Frames of counts kept for the history plot

struct Observer {
    std::vector<TrackedMosquito> tracked;  // In list order, as the list stood after the last frame
    // Those the spray killed in the last frame, with their last report (a comparison of two runs weighs
    // their decisions too)
    std::vector<TrackedMosquito> sprayed;
    int32_t nextId = 0;
    int64_t games = 0;  // New worlds followed; an id means a mosquito only within one of them
    int64_t frame = 0;  // The frame observed, or the last one

    // The counts after the last frame
    int32_t counts[kStates] = {};
    int32_t total = 0;
    int64_t births = 0, bites = 0, kills = 0;  // Since the run started
    int32_t peak = 0;           // The largest crowd after any frame of the run, or at its start
    GameEnd victory, gameOver;  // Of the game played last
    int64_t rowsHeld[kMosquitoRowCount] = {};  // Updates in which each row held, in this game
    // State changes in the last frame by the row that made each (rows whose ends differ), and the last of
    // them in list order: its row and mosquito, or ROW_NONE
    int32_t rowsTaken[kMosquitoRowCount] = {};
    MosquitoRowId lastTaken = ROW_NONE;
    int32_t lastTakenBy = -1;
    std::vector<GameFigures> figures;  // The run's games, the one being played last

    // The agent's step in the last frame, when it stepped; whether an area raised each gauge in it
    StepReport agentStep;
    bool agentStepped = false;
    bool refilling[2] = {};  // GAUGE_LIFE, GAUGE_SPRAY

    // The newest events, a ring; and the JSON lines file, when events are written
    LabEvent log[kEventLog] = {};
    int64_t logged = 0;
    FILE* jsonl = nullptr;

    // Counts per state and the total of the last frames, a ring
    float plot[kStates + 1][kPlotFrames] = {};
    int64_t plotted = 0;
    float sinceTrailPoint = 0.0f;  // Seconds of game since the trails' last point

    // Within a frame
    int32_t seen = 0;        // Reports taken in this frame's pass
    size_t killed = 0;       // Where the spray's walk has got to in `tracked`
    bool refilled[2] = {};   // GAUGE_LIFE, GAUGE_SPRAY
    bool lostTrack = false;  // The list changed behind the pass's back: ids restart
};

extern Observer observer;

// A new world: every mosquito gets a fresh id, and a new-game event is logged at `frame` unless it is 0.
void ResetObserver(int64_t frame);

// Around one PlayFrame by `rules` with kObserverWatcher: Begin checks the list is as the last frame left it,
// the watcher takes the reports and events, End drops the dead and counts. Events tell their causes by the
// same rules.
void BeginObservedFrame(int64_t frame, const Rules& rules);
extern const FrameWatcher kObserverWatcher;
void EndObservedFrame();

// An intervention between frames, before frame `frame`: the observer follows the list through it, counts
// it in the game's figures as a stay cut short (never as a transition of the machine, a birth or a kill) and
// logs it. Each is called once the list has changed.
void ObserveForced(int32_t id, int16_t from, int16_t to, int64_t frame);
void ObserveRemoved(int32_t id, int64_t frame);
int32_t ObserveAdded(const Mosquito* added, int32_t px, int32_t py, int64_t frame);  // The new id
void ObserveAgentMoved(int32_t px, int32_t py, int64_t frame);
// The list's record of the mosquito with this id, to be changed between frames, or null.
Mosquito* TrackedRecord(int32_t id);

// The tracked mosquito with this id, or null when it is dead or never was.
const TrackedMosquito* FindTracked(int32_t id);
// The id of the mosquito nearest to a world point within `reach`, or -1.
int32_t MosquitoNear(Vec2 point, float reach);
// World units from a mosquito within which a click in the field picks it, in the lab and on the page
constexpr float kPickReach = 0.12f;
// An event's text (EventText) after its frame column, for a line that shows the frame apart.
const char* AfterFrame(const char* text);
// The event logged `index`-th since the lab started (from 0), or null once the ring has let it go.
const LabEvent* LoggedEvent(int64_t index);
