// frame_script.h -- the phases of one frame in their fixed order, with the drawing handed in, so the same
// script runs in the window (the game) and without one (tests, tools).
#pragma once

#include "behaviour/frame_watch.h"
#include "world/agente.h"
#include "world/mosquito.h"
#include "world/rules.h"

// The full-field picture a frame may end with; the drawing knows which texture shows it.
enum EndPicture {
    END_GAME_OVER,
    END_VICTORY,
};

// What a frame draws, and nothing else: every rule of the game is applied by the frame itself, which hands
// each operation what to show. Each operation leaves the drawing state as it found it.
struct FrameDrawing {
    void (*scene)();                             // Background, puddles, areas, goal marker, agents
    void (*mosquito)(const Mosquito& mosquito);  // One mosquito, right after its update
    void (*lifeGauge)(float shown);              // The life gauge at a value of 0 or more
    void (*sprayGauge)(float shown);             // The spray gauge at a value of 0 or more
    // The spray cloud around the agent, while spraying, as far out as the spray reaches
    void (*spraySprite)(const Agente& agente, float reach);
    void (*endPicture)(EndPicture picture);  // Over everything drawn before
    // Whether `mosquito` reads nothing of the world but the mosquito it is handed, so that it may draw one
    // while later ones update on another thread
    bool besideUpdates = false;
};

// Draws nothing: the frame as a test or a tool without a window plays it.
extern const FrameDrawing kNoDrawing;

// Every mosquito updated by `rules` (while playing and not over) and drawn, in list order, with the pushes
// summed from the push field; a `watcher` is told each update's report, then its bite or birth. PlayFrame
// runs it; the benchmark times it alone. With no watcher, from drawnBesideFrom mosquitoes, a drawing that
// may run beside the updates draws each mosquito on this thread while the later ones update on the pass
// thread, where the build has one: the same mosquitoes drawn the same, in the same order.
void MosquitoPass(const FrameDrawing& drawing, Agente* agente, const Rules& rules,
                  const FrameWatcher* watcher = nullptr);

// Test seam: from how many mosquitoes a pass draws beside its updates (the game's is where that pays).
extern int drawnBesideFrom;
// From how many a pass drawn beside its updates takes the push field's threads (where they start at all): the
// crowd at which one summed without them first kept its drawing waiting for a sixteenth of the pass or
// more; none at first. Where the drawing takes longer than the pass anyway, the threads would only take its
// cores. A test sets it.
extern int drawnBesideThreadsFrom;

// Everything between clearing the frame and measuring its rate, by `rules` (the game hands kGameRules): the
// scene, the mosquito pass, the gauges and the spray, then an end picture or, while playing, the simulation
// step. A `watcher` (none in the game) is told the reports and events as they happen. Needs the world of a
// NewGame.
void PlayFrame(const FrameDrawing& drawing, const Rules& rules, const FrameWatcher* watcher = nullptr);

// The world as it stands, drawn as a frame draws it but changing nothing: no rule is applied, the gauges
// show their values (0 for one below 0) and the end picture is the one a flag already set shows. For a
// window whose time is stopped; the spray cloud as far out as `rules` reach. Needs the world of a NewGame.
void DrawWorld(const FrameDrawing& drawing, const Rules& rules);
