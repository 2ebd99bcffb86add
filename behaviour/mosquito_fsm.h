// mosquito_fsm.h -- the mosquito's four-state machine (wander, attack, flee, lay), one update per frame,
// and the wing animation of every mosquito.
#pragma once

#include <cstdint>

#include "world/agente.h"
#include "world/mosquito.h"
#include "world/poca.h"
#include "world/rules.h"

// One frame of `mosquito`'s machine by `rules`, dispatched on its state; a state outside 1-4 leaves it
// alone. It may write maxStep, bite `agente`, claim a puddle, and by laying append a mosquito at the tail of
// `list` and replace a puddle of `pocas`; it never removes a mosquito.
void UpdateMosquito(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep, Agente* agente,
                    PocaList* pocas, const Rules& rules);

// Every mosquito's wing frame advances at the rules' wing rate within [0, 2).
void AnimateMosquitos(const Rules& rules);
