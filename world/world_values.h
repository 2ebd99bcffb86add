// world_values.h -- every value of the world that a frame or an input can change, visited one at a time in
// a fixed order: what a checksum of the world or a dump of it, in the lab or a test, is made from. The
// frame-rate meter's own counters are left out.
#pragma once

#include <cstdint>

#include "world/game_state.h"

// A mosquito's puddle by its place in the puddle list, never by its address: -1 for none, and -2 for one
// outside the list (a live mosquito never holds such a puddle; should one, it counts as something no other
// world has).
inline int32_t PocaIndex(const Poca* poca) {
    if (poca == nullptr) {
        return -1;
    }
    int32_t index = 0;
    for (const Poca* p = game.pocas->first; p != nullptr; p = p->next, index++) {
        if (p == poca) {
            return index;
        }
    }
    return -2;
}

// Calls visit(name, index, value) for every value: the game variables, then each list's count and its
// records in list order. Before the first new game there are no lists, and only the game variables.
template <typename Visit> void VisitWorld(Visit&& visit) {
    visit("mode", 0, game.mode);
    visit("playingShown", 0, game.playingShown);
    visit("victory", 0, game.victory);
    visit("gameOver", 0, game.gameOver);
    visit("goalX", 0, game.goalX);
    visit("goalY", 0, game.goalY);
    visit("goalSpin", 0, game.goalSpin);
    visit("spraying", 0, game.spraying);
    visit("dragMode", 0, static_cast<int32_t>(game.dragMode));
    visit("fps", 0, game.fps);
    visit("maxStep", 0, game.maxStep);
    if (game.agentes == nullptr || game.pocas == nullptr || game.mosquitos == nullptr) {
        return;
    }
    int i = 0;
    visit("agentes", 0, game.agentes->count);
    for (const Agente* a = game.agentes->first; a != nullptr; a = a->next, i++) {
        visit("agente.x", i, a->x);
        visit("agente.y", i, a->y);
        visit("agente.angle", i, a->angle);
        visit("agente.frame", i, a->frame);
        visit("agente.moving", i, a->moving);
        visit("agente.targetX", i, a->targetX);
        visit("agente.targetY", i, a->targetY);
        visit("agente.life", i, a->life);
        visit("agente.spray", i, a->spray);
    }
    i = 0;
    visit("pocas", 0, game.pocas->count);
    for (const Poca* p = game.pocas->first; p != nullptr; p = p->next, i++) {
        visit("poca.x", i, p->x);
        visit("poca.y", i, p->y);
        visit("poca.occupied", i, p->occupied);
    }
    i = 0;
    visit("mosquitos", 0, game.mosquitos->count);
    for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next, i++) {
        visit("mosquito.x", i, m->x);
        visit("mosquito.y", i, m->y);
        visit("mosquito.angle", i, m->angle);
        visit("mosquito.frame", i, m->frame);
        visit("mosquito.layTimer", i, m->layTimer);
        visit("mosquito.layCooldown", i, m->layCooldown);
        visit("mosquito.animScale", i, m->animScale);
        visit("mosquito.state", i, m->state);
        visit("mosquito.targetX", i, m->targetX);
        visit("mosquito.targetY", i, m->targetY);
        visit("mosquito.biteTimer", i, m->biteTimer);
        visit("mosquito.life", i, m->life);
        visit("mosquito.poca", i, PocaIndex(m->poca));
    }
}
