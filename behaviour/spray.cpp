// spray.cpp -- the drain of the spray charge, the damage pass over the mosquitoes, and victory.
#include "behaviour/spray.h"

#include "behaviour/per_frame.h"
#include "world/game_state.h"
#include "world/vec2.h"

void ApplySpray(const Rules& rules, const FrameWatcher* watcher) {
    Agente* agente = game.agentes->first;
    // The spray gauge shown next ends the spray once the charge is below 0
    agente->spray = agente->spray - PerFrame(rules.sprayDrain, game.fps);
    SprayDamage(agente, game.mosquitos, rules, watcher);
}

void SprayDamage(const Agente* agente, MosquitoList* list, const Rules& rules, const FrameWatcher* watcher) {
    if (agente == nullptr || list == nullptr) {
        return;
    }
    Vec2 centre = NewVec2(agente->x, agente->y);
    Mosquito* mosquito = list->first;
    while (mosquito != nullptr) {
        // Removal releases the mosquito, so the walk goes on from the one taken before
        Mosquito* next = mosquito->next;
        // A mosquito at exactly the reach is hit
        if (Vec2Length(Vec2FromTo(NewVec2(mosquito->x, mosquito->y), centre)) <= rules.sprayReach) {
            mosquito->life = mosquito->life - PerFrame(rules.sprayDamage, game.fps);
        }
        // The puddle a laying mosquito claimed stays occupied after it dies
        if (mosquito->life <= 0.0f) {
            FrameEvent kill;
            kill.kind = FRAME_KILL;
            kill.mosquito = mosquito;
            Tell(watcher, kill);
            RemoveMosquito(list, mosquito);
            if (list->count == 0) {
                game.victory = 1;
                FrameEvent victory;
                victory.kind = FRAME_VICTORY;
                Tell(watcher, victory);
            }
        }
        mosquito = next;
    }
}
