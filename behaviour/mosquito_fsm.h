// mosquito_fsm.h -- the mosquito's four-state machine (wander, attack, flee, lay), one update per frame,
// and the wing animation of every mosquito.
#pragma once

#include <cstdint>

#include "world/agente.h"
#include "world/mosquito.h"
#include "world/poca.h"

// The pushes the states steer by, and where a newborn appears; named here so that anything rebuilding a
// step (the lab) uses the very same values.
constexpr double kMosquitoPush = 4e-7;  // the other mosquitoes, per frame at distance 1
constexpr double kFleePush = 1.2e-6;    // the agent pushing a fleeing mosquito, per frame at distance 1
constexpr float kNewbornOffset = 0.1f;  // world units right of and above the parent

// One frame of `mosquito`'s machine, dispatched on its state; a state outside 1-4 leaves it alone. It may
// write maxStep, bite `agente`, claim a puddle, and by laying append a mosquito at the tail of `list` and
// replace a puddle of `pocas`; it never removes a mosquito.
void UpdateMosquito(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep, Agente* agente,
                    PocaList* pocas);

// Every mosquito's wing frame advances 12 pictures per second within [0, 2).
void AnimateMosquitos();
