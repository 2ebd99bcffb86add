// mosquito_fsm.cpp -- the mosquito's four-state machine: UpdateMosquito dispatches on the state and each
// state's function decides its own transition through the rows of behaviour/mosquito_rows.h, the machine's
// table: every test is a row's, against the rule the row names, and ends with the comparison the row makes;
// a row the rules switch off never fires (RowFires), and the update goes on as if it did not hold.
// Throughout, P0 is where the mosquito stood when its update began, d the distance from P0 to the step's
// target.
//
// Each update takes one step first (but wander draws a new target before it, and laying does not move), its
// target and pull from MosquitoStepOf:
//   wander  toward its target, rising pull, the crowd pushing
//   attack  toward the agent as the last frame left it, falling pull, the crowd pushing
//   flee    toward its target, rising pull, the agent and the crowd pushing
// The attack never gives up, and time in range adds up over several approaches: only a bite clears it.
//
// An update that tells a report fills in what the states do not say themselves after the dispatch, in one
// place (TellTheRest), so the four states read as the bare machine the game runs.
//
// Index: distances and a new target; the rows of an update; cooldown or claim; each state's step; the four
// states; the dispatch and the report's rest; the wing animation.
#include "behaviour/mosquito_fsm.h"

#include <cassert>
#include <limits>

#include "behaviour/crowd_pushes.h"
#include "behaviour/per_frame.h"
#include "behaviour/steering.h"
#include "world/game_state.h"
#include "world/random.h"

constexpr float kWingFrames = 2.0f;  // the two wing pictures

// --- Distances and a new target ------------------------------------------------------------------------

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

// --- The rows of an update -------------------------------------------------------------------------------

namespace {

// One update's rows: each test as its row states it, told to the report when the update tells one. The game
// tells none (kTelling false), and then every test is the bare comparison and nothing else is done.
template <bool kTelling> struct Rows {
    const Rules& rules;
    MosquitoReport* report;

    bool Test(MosquitoRowId row, float value) {
        bool held = RowFires(row, value, rules);
        if constexpr (kTelling) {
            report->rows[row] = RowCheck{value, RowBound(row, rules), true, held, RowOff(row, rules)};
        }
        return held;
    }
    // A claim's row, whose test is the claim's own loop, which also asks for a free puddle: it held at the
    // claimed puddle's distance, or found none free within reach, and then tells the nearest free one
    void Claimed(MosquitoRowId row, float distance) {
        if constexpr (kTelling) {
            report->rows[row] = RowCheck{distance, RowBound(row, rules), true, true, false};
        }
    }
    void NoneClaimed(MosquitoRowId row, Vec2 p0, const PocaList* pocas) {
        if constexpr (kTelling) {
            report->rows[row] =
                RowCheck{NearestFreePuddle(p0, pocas), RowBound(row, rules), true, false, RowOff(row, rules)};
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

// --- Cooldown or claim ----------------------------------------------------------------------------------

// Shared by wander and flee, each with its own two rows: while the cooldown runs nothing else happens; once
// it has run out, the first free puddle within reach of P0, in list order, is claimed for laying.
template <MosquitoRowId kCooling, MosquitoRowId kClaiming, bool kTelling>
static void CooldownOrClaim(Mosquito* mosquito, Vec2 p0, int32_t fps, PocaList* pocas, Rows<kTelling>& rows) {
    if (rows.Test(kCooling, mosquito->layCooldown)) {  // layCooldown > 0
        mosquito->layCooldown = mosquito->layCooldown - PerFrame(rows.rules.timerRate, fps);
        return;
    }
    for (Poca* poca = pocas->first; poca != nullptr; poca = poca->next) {
        float distance = Distance(p0.x, p0.y, poca->x, poca->y);
        // The claim's row, tested by hand as it asks for a free puddle too: distance <= rules.claimReach
        if (RowFires(kClaiming, distance, rows.rules) && poca->occupied == 0) {
            poca->occupied = 1;
            mosquito->poca = poca;
            mosquito->state = MOSQUITO_LAY;
            rows.Claimed(kClaiming, distance);
            return;
        }
    }
    rows.NoneClaimed(kClaiming, p0, pocas);
}

// --- Each state's step -----------------------------------------------------------------------------------

// The one statement of each state's step, for the state named: each state function names its own, and the
// game's update switches on the state once.
static MosquitoStep StepOf(int16_t state, const Mosquito& mosquito, const Agente& agente,
                           const Rules& rules) {
    switch (state) {
    case MOSQUITO_WANDER:
    case MOSQUITO_FLEE:
        return MosquitoStep{true, NewVec2(mosquito.targetX, mosquito.targetY), RisingPull(rules)};
    case MOSQUITO_ATTACK:
        // The chase aims at where the agent stood at the end of the previous frame
        return MosquitoStep{true, NewVec2(agente.x, agente.y), FallingPull(rules)};
    default:
        // Laying does not step, and a state outside the machine does nothing
        return MosquitoStep{};
    }
}

MosquitoStep MosquitoStepOf(const Mosquito& mosquito, const Agente& agente, const Rules& rules) {
    return StepOf(mosquito.state, mosquito, agente, rules);
}

// The steering step toward the step's target with its pull, pushed by the groups given. The pull goes in as
// a fresh record, which the compiler keeps in registers rather than copy from the step's.
template <typename Told, typename... Groups>
static SteerResult TakeStep(Mosquito* mosquito, MosquitoStep aim, float maxStep, Told* told,
                            Groups... groups) {
    return TellingSteerStep(mosquito, aim.target, Pull{aim.pull.law, aim.pull.k}, maxStep, told, groups...);
}

// --- The four states ------------------------------------------------------------------------------------

template <bool kTelling>
static void MosquitoWander(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           const Agente* agente, PocaList* pocas, Rows<kTelling>& rows) {
    const Rules& rules = rows.rules;
    Vec2 p0 = NewVec2(mosquito->x, mosquito->y);
    maxStep = MaxStep(rules, fps);
    float toTarget = Distance(p0.x, p0.y, mosquito->targetX, mosquito->targetY);
    if (rows.Test(ROW_WANDER_NEW_TARGET, toTarget)) {  // toTarget <= rules.nearTarget
        TakeRandomTarget(mosquito);
    }
    auto crowd = EveryMosquitoOf(list, rules.mosquitoPush);
    TakeStep(mosquito, StepOf(MOSQUITO_WANDER, *mosquito, *agente, rules), maxStep, rows.Step(), crowd);
    // Detection is measured from where the update began, even when the step took it farther
    float toAgent = Distance(p0.x, p0.y, agente->x, agente->y);
    if (rows.Test(ROW_WANDER_SEES_AGENT, toAgent)) {  // toAgent <= rules.detection
        mosquito->poca = nullptr;
        mosquito->state = MOSQUITO_ATTACK;
        return;
    }
    CooldownOrClaim<ROW_WANDER_COOLS_DOWN, ROW_WANDER_CLAIMS_PUDDLE>(mosquito, p0, fps, pocas, rows);
}

template <bool kTelling>
static void MosquitoAttack(Mosquito* mosquito, MosquitoList* list, int32_t fps, float& maxStep,
                           Agente* agente, Rows<kTelling>& rows) {
    const Rules& rules = rows.rules;
    maxStep = MaxStep(rules, fps);
    auto crowd = EveryMosquitoOf(list, rules.mosquitoPush);
    MosquitoStep aim = StepOf(MOSQUITO_ATTACK, *mosquito, *agente, rules);
    mosquito->targetX = aim.target.x;
    mosquito->targetY = aim.target.y;
    SteerResult step = TakeStep(mosquito, aim, maxStep, rows.Step(), crowd);
    // Time in range adds up over several approaches: only a bite clears it, and it never gives up
    if (!rows.Test(ROW_ATTACK_IN_RANGE, step.d)) {  // step.d <= rules.biteRange
        return;
    }
    mosquito->biteTimer = mosquito->biteTimer + PerFrame(rules.timerRate, fps);
    if (rows.Test(ROW_ATTACK_BITES, mosquito->biteTimer)) {  // biteTimer > rules.biteTime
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
    auto crowd = EveryMosquitoOf(list, rules.mosquitoPush);
    MosquitoStep aim = StepOf(MOSQUITO_FLEE, *mosquito, *agente, rules);
    SteerResult step =
        TakeStep(mosquito, aim, maxStep, rows.Step(), OneRecord(agente, rules.fleePush), crowd);
    if (rows.Test(ROW_FLEE_ARRIVES, step.d)) {  // step.d <= rules.arrival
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
    if (rows.Test(ROW_LAY_NO_PUDDLE, mosquito->poca == nullptr ? 1.0f : 0.0f)) {  // a flag, no bound
        mosquito->state = MOSQUITO_WANDER;
        return;
    }
    if (rows.Test(ROW_LAY_WAITS, mosquito->layTimer)) {  // layTimer < rules.layTime
        mosquito->layTimer = mosquito->layTimer + PerFrame(rules.timerRate, fps);
        return;
    }
    // Otherwise it lays, unless its row is switched off (ROW_LAY_LAYS: !(layTimer < rules.layTime)).
    if (!rows.Test(ROW_LAY_LAYS, mosquito->layTimer)) {
        return;
    }
    // The newborn: its target's y, then x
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
}

// --- The dispatch and the report's rest ------------------------------------------------------------------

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

// The value a row an earlier one cut short would have compared: its cooldown, bite timer or lay timer, left
// as it was, or the nearest free puddle, the puddles as they were with none claimed. The first row of each
// state is always reached.
static float WouldHaveTested(MosquitoRowId row, const Mosquito& mosquito, Vec2 p0, const PocaList* pocas) {
    switch (row) {
    case ROW_WANDER_COOLS_DOWN:
    case ROW_FLEE_COOLS_DOWN:
        return mosquito.layCooldown;
    case ROW_WANDER_CLAIMS_PUDDLE:
    case ROW_FLEE_CLAIMS_PUDDLE:
        return NearestFreePuddle(p0, pocas);
    case ROW_ATTACK_BITES:
        return mosquito.biteTimer;
    case ROW_LAY_WAITS:
        return mosquito.layTimer;
    default:
        assert(false && "a state's first row went untested");
        return 0.0f;
    }
}

// An otherwise row stands right after the row it is the otherwise of: the same state, the same bound.
static constexpr bool OtherwiseRowsFollowTheirRow() {
    for (int row = 1; row < kMosquitoRowCount; row++) {
        const MosquitoRow& r = kMosquitoRows[row];
        const MosquitoRow& before = kMosquitoRows[row - 1];
        if (r.test == TEST_NOT_BELOW &&
            (before.test != TEST_BELOW || before.from != r.from || before.bound != r.bound)) {
            return false;
        }
    }
    return kMosquitoRows[0].test != TEST_NOT_BELOW;
}
static_assert(OtherwiseRowsFollowTheirRow(), "the report tells an otherwise row from the row before it");

// What the states leave unsaid, filled in after the dispatch: each row of the first state an earlier row cut
// short, with the value it would have compared; the otherwise of a row, tested with that row's value
// whenever it is; the state it ended in and the row taken; the puddle claimed or waited at; the newborn, at
// the tail of the list. `p0` is where the mosquito stood before the update.
static void TellTheRest(MosquitoReport* report, const Mosquito& mosquito, Vec2 p0, const MosquitoList* list,
                        const PocaList* pocas, const Rules& rules) {
    report->to = mosquito.state;
    for (int r = 0; r < kMosquitoRowCount; r++) {
        MosquitoRowId row = static_cast<MosquitoRowId>(r);
        RowCheck& check = report->rows[row];
        if (kMosquitoRows[row].from != report->from) {
            continue;
        }
        if (kMosquitoRows[row].test == TEST_NOT_BELOW) {
            const RowCheck& before = report->rows[row - 1];
            bool held = before.tested && RowFires(row, before.value, rules);
            check = RowCheck{before.value, RowBound(row, rules), before.tested, held, RowOff(row, rules)};
        } else if (!check.tested) {
            check = RowCheck{WouldHaveTested(row, mosquito, p0, pocas), RowBound(row, rules), false, false,
                             RowOff(row, rules)};
        }
    }
    report->row = RowTaken(*report);
    report->puddle = report->to == MOSQUITO_LAY ? mosquito.poca : nullptr;
    bool laid = report->from == MOSQUITO_LAY && report->rows[ROW_LAY_LAYS].held;
    report->newborn = laid ? list->last : nullptr;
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
    Vec2 p0 = NewVec2(mosquito->x, mosquito->y);
    Rows<true> rows{rules, report};
    Dispatch(mosquito, list, fps, maxStep, agente, pocas, rows);
    TellTheRest(report, *mosquito, p0, list, pocas, rules);
}

// --- The wings ------------------------------------------------------------------------------------------

void AnimateMosquitos(const Rules& rules) {
    for (Mosquito* mosquito = game.mosquitos->first; mosquito != nullptr; mosquito = mosquito->next) {
        mosquito->frame = AdvanceCycle(mosquito->frame, rules.wingRate, game.fps, 0.0f, kWingFrames);
    }
}
