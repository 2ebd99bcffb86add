// mosquito_fsm.h -- the mosquito's four-state machine (wander, attack, flee, lay), one update per frame,
// what an update reports of its decision, and the wing animation of every mosquito.
#pragma once

#include <cstdint>

#include "behaviour/mosquito_rows.h"
#include "behaviour/steering.h"
#include "world/agente.h"
#include "world/mosquito.h"
#include "world/poca.h"
#include "world/rules.h"

// One row's test in an update. The rows of the state the update began in are all filled in: those the
// update reached with the value it compared (`tested`), the others, which an earlier row cut short, with
// the value they would have compared at that point (the cooldown that was not lowered, the nearest free
// puddle not looked for, the bite timer that did not rise), so a companion can say how far each way out
// was without claiming it was tested.
struct RowCheck {
    float value = 0.0f;  // The tested value: a distance, a timer, the cooldown; 1 or 0 for a flag
    float bound = 0.0f;  // The rule's value it was held against
    bool tested = false;
    bool held = false;  // Only ever set for a tested row: it fired
    bool off = false;   // Switched off by the rules: it never holds, whatever the value and bound
};

// What one update did, row by row.
struct MosquitoReport {
    int16_t from = 0, to = 0;          // The state it began and ended in
    MosquitoRowId row = ROW_NONE;      // The last row that held with `to` as its own end state
    RowCheck rows[kMosquitoRowCount];  // Only those whose `from` is this update's
    const Poca* puddle =
        nullptr;  // The puddle it claimed in this update, or waits at (not the one it laid at: gone)
    const Mosquito* newborn = nullptr;  // The mosquito it laid, now at the tail of its list
    bool stepped = false;               // Wander, attack and flee step; laying does not
    StepReport step;                    // The step, when it stepped
};

// One frame of `mosquito`'s machine by `rules`, dispatched on its state; a state outside 1-4 leaves it
// alone. It may write maxStep, bite `agente`, claim a puddle, and by laying append a mosquito at the tail of
// `list` and replace a puddle of `pocas`; it never removes a mosquito. With a `report` (null in the game),
// it says there what it tested and did; the update is the same with one or without.
void UpdateMosquito(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep, Agente* agente,
                    PocaList* pocas, const Rules& rules, MosquitoReport* report = nullptr);

// A state's step: where it aims and how it is pulled there; the pushes are the state's own (the crowd's on
// every step, the agent's too on a flee).
struct MosquitoStep {
    bool steps = false;              // Wander, attack and flee step; laying does not, nor a state outside 1-4
    Vec2 target = {0.0f, 0.0f};      // Its own target wandering or fleeing; the agent, attacking
    Pull pull = {PULL_RISING, 0.0};  // The rising pull wandering or fleeing; the falling one, attacking
};

// The step `mosquito` takes in its state, as it stands: the one statement of it, for the states and for
// anything that must know a step ahead. A wander reads its target after it has drawn any new one.
MosquitoStep MosquitoStepOf(const Mosquito& mosquito, const Agente& agente, const Rules& rules);

// Every mosquito's wing frame advances at the rules' wing rate within [0, 2).
void AnimateMosquitos(const Rules& rules);
