// mosquito_fsm.cpp -- the mosquito's four-state machine: UpdateMosquito dispatches on the state and each
// state's function decides its own transition through the rows of behaviour/mosquito_rows.h, the machine's
// table: every test is a row's, against the rule the row names. Throughout, P0 is where the mosquito stood
// when its update began, d the distance from P0 to the step's target.
//
// Each update takes one step first (but wander draws a new target before it, and laying does not move):
//   wander  toward its target, rising pull, the crowd pushing
//   attack  toward the agent as the last frame left it, falling pull, the crowd pushing
//   flee    toward its target, rising pull, the agent and the crowd pushing
// The attack never gives up, and time in range adds up over several approaches: only a bite clears it.
//
// Index: the rows of an update; helpers (distances, new target, cooldown or claim); the four states; a
// step's start worked out ahead; the dispatch; the wing animation.
#include "behaviour/mosquito_fsm.h"

#include <cassert>
#include <limits>

#include "behaviour/per_frame.h"
#include "behaviour/push_field.h"
#include "behaviour/steering.h"
#include "world/game_state.h"
#include "world/random.h"

constexpr float kWingFrames = 2.0f;  // the two wing pictures

// --- The rows of an update -------------------------------------------------------------------------------

namespace {

// One update's rows: each test as its row states it, told to the report when the update tells one. The game
// tells none (kTelling false), and then every test is the bare comparison and nothing else is done.
template <bool kTelling> struct Rows {
    const Rules& rules;
    MosquitoReport* report;

    bool Test(MosquitoRowId row, float value) {
        bool held = RowHolds(row, value, rules);
        Told(row, value, held);
        return held;
    }
    // A row whose outcome the update worked out itself (the claim, which also asks for a free puddle)
    void Told(MosquitoRowId row, float value, bool held) {
        if constexpr (kTelling) {
            report->rows[row] = RowCheck{value, RowBound(row, rules), true, held};
        }
    }
    // A row an earlier one cut short, with the value it would have tested; callers work the value out only
    // when telling
    void NotReached(MosquitoRowId row, float value) {
        if constexpr (kTelling) {
            report->rows[row] = RowCheck{value, RowBound(row, rules), false, false};
        }
    }
    // Where the step tells what it applied
    auto Step() {
        if constexpr (kTelling) {
            report->stepped = true;
            return &report->step;
        } else {
            return static_cast<NoReport*>(nullptr);
        }
    }
};

}  // namespace

// --- Helpers -------------------------------------------------------------------------------------------

// x first, then y
static void TakeRandomTarget(Mosquito* mosquito) {
    mosquito->targetX = geraCoord();
    mosquito->targetY = geraCoord();
}

// The distance from P0 to the nearest free puddle; infinite when none is free.
static float NearestFreePuddle(Vec2 p0, const PocaList* pocas) {
    float nearest = std::numeric_limits<float>::infinity();
    for (const Poca* poca = pocas->first; poca != nullptr; poca = poca->next) {
        float distance = Distance(p0.x, p0.y, poca->x, poca->y);
        if (poca->occupied == 0 && distance < nearest) {
            nearest = distance;
        }
    }
    return nearest;
}

// Shared by wander and flee, each with its own two rows: while the cooldown runs nothing else happens; once
// it has run out, the first free puddle within reach of P0, in list order, is claimed for laying.
template <MosquitoRowId kCooling, MosquitoRowId kClaiming, bool kTelling>
static void CooldownOrClaim(Mosquito* mosquito, Vec2 p0, int32_t fps, PocaList* pocas, Rows<kTelling>& rows) {
    if (rows.Test(kCooling, mosquito->layCooldown)) {
        mosquito->layCooldown = mosquito->layCooldown - PerFrame(rows.rules.timerRate, fps);
        if constexpr (kTelling) {
            rows.NotReached(kClaiming, NearestFreePuddle(p0, pocas));
        }
        return;
    }
    for (Poca* poca = pocas->first; poca != nullptr; poca = poca->next) {
        float distance = Distance(p0.x, p0.y, poca->x, poca->y);
        if (RowHolds(kClaiming, distance, rows.rules) && poca->occupied == 0) {
            poca->occupied = 1;
            mosquito->poca = poca;
            mosquito->state = MOSQUITO_LAY;
            rows.Told(kClaiming, distance, true);
            if constexpr (kTelling) {
                rows.report->puddle = poca;
            }
            return;
        }
    }
    if constexpr (kTelling) {
        rows.Told(kClaiming, NearestFreePuddle(p0, pocas), false);
    }
}

// --- The four states ------------------------------------------------------------------------------------

template <bool kTelling>
static void MosquitoWander(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           const Agente* agente, PocaList* pocas, Rows<kTelling>& rows) {
    const Rules& rules = rows.rules;
    Vec2 p0 = NewVec2(mosquito->x, mosquito->y);
    maxStep = MaxStep(rules, fps);
    if (rows.Test(ROW_WANDER_NEW_TARGET, Distance(p0.x, p0.y, mosquito->targetX, mosquito->targetY))) {
        TakeRandomTarget(mosquito);
    }
    TellingSteerStep(mosquito, NewVec2(mosquito->targetX, mosquito->targetY), RisingPull(rules), maxStep,
                     rows.Step(), EveryMosquitoOf(list, rules.mosquitoPush));
    // Detection is measured from where the update began, even when the step took it farther
    if (rows.Test(ROW_WANDER_SEES_AGENT, Distance(p0.x, p0.y, agente->x, agente->y))) {
        mosquito->poca = nullptr;
        mosquito->state = MOSQUITO_ATTACK;
        if constexpr (kTelling) {
            rows.NotReached(ROW_WANDER_COOLS_DOWN, mosquito->layCooldown);
            rows.NotReached(ROW_WANDER_CLAIMS_PUDDLE, NearestFreePuddle(p0, pocas));
        }
        return;
    }
    CooldownOrClaim<ROW_WANDER_COOLS_DOWN, ROW_WANDER_CLAIMS_PUDDLE>(mosquito, p0, fps, pocas, rows);
}

template <bool kTelling>
static void MosquitoAttack(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           Agente* agente, Rows<kTelling>& rows) {
    const Rules& rules = rows.rules;
    // The chase aims at where the agent stood at the end of the previous frame
    mosquito->targetX = agente->x;
    mosquito->targetY = agente->y;
    maxStep = MaxStep(rules, fps);
    SteerResult step =
        TellingSteerStep(mosquito, NewVec2(mosquito->targetX, mosquito->targetY), FallingPull(rules), maxStep,
                         rows.Step(), EveryMosquitoOf(list, rules.mosquitoPush));
    // Time in range adds up over several approaches: only a bite clears it, and it never gives up
    if (!rows.Test(ROW_ATTACK_IN_RANGE, step.d)) {
        rows.NotReached(ROW_ATTACK_BITES, mosquito->biteTimer);
        return;
    }
    mosquito->biteTimer = mosquito->biteTimer + PerFrame(rules.timerRate, fps);
    if (rows.Test(ROW_ATTACK_BITES, mosquito->biteTimer)) {
        agente->life = agente->life - rules.bite;
        TakeRandomTarget(mosquito);
        mosquito->biteTimer = 0.0f;
        mosquito->state = MOSQUITO_FLEE;
    }
}

template <bool kTelling>
static void MosquitoFlee(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                         const Agente* agente, PocaList* pocas, Rows<kTelling>& rows) {
    const Rules& rules = rows.rules;
    Vec2 p0 = NewVec2(mosquito->x, mosquito->y);
    maxStep = MaxStep(rules, fps);
    SteerResult step = TellingSteerStep(
        mosquito, NewVec2(mosquito->targetX, mosquito->targetY), RisingPull(rules), maxStep, rows.Step(),
        OneRecord(agente, rules.fleePush), EveryMosquitoOf(list, rules.mosquitoPush));
    if (rows.Test(ROW_FLEE_ARRIVES, step.d)) {
        TakeRandomTarget(mosquito);
        mosquito->state = MOSQUITO_WANDER;
    }
    // Also on arrival: a free puddle right there is claimed in the same update
    CooldownOrClaim<ROW_FLEE_COOLS_DOWN, ROW_FLEE_CLAIMS_PUDDLE>(mosquito, p0, fps, pocas, rows);
}

template <bool kTelling>
static void MosquitoLay(Mosquito* mosquito, MosquitoList* list, int32_t fps, PocaList* pocas,
                        Rows<kTelling>& rows) {
    const Rules& rules = rows.rules;
    if (rows.Test(ROW_LAY_NO_PUDDLE, mosquito->poca == nullptr ? 1.0f : 0.0f)) {
        mosquito->state = MOSQUITO_WANDER;
        rows.NotReached(ROW_LAY_WAITS, mosquito->layTimer);
        rows.NotReached(ROW_LAY_LAYS, mosquito->layTimer);
        return;
    }
    bool waiting = rows.Test(ROW_LAY_WAITS, mosquito->layTimer);
    // The row after is the otherwise of this one: it holds exactly when this one does not
    rows.Test(ROW_LAY_LAYS, mosquito->layTimer);
    if (waiting) {
        mosquito->layTimer = mosquito->layTimer + PerFrame(rules.timerRate, fps);
        if constexpr (kTelling) {
            rows.report->puddle = mosquito->poca;
        }
        return;
    }
    // The newborn: its target's y is drawn first, then x
    float targetY = geraCoord();
    float targetX = geraCoord();
    Mosquito* newborn = NewMosquito(mosquito->x + rules.newbornOffset, mosquito->y + rules.newbornOffset,
                                    0.0f, 0.0f, targetX, targetY, rules.mosquitoLife);
    AddMosquito(list, newborn);
    // The puddle moves: the claimed one goes and a free one appears at the tail, y drawn first, then x
    RemovePoca(pocas, mosquito->poca);
    float y = geraCoord();
    float x = geraCoord();
    AddPoca(pocas, NewPoca(x, y));
    mosquito->poca = nullptr;
    mosquito->layCooldown = rules.cooldownAfterLay;
    mosquito->layTimer = 0.0f;
    mosquito->state = MOSQUITO_WANDER;
    if constexpr (kTelling) {
        rows.report->newborn = newborn;
    }
}

// The same pulls as the states' steps above, from the same values, before the update runs.
bool CrowdSumStartAhead(const Mosquito& mosquito, const Agente& agente, const Rules& rules, Vec2* start) {
    Vec2 at = NewVec2(mosquito.x, mosquito.y);
    float d = 0.0f;
    switch (mosquito.state) {
    case MOSQUITO_WANDER:
        // A new target comes from the random source, in list order: only the update can draw it
        if (RowHolds(ROW_WANDER_NEW_TARGET, Distance(at.x, at.y, mosquito.targetX, mosquito.targetY),
                     rules)) {
            return false;
        }
        *start = PullToward(at, NewVec2(mosquito.targetX, mosquito.targetY), RisingPull(rules), &d);
        return true;
    case MOSQUITO_ATTACK:
        *start = PullToward(at, NewVec2(agente.x, agente.y), FallingPull(rules), &d);
        return true;
    case MOSQUITO_FLEE:
        *start = PullToward(at, NewVec2(mosquito.targetX, mosquito.targetY), RisingPull(rules), &d);
        AddPushes(*start, at, &mosquito, OneRecord(&agente, rules.fleePush));
        return true;
    default:
        // Laying does not step, and a state outside the machine does nothing
        return false;
    }
}

// --- The dispatch ----------------------------------------------------------------------------------------

template <bool kTelling>
static void Dispatch(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep, Agente* agente,
                     PocaList* pocas, Rows<kTelling>& rows) {
    switch (mosquito->state) {
    case MOSQUITO_WANDER:
        MosquitoWander(mosquito, list, fps, maxStep, agente, pocas, rows);
        break;
    case MOSQUITO_ATTACK:
        MosquitoAttack(mosquito, list, fps, maxStep, agente, rows);
        break;
    case MOSQUITO_FLEE:
        MosquitoFlee(mosquito, list, fps, maxStep, agente, pocas, rows);
        break;
    case MOSQUITO_LAY:
        MosquitoLay(mosquito, list, fps, pocas, rows);
        break;
    default:
        // Not a state of the machine: the mosquito stays as it is, still drawn and animated
        break;
    }
}

// The row an update ended by: the last that held and leads where the mosquito now is.
static MosquitoRowId RowTaken(const MosquitoReport& report) {
    MosquitoRowId taken = ROW_NONE;
    for (int row = 0; row < kMosquitoRowCount; row++) {
        const MosquitoRow& r = kMosquitoRows[row];
        if (r.from == report.from && r.to == report.to && report.rows[row].held) {
            taken = static_cast<MosquitoRowId>(row);
        }
    }
    return taken;
}

void UpdateMosquito(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep, Agente* agente,
                    PocaList* pocas, const Rules& rules, MosquitoReport* report) {
    assert(mosquito != nullptr && list != nullptr && agente != nullptr && pocas != nullptr &&
           "the frame hands in a mosquito of the list, the first agent and the puddles");
    if (report == nullptr) {
        Rows<false> rows{rules, nullptr};
        Dispatch(mosquito, list, fps, maxStep, agente, pocas, rows);
        return;
    }
    *report = MosquitoReport{};
    report->from = mosquito->state;
    Rows<true> rows{rules, report};
    Dispatch(mosquito, list, fps, maxStep, agente, pocas, rows);
    report->to = mosquito->state;
    report->row = RowTaken(*report);
}

// --- The wings ------------------------------------------------------------------------------------------

void AnimateMosquitos(const Rules& rules) {
    for (Mosquito* mosquito = game.mosquitos->first; mosquito != nullptr; mosquito = mosquito->next) {
        mosquito->frame = AdvanceCycle(mosquito->frame, rules.wingRate, game.fps, 0.0f, kWingFrames);
    }
}
