// frame_script.cpp -- PlayFrame: the simulation advances inside the drawing pass, phase after phase, and a
// flag raised during a frame decides the end of that same frame.
#include "behaviour/frame_script.h"

#include <cassert>

#include "behaviour/agent.h"
#include "behaviour/crowd_pushes.h"
#include "behaviour/gauges.h"
#include "behaviour/mosquito_fsm.h"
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

// Each mosquito is updated in list order and drawn where its own update of this frame left it; one born
// during the pass is appended at the tail and so reached in the same pass. Nothing moves while paused or
// after game over.
void MosquitoPass(const FrameDrawing& drawing, Agente* agente, const Rules& rules,
                  const FrameWatcher* watcher) {
    if (game.mode != MODE_PLAYING || game.gameOver) {
        DrawMosquitos(drawing);
        return;
    }
    BeginCrowdPass(game.mosquitos);
    Mosquito* mosquito = game.mosquitos->first;
    while (mosquito != nullptr) {
        if (watcher == nullptr) {
            UpdateMosquito(mosquito, game.mosquitos, game.fps, game.maxStep, agente, game.pocas, rules);
        } else {
            WatchedUpdate(mosquito, agente, rules, *watcher);
        }
        drawing.mosquito(*mosquito);
        // Read after the update, so a mosquito it appended at the tail is reached too
        mosquito = mosquito->next;
    }
    EndCrowdPass();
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
