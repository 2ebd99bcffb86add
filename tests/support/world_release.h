// world_release.h -- puts the game variables back as they stand before anything runs, releasing every record,
// so each test starts clean and a leak checker sees only what the game itself lost.
#pragma once

#include "world/game_state.h"

inline void ReleaseWorld() {
    if (game.agentes != nullptr) {
        ListClear(game.agentes, RemoveAgente);
        ListClear(game.pocas, RemovePoca);
        ListClear(game.mosquitos, RemoveMosquito);
        delete game.agentes;
        delete game.pocas;
        delete game.mosquitos;
    }
    game = GameState{};
}
