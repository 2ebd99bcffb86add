// annotations.h -- the annotations over the lab's field: the shapes study/annotation_shapes.h builds from
// the observer's record of the last frame, drawn in immediate-mode GL in the game's own camera after the
// game has drawn its frame.
#pragma once

#include <cstdint>

#include "study/annotation_shapes.h"
#include "world/game_state.h"
#include "world/rules.h"

// Draws every switched-on annotation (BuildAnnotations), the agent's radii those of `rules`; `inspected` (a
// tracked id, or -1) gets a white ring of its own, and its letter and id also in a crowd.
// Expects the game's camera and texturing on, as the game draws; leaves the colour white, the line width 1
// and no texture bound.
void DrawAnnotations(const AnnotationSwitches& on, int32_t inspected, const Rules& rules);

// The other future of a twin run over the field, faintly: its agent and mosquitoes at kTwinAlpha, each
// mosquito ringed in kTwinColour. Expects and leaves the same state as DrawAnnotations.
void DrawTwinFuture(const GameState& other);
