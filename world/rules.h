// rules.h -- every number of the game's rules in one record, with the one constant record the game runs by.
// It lives in world/ because a new game reads its populations from it and behaviour/ reads the rest, and
// behaviour builds on world, never the other way round; like the rest of world/ it needs no GL.
//
// Each rule is one row of the table below: its type (as the arithmetic takes it, so the game stays what it
// was to the bit), its field, the game's value, its unit, the lowest and highest value a companion accepts
// (a slider's ends, the limits a rules file is checked against) and its meaning. The field's name is also
// its text name, in `name = value` rules files and in web addresses (`?detection=0.6`), so renaming a field
// changes those formats. Rates "per second" are applied per frame as the rate over the measured fps; the
// pull and push strengths are per frame, as only the top speed follows the frame rate.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

// clang-format off
#define TAVREL_RULES(RULE)                                                                                   \
    /* The steering step: the pull toward the target, the pushes away from others, the cap */                \
    RULE(float,   topSpeed,         1.5f,   "world units per second",      0.01, 20.0,                       \
         "every step of the agent and of each mosquito is capped at this over the frame rate")               \
    RULE(double,  risingPull,       0.01,   "world units per frame",       0.0,  1.0,                        \
         "the pull of the agent and of a wandering or fleeing mosquito: this times d^1.5 at distance d")     \
    RULE(double,  fallingPull,      0.015,  "world units per frame",       0.0,  1.0,                        \
         "the pull of an attacking mosquito: this over d^1.5 at distance d, stronger as it nears")           \
    RULE(double,  mosquitoPush,     4e-7,   "world units per frame",       0.0,  1e-4,                       \
         "the push of every other mosquito on a moving mosquito: this over e^4 at distance e")               \
    RULE(double,  fleePush,         1.2e-6, "world units per frame",       0.0,  1e-4,                       \
         "the push of the agent on a fleeing mosquito: this over e^4 at distance e")                         \
    RULE(double,  agentePush,       4e-7,   "world units per frame",       0.0,  1e-4,                       \
         "the push of every other agent on a walking agent: this over e^4 at distance e")                    \
    RULE(double,  pocaPush,         4e-7,   "world units per frame",       0.0,  1e-4,                       \
         "the push of every puddle on a walking agent: this over e^4 at distance e")                         \
    /* The mosquito's machine */                                                                             \
    RULE(float,   nearTarget,       0.2f,   "world units",                 0.0,  4.0,                        \
         "a wandering mosquito whose target is this near, before its step, draws a new one")                 \
    RULE(float,   detection,        0.4f,   "world units",                 0.0,  4.0,                        \
         "a wandering mosquito this near the agent, measured before its step, attacks")                      \
    RULE(float,   biteRange,        0.2f,   "world units",                 0.0,  4.0,                        \
         "an attacking mosquito this near the agent, before its step, counts time toward a bite")            \
    RULE(float,   arrival,          0.2f,   "world units",                 0.0,  4.0,                        \
         "a fleeing mosquito this near its target, before its step, is safe and wanders again")              \
    RULE(float,   claimReach,       0.2f,   "world units",                 0.0,  4.0,                        \
         "a mosquito whose cooldown has run out claims the first free puddle this near to lay at")           \
    RULE(float,   timerRate,        20.0f,  "per second",                  0.0,  1000.0,                     \
         "how fast the lay and bite timers rise and the laying cooldown falls")                              \
    RULE(float,   layTime,          50.0f,  "timer units",                 0.0,  10000.0,                    \
         "the lay timer at which the eggs are laid")                                                         \
    RULE(float,   biteTime,         10.0f,  "timer units",                 0.0,  10000.0,                    \
         "the bite timer that must be exceeded for a bite")                                                  \
    RULE(float,   bite,             5.0f,   "life",                        0.0,  1000.0,                     \
         "the life one bite takes from the agent")                                                           \
    RULE(float,   cooldownAfterLay, 100.0f, "timer units",                 0.0,  10000.0,                    \
         "the laying cooldown a mosquito starts with after laying")                                          \
    RULE(float,   newbornOffset,    0.1f,   "world units",                 -1.0, 1.0,                        \
         "a newborn appears this far right of and above its parent")                                         \
    RULE(float,   wingRate,         12.0f,  "pictures per second",         0.0,  120.0,                      \
         "the wing animation of every mosquito")                                                             \
    /* The agent */                                                                                          \
    RULE(float,   walkRate,         12.0f,  "pictures per second",         0.0,  120.0,                      \
         "the walk animation of the agent")                                                                  \
    RULE(float,   goalSpinRate,     230.0f, "degrees per second",          -3600.0, 3600.0,                  \
         "the goal marker's turn; the spray cloud turns twice as fast")                                      \
    RULE(float,   goalSpinWrap,     359.0f, "degrees",                     1.0,  360.0,                      \
         "the goal marker's turn past this either way is brought back by this much (by 359, not a full turn)") \
    RULE(double,  walkingStep,      0.016,  "world units per second",      0.0,  20.0,                       \
         "a summed step (before the cap) shorter than this over the frame rate is standing still")           \
    RULE(float,   lifeRefillRate,   20.0f,  "life per second",             0.0,  1000.0,                     \
         "how fast the hospital area refills the agent's life")                                              \
    RULE(float,   sprayRefillRate,  20.0f,  "charge per second",           0.0,  1000.0,                     \
         "how fast the ammunition area refills the agent's spray")                                           \
    RULE(float,   fullGauge,        100.0f, "life or charge",              1.0,  10000.0,                    \
         "the agent's life and spray at the start of a game, and the most a refill brings them to")          \
    /* The spray */                                                                                          \
    RULE(float,   sprayDrain,       40.0f,  "charge per second",           0.0,  10000.0,                    \
         "how fast spraying drains the agent's spray, with no lower limit")                                  \
    RULE(float,   sprayReach,       0.2f,   "world units",                 0.0,  4.0,                        \
         "a mosquito this near the agent is hit by the spray")                                               \
    RULE(float,   sprayDamage,      400.0f, "life per second",             0.0,  100000.0,                   \
         "the life the spray takes from each mosquito in reach; at 0 or below it is removed")                \
    /* A new game */                                                                                         \
    RULE(int32_t, mosquitoesAtStart, 7,     "mosquitoes",                  0.0,  10000.0,                    \
         "the mosquitoes of a new game")                                                                     \
    RULE(int32_t, pocasAtStart,     5,      "puddles",                     0.0,  1000.0,                     \
         "the puddles of a new game; laying replaces one, so there are always as many")                      \
    RULE(float,   mosquitoLife,     100.0f, "life",                        0.01, 100000.0,                   \
         "the life of every mosquito, of a new game and newborn")                                            \
    RULE(float,   agenteStart,      0.01f,  "world units",                 -2.0, 2.0,                        \
         "the agent of a new game stands this far right of and above the centre")
// clang-format on

struct Rules {
#define TAVREL_RULE_MEMBER(type, field, game, unit, lowest, highest, meaning) type field = game;
    TAVREL_RULES(TAVREL_RULE_MEMBER)
#undef TAVREL_RULE_MEMBER
    // The rows of the mosquito machine switched off, bit i for row i of its table: the behaviour names and
    // tests them (behaviour/mosquito_rows.h), world/ only holds the set. The game switches none off.
    uint32_t rowsOff = 0;
};

// The rules the game plays by, and the only ones: it has no way to run by others. Companions (the lab's
// what-if rules, sweeps) hand the behaviour another record.
inline constexpr Rules kGameRules{};

// --- The field table: one row per rule, for companions that name, show, read or check rules
// -----------------

enum RuleType : uint8_t {
    RULE_FLOAT,
    RULE_DOUBLE,
    RULE_INT,
    RULE_SWITCH,  // One bit of `rowsOff`, valued 1 on and 0 off; its fields are the behaviour's (row
                  // switches)
};

struct RuleField {
    const char* name;  // The field's own name, and its text name in files and addresses
    const char* unit;
    const char* meaning;
    double lowest, highest;  // Bounds included
    RuleType type;
    // The one member of the three that matches `type`; the others are null (all three for a switch)
    float Rules::*asFloat;
    double Rules::*asDouble;
    int32_t Rules::*asInt;
    uint8_t bit = 0;  // A switch's bit of `rowsOff`
};

constexpr RuleField MakeRuleField(const char* name, float Rules::*member, const char* unit, double lowest,
                                  double highest, const char* meaning) {
    return RuleField{name, unit, meaning, lowest, highest, RULE_FLOAT, member, nullptr, nullptr, 0};
}
constexpr RuleField MakeRuleField(const char* name, double Rules::*member, const char* unit, double lowest,
                                  double highest, const char* meaning) {
    return RuleField{name, unit, meaning, lowest, highest, RULE_DOUBLE, nullptr, member, nullptr, 0};
}
constexpr RuleField MakeRuleField(const char* name, int32_t Rules::*member, const char* unit, double lowest,
                                  double highest, const char* meaning) {
    return RuleField{name, unit, meaning, lowest, highest, RULE_INT, nullptr, nullptr, member, 0};
}

inline constexpr RuleField kRuleFields[] = {
#define TAVREL_RULE_ROW(type, field, game, unit, lowest, highest, meaning)                                   \
    MakeRuleField(#field, &Rules::field, unit, lowest, highest, meaning),
    TAVREL_RULES(TAVREL_RULE_ROW)
#undef TAVREL_RULE_ROW
};
inline constexpr size_t kRuleCount = sizeof kRuleFields / sizeof kRuleFields[0];

// The field of that text name, or null.
inline const RuleField* FindRule(const char* name) {
    for (const RuleField& field : kRuleFields) {
        if (std::strcmp(field.name, name) == 0) {
            return &field;
        }
    }
    return nullptr;
}

// A rule's value, widened to double (exactly, for each of the three types).
inline double RuleValue(const Rules& rules, const RuleField& field) {
    switch (field.type) {
    case RULE_FLOAT:
        return static_cast<double>(rules.*field.asFloat);
    case RULE_DOUBLE:
        return rules.*field.asDouble;
    case RULE_INT:
        return static_cast<double>(rules.*field.asInt);
    case RULE_SWITCH:
        return (rules.rowsOff >> field.bit & 1u) != 0 ? 0.0 : 1.0;
    }
    return 0.0;
}

// Whether `value` is within the field's bounds (and, for a count, whole; for a switch, 1 or 0): what a
// companion may set. A float rule holds the float nearest the value, and is checked as that float against the
// floats nearest its bounds: a bound no float holds (0.01) takes the float nearest it, so every value a rule
// holds is accepted again when it is set from what it holds (a recording's, a sweep's, a panel's).
inline bool RuleAccepts(const RuleField& field, double value) {
    if (field.type == RULE_SWITCH) {
        return value == 0.0 || value == 1.0;
    }
    if (field.type == RULE_FLOAT) {
        // Past the float's range (and NaN) no float is near: refused before it is rounded
        if (!(value >= -FLT_MAX && value <= FLT_MAX)) {
            return false;
        }
        float held = static_cast<float>(value);
        return held >= static_cast<float>(field.lowest) && held <= static_cast<float>(field.highest);
    }
    bool inBounds = value >= field.lowest && value <= field.highest;
    return inBounds && (field.type != RULE_INT || value == static_cast<double>(static_cast<int32_t>(value)));
}

// Sets a rule from a value RuleAccepts, rounded to the field's type; a zero is held as 0, never -0, so that
// one value has one text. False, with the record untouched, for one it refuses: every caller says so, or
// gives a value it has seen accepted.
[[nodiscard]] inline bool SetRule(Rules& rules, const RuleField& field, double value) {
    if (!RuleAccepts(field, value)) {
        return false;
    }
    value = value == 0.0 ? 0.0 : value;
    switch (field.type) {
    case RULE_FLOAT: {
        float held = static_cast<float>(value);
        rules.*field.asFloat = held == 0.0f ? 0.0f : held;
        break;
    }
    case RULE_DOUBLE:
        rules.*field.asDouble = value;
        break;
    case RULE_INT:
        rules.*field.asInt = static_cast<int32_t>(value);
        break;
    case RULE_SWITCH:
        rules.rowsOff = value != 0.0 ? rules.rowsOff & ~(1u << field.bit) : rules.rowsOff | 1u << field.bit;
        break;
    }
    return true;
}
