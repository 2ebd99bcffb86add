// steering.h -- SteerStep, the one movement rule of the agent and the mosquitoes: a pull toward a target,
// pushes away from the records of some lists, a cap per frame, a heading from the step, then the move.
#pragma once

#include <cstdint>
#include <type_traits>

#include "behaviour/per_frame.h"
#include "world/list.h"
#include "world/rules.h"
#include "world/vec2.h"

// The cap of one step at the measured frame rate: every step, the agent's and each mosquito's, is capped at
// the one top speed.
inline float MaxStep(const Rules& rules, int32_t fps) {
    return PerFrame(rules.topSpeed, fps);
}

// Far beyond any cap (maxStep is rules.topSpeed over a frame rate of at least 1, and the rules accept no top
// speed anywhere near this), so it never changes a step taken in play; it keeps a term from a record a
// hair's breadth away finite, and the sum of as many such terms as memory could hold too.
constexpr float kLargestTerm = 1.0e30f;  // world units per frame

// How the pull toward the target depends on the distance d to it, per frame.
enum PullLaw {
    PULL_RISING,   // k * d^1.5: slows down near the target
    PULL_FALLING,  // k / d^1.5: speeds up near the target, up to the cap
};

// A pull: its law and its strength k, the pull at distance 1 in world units per frame.
struct Pull {
    PullLaw law;
    double k;
};

// The two pulls of the rules: the agent's and a wandering or fleeing mosquito's, and an attacking one's.
inline Pull RisingPull(const Rules& rules) {
    return Pull{PULL_RISING, rules.risingPull};
}
inline Pull FallingPull(const Rules& rules) {
    return Pull{PULL_FALLING, rules.fallingPull};
}

// Records that push the moving entity away: from `first` along `next`, up to but not including `end`,
// each pushing with magnitude k / e^4 at distance e. The entity itself is skipped when it is among them.
template <typename Record> struct PushGroup {
    const Record* first;
    const Record* end;
    double k;  // Push at distance 1, world units per frame
};

// Every record of a list pushes, however far away it stands.
template <typename Record> PushGroup<Record> EveryRecordOf(const List<Record>* list, double k) {
    return PushGroup<Record>{list != nullptr ? list->first : nullptr, nullptr, k};
}

// One record alone pushes (the agent pushing a fleeing mosquito).
template <typename Record> PushGroup<Record> OneRecord(const Record* record, double k) {
    return PushGroup<Record>{record, record != nullptr ? record->next : nullptr, k};
}

// What a step hands back to the state that took it.
struct SteerResult {
    float d;  // Distance from the position before the move to the target
    float L;  // Length of the summed step before the cap
};

// What a step applied, world units per frame, for its watchers (the lab draws these vectors): exactly what
// moved the entity.
struct StepReport {
    float d = 0.0f;  // As SteerResult's
    float L = 0.0f;
    Vec2 from = {0.0f, 0.0f};  // Where the entity stood before the move
    Vec2 pull = {0.0f, 0.0f};  // The pull toward the target
    Vec2 push = {0.0f, 0.0f};  // Every push together: the sum less the pull, as the sum holds them
    Vec2 sum = {0.0f, 0.0f};   // The pull and the pushes, summed in their order: the step before the cap
    Vec2 step = {0.0f, 0.0f};  // After the cap: what was added to the position
    bool capped = false;       // L was above maxStep
};

// The pull's magnitude at distance d; 0 at d = 0, where the falling pull has no direction to take.
float PullMagnitude(Pull pull, float d);

// The magnitude k / e^4 of a push from distance e; 0 at e = 0, where the push has no direction.
float PushMagnitude(double k, float e);

// The step itself from the summed pull and pushes: capped at maxStep, a sum of exactly maxStep kept.
Vec2 CapStep(Vec2 sum, float L, float maxStep);

// The sprite's heading for a step, in degrees: the step's polar angle plus a quarter turn.
float StepHeading(Vec2 step);

// The push on an entity standing at `at` from a record standing at `from`, as the sum takes it.
inline Vec2 PushTerm(Vec2 at, Vec2 from, double k) {
    Vec2 away = Vec2FromTo(from, at);
    float e = Vec2Length(away);
    NormalizeVec2(away);
    ScaleVec2(away, PushMagnitude(k, e));
    return away;
}

// The pull toward `target` on an entity standing at `at`, and in `d` the distance to the target: where every
// step's sum begins.
inline Vec2 PullToward(Vec2 at, Vec2 target, Pull pull, float* d) {
    Vec2 sum = Vec2FromTo(at, target);
    *d = Vec2Length(sum);
    NormalizeVec2(sum);
    ScaleVec2(sum, PullMagnitude(pull, *d));
    return sum;
}

// Adds the push of every record of `group` on the entity standing at `at`, in list order.
template <typename Entity, typename Record>
void AddPushes(Vec2& sum, Vec2 at, const Entity* entity, PushGroup<Record> group) {
    for (const Record* record = group.first; record != group.end && record != nullptr;
         record = record->next) {
        // The entity is recognised by identity, so a record that happens to stand on it still pushes
        if (static_cast<const void*>(record) == static_cast<const void*>(entity)) {
            continue;
        }
        Vec2 away = PushTerm(at, NewVec2(record->x, record->y), group.k);
        sum = AddVec2(sum, away);
        FreeVec2(away);
    }
}

// What a step tells of itself in the game: nothing, at no cost.
struct NoReport {};

// One step of `entity` (an Agente or a Mosquito: anything with x, y and angle) toward `target`, pushed by
// the groups in the order given. Writes the entity's angle, x and y; returns d and L. Handed a StepReport
// (`Told`), it also says there what it applied; the step is the same either way, and with NoReport (the
// game's, through SteerStep) not one instruction goes to telling.
template <typename Told, typename Entity, typename... Groups>
SteerResult TellingSteerStep(Entity* entity, Vec2 target, Pull pull, float maxStep, Told* told,
                             Groups... groups) {
    Vec2 at = NewVec2(entity->x, entity->y);
    float d = 0.0f;
    Vec2 sum = PullToward(at, target, pull, &d);
    Vec2 pulled = sum;
    // The groups push in the order the caller lists them; the sum is in float, so the order shows
    (AddPushes(sum, at, entity, groups), ...);
    float L = Vec2Length(sum);
    Vec2 step = CapStep(sum, L, maxStep);
    entity->angle = StepHeading(step);
    entity->x = entity->x + step.x;
    entity->y = entity->y + step.y;
    if constexpr (std::is_same_v<Told, StepReport>) {
        *told =
            StepReport{d, L, at, pulled, NewVec2(sum.x - pulled.x, sum.y - pulled.y), sum, step, L > maxStep};
    }
    FreeVec2(sum);
    FreeVec2(step);
    return SteerResult{d, L};
}

template <typename Entity, typename... Groups>
SteerResult SteerStep(Entity* entity, Vec2 target, Pull pull, float maxStep, Groups... groups) {
    return TellingSteerStep(entity, target, pull, maxStep, static_cast<NoReport*>(nullptr), groups...);
}
