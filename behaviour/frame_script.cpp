// frame_script.cpp -- PlayFrame: the simulation advances inside the drawing pass, phase after phase, and a
// flag raised during a frame decides the end of that same frame.
#include "behaviour/frame_script.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <limits>
#include <thread>

#include "behaviour/agent.h"
#include "behaviour/gauges.h"
#include "behaviour/mosquito_fsm.h"
#include "behaviour/pass_thread.h"
#include "behaviour/push_field.h"
#include "behaviour/spray.h"
#include "world/game_state.h"

const FrameDrawing kNoDrawing = {
    [] {}, [](const Mosquito&) {}, [](float) {}, [](float) {}, [](const Agente&, float) {}, [](EndPicture) {},
};

// One update, reported to the watcher, then what it did to others: a bite, a birth.
static void WatchedUpdate(Mosquito* mosquito, Agente* agente, const Rules& rules,
                          const FrameWatcher& watcher) {
    MosquitoReport report;
    float life = agente->life;
    UpdateMosquito(mosquito, game.mosquitos, game.fps, game.maxStep, agente, game.pocas, rules, &report);
    watcher.mosquito(watcher.context, *mosquito, report);
    if (report.row == ROW_ATTACK_BITES) {
        FrameEvent bite;
        bite.kind = FRAME_BITE;
        bite.mosquito = mosquito;
        bite.before = life;
        bite.after = agente->life;
        Tell(&watcher, bite);
    }
    if (report.newborn != nullptr) {
        FrameEvent birth;
        birth.kind = FRAME_BIRTH;
        birth.mosquito = report.newborn;
        birth.parent = mosquito;
        Tell(&watcher, birth);
    }
}

// Every mosquito drawn as it stands, in list order.
static void DrawMosquitos(const FrameDrawing& drawing) {
    for (const Mosquito* mosquito = game.mosquitos->first; mosquito != nullptr; mosquito = mosquito->next) {
        drawing.mosquito(*mosquito);
    }
}

// Each mosquito updated in list order, and `after` handed it right after its update; one born during the
// pass is appended at the tail and so reached in the same pass.
template <typename After>
static void UpdateEach(Agente* agente, const Rules& rules, const FrameWatcher* watcher, bool helped,
                       After after) {
    // Within the pass only the mosquitoes' own steps and births change the list: what the field follows
    PushesAhead ahead = {CrowdSumStartAhead, agente, &rules, rules.mosquitoPush};
    OpenPushField(game.mosquitos, agente != nullptr && helped ? &ahead : nullptr);
    Mosquito* mosquito = game.mosquitos->first;
    while (mosquito != nullptr) {
        if (watcher == nullptr) {
            UpdateMosquito(mosquito, game.mosquitos, game.fps, game.maxStep, agente, game.pocas, rules);
        } else {
            WatchedUpdate(mosquito, agente, rules, *watcher);
        }
        after(*mosquito);
        // Read after the update, so a mosquito it appended at the tail is reached too
        mosquito = mosquito->next;
    }
    ClosePushField();
}

// Below some 200 mosquitoes the pass takes too little of the frame to win back what waking a thread costs
int drawnBesideFrom = 200;

// Where the drawing takes longer than the pass anyway (a software renderer), the push field's threads would
// only take its cores: a pass drawn beside its updates takes them from the crowd at which one summed
// without them first kept its drawing waiting for a sixteenth of the pass or more.
int drawnBesideThreadsFrom = std::numeric_limits<int>::max();

// A pass the pass thread updates while the frame's thread draws.
struct UpdatesBeside {
    Agente* agente;
    const Rules* rules;
    bool helped;                  // Whether the push field's threads sum with it
    std::atomic<int> updated{0};  // Mosquitoes updated so far, in list order; what each wrote is released
};

static void UpdateBeside(void* context) {
    UpdatesBeside& beside = *static_cast<UpdatesBeside*>(context);
    int updated = 0;
    UpdateEach(beside.agente, *beside.rules, nullptr, beside.helped,
               [&](const Mosquito&) { beside.updated.store(++updated, std::memory_order_release); });
}

// This thread follows the list one update behind the pass thread, reading of each mosquito only what its
// own update has finished with: a mosquito's `next` too, which a birth writes only while that mosquito is
// the tail, so before its own update is done or never. False, with nothing done, with no pass thread.
static bool DrawBesideUpdates(const FrameDrawing& drawing, Agente* agente, const Rules& rules) {
    const Mosquito* mosquito = game.mosquitos->first;
    int crowd = game.mosquitos->count;
    UpdatesBeside beside{agente, &rules, crowd >= drawnBesideThreadsFrom};
    if (!StartOnPassThread(UpdateBeside, &beside)) {
        return false;
    }
    // How long this thread waited for the updates, past the first eighth, which waits for the pass to begin
    // whatever sums it
    using Clock = std::chrono::steady_clock;
    Clock::time_point began = Clock::now();
    Clock::duration waited{0};
    for (int drawn = 0; mosquito != nullptr; drawn++) {
        if (beside.updated.load(std::memory_order_acquire) == drawn) {
            Clock::time_point from = Clock::now();
            while (beside.updated.load(std::memory_order_acquire) == drawn) {
                std::this_thread::yield();
            }
            waited += drawn >= crowd / 8 ? Clock::now() - from : Clock::duration{0};
        }
        drawing.mosquito(*mosquito);
        mosquito = mosquito->next;
    }
    // The gauges after the pass read what the bites wrote
    AwaitPassThread();
    if (!beside.helped && waited * 16 > Clock::now() - began) {
        drawnBesideThreadsFrom = crowd;
    }
    return true;
}

// Each mosquito is drawn where its own update of this frame left it. Nothing moves while paused or after
// game over.
void MosquitoPass(const FrameDrawing& drawing, Agente* agente, const Rules& rules,
                  const FrameWatcher* watcher) {
    if (game.mode != MODE_PLAYING || game.gameOver) {
        DrawMosquitos(drawing);
        return;
    }
    if (watcher == nullptr && drawing.besideUpdates && game.mosquitos->count >= drawnBesideFrom &&
        DrawBesideUpdates(drawing, agente, rules)) {
        return;
    }
    UpdateEach(agente, rules, watcher, true, drawing.mosquito);
}

// The agent moves only after every mosquito has seen it where the previous frame left it.
static void SimulationStep(Agente* agente, const Rules& rules, const FrameWatcher* watcher) {
    AnimateAgentes(rules);
    MoveAgentes(rules, watcher);
    AnimateMosquitos(rules);
    RefillAgente(agente, rules, watcher);
}

// The end picture a flag set shows, game over winning over victory; false when neither is set.
static bool DrawEndPicture(const FrameDrawing& drawing) {
    if (game.gameOver) {
        drawing.endPicture(END_GAME_OVER);
    } else if (game.victory) {
        drawing.endPicture(END_VICTORY);
    }
    return game.gameOver || game.victory;
}

static void AssertWorld() {
    assert(game.agentes != nullptr && game.agentes->first != nullptr && game.pocas != nullptr &&
           game.mosquitos != nullptr && "a frame ran before NewGame built the world");
}

void PlayFrame(const FrameDrawing& drawing, const Rules& rules, const FrameWatcher* watcher) {
    AssertWorld();
    Agente* agente = game.agentes->first;

    drawing.scene();
    MosquitoPass(drawing, agente, rules, watcher);

    // The life gauge raises gameOver here, so the frame already ends with the game-over picture
    uint8_t over = game.gameOver;
    ShowLifeGauge(drawing, agente->life);
    if (game.gameOver && !over) {
        FrameEvent end;
        end.kind = FRAME_GAME_OVER;
        Tell(watcher, end);
    }

    // The spray works while playing, also after game over or victory; while paused the cloud shows but
    // nothing drains. A charge that runs out in this step ends the spray before its cloud is drawn.
    if (game.spraying && game.mode == MODE_PLAYING) {
        ApplySpray(rules, watcher);
    }
    ShowSprayGauge(drawing, agente->spray, agente, rules.sprayReach);

    // With no end picture the mode shown follows the mode, and play advances
    if (DrawEndPicture(drawing)) {
        return;
    }
    if (game.mode == MODE_PAUSED) {
        game.playingShown = 0;
    } else if (game.mode == MODE_PLAYING) {
        game.playingShown = 1;
        SimulationStep(agente, rules, watcher);
    }
}

void DrawWorld(const FrameDrawing& drawing, const Rules& rules) {
    AssertWorld();
    const Agente* agente = game.agentes->first;
    drawing.scene();
    DrawMosquitos(drawing);
    drawing.lifeGauge(GaugeShown(agente->life));
    drawing.sprayGauge(GaugeShown(agente->spray));
    if (game.spraying) {
        drawing.spraySprite(*agente, rules.sprayReach);
    }
    DrawEndPicture(drawing);
}
