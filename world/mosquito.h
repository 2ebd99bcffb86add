// mosquito.h -- the mosquito record, its machine's states, and the mosquito list.
#pragma once

#include "world/list.h"
#include "world/poca.h"

enum : int16_t {
    MOSQUITO_WANDER = 1,
    MOSQUITO_ATTACK = 2,
    MOSQUITO_FLEE = 3,
    MOSQUITO_LAY = 4,
};

struct Mosquito {
    float x;  // Position
    float y;
    float angle;        // Heading in degrees, the rotation of its sprite
    float frame;        // Wing animation counter, within [0, 2)
    float layTimer;     // Time spent laying at its puddle; the eggs come at rules.layTime
    float layCooldown;  // Time left before it may claim a puddle again
    uint8_t animScale;  // Factor on the animation frame when its picture is chosen; always 1
    int16_t state;      // MOSQUITO_WANDER, _ATTACK, _FLEE or _LAY
    float targetX;      // Steering target
    float targetY;
    float biteTimer;  // Time within rules.biteRange while attacking; a bite comes above rules.biteTime
    float life;       // Life points; the spray removes it at 0 or below
    Mosquito* prev;
    Mosquito* next;
    Poca* poca;  // The puddle it has claimed, only while laying; not owned
};

using MosquitoList = List<Mosquito>;

// A wandering mosquito with `life`, its timers and cooldown at 0, holding no puddle.
Mosquito* NewMosquito(float x, float y, float angle, float frame, float targetX, float targetY, float life);
void InitMosquitoList(MosquitoList* list);
void AddMosquito(MosquitoList* list, Mosquito* mosquito);
void RemoveMosquito(MosquitoList* list, Mosquito* mosquito);

// Appends n mosquitoes with `life` at random places, frames alternating 0, 1, 0, ...; n of 0 or less takes
// nothing.
void SpawnMosquitos(MosquitoList* list, int n, float life);
