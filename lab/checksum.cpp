// checksum.cpp -- the world checksum, field by field.
#include "lab/checksum.h"

#include <cstring>

#include "world/game_state.h"

namespace {

// FNV-1a taken a value at a time rather than a byte at a time: a quarter of the steps for the same world,
// and any one changed bit still changes the sum
struct Fnv {
    uint64_t hash = 14695981039346656037ull;

    // Values go in as their bits: two worlds agree only if every float agrees to the bit
    template <typename T> void Add(T value) {
        static_assert(sizeof(T) <= sizeof(uint32_t), "the world's fields are 32 bits or fewer");
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        hash = (hash ^ bits) * 1099511628211ull;
    }
};

int32_t PocaIndex(const Poca* poca) {
    if (poca == nullptr) {
        return -1;
    }
    int32_t index = 0;
    for (const Poca* p = game.pocas->first; p != nullptr; p = p->next, index++) {
        if (p == poca) {
            return index;
        }
    }
    // A mosquito that died laying leaves its puddle behind, but a live one never holds a puddle outside the
    // list; should one, it still counts, as something no other world has
    return -2;
}

}  // namespace

uint64_t WorldChecksum() {
    Fnv f;
    f.Add(game.mode);
    f.Add(game.playingShown);
    f.Add(game.victory);
    f.Add(game.gameOver);
    f.Add(game.goalX);
    f.Add(game.goalY);
    f.Add(game.goalSpin);
    f.Add(game.spraying);
    f.Add(game.dragMode);
    f.Add(game.fps);
    f.Add(game.maxStep);
    if (game.agentes == nullptr || game.pocas == nullptr || game.mosquitos == nullptr) {
        return f.hash;
    }
    f.Add(game.agentes->count);
    for (const Agente* a = game.agentes->first; a != nullptr; a = a->next) {
        f.Add(a->x);
        f.Add(a->y);
        f.Add(a->angle);
        f.Add(a->frame);
        f.Add(a->moving);
        f.Add(a->targetX);
        f.Add(a->targetY);
        f.Add(a->life);
        f.Add(a->spray);
    }
    f.Add(game.pocas->count);
    for (const Poca* p = game.pocas->first; p != nullptr; p = p->next) {
        f.Add(p->x);
        f.Add(p->y);
        f.Add(p->occupied);
    }
    f.Add(game.mosquitos->count);
    for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        f.Add(m->x);
        f.Add(m->y);
        f.Add(m->angle);
        f.Add(m->frame);
        f.Add(m->layTimer);
        f.Add(m->layCooldown);
        f.Add(m->animScale);
        f.Add(m->state);
        f.Add(m->targetX);
        f.Add(m->targetY);
        f.Add(m->biteTimer);
        f.Add(m->life);
        f.Add(PocaIndex(m->poca));
    }
    return f.hash;
}
