// game_state.cpp -- the game variables, the new-game reset and the frame-rate meter.
#include "world/game_state.h"

GameState game;

// Empties the list a new game replaces and releases its head; the first new game finds none.
template <typename Record, typename RemoveFn> static void ReleaseList(List<Record>*& list, RemoveFn remove) {
    if (list != nullptr) {
        ListClear(list, remove);
        delete list;
        list = nullptr;
    }
}

void NewGame(const Rules& rules) {
    // Only the first game, before the meter has measured anything, starts from 10 frames a second. A
    // measured rate outlasts the game it was measured in: back at 10, every per-second rate of a new game
    // on a fast machine would run many times too fast until the next measurement, up to a second later.
    if (game.fps < 1) {
        game.fps = 10;
    }
    game.gameOver = 0;
    game.victory = 0;
    game.goalX = 0.0f;
    game.goalY = 0.0f;

    ReleaseList(game.agentes, RemoveAgente);
    game.agentes = AllocateOrExit<AgenteList>("the agent list");
    InitAgenteList(game.agentes);
    SpawnAgente(rules);

    ReleaseList(game.pocas, RemovePoca);
    game.pocas = AllocateOrExit<PocaList>("the puddle list");
    InitPocaList(game.pocas);
    SpawnPocas(game.pocas, rules.pocasAtStart);

    ReleaseList(game.mosquitos, RemoveMosquito);
    game.mosquitos = AllocateOrExit<MosquitoList>("the mosquito list");
    InitMosquitoList(game.mosquitos);
    SpawnMosquitos(game.mosquitos, rules.mosquitoesAtStart, rules.mosquitoLife);

    game.mode = MODE_PAUSED;
    game.playingShown = 0;
}

void SpawnAgente(const Rules& rules) {
    AddAgente(game.agentes, NewAgente(rules.agenteStart, rules.agenteStart, 0.0f, 1.0f, game.goalX,
                                      game.goalY, rules.fullGauge));
}

void UpdateFps(int32_t now) {
    if (game.meterPhase == METER_WAITING) {
        game.meterPhase = METER_EARLY;
        game.lastFpsTime = now;
        game.frameCount = 0;
        return;
    }
    game.frameCount++;
    // GLUT's int milliseconds wrap after 24.8 days; the difference taken modulo 2^32 stays right across it
    int32_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(game.lastFpsTime));
    bool windowEnds = elapsed > 1000;
    if (windowEnds || (game.meterPhase == METER_EARLY && elapsed >= kEarlyReadingMs)) {
        int32_t measured = static_cast<int32_t>(int64_t{game.frameCount} * 1000 / elapsed);
        // Fewer frames than seconds (a stall) measures 0, and every per-second rate divides by fps; the
        // previous figure stays, so rates never divide by 0.
        if (measured > 0) {
            game.fps = measured;
        }
    }
    if (windowEnds) {
        game.meterPhase = METER_STEADY;
        game.lastFpsTime = now;
        game.frameCount = 0;
    }
}
