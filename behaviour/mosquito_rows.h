// mosquito_rows.h -- the mosquito machine's transition table as data: one named row per way an update can
// go, with its states, the value it tests, the rule it tests it against, and its condition and actions in
// the game's own words. The machine decides through these rows, and companions show them.
//
// Within a state the rows stand in the order the update tests them. Throughout, P0 is where the mosquito
// stood when its update began. Each state's step comes between its rows: wander draws a new target, if its
// row says so, before stepping, and tests the rest after; attack and flee step first. The words name the
// rules they cite as {field} (a field of world/rules.h), so they read with the values of the rules in use.
//
// A row with words for when it is off is a switch (row.NAME in rules files, recordings, sweeps and web
// addresses), which a companion's rules may turn off (Rules::rowsOff); the game's rules keep every row on. A
// switched-off row is still measured and told, but never fires: the update goes on exactly as if its
// condition did not hold, testing the next row of its state, and where none is left the state goes on.
// The switches are the rows that change the state by a decision. The rows that keep the state are not:
// they are the state's own clocks and aims (a timer rising, the cooldown falling, a new target), and off
// they would stop a clock rather than close a way out. Nor is lay-no-puddle, the guard that keeps a laying
// mosquito that holds no puddle from laying at none.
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
    const char* whenOff;    // What the machine does with the row switched off; null for a row with no switch
};

// clang-format off
inline constexpr MosquitoRow kMosquitoRows[kMosquitoRowCount] = {
    {"wander-new-target", MOSQUITO_WANDER, MOSQUITO_WANDER, TEST_AT_MOST, &Rules::nearTarget,
     "the distance from P0 to its target", "its target is within {nearTarget}",
     "it draws a new random target, before its step", nullptr},
    {"wander-sees-agent", MOSQUITO_WANDER, MOSQUITO_ATTACK, TEST_AT_MOST, &Rules::detection,
     "the distance from P0 to the agent", "the agent is within {detection}",
     "it forgets any puddle",
     "a wandering mosquito never attacks: it goes on to its cooldown and the puddles as if the agent were out of sight"},
    {"wander-cools-down", MOSQUITO_WANDER, MOSQUITO_WANDER, TEST_ABOVE, nullptr,
     "its laying cooldown", "its laying cooldown is still running",
     "the cooldown falls {timerRate} a second", nullptr},
    {"wander-claims-puddle", MOSQUITO_WANDER, MOSQUITO_LAY, TEST_AT_MOST, &Rules::claimReach,
     "the distance from P0 to the nearest free puddle", "a free puddle is within {claimReach}",
     "it claims the first one in the list",
     "a wandering mosquito never claims a puddle, and wanders on"},
    {"attack-in-range", MOSQUITO_ATTACK, MOSQUITO_ATTACK, TEST_AT_MOST, &Rules::biteRange,
     "the distance from P0 to the agent", "the agent is within {biteRange}",
     "the bite timer rises {timerRate} a second", nullptr},
    {"attack-bites", MOSQUITO_ATTACK, MOSQUITO_FLEE, TEST_ABOVE, &Rules::biteTime,
     "the bite timer", "then the bite timer is above {biteTime}",
     "it bites: the agent loses {bite} life; a new random target; the bite timer back to 0",
     "an attacking mosquito never bites: its bite timer rises on while in range, and it attacks for ever"},
    {"flee-arrives", MOSQUITO_FLEE, MOSQUITO_WANDER, TEST_AT_MOST, &Rules::arrival,
     "the distance from P0 to its target", "its target is within {arrival}",
     "a new random target",
     "a fleeing mosquito never arrives: it keeps its target and flees on, and may still claim a puddle"},
    {"flee-cools-down", MOSQUITO_FLEE, MOSQUITO_FLEE, TEST_ABOVE, nullptr,
     "its laying cooldown", "then, arrived or not, its laying cooldown is still running",
     "the cooldown falls {timerRate} a second", nullptr},
    {"flee-claims-puddle", MOSQUITO_FLEE, MOSQUITO_LAY, TEST_AT_MOST, &Rules::claimReach,
     "the distance from P0 to the nearest free puddle", "a free puddle is within {claimReach}",
     "it claims the first one in the list",
     "a fleeing mosquito never claims a puddle, and flees on"},
    {"lay-no-puddle", MOSQUITO_LAY, MOSQUITO_WANDER, TEST_FLAG, nullptr,
     "whether it holds no puddle", "it holds no puddle",
     "nothing", nullptr},
    {"lay-waits", MOSQUITO_LAY, MOSQUITO_LAY, TEST_BELOW, &Rules::layTime,
     "the lay timer", "the lay timer is below {layTime}",
     "the lay timer rises {timerRate} a second", nullptr},
    {"lay-lays", MOSQUITO_LAY, MOSQUITO_WANDER, TEST_NOT_BELOW, &Rules::layTime,
     "the lay timer", "otherwise: the lay timer has reached {layTime}",
     "a newborn {newbornOffset} right of and above it; the puddle moves; cooldown {cooldownAfterLay}; "
     "the lay timer back to 0",
     "a laying mosquito never lays: its lay timer stops where the lay is due, and it stays at its puddle for ever"},
};
// clang-format on

// The bound a row holds its value against, by `rules`.
inline float RowBound(MosquitoRowId row, const Rules& rules) {
    float Rules::*bound = kMosquitoRows[row].bound;
    return bound != nullptr ? rules.*bound : 0.0f;
}

// Whether `rules` switch `row` off.
inline bool RowOff(MosquitoRowId row, const Rules& rules) {
    return (rules.rowsOff >> row & 1u) != 0;
}

// Whether `row` holds for `value` by `rules`, switched on or not: the comparison the row makes.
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

// Whether `row` fires for `value` by `rules`: it holds and is not switched off. The machine's one test of
// every row; the game's rules switch none off, and then it is the bare comparison and a bit test.
inline bool RowFires(MosquitoRowId row, float value, const Rules& rules) {
    return RowHolds(row, value, rules) && !RowOff(row, rules);
}

// --- The switches: one field of the rules' kind per row that can be switched off, named row.NAME ----------

static_assert(kMosquitoRowCount <= 32, "a row's switch is a bit of Rules::rowsOff");

constexpr int CountRowSwitches() {
    int count = 0;
    for (const MosquitoRow& row : kMosquitoRows) {
        count += row.whenOff != nullptr ? 1 : 0;
    }
    return count;
}
inline constexpr int kRowSwitchCount = CountRowSwitches();

// The switches' names, "row." and the row's, kept here so that the switches' fields can point at them
struct RowSwitchNames {
    char text[kMosquitoRowCount][40] = {};
};
constexpr RowSwitchNames MakeRowSwitchNames() {
    RowSwitchNames names;
    for (int row = 0; row < kMosquitoRowCount; row++) {
        const char* prefix = "row.";
        int at = 0;
        for (const char* c = prefix; *c != '\0'; c++) {
            names.text[row][at++] = *c;
        }
        for (const char* c = kMosquitoRows[row].name; *c != '\0' && at < 39; c++) {
            names.text[row][at++] = *c;
        }
    }
    return names;
}
inline constexpr RowSwitchNames kRowSwitchNames = MakeRowSwitchNames();

struct RowSwitchFields {
    RuleField field[kRowSwitchCount];
};
constexpr RowSwitchFields MakeRowSwitchFields() {
    RowSwitchFields switches{};
    int at = 0;
    for (int row = 0; row < kMosquitoRowCount; row++) {
        if (kMosquitoRows[row].whenOff != nullptr) {
            switches.field[at++] = RuleField{kRowSwitchNames.text[row],
                                             "on or off",
                                             kMosquitoRows[row].whenOff,
                                             0.0,
                                             1.0,
                                             RULE_SWITCH,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             static_cast<uint8_t>(row)};
        }
    }
    return switches;
}
// In row order; each field's bit is its row
inline constexpr RowSwitchFields kRowSwitches = MakeRowSwitchFields();

// The switch of that name ("row.attack-bites"), or null.
const RuleField* FindRowSwitch(const char* name);

// A row's switch, or null for a row that has none.
const RuleField* RowSwitchOf(MosquitoRowId row);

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
