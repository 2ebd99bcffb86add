// mosquito_pass_bench.cpp -- the scale of the mosquito pass: every UpdateMosquito of one frame, with 7, 100,
// 1,000 and 5,000 mosquitoes, the game's own pass against the straightforward one of reference_pass.h.
// Both passes run on identical worlds; before timing, a few frames of each are compared to the bit, so the
// figures compare two ways of computing the very same thing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "behaviour/frame_script.h"
#include "bench/reference_pass.h"
#include "world/game_state.h"

namespace {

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
void BuildGameWorld(int count, bool mayLay) {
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
void CopyGameWorld(World* world) {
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

void FreeWorld(World* world) {
    ListClear(&world->mosquitos, RemoveMosquito);
    ListClear(&world->pocas, RemovePoca);
    delete world->agente;
}

// The frame's own pass, drawing nothing
void OurPass() {
    MosquitoPass(kNoDrawing, game.agentes->first);
}

void ReferencePass(World* world) {
    reference::Pass(&world->mosquitos, kFps, world->maxStep, world->agente, &world->pocas);
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both passes from the same world and the same random draws leave the same world, to the bit, laying
// included
bool PassesAgree(int count, int frames) {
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

void BM_MosquitoPass(benchmark::State& state) {
    BuildGameWorld(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        OurPass();
    }
    state.counters["mosquitoes"] = game.mosquitos->count;
}

void BM_ReferencePass(benchmark::State& state) {
    BuildGameWorld(static_cast<int>(state.range(0)), false);
    World world{};
    CopyGameWorld(&world);
    for (auto _ : state) {
        ReferencePass(&world);
    }
    state.counters["mosquitoes"] = world.mosquitos.count;
    FreeWorld(&world);
}

}  // namespace

BENCHMARK(BM_MosquitoPass)
    ->Name("MosquitoPass")
    ->Arg(7)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferencePass)
    ->Name("ReferencePass")
    ->Arg(7)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // A reference that computes something else would make every ratio meaningless
    if (!PassesAgree(300, 200)) {
        std::fprintf(stderr, "mosquito_pass_bench: the reference pass and the game's pass disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
