// mosquito_rows.h -- the mosquito machine's transition table as data: one named row per way an update can
// go, with its states, the value it tests, the rule it tests it against, and its condition and actions in
// the game's own words. The machine decides through these rows, and companions show them.
//
// Within a state the rows stand in the order the update tests them. Throughout, P0 is where the mosquito
// stood when its update began. Each state's step comes between its rows: wander draws a new target, if its
// row says so, before stepping, and tests the rest after; attack and flee step first. The words name the
// rules they cite as {field} (a field of world/rules.h), so they read with the values of the rules in use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/mosquito.h"
#include "world/rules.h"

enum MosquitoRowId : uint8_t {
    ROW_WANDER_NEW_TARGET,
    ROW_WANDER_SEES_AGENT,
    ROW_WANDER_COOLS_DOWN,
    ROW_WANDER_CLAIMS_PUDDLE,
    ROW_ATTACK_IN_RANGE,
    ROW_ATTACK_BITES,
    ROW_FLEE_ARRIVES,
    ROW_FLEE_COOLS_DOWN,
    ROW_FLEE_CLAIMS_PUDDLE,
    ROW_LAY_NO_PUDDLE,
    ROW_LAY_WAITS,
    ROW_LAY_LAYS,
    kMosquitoRowCount,
    ROW_NONE = kMosquitoRowCount,  // An update in which no row held: the state goes on as it was
};

// How a row holds its value against its bound.
enum RowTest : uint8_t {
    TEST_AT_MOST,    // value <= bound
    TEST_ABOVE,      // value > bound
    TEST_BELOW,      // value < bound
    TEST_NOT_BELOW,  // !(value < bound): the "otherwise" of a TEST_BELOW row, whatever the value
    TEST_FLAG,       // value != 0, with no bound
};

struct MosquitoRow {
    const char* name;  // Its name in events and files: "wander-sees-agent"
    int16_t from, to;
    RowTest test;
    float Rules::*bound;    // The rule the value is held against; null: 0 (or none, for a flag)
    const char* measured;   // What the value is, in words
    const char* condition;  // When the row holds
    const char* actions;    // What it does then
};

// clang-format off
inline constexpr MosquitoRow kMosquitoRows[kMosquitoRowCount] = {
    {"wander-new-target", MOSQUITO_WANDER, MOSQUITO_WANDER, TEST_AT_MOST, &Rules::nearTarget,
     "the distance from P0 to its target", "its target is within {nearTarget}",
     "it draws a new random target, before its step"},
    {"wander-sees-agent", MOSQUITO_WANDER, MOSQUITO_ATTACK, TEST_AT_MOST, &Rules::detection,
     "the distance from P0 to the agent", "the agent is within {detection}",
     "it forgets any puddle"},
    {"wander-cools-down", MOSQUITO_WANDER, MOSQUITO_WANDER, TEST_ABOVE, nullptr,
     "its laying cooldown", "its laying cooldown is still running",
     "the cooldown falls {timerRate} a second"},
    {"wander-claims-puddle", MOSQUITO_WANDER, MOSQUITO_LAY, TEST_AT_MOST, &Rules::claimReach,
     "the distance from P0 to the nearest free puddle", "a free puddle is within {claimReach}",
     "it claims the first one in the list"},
    {"attack-in-range", MOSQUITO_ATTACK, MOSQUITO_ATTACK, TEST_AT_MOST, &Rules::biteRange,
     "the distance from P0 to the agent", "the agent is within {biteRange}",
     "the bite timer rises {timerRate} a second"},
    {"attack-bites", MOSQUITO_ATTACK, MOSQUITO_FLEE, TEST_ABOVE, &Rules::biteTime,
     "the bite timer", "then the bite timer is above {biteTime}",
     "it bites: the agent loses {bite} life; a new random target; the bite timer back to 0"},
    {"flee-arrives", MOSQUITO_FLEE, MOSQUITO_WANDER, TEST_AT_MOST, &Rules::arrival,
     "the distance from P0 to its target", "its target is within {arrival}",
     "a new random target"},
    {"flee-cools-down", MOSQUITO_FLEE, MOSQUITO_FLEE, TEST_ABOVE, nullptr,
     "its laying cooldown", "then, arrived or not, its laying cooldown is still running",
     "the cooldown falls {timerRate} a second"},
    {"flee-claims-puddle", MOSQUITO_FLEE, MOSQUITO_LAY, TEST_AT_MOST, &Rules::claimReach,
     "the distance from P0 to the nearest free puddle", "a free puddle is within {claimReach}",
     "it claims the first one in the list"},
    {"lay-no-puddle", MOSQUITO_LAY, MOSQUITO_WANDER, TEST_FLAG, nullptr,
     "whether it holds no puddle", "it holds no puddle",
     "nothing"},
    {"lay-waits", MOSQUITO_LAY, MOSQUITO_LAY, TEST_BELOW, &Rules::layTime,
     "the lay timer", "the lay timer is below {layTime}",
     "the lay timer rises {timerRate} a second"},
    {"lay-lays", MOSQUITO_LAY, MOSQUITO_WANDER, TEST_NOT_BELOW, &Rules::layTime,
     "the lay timer", "otherwise: the lay timer has reached {layTime}",
     "a newborn {newbornOffset} right of and above it; the puddle moves; cooldown {cooldownAfterLay}; "
     "the lay timer back to 0"},
};
// clang-format on

// The bound a row holds its value against, by `rules`.
inline float RowBound(MosquitoRowId row, const Rules& rules) {
    float Rules::*bound = kMosquitoRows[row].bound;
    return bound != nullptr ? rules.*bound : 0.0f;
}

// Whether `row` holds for `value` by `rules`: the machine's one test of every row.
inline bool RowHolds(MosquitoRowId row, float value, const Rules& rules) {
    float bound = RowBound(row, rules);
    switch (kMosquitoRows[row].test) {
    case TEST_AT_MOST:
        return value <= bound;
    case TEST_ABOVE:
        return value > bound;
    case TEST_BELOW:
        return value < bound;
    case TEST_NOT_BELOW:
        return !(value < bound);
    case TEST_FLAG:
        return value != 0.0f;
    }
    return false;
}

// The row of that name, or ROW_NONE.
MosquitoRowId FindMosquitoRow(const char* name);

// The field of the rules a row tests, or null for one held against 0 or none.
const RuleField* RowBoundField(MosquitoRowId row);

// Words with every {field} replaced by that rule's value in `rules` (distances with at least two
// decimals, "0.40"; other values as short as they read back exactly), NUL-terminated, cut to `size`.
// An unknown field stays as it is written. Returns the length written.
size_t FormatRuleWords(const char* words, const Rules& rules, char* text, size_t size);

// A rule's value as the words show it.
size_t FormatRuleValue(const RuleField& field, const Rules& rules, char* text, size_t size);
