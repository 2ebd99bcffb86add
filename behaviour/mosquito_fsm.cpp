// mosquito_fsm.cpp -- the mosquito's four-state machine: UpdateMosquito dispatches on the state and each
// state's function decides its own transition. Throughout, P0 is where the mosquito stood when its update
// began, d the distance from P0 to the step's target, and every test includes its bound.
//
// The machine, one update per frame, conditions in the order they are tested:
//
//   from    condition                                  to      actions
//   ------  -----------------------------------------  ------  -----------------------------------------
//   WANDER  (always first)                             -       target within 0.2 of P0: a new random one;
//                                                              one step, rising pull, the crowd pushing
//           agent within 0.4 of P0                     ATTACK  forget any puddle
//           laying cooldown still running              WANDER  cooldown falls 20 per second
//           a free puddle within 0.2 of P0 (first one) LAY     claim it (occupied)
//   ATTACK  (always first)                             -       target: the agent as the last frame left
//                                                              it; one step, falling pull, the crowd
//           d <= 0.2                                   -       bite timer rises 20 per second
//           ... and the bite timer above 10            FLEE    agent loses 5 life; a new random target;
//                                                              bite timer back to 0
//   FLEE    (always first)                             -       one step, rising pull, the agent and the
//                                                              crowd pushing
//           d <= 0.2                                   WANDER  a new random target; then, either way:
//           laying cooldown still running              -       cooldown falls 20 per second
//           a free puddle within 0.2 of P0 (first one) LAY     claim it (occupied)
//   LAY     no puddle claimed                          WANDER
//           lay timer below 50                         LAY     lay timer rises 20 per second
//           otherwise                                  WANDER  a newborn at the tail, 0.1 right of and
//                                                              above; the puddle moves; cooldown 100;
//                                                              lay timer back to 0
//
// The attack never gives up, and time in range adds up over several approaches: only a bite clears it.
//
// Index: constants; the dispatch; helpers (distances, new target, cooldown or claim); the four states;
// the wing animation.
#include "behaviour/mosquito_fsm.h"

#include <cassert>

#include "behaviour/per_frame.h"
#include "behaviour/push_field.h"
#include "behaviour/steering.h"
#include "world/game_state.h"
#include "world/random.h"

constexpr float kNearTarget = 0.2f;  // world units: a wandering target this near is replaced
constexpr float kDetection = 0.4f;   // world units: a wandering mosquito this near the agent attacks
constexpr float kBiteRange = 0.2f;   // world units
constexpr float kArrival = 0.2f;     // world units: a fleeing mosquito this near its target is safe
constexpr float kClaimReach = 0.2f;  // world units from P0 to a free puddle it claims
constexpr float kTimerRate = 20.0f;  // per second: layTimer and biteTimer rise, layCooldown falls
constexpr float kLayTime = 50.0f;    // layTimer at which the eggs are laid
constexpr float kBiteTime = 10.0f;   // biteTimer that must be exceeded for a bite
constexpr float kBite = 5.0f;        // life taken from the agent by one bite
constexpr float kCooldownAfterLay = 100.0f;
constexpr float kWingRate = 12.0f;   // pictures per second
constexpr float kWingFrames = 2.0f;  // the two wing pictures

// --- The dispatch ----------------------------------------------------------------------------------------

static void MosquitoWander(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           const Agente* agente, PocaList* pocas);
static void MosquitoAttack(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           Agente* agente);
static void MosquitoFlee(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                         const Agente* agente, PocaList* pocas);
static void MosquitoLay(Mosquito* mosquito, MosquitoList* list, int32_t fps, PocaList* pocas);

void UpdateMosquito(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep, Agente* agente,
                    PocaList* pocas) {
    assert(mosquito != nullptr && list != nullptr && agente != nullptr && pocas != nullptr &&
           "the frame hands in a mosquito of the list, the first agent and the puddles");
    switch (mosquito->state) {
    case MOSQUITO_WANDER:
        MosquitoWander(mosquito, list, fps, maxStep, agente, pocas);
        break;
    case MOSQUITO_ATTACK:
        MosquitoAttack(mosquito, list, fps, maxStep, agente);
        break;
    case MOSQUITO_FLEE:
        MosquitoFlee(mosquito, list, fps, maxStep, agente, pocas);
        break;
    case MOSQUITO_LAY:
        MosquitoLay(mosquito, list, fps, pocas);
        break;
    default:
        // Not a state of the machine: the mosquito stays as it is, still drawn and animated
        break;
    }
}

// --- Helpers -------------------------------------------------------------------------------------------

static float Distance(float ax, float ay, float bx, float by) {
    return Vec2Length(Vec2FromTo(NewVec2(ax, ay), NewVec2(bx, by)));
}

// x first, then y
static void TakeRandomTarget(Mosquito* mosquito) {
    mosquito->targetX = geraCoord();
    mosquito->targetY = geraCoord();
}

// Shared by wander and flee: while the cooldown runs nothing else happens; once it has run out, the first
// free puddle within reach of P0, in list order, is claimed for laying.
static void CooldownOrClaim(Mosquito* mosquito, Vec2 p0, int32_t fps, PocaList* pocas) {
    if (mosquito->layCooldown > 0.0f) {
        mosquito->layCooldown = mosquito->layCooldown - PerFrame(kTimerRate, fps);
        return;
    }
    for (Poca* poca = pocas->first; poca != nullptr; poca = poca->next) {
        if (Distance(p0.x, p0.y, poca->x, poca->y) <= kClaimReach && poca->occupied == 0) {
            poca->occupied = 1;
            mosquito->poca = poca;
            mosquito->state = MOSQUITO_LAY;
            return;
        }
    }
}

// --- The four states ------------------------------------------------------------------------------------

static void MosquitoWander(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           const Agente* agente, PocaList* pocas) {
    Vec2 p0 = NewVec2(mosquito->x, mosquito->y);
    maxStep = MaxStep(fps);
    if (Distance(p0.x, p0.y, mosquito->targetX, mosquito->targetY) <= kNearTarget) {
        TakeRandomTarget(mosquito);
    }
    SteerStep(mosquito, NewVec2(mosquito->targetX, mosquito->targetY), PULL_RISING, maxStep,
              EveryMosquitoOf(list, kMosquitoPush));
    // Detection is measured from where the update began, even when the step took it farther
    if (Distance(p0.x, p0.y, agente->x, agente->y) <= kDetection) {
        mosquito->poca = nullptr;
        mosquito->state = MOSQUITO_ATTACK;
        return;
    }
    CooldownOrClaim(mosquito, p0, fps, pocas);
}

static void MosquitoAttack(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           Agente* agente) {
    // The chase aims at where the agent stood at the end of the previous frame
    mosquito->targetX = agente->x;
    mosquito->targetY = agente->y;
    maxStep = MaxStep(fps);
    SteerResult step = SteerStep(mosquito, NewVec2(mosquito->targetX, mosquito->targetY), PULL_FALLING,
                                 maxStep, EveryMosquitoOf(list, kMosquitoPush));
    // Time in range adds up over several approaches: only a bite clears it, and it never gives up
    if (step.d <= kBiteRange) {
        mosquito->biteTimer = mosquito->biteTimer + PerFrame(kTimerRate, fps);
        if (mosquito->biteTimer > kBiteTime) {
            agente->life = agente->life - kBite;
            TakeRandomTarget(mosquito);
            mosquito->biteTimer = 0.0f;
            mosquito->state = MOSQUITO_FLEE;
        }
    }
}

static void MosquitoFlee(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                         const Agente* agente, PocaList* pocas) {
    Vec2 p0 = NewVec2(mosquito->x, mosquito->y);
    maxStep = MaxStep(fps);
    SteerResult step = SteerStep(mosquito, NewVec2(mosquito->targetX, mosquito->targetY), PULL_RISING,
                                 maxStep, OneRecord(agente, kFleePush), EveryMosquitoOf(list, kMosquitoPush));
    if (step.d <= kArrival) {
        TakeRandomTarget(mosquito);
        mosquito->state = MOSQUITO_WANDER;
    }
    // Also on arrival: a free puddle right there is claimed in the same update
    CooldownOrClaim(mosquito, p0, fps, pocas);
}

static void MosquitoLay(Mosquito* mosquito, MosquitoList* list, int32_t fps, PocaList* pocas) {
    if (mosquito->poca == nullptr) {
        mosquito->state = MOSQUITO_WANDER;
        return;
    }
    if (mosquito->layTimer < kLayTime) {
        mosquito->layTimer = mosquito->layTimer + PerFrame(kTimerRate, fps);
        return;
    }
    // The newborn: its target's y is drawn first, then x
    float targetY = geraCoord();
    float targetX = geraCoord();
    AddMosquito(list, NewMosquito(mosquito->x + kNewbornOffset, mosquito->y + kNewbornOffset, 0.0f, 0.0f,
                                  targetX, targetY));
    // The puddle moves: the claimed one goes and a free one appears at the tail, y drawn first, then x
    RemovePoca(pocas, mosquito->poca);
    float y = geraCoord();
    float x = geraCoord();
    AddPoca(pocas, NewPoca(x, y));
    mosquito->poca = nullptr;
    mosquito->layCooldown = kCooldownAfterLay;
    mosquito->layTimer = 0.0f;
    mosquito->state = MOSQUITO_WANDER;
}

// --- The wings ------------------------------------------------------------------------------------------

void AnimateMosquitos() {
    for (Mosquito* mosquito = game.mosquitos->first; mosquito != nullptr; mosquito = mosquito->next) {
        mosquito->frame = AdvanceCycle(mosquito->frame, kWingRate, game.fps, 0.0f, kWingFrames);
    }
}
