// interventions.h -- changes made by hand to the world between two frames, beside the game's inputs: a
// mosquito forced into a state, a mosquito removed, one added at a point, the agent moved. Each goes through
// the world's own lists and records, the observer follows it, and a recording keeps it among its inputs.
#pragma once

#include <string>

#include "study/intervention_words.h"
#include "world/rules.h"

// Whether it can change the world as it stands: "" when it can, else why not (no mosquito of that id in
// this game, the state it is already in, no free puddle to lay at, the last mosquito, the crowd ceiling).
std::string InterventionRefusal(const Intervention& intervention);

// Applies it to the world between frames through the lists, by `rules` (a mosquito added has the rules'
// life), and tells the observer, whose events say it happened before `frame`. False, with nothing changed
// and the reason, when InterventionRefusal gives one.
//   force   the state, and what the machine keeps with it: leaving lay frees the claimed puddle and its
//           timer; entering lay claims the free puddle nearest the mosquito (the first in list order of
//           those as near), where it lays without moving, since the machine's lay state does not move
//   remove  the mosquito goes from the list as a kill takes it (a puddle it claimed stays claimed, as after
//           the spray); the last mosquito is not removed: only the spray's last kill is a victory
//   add     a wandering mosquito with the rules' life at the point, its target the point itself, so that
//           its first update draws a target from the game's random source as any wanderer's does
//   agent   the agent at the point, and the goal and its target there too, so it stands where it was put
bool ApplyIntervention(const Intervention& intervention, const Rules& rules, int64_t frame,
                       std::string* reason);
