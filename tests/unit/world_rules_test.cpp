// world_rules_test.cpp -- the rules record and its field table, and the behaviour playing by whatever record
// it is handed rather than by numbers of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "behaviour/frame_script.h"
#include "behaviour/mosquito_fsm.h"
#include "behaviour/spray.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"
#include "world/rules.h"

namespace {

// Checks the table that describes the rules record, then that the game plays by the record it is
// given. The table tests look fields up by name, write them with SetRule and read them back with
// RuleValue, on copies of kGameRules so that no case affects the next. The behaviour tests change
// a few rules and place a mosquito at a distance that the game's own record and the changed one
// judge differently. The last of them works on the global `game`, so it has to release that world
// itself.
TEST(RuleFields, EachRuleHasOneNameAndTheGamesValueLiesWithinItsBounds) {
    std::set<std::string> names;
    for (const RuleField& field : kRuleFields) {
        SCOPED_TRACE(field.name);
        // insert reports false in `second` when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(field.name).second) << "a second field of this name";
        EXPECT_EQ(FindRule(field.name), &field);
        EXPECT_GT(std::string(field.unit).size(), 0u);
        EXPECT_GT(std::string(field.meaning).size(), 0u);
        EXPECT_LT(field.lowest, field.highest);
        EXPECT_TRUE(RuleAccepts(field, RuleValue(kGameRules, field)));
    }
    EXPECT_EQ(FindRule("no such rule"), nullptr);
    EXPECT_EQ(FindRule("Detection"), nullptr) << "names are matched exactly";
}

TEST(RuleFields, SettingOneFieldChangesThatRuleAndNoOther) {
    // Every field is set in turn on a fresh copy and all the others are compared with the game's
    // values, so two entries that reach the same member would be caught.
    for (const RuleField& field : kRuleFields) {
        SCOPED_TRACE(field.name);
        Rules rules = kGameRules;
        ASSERT_TRUE(SetRule(rules, field, field.highest));
        EXPECT_EQ(RuleValue(rules, field), field.highest);
        for (const RuleField& other : kRuleFields) {
            if (&other != &field) {
                EXPECT_EQ(RuleValue(rules, other), RuleValue(kGameRules, other))
                    << other.name << " moved too";
            }
        }
    }
}

TEST(RuleFields, ValuesOutsideTheBoundsOrNotANumberAreRefusedAndLeaveTheRecord) {
    // Both lookups are dereferenced at once, so these two names must stay in the table.
    const RuleField& detection = *FindRule("detection");
    const RuleField& count = *FindRule("mosquitoesAtStart");
    struct Case {
        const char* what;
        const RuleField& field;
        double value;
    };
    // NaN compares false with both bounds, so a test for "below or above" alone would let it
    // through. The two count cases are numbers an int cannot hold: a fraction, and 1e12 against a
    // 32-bit limit of about 2.1e9.
    const Case cases[] = {
        {"below the lowest", detection, detection.lowest - 0.5},
        {"above the highest", detection, detection.highest + 0.5},
        {"not a number", detection, std::numeric_limits<double>::quiet_NaN()},
        {"infinite", detection, std::numeric_limits<double>::infinity()},
        {"a count that is not whole", count, 2.5},
        {"a count beyond int", count, 1e12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rules rules = kGameRules;
        EXPECT_FALSE(SetRule(rules, c.field, c.value));
        EXPECT_EQ(RuleValue(rules, c.field), RuleValue(kGameRules, c.field));
    }
    Rules rules = kGameRules;
    EXPECT_TRUE(SetRule(rules, detection, detection.lowest)) << "the bounds are included";
    EXPECT_TRUE(SetRule(rules, count, 3));
    EXPECT_EQ(rules.mosquitoesAtStart, 3);
}

// One wandering mosquito and the agent, apart by `gap`, updated once by `rules`.
int16_t StateAfterOneUpdate(const Rules& rules, float gap) {
    // The agent stands at the origin and the mosquito on the x axis, so `gap` is exactly their
    // distance.
    MosquitoList mosquitos;
    PocaList pocas;
    InitMosquitoList(&mosquitos);
    InitPocaList(&pocas);
    Agente* agente = NewAgente(0, 0, 0, 1, 0, 0, rules.fullGauge);
    Mosquito* m = NewMosquito(gap, 0, 0, 0, 1.9f, 0, rules.mosquitoLife);
    AddMosquito(&mosquitos, m);
    float maxStep = 0.0f;
    UpdateMosquito(m, &mosquitos, 60, maxStep, agente, &pocas, rules);
    // Read before the list is cleared, because clearing releases the mosquito. The agent was never
    // in a list and is deleted directly.
    int16_t state = m->state;
    ListClear(&mosquitos, RemoveMosquito);
    delete agente;
    return state;
}

TEST(HandedRules, TheMachineDetectsTheAgentAtTheRadiusOfTheRecordItIsHanded) {
    Rules farSighted = kGameRules;
    farSighted.detection = 2 * kGameRules.detection;
    // One and a half times the game's radius lies outside it but inside the doubled one, so only
    // the record handed in can decide the state.
    const float between = 1.5f * kGameRules.detection;
    EXPECT_EQ(StateAfterOneUpdate(kGameRules, between), MOSQUITO_WANDER);
    EXPECT_EQ(StateAfterOneUpdate(farSighted, between), MOSQUITO_ATTACK);
    EXPECT_EQ(StateAfterOneUpdate(farSighted, farSighted.detection), MOSQUITO_ATTACK) << "its bound included";
}

TEST(HandedRules, ANewGameAndTheSprayFollowTheRecordTheyAreHanded) {
    // Each value differs from the game's own (3 mosquitoes for 7, 2 puddles for 5, a gauge of 40
    // for 100), so a number taken from kGameRules instead would show.
    Rules rules = kGameRules;
    rules.mosquitoesAtStart = 3;
    rules.pocasAtStart = 2;
    rules.fullGauge = 40.0f;
    rules.mosquitoLife = 10.0f;
    rules.sprayReach = 2 * kGameRules.sprayReach;
    NewGame(rules);
    EXPECT_EQ(game.mosquitos->count, 3);
    EXPECT_EQ(game.pocas->count, 2);
    EXPECT_EQ(game.agentes->first->life, 40.0f);
    EXPECT_EQ(game.agentes->first->spray, 40.0f);
    // One mosquito beyond the game's reach but within this record's: the spray kills it in one frame
    Mosquito* m = game.mosquitos->first;
    EXPECT_EQ(m->life, 10.0f);
    m->x = game.agentes->first->x + 1.5f * kGameRules.sprayReach;
    m->y = game.agentes->first->y;
    // NewGame places mosquitoes at random, and one might start within the spray. Moving the others
    // to a far corner leaves a single possible kill, so the count must go from 3 to exactly 2.
    for (Mosquito* other = m->next; other != nullptr; other = other->next) {
        other->x = 1.9f;
        other->y = 1.9f;
    }
    // At 10 frames per second one frame uses a tenth of the per-second drain, which is the
    // sprayDrain / 10 expected below.
    game.fps = 10;
    ApplySpray(rules);
    // The killed mosquito leaves the list here, so `m` must not be read afterwards.
    EXPECT_EQ(game.mosquitos->count, 2);
    EXPECT_EQ(game.agentes->first->spray, 40.0f - kGameRules.sprayDrain / 10);
    ReleaseWorld();
}

}  // namespace
