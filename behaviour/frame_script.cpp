// frame_script.cpp -- PlayFrame: the simulation advances inside the drawing pass, phase after phase, and a
// flag raised during a frame decides the end of that same frame.
#include "behaviour/frame_script.h"

#include "behaviour/agent.h"
#include "behaviour/gauges.h"
#include "behaviour/mosquito_fsm.h"
#include "behaviour/push_field.h"
#include "behaviour/spray.h"
#include "world/game_state.h"

const FrameDrawing kNoDrawing = {
    [] {},
    [](Mosquito*) {},
    [](float life) { LifeGaugeValue(life); },
    [](float spray, Agente*) { SprayGaugeValue(spray); },
    [](int) {},
};

// Each mosquito is drawn where its own update of this frame left it; one born during the pass is appended
// at the tail and so reached in the same pass. Nothing moves while paused or after game over.
void MosquitoPass(const FrameDrawing& drawing, Agente* agente) {
    bool updating = game.mode == MODE_PLAYING && !game.gameOver;
    // Within the pass only the mosquitoes' own steps and births change the list: what the field follows
    if (updating) {
        OpenPushField(game.mosquitos);
    }
    Mosquito* mosquito = game.mosquitos->first;
    while (mosquito != nullptr) {
        if (updating) {
            UpdateMosquito(mosquito, game.mosquitos, game.fps, game.maxStep, agente, game.pocas);
        }
        drawing.mosquito(mosquito);
        // Read after the update, so a mosquito it appended at the tail is reached too
        mosquito = mosquito->next;
    }
    ClosePushField();
}

// The spray works while playing, also after game over or victory; while paused the sprite shows but
// nothing drains.
static void SprayStep() {
    if (game.spraying && game.mode == MODE_PLAYING) {
        ApplySpray();
    }
}

// The agent moves only after every mosquito has seen it where the previous frame left it.
static void SimulationStep(Agente* agente) {
    AnimateAgentes();
    MoveAgentes();
    AnimateMosquitos();
    RefillAgente(agente);
}

// Game over wins over victory; with neither, the mode shown follows the mode.
static void EndScene(const FrameDrawing& drawing, Agente* agente) {
    if (game.gameOver) {
        drawing.overlay(kGameOverSlot);
    } else if (game.victory) {
        drawing.overlay(kVictorySlot);
    } else if (game.mode == MODE_PAUSED) {
        game.playingShown = 0;
    } else if (game.mode == MODE_PLAYING) {
        game.playingShown = 1;
        SimulationStep(agente);
    }
}

void PlayFrame(const FrameDrawing& drawing) {
    Agente* agente = game.agentes->first;
    drawing.scene();
    MosquitoPass(drawing, agente);
    drawing.lifeBar(agente->life);
    SprayStep();
    drawing.sprayBar(agente->spray, agente);
    EndScene(drawing, agente);
}
