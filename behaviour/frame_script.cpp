// frame_script.cpp -- PlayFrame: the simulation advances inside the drawing pass, phase after phase, and a
// flag raised during a frame decides the end of that same frame.
#include "behaviour/frame_script.h"

#include "behaviour/gauges.h"
#include "world/game_state.h"

const FrameDrawing kNoDrawing = {
    [] {},
    [](Mosquito*) {},
    [](float life) { LifeGaugeValue(life); },
    [](float spray, Agente*) { SprayGaugeValue(spray); },
    [](int) {},
};

// Each mosquito is drawn where its own update of this frame left it; one born during the pass is appended
// at the tail and so reached in the same pass.
static void MosquitoPass(const FrameDrawing& drawing) {
    Mosquito* mosquito = game.mosquitos->first;
    while (mosquito != nullptr) {
        drawing.mosquito(mosquito);
        mosquito = mosquito->next;
    }
}

// Game over wins over victory; with neither, the mode shown follows the mode.
static void EndScene(const FrameDrawing& drawing) {
    if (game.gameOver) {
        drawing.overlay(kGameOverSlot);
    } else if (game.victory) {
        drawing.overlay(kVictorySlot);
    } else if (game.mode == MODE_PAUSED) {
        game.playingShown = 0;
    } else if (game.mode == MODE_PLAYING) {
        game.playingShown = 1;
    }
}

void PlayFrame(const FrameDrawing& drawing) {
    Agente* agente = game.agentes->first;
    drawing.scene();
    MosquitoPass(drawing);
    drawing.lifeBar(agente->life);
    drawing.sprayBar(agente->spray, agente);
    EndScene(drawing);
}
