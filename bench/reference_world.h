// reference_world.h -- the game's world with any number of mosquitoes, a record-for-record copy of it for
// the straightforward pass of reference_pass.h, and the check that both passes leave the same world to the
// bit. The benchmark times the two passes on such worlds; a unit test keeps the reference from drifting.
#pragma once

#include <cstdlib>
#include <cstring>

#include "behaviour/frame_script.h"
#include "bench/reference_pass.h"
#include "world/game_state.h"

namespace reference {

constexpr int kFps = 60;
// The world is kept at its size: a mosquito that never may lay adds none, so every pass of a run
// costs the same. Attack, bite and flee go on as in play.
constexpr float kNeverLay = 1e30f;

struct World {
    MosquitoList mosquitos;
    PocaList pocas;
    Agente* agente;
    float maxStep;
};

// The game's world with `count` mosquitoes, placed by a seeded rand
inline void BuildGameWorld(int count, bool mayLay) {
    std::srand(20240601);
    NewGame();
    SpawnMosquitos(game.mosquitos, count - game.mosquitos->count);
    for (Mosquito* m = game.mosquitos->first; m != nullptr && !mayLay; m = m->next) {
        m->layCooldown = kNeverLay;
    }
    game.fps = kFps;
    game.mode = MODE_PLAYING;
}

// A record-for-record copy of the game's world, for the reference pass to work on
inline void CopyGameWorld(World* world) {
    InitMosquitoList(&world->mosquitos);
    InitPocaList(&world->pocas);
    for (Poca* p = game.pocas->first; p != nullptr; p = p->next) {
        Poca* copy = NewPoca(p->x, p->y);
        copy->occupied = p->occupied;
        AddPoca(&world->pocas, copy);
    }
    for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        Mosquito* copy = NewMosquito(0, 0, 0, 0, 0, 0);
        Mosquito links = *copy;
        *copy = *m;
        copy->prev = links.prev;
        copy->next = links.next;
        AddMosquito(&world->mosquitos, copy);
    }
    world->agente = NewAgente(0, 0, 0, 0, 0, 0);
    *world->agente = *game.agentes->first;
    world->agente->prev = nullptr;
    world->agente->next = nullptr;
    world->maxStep = game.maxStep;
}

inline void FreeWorld(World* world) {
    ListClear(&world->mosquitos, RemoveMosquito);
    ListClear(&world->pocas, RemovePoca);
    delete world->agente;
}

// The frame's own pass, drawing nothing
inline void OurPass() {
    MosquitoPass(kNoDrawing, game.agentes->first);
}

inline void ReferencePass(World* world) {
    Pass(&world->mosquitos, kFps, world->maxStep, world->agente, &world->pocas);
}

inline bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both passes from the same world and the same random draws leave the same world, to the bit, laying
// included
inline bool PassesAgree(int count, int frames) {
    BuildGameWorld(count, true);
    World world{};
    CopyGameWorld(&world);
    bool agree = true;
    for (int f = 0; f < frames && agree; f++) {
        std::srand(1000 + f);
        OurPass();
        std::srand(1000 + f);
        ReferencePass(&world);
        Mosquito* a = game.mosquitos->first;
        Mosquito* b = world.mosquitos.first;
        agree = game.mosquitos->count == world.mosquitos.count &&
                SameBits(game.agentes->first->life, world.agente->life);
        for (; agree && a != nullptr && b != nullptr; a = a->next, b = b->next) {
            agree = SameBits(a->x, b->x) && SameBits(a->y, b->y) && SameBits(a->angle, b->angle) &&
                    a->state == b->state && SameBits(a->targetX, b->targetX) &&
                    SameBits(a->targetY, b->targetY) && SameBits(a->biteTimer, b->biteTimer);
        }
    }
    FreeWorld(&world);
    return agree;
}

}  // namespace reference
