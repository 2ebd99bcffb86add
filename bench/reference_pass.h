// reference_pass.h -- the mosquito pass written the straightforward way, as the benchmark's baseline: the
// rules of the four states read top to bottom, every push found by walking the list, every power by pow.
// It keeps the game's rules to the bit, so the benchmark can check that both passes leave the same world.
#pragma once

#include <cmath>

#include "world/agente.h"
#include "world/mosquito.h"
#include "world/poca.h"
#include "world/random.h"
#include "world/vec2.h"

namespace reference {

constexpr double kMosquitoPush = 4e-7;  // The other mosquitoes, per frame at distance 1
constexpr double kAgentPush = 1.2e-6;   // The agent pushing a fleeing mosquito

// The game's choices where the rules give no direction: a record standing on the entity, or a falling
// pull at its very target, adds nothing; a magnitude beyond any cap is held at 1e30.
constexpr float kLargest = 1.0e30f;

inline float Held(double magnitude) {
    float rounded = static_cast<float>(magnitude);
    return rounded > kLargest ? kLargest : rounded;
}

// One push from a record at `from` on the entity at `at`, added to the running sum
inline void AddPush(Vec2& sum, Vec2 at, Vec2 from, double k) {
    Vec2 away = Vec2FromTo(from, at);
    float e = Vec2Length(away);
    NormalizeVec2(away);
    ScaleVec2(away, e == 0.0f ? 0.0f : Held(k / std::pow(static_cast<double>(e), 4.0)));
    sum = AddVec2(sum, away);
}

struct Step {
    float d;  // Distance to the target before the move
    float L;  // Length of the summed step before the cap
};

inline Step SteerMosquito(Mosquito* m, bool rising, const Agente* agentPush, MosquitoList* list,
                          float maxStep) {
    Vec2 at = NewVec2(m->x, m->y);
    Vec2 seek = Vec2FromTo(at, NewVec2(m->targetX, m->targetY));
    float d = Vec2Length(seek);
    double p = std::pow(static_cast<double>(d), 1.5);
    float pull = d == 0.0f ? 0.0f : Held(rising ? 0.01 * p : 0.015 / p);
    NormalizeVec2(seek);
    ScaleVec2(seek, pull);
    Vec2 sum = seek;
    if (agentPush != nullptr) {
        AddPush(sum, at, NewVec2(agentPush->x, agentPush->y), kAgentPush);
    }
    for (Mosquito* other = list->first; other != nullptr; other = other->next) {
        if (other != m) {
            AddPush(sum, at, NewVec2(other->x, other->y), kMosquitoPush);
        }
    }
    float L = Vec2Length(sum);
    if (L > maxStep) {
        // A sum too long for a float keeps its direction when shrunk first
        if (!std::isfinite(L)) {
            float largest = std::fmax(std::fabs(sum.x), std::fabs(sum.y));
            sum = NewVec2(sum.x / largest, sum.y / largest);
        }
        NormalizeVec2(sum);
        ScaleVec2(sum, maxStep);
    }
    m->angle = Vec2ToPolar(sum).x + 90.0f;
    m->x = m->x + sum.x;
    m->y = m->y + sum.y;
    return Step{d, L};
}

inline float Distance(float ax, float ay, float bx, float by) {
    return Vec2Length(Vec2FromTo(NewVec2(ax, ay), NewVec2(bx, by)));
}

inline void NewTarget(Mosquito* m) {
    m->targetX = geraCoord();
    m->targetY = geraCoord();
}

// The cooldown, or else the first free puddle near where the update began
inline void CooldownOrClaim(Mosquito* m, float x0, float y0, int fps, PocaList* pocas) {
    if (m->layCooldown > 0.0f) {
        m->layCooldown = m->layCooldown - 20.0f / fps;
        return;
    }
    for (Poca* poca = pocas->first; poca != nullptr; poca = poca->next) {
        if (Distance(x0, y0, poca->x, poca->y) <= 0.2f && poca->occupied == 0) {
            poca->occupied = 1;
            m->poca = poca;
            m->state = MOSQUITO_LAY;
            return;
        }
    }
}

inline void Update(Mosquito* m, MosquitoList* list, int fps, float& maxStep, Agente* agente,
                   PocaList* pocas) {
    float x0 = m->x;
    float y0 = m->y;
    switch (m->state) {
    case MOSQUITO_WANDER:
        maxStep = 1.5f / fps;
        if (Distance(x0, y0, m->targetX, m->targetY) <= 0.2f) {
            NewTarget(m);
        }
        SteerMosquito(m, true, nullptr, list, maxStep);
        if (Distance(x0, y0, agente->x, agente->y) <= 0.4f) {
            m->poca = nullptr;
            m->state = MOSQUITO_ATTACK;
            return;
        }
        CooldownOrClaim(m, x0, y0, fps, pocas);
        return;
    case MOSQUITO_ATTACK: {
        m->targetX = agente->x;
        m->targetY = agente->y;
        maxStep = 1.5f / fps;
        Step step = SteerMosquito(m, false, nullptr, list, maxStep);
        if (step.d <= 0.2f) {
            m->biteTimer = m->biteTimer + 20.0f / fps;
            if (m->biteTimer > 10.0f) {
                agente->life = agente->life - 5.0f;
                NewTarget(m);
                m->biteTimer = 0.0f;
                m->state = MOSQUITO_FLEE;
            }
        }
        return;
    }
    case MOSQUITO_FLEE: {
        maxStep = 1.5f / fps;
        Step step = SteerMosquito(m, true, agente, list, maxStep);
        if (step.d <= 0.2f) {
            NewTarget(m);
            m->state = MOSQUITO_WANDER;
        }
        CooldownOrClaim(m, x0, y0, fps, pocas);
        return;
    }
    case MOSQUITO_LAY: {
        if (m->poca == nullptr) {
            m->state = MOSQUITO_WANDER;
            return;
        }
        if (m->layTimer < 50.0f) {
            m->layTimer = m->layTimer + 20.0f / fps;
            return;
        }
        float targetY = geraCoord();
        float targetX = geraCoord();
        AddMosquito(list, NewMosquito(m->x + 0.1f, m->y + 0.1f, 0.0f, 0.0f, targetX, targetY));
        RemovePoca(pocas, m->poca);
        float y = geraCoord();
        float x = geraCoord();
        AddPoca(pocas, NewPoca(x, y));
        m->poca = nullptr;
        m->layCooldown = 100.0f;
        m->layTimer = 0.0f;
        m->state = MOSQUITO_WANDER;
        return;
    }
    default:
        return;
    }
}

// Every update of one frame, in list order; one born during the pass is reached in the same pass
inline void Pass(MosquitoList* list, int fps, float& maxStep, Agente* agente, PocaList* pocas) {
    for (Mosquito* m = list->first; m != nullptr; m = m->next) {
        Update(m, list, fps, maxStep, agente, pocas);
    }
}

}  // namespace reference
