// frame_script.h -- the phases of one frame in their fixed order, with the drawing handed in, so the same
// script runs in the window (the game) and without one (tests, tools).
#pragma once

#include "behaviour/frame_drawing.h"
#include "behaviour/frame_watch.h"
#include "world/agente.h"
#include "world/mosquito.h"
#include "world/rules.h"

// Every mosquito updated by `rules` (while playing and not over) and drawn, in list order, each right after
// its update, with the crowd's pushes summed as behaviour/crowd_pushes.h says; a `watcher` is told each
// update's report, then its bite or birth. PlayFrame runs it; the benchmark times it alone.
void MosquitoPass(const FrameDrawing& drawing, Agente* agente, const Rules& rules,
                  const FrameWatcher* watcher = nullptr);

// Everything between clearing the frame and measuring its rate, by `rules` (the game hands kGameRules): the
// scene, the mosquito pass, the gauges and the spray, then an end picture or, while playing, the simulation
// step. A `watcher` (none in the game) is told the reports and events as they happen. Needs the world of a
// NewGame.
void PlayFrame(const FrameDrawing& drawing, const Rules& rules, const FrameWatcher* watcher = nullptr);

// The world as it stands, drawn as a frame draws it but changing nothing: no rule is applied, the gauges
// show their values (0 for one below 0) and the end picture is the one a flag already set shows. For a
// window whose time is stopped; the spray cloud as far out as `rules` reach. Needs the world of a NewGame.
void DrawWorld(const FrameDrawing& drawing, const Rules& rules);
