// mosquito_fsm.cpp -- the mosquito's four-state machine: UpdateMosquito dispatches on the state and each
// state's function decides its own transition. Throughout, P0 is where the mosquito stood when its update
// began, d the distance from P0 to the step's target, and every test includes its bound.
//
// The machine, one update per frame, conditions in the order they are tested; each bound and rate is a
// field of the rules record the update is handed (world/rules.h, where the game's values stand):
//
//   from    condition                                  to      actions
//   ------  -----------------------------------------  ------  -----------------------------------------
//   WANDER  (always first)                             -       target within nearTarget of P0: a new
//                                                              random one; one step, rising pull, the
//                                                              crowd pushing
//           agent within detection of P0               ATTACK  forget any puddle
//           laying cooldown still running              WANDER  cooldown falls timerRate per second
//           a free puddle within claimReach of P0      LAY     claim it (occupied)
//           (the first one)
//   ATTACK  (always first)                             -       target: the agent as the last frame left
//                                                              it; one step, falling pull, the crowd
//           d <= biteRange                             -       bite timer rises timerRate per second
//           ... and the bite timer above biteTime      FLEE    agent loses bite life; a new random
//                                                              target; bite timer back to 0
//   FLEE    (always first)                             -       one step, rising pull, the agent and the
//                                                              crowd pushing
//           d <= arrival                               WANDER  a new random target; then, either way:
//           laying cooldown still running              -       cooldown falls timerRate per second
//           a free puddle within claimReach of P0      LAY     claim it (occupied)
//   LAY     no puddle claimed                          WANDER
//           lay timer below layTime                    LAY     lay timer rises timerRate per second
//           otherwise                                  WANDER  a newborn at the tail, newbornOffset
//                                                              right of and above; the puddle moves;
//                                                              cooldown cooldownAfterLay; lay timer
//                                                              back to 0
//
// The attack never gives up, and time in range adds up over several approaches: only a bite clears it.
//
// Index: the dispatch; helpers (distances, new target, cooldown or claim); the four states;
// the wing animation.
#include "behaviour/mosquito_fsm.h"

#include <cassert>

#include "behaviour/per_frame.h"
#include "behaviour/push_field.h"
#include "behaviour/steering.h"
#include "world/game_state.h"
#include "world/random.h"

constexpr float kWingFrames = 2.0f;  // the two wing pictures

// --- The dispatch ----------------------------------------------------------------------------------------

static void MosquitoWander(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           const Agente* agente, PocaList* pocas, const Rules& rules);
static void MosquitoAttack(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           Agente* agente, const Rules& rules);
static void MosquitoFlee(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                         const Agente* agente, PocaList* pocas, const Rules& rules);
static void MosquitoLay(Mosquito* mosquito, MosquitoList* list, int32_t fps, PocaList* pocas,
                        const Rules& rules);

void UpdateMosquito(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep, Agente* agente,
                    PocaList* pocas, const Rules& rules) {
    assert(mosquito != nullptr && list != nullptr && agente != nullptr && pocas != nullptr &&
           "the frame hands in a mosquito of the list, the first agent and the puddles");
    switch (mosquito->state) {
    case MOSQUITO_WANDER:
        MosquitoWander(mosquito, list, fps, maxStep, agente, pocas, rules);
        break;
    case MOSQUITO_ATTACK:
        MosquitoAttack(mosquito, list, fps, maxStep, agente, rules);
        break;
    case MOSQUITO_FLEE:
        MosquitoFlee(mosquito, list, fps, maxStep, agente, pocas, rules);
        break;
    case MOSQUITO_LAY:
        MosquitoLay(mosquito, list, fps, pocas, rules);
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
static void CooldownOrClaim(Mosquito* mosquito, Vec2 p0, int32_t fps, PocaList* pocas, const Rules& rules) {
    if (mosquito->layCooldown > 0.0f) {
        mosquito->layCooldown = mosquito->layCooldown - PerFrame(rules.timerRate, fps);
        return;
    }
    for (Poca* poca = pocas->first; poca != nullptr; poca = poca->next) {
        if (Distance(p0.x, p0.y, poca->x, poca->y) <= rules.claimReach && poca->occupied == 0) {
            poca->occupied = 1;
            mosquito->poca = poca;
            mosquito->state = MOSQUITO_LAY;
            return;
        }
    }
}

// --- The four states ------------------------------------------------------------------------------------

static void MosquitoWander(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           const Agente* agente, PocaList* pocas, const Rules& rules) {
    Vec2 p0 = NewVec2(mosquito->x, mosquito->y);
    maxStep = MaxStep(rules, fps);
    if (Distance(p0.x, p0.y, mosquito->targetX, mosquito->targetY) <= rules.nearTarget) {
        TakeRandomTarget(mosquito);
    }
    SteerStep(mosquito, NewVec2(mosquito->targetX, mosquito->targetY), RisingPull(rules), maxStep,
              EveryMosquitoOf(list, rules.mosquitoPush));
    // Detection is measured from where the update began, even when the step took it farther
    if (Distance(p0.x, p0.y, agente->x, agente->y) <= rules.detection) {
        mosquito->poca = nullptr;
        mosquito->state = MOSQUITO_ATTACK;
        return;
    }
    CooldownOrClaim(mosquito, p0, fps, pocas, rules);
}

static void MosquitoAttack(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           Agente* agente, const Rules& rules) {
    // The chase aims at where the agent stood at the end of the previous frame
    mosquito->targetX = agente->x;
    mosquito->targetY = agente->y;
    maxStep = MaxStep(rules, fps);
    SteerResult step = SteerStep(mosquito, NewVec2(mosquito->targetX, mosquito->targetY), FallingPull(rules),
                                 maxStep, EveryMosquitoOf(list, rules.mosquitoPush));
    // Time in range adds up over several approaches: only a bite clears it, and it never gives up
    if (step.d <= rules.biteRange) {
        mosquito->biteTimer = mosquito->biteTimer + PerFrame(rules.timerRate, fps);
        if (mosquito->biteTimer > rules.biteTime) {
            agente->life = agente->life - rules.bite;
            TakeRandomTarget(mosquito);
            mosquito->biteTimer = 0.0f;
            mosquito->state = MOSQUITO_FLEE;
        }
    }
}

static void MosquitoFlee(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                         const Agente* agente, PocaList* pocas, const Rules& rules) {
    Vec2 p0 = NewVec2(mosquito->x, mosquito->y);
    maxStep = MaxStep(rules, fps);
    SteerResult step =
        SteerStep(mosquito, NewVec2(mosquito->targetX, mosquito->targetY), RisingPull(rules), maxStep,
                  OneRecord(agente, rules.fleePush), EveryMosquitoOf(list, rules.mosquitoPush));
    if (step.d <= rules.arrival) {
        TakeRandomTarget(mosquito);
        mosquito->state = MOSQUITO_WANDER;
    }
    // Also on arrival: a free puddle right there is claimed in the same update
    CooldownOrClaim(mosquito, p0, fps, pocas, rules);
}

static void MosquitoLay(Mosquito* mosquito, MosquitoList* list, int32_t fps, PocaList* pocas,
                        const Rules& rules) {
    if (mosquito->poca == nullptr) {
        mosquito->state = MOSQUITO_WANDER;
        return;
    }
    if (mosquito->layTimer < rules.layTime) {
        mosquito->layTimer = mosquito->layTimer + PerFrame(rules.timerRate, fps);
        return;
    }
    // The newborn: its target's y is drawn first, then x
    float targetY = geraCoord();
    float targetX = geraCoord();
    AddMosquito(list, NewMosquito(mosquito->x + rules.newbornOffset, mosquito->y + rules.newbornOffset, 0.0f,
                                  0.0f, targetX, targetY, rules.mosquitoLife));
    // The puddle moves: the claimed one goes and a free one appears at the tail, y drawn first, then x
    RemovePoca(pocas, mosquito->poca);
    float y = geraCoord();
    float x = geraCoord();
    AddPoca(pocas, NewPoca(x, y));
    mosquito->poca = nullptr;
    mosquito->layCooldown = rules.cooldownAfterLay;
    mosquito->layTimer = 0.0f;
    mosquito->state = MOSQUITO_WANDER;
}

// --- The wings ------------------------------------------------------------------------------------------

void AnimateMosquitos(const Rules& rules) {
    for (Mosquito* mosquito = game.mosquitos->first; mosquito != nullptr; mosquito = mosquito->next) {
        mosquito->frame = AdvanceCycle(mosquito->frame, rules.wingRate, game.fps, 0.0f, kWingFrames);
    }
}
