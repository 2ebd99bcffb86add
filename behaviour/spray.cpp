// spray.cpp -- the drain of the spray charge, the damage pass over the mosquitoes, and victory.
#include "behaviour/spray.h"

#include "behaviour/per_frame.h"
#include "world/game_state.h"
#include "world/vec2.h"

constexpr float kSprayDrain = 40.0f;    // charge per second while spraying
constexpr float kSprayReach = 0.2f;     // world units; a mosquito at exactly this distance is hit
constexpr float kSprayDamage = 400.0f;  // life per second taken from each mosquito in reach

void ApplySpray() {
    Agente* agente = game.agentes->first;
    // The spray gauge drawn next ends the spray once the charge is below 0
    agente->spray = agente->spray - PerFrame(kSprayDrain, game.fps);
    SprayDamage(agente, game.mosquitos);
}

void SprayDamage(const Agente* agente, MosquitoList* list) {
    if (agente == nullptr || list == nullptr) {
        return;
    }
    Vec2 centre = NewVec2(agente->x, agente->y);
    Mosquito* mosquito = list->first;
    while (mosquito != nullptr) {
        // Removal releases the mosquito, so the walk goes on from the one taken before
        Mosquito* next = mosquito->next;
        if (Vec2Length(Vec2FromTo(NewVec2(mosquito->x, mosquito->y), centre)) <= kSprayReach) {
            mosquito->life = mosquito->life - PerFrame(kSprayDamage, game.fps);
        }
        // The puddle a laying mosquito claimed stays occupied after it dies
        if (mosquito->life <= 0.0f) {
            RemoveMosquito(list, mosquito);
            if (list->count == 0) {
                game.victory = 1;
            }
        }
        mosquito = next;
    }
}
