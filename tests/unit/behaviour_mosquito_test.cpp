// behaviour_mosquito_test.cpp -- the mosquito's machine state by state: wandering and detection, the
// puddle search, the chase and the bite, fleeing, laying, the wing animation, and what an update reports of
// the rows of the machine it went by.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "behaviour/mosquito_fsm.h"
#include "behaviour/per_frame.h"
#include "tests/support/list_check.h"
#include "tests/support/scripted_random.h"
#include "world/game_state.h"

namespace {

// Draws that make geraCoord give exactly `value` (a multiple of 0.0001 within (-2, 2)).
std::vector<int> Coord(float value) {
    // Rounding matters: the product of a float and 10000 may land just below the whole number, and
    // a plain cast would then lose one unit. The sign travels as a second draw, so -0.25 becomes
    // {2500, 1} and 0 becomes {0, 0}.
    int magnitude = static_cast<int>(std::lround(std::fabs(value) * 10000));
    return {magnitude, value < 0 ? 1 : 0};
}

// Each value takes two draws, so a test that expects n coordinates to be used expects
// ScriptedRandom::taken() to be 2n. The order of the values is the order in which the code under
// test asks for them, which is not the same everywhere: a new target is drawn x first, a newborn's
// target and a new puddle y first.
std::vector<int> Coords(std::initializer_list<float> values) {
    std::vector<int> draws;
    for (float v : values) {
        std::vector<int> pair = Coord(v);
        draws.insert(draws.end(), pair.begin(), pair.end());
    }
    return draws;
}

// Mosquitoes, puddles and one agent of the test's own, updated at 10 fps unless a test says otherwise.
struct Swarm : ::testing::Test {
    // The agent starts in a far corner so that mosquitoes placed around the origin do not detect
    // it; a test that wants a meeting moves the agent itself.
    void SetUp() override {
        InitMosquitoList(&mosquitos);
        InitPocaList(&pocas);
        agente = NewAgente(-1.5f, -1.5f, 0, 1, 0, 0, kGameRules.fullGauge);
    }
    // Several tests call this and then SetUp inside a loop to get a fresh world for each case, so
    // it has to leave both lists empty and ready to be set up again. Resetting `game` matters for
    // the wing tests, which point game.mosquitos at this fixture's own list. fps and maxStep are
    // not touched here and keep their values from case to case.
    void TearDown() override {
        ListClear(&mosquitos, RemoveMosquito);
        ListClear(&pocas, RemovePoca);
        delete agente;
        game = GameState{};
    }
    // The constructor takes no state, so it is set afterwards. The list owns the mosquito from
    // here on; the returned pointer serves only until the mosquito is removed.
    Mosquito* Add(float x, float y, int16_t state, float targetX, float targetY) {
        Mosquito* m = NewMosquito(x, y, 0, 0, targetX, targetY, kGameRules.mosquitoLife);
        m->state = state;
        AddMosquito(&mosquitos, m);
        return m;
    }
    Poca* Puddle(float x, float y, uint8_t occupied = 0) {
        Poca* poca = NewPoca(x, y);
        poca->occupied = occupied;
        AddPoca(&pocas, poca);
        return poca;
    }
    // Passes no report, so the tests that use this helper judge the update by the world it leaves
    // behind. The update writes maxStep, which is why the tests can read the cap back afterwards.
    void Update(Mosquito* m) { UpdateMosquito(m, &mosquitos, fps, maxStep, agente, &pocas, kGameRules); }
    MosquitoList mosquitos;
    PocaList pocas;
    Agente* agente = nullptr;
    int32_t fps = 10;
    float maxStep = 0.0f;
};

// The mosquito stands at the origin and its target lies on the x axis, so targetX is also the
// distance and the new x is also the length of the step. A replaced target costs four draws, two
// for each coordinate, and a kept one costs none.
TEST_F(Swarm, WanderReplacesATargetWithinReachAndStepsTowardTheNewOne) {
    struct Case {
        const char* what;
        float targetX;
        int drawsTaken;
        float targetAfterX;
    };
    const Case cases[] = {
        {"a target exactly nearTarget away is replaced by (1, 0)", kGameRules.nearTarget, 4, 1.0f},
        {"a target 0.21 away is kept", 0.21f, 0, 0.21f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRandom script(Coords({1.0f, 0.0f}));
        Mosquito* m = Add(0, 0, MOSQUITO_WANDER, c.targetX, 0);
        Update(m);
        EXPECT_EQ(ScriptedRandom::taken(), c.drawsTaken);
        EXPECT_EQ(m->targetX, c.targetAfterX);
        EXPECT_EQ(m->targetY, 0.0f);
        // One step of the rising pull toward the target it now has
        EXPECT_FLOAT_EQ(m->x,
                        static_cast<float>(kGameRules.risingPull * std::pow(double{c.targetAfterX}, 1.5)));
        // The step cap for 10 fps, written by the update itself; the fixture starts it at 0.
        EXPECT_FLOAT_EQ(maxStep, 0.15f);
        RemoveMosquito(&mosquitos, m);
    }
}

// Detection and the step happen in the same update, so each case sends the step the opposite way
// from what the distance says. If the distance were taken after the step, the first case would
// miss the agent and the third would attack. The cooldown tells the two outcomes apart as well: it
// falls by 2 at 10 fps, from 5 to 3, but stays at 5 when the mosquito turns to attack.
TEST_F(Swarm, DetectionIsMeasuredFromWhereTheUpdateBegan) {
    struct Case {
        const char* what;
        float x, targetX;
        int16_t state;
        float cooldownAfter;
    };
    const Case cases[] = {
        {"exactly the detection radius away attacks though the step leads away", kGameRules.detection, 1.9f,
         MOSQUITO_ATTACK, 5.0f},
        {"0.41 away keeps wandering and cools down", 0.41f, 1.9f, MOSQUITO_WANDER, 3.0f},
        {"0.01 beyond it keeps wandering though the step leads within it", kGameRules.detection + 0.01f,
         -1.9f, MOSQUITO_WANDER, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agente->x = 0.0f;
        agente->y = 0.0f;
        Mosquito* m = Add(c.x, 0, MOSQUITO_WANDER, c.targetX, 0);
        m->layCooldown = 5.0f;
        Update(m);
        EXPECT_EQ(m->state, c.state);
        EXPECT_EQ(m->layCooldown, c.cooldownAfter);
        EXPECT_EQ(m->poca, nullptr);
        // Without a real step the cases would prove nothing about the order of measuring and
        // moving.
        EXPECT_NE(m->x, c.x) << "it took its step first";
        RemoveMosquito(&mosquitos, m);
    }
}

// The first update takes 2 from 0.5 and ends there, although a free puddle lies right under the
// mosquito: an update that cools down does not also search. The cooldown is not clamped at 0,
// hence -1.5. The first step is at most 0.15 long, so the second update still begins within reach
// of the puddle.
TEST_F(Swarm, CooldownRunningOutLooksForAPuddleOnlyInTheNextUpdate) {
    Poca* poca = Puddle(0, 0);
    Mosquito* m = Add(0, 0, MOSQUITO_WANDER, 1.5f, 0);
    m->layCooldown = 0.5f;
    Update(m);
    EXPECT_FLOAT_EQ(m->layCooldown, -1.5f);
    EXPECT_EQ(m->state, MOSQUITO_WANDER);
    EXPECT_EQ(poca->occupied, 0);
    Update(m);
    EXPECT_EQ(m->state, MOSQUITO_LAY);
    EXPECT_EQ(m->poca, poca);
    EXPECT_EQ(poca->occupied, 1);
}

// List order decides, not distance: in the first case the puddle at 0.1 wins over the nearer one
// at 0.05 because it comes earlier. The cooldown is 0 from the start, so the very first update
// searches.
TEST_F(Swarm, ClaimsTheFirstFreePuddleWithinReachOfWhereItBegan) {
    struct Case {
        const char* what;
        std::vector<float> puddleX;  // all at y = 0, in list order
        std::vector<uint8_t> occupied;
        int claimed;  // index, or -1 for none
    };
    const Case cases[] = {
        {"of two free puddles within reach the earlier one", {0.1f, 0.05f}, {0, 0}, 0},
        {"an occupied puddle is passed over for a later free one", {0.05f, 0.1f}, {1, 0}, 1},
        {"a free puddle out of reach is passed over", {0.3f, 0.15f}, {0, 0}, 1},
        {"one exactly the claim reach away is within it", {kGameRules.claimReach}, {0}, 0},
        {"with none free nothing changes", {0.05f, 0.1f}, {1, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puddles stay in the list and keep their occupied mark, so each case needs a world of its
        // own.
        TearDown();
        SetUp();
        std::vector<Poca*> made;
        for (size_t i = 0; i < c.puddleX.size(); i++) {
            made.push_back(Puddle(c.puddleX[i], 0, c.occupied[i]));
        }
        // Its target lies to the left, so its step leads away from every puddle
        Mosquito* m = Add(0, 0, MOSQUITO_WANDER, -1.5f, 0);
        // The second update checks that the outcome lasts: a mosquito that has claimed a puddle
        // keeps that one and takes no other, and one that found none free goes on wandering.
        for (int update = 0; update < 2; update++) {
            Update(m);
            if (c.claimed < 0) {
                EXPECT_EQ(m->state, MOSQUITO_WANDER);
                EXPECT_EQ(m->poca, nullptr);
            } else {
                EXPECT_EQ(m->state, MOSQUITO_LAY);
                EXPECT_EQ(m->poca, made[static_cast<size_t>(c.claimed)]);
            }
        }
        for (size_t i = 0; i < made.size(); i++) {
            // Only the claimed puddle may change; every other one must keep the mark it was made
            // with.
            EXPECT_EQ(made[i]->occupied, static_cast<int>(i) == c.claimed ? 1 : c.occupied[i])
                << "puddle " << i;
        }
    }
}

// Time in range adds 2 per update at 10 fps and the bite needs more than 10. After five updates
// the timer is exactly 10, which is not enough; the sixth makes it 12. The bite then takes 5 from
// the agent's life, sets the timer back to 0 and draws a flee target, x before y.
TEST_F(Swarm, AttackBitesOnTheSixthUpdateInRangeAtTenFps) {
    ScriptedRandom script(Coords({1.5f, -1.0f}));
    agente->x = 0.0f;
    agente->y = 0.0f;
    Mosquito* m = Add(0.1f, 0, MOSQUITO_ATTACK, 0, 0);
    for (int update = 1; update <= 5; update++) {
        Update(m);
        EXPECT_EQ(m->biteTimer, 2.0f * update);
        EXPECT_EQ(m->state, MOSQUITO_ATTACK);
        EXPECT_EQ(agente->life, 100.0f);
    }
    Update(m);
    EXPECT_EQ(agente->life, 95.0f);
    EXPECT_EQ(m->state, MOSQUITO_FLEE);
    EXPECT_EQ(m->biteTimer, 0.0f);
    EXPECT_EQ(m->targetX, 1.5f);
    EXPECT_EQ(m->targetY, -1.0f);
}

// The timer is raised first and compared afterwards, with a strict comparison. Starting at 8
// therefore gives exactly 10 and no bite, while 8.5 gives 10.5 and one.
TEST_F(Swarm, BiteComesOnlyAboveTen) {
    struct Case {
        const char* what;
        float biteTimer;
        float life;
        int16_t state;
    };
    const Case cases[] = {
        {"8 + 2 = 10 does not bite", 8.0f, 100.0f, MOSQUITO_ATTACK},
        {"8.5 + 2 = 10.5 bites", 8.5f, 95.0f, MOSQUITO_FLEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRandom script;
        agente->x = 0.0f;
        agente->y = 0.0f;
        // The agent is shared by the cases, so the life taken by an earlier bite has to be
        // restored.
        agente->life = 100.0f;
        Mosquito* m = Add(0.1f, 0, MOSQUITO_ATTACK, 0, 0);
        m->biteTimer = c.biteTimer;
        Update(m);
        EXPECT_EQ(agente->life, c.life);
        EXPECT_EQ(m->state, c.state);
        RemoveMosquito(&mosquitos, m);
    }
}

// Leaving the range only pauses the timer; nothing resets it except the bite. Three updates in
// range bring it to 6, the update out of range leaves it there, and three more in range make 8, 10
// and 12, which is the first value above 10.
TEST_F(Swarm, AttackChasesWhereverTheAgentGoesAndTimeInRangeAddsUp) {
    ScriptedRandom script;
    agente->x = 0.0f;
    agente->y = 0.0f;
    Mosquito* m = Add(0.1f, 0, MOSQUITO_ATTACK, 0, 0);
    for (int update = 0; update < 3; update++) {
        Update(m);
    }
    EXPECT_EQ(m->biteTimer, 6.0f);
    // The agent walks off: the chase goes on, by the falling pull from that far, and the timer waits
    agente->x = 1.5f;
    agente->y = 1.5f;
    // The step goes straight at the agent, so the distance shrinks by exactly the length of the
    // step. That lets the test check the pull from the two distances without working out a
    // direction. The small tolerance is for positions stored as floats.
    double before = std::hypot(m->x - agente->x, m->y - agente->y);
    Update(m);
    EXPECT_EQ(m->targetX, 1.5f);
    EXPECT_EQ(m->targetY, 1.5f);
    EXPECT_EQ(m->state, MOSQUITO_ATTACK);
    EXPECT_EQ(m->biteTimer, 6.0f);
    EXPECT_NEAR(before - std::hypot(m->x - agente->x, m->y - agente->y),
                kGameRules.fallingPull / std::pow(before, 1.5), 1e-5);
    // Back in range, the timer goes on from 6: the third update there bites
    m->x = agente->x;
    m->y = agente->y + 0.1f;
    Update(m);
    Update(m);
    EXPECT_EQ(m->state, MOSQUITO_ATTACK);
    Update(m);
    EXPECT_EQ(m->state, MOSQUITO_FLEE);
    EXPECT_EQ(agente->life, 95.0f);
}

// The target (0, 0) given at creation does not matter, since the chase aims at the agent's
// position in each update. If the old target counted, the mosquito would move off here.
TEST_F(Swarm, AttackOnTheAgentItselfStaysFinite) {
    // The falling pull at distance 0 has no direction: the mosquito stays put, and it is in range
    agente->x = 0.3f;
    agente->y = 0.3f;
    Mosquito* m = Add(0.3f, 0.3f, MOSQUITO_ATTACK, 0, 0);
    Update(m);
    EXPECT_EQ(m->x, 0.3f);
    EXPECT_EQ(m->y, 0.3f);
    // An angle worked out from a direction of 0/0 would be NaN, and comparing the position alone
    // would not reveal it.
    EXPECT_TRUE(std::isfinite(m->angle));
    EXPECT_EQ(m->biteTimer, 2.0f);
}

// Arrival and the cooldown are handled in one update, which is why the second case both turns to
// wander and cools from 10 to 8. The free puddle is within reach in all four cases, so only the
// cooldown decides whether it is claimed. In the third case the update passes through arrival,
// which draws a new target, and still ends in laying.
TEST_F(Swarm, FleeArrivalHandsOverToWanderOrToLaying) {
    struct Case {
        const char* what;
        float targetX;  // the mosquito starts at the origin
        float cooldown;
        int16_t state;
        float cooldownAfter;
    };
    const Case cases[] = {
        {"still far from its target it flees on and cools down", 1.0f, 10.0f, MOSQUITO_FLEE, 8.0f},
        {"arrived with the cooldown running it wanders", 0.1f, 10.0f, MOSQUITO_WANDER, 8.0f},
        {"arrived with the cooldown over and a free puddle it lays", 0.1f, 0.0f, MOSQUITO_LAY, 0.0f},
        {"far, with the cooldown over and a free puddle, it lays as well", 1.0f, 0.0f, MOSQUITO_LAY, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ScriptedRandom script(Coords({-1.0f, 1.25f}));
        Poca* poca = Puddle(0.05f, 0.0f);
        Mosquito* m = Add(0, 0, MOSQUITO_FLEE, c.targetX, 0);
        m->layCooldown = c.cooldown;
        Update(m);
        EXPECT_EQ(m->state, c.state);
        EXPECT_FLOAT_EQ(m->layCooldown, c.cooldownAfter);
        // While the cooldown runs the puddle must stay unclaimed, however near it is.
        EXPECT_EQ(m->poca, c.state == MOSQUITO_LAY ? poca : nullptr);
        // A new random target only on arrival, and kept when the update ends in laying
        bool arrived = c.targetX < kGameRules.arrival;
        EXPECT_EQ(m->targetX, arrived ? -1.0f : c.targetX);
        EXPECT_EQ(m->targetY, arrived ? 1.25f : 0.0f);
    }
}

// The agent is well within detection distance, yet a fleeing mosquito does not look for it; it
// only feels the push. The target lies to the right and the agent above, so the push shows in y
// and the pull in x.
TEST_F(Swarm, AFleeingMosquitoPassingTheAgentIsPushedAwayAndDoesNotAttack) {
    agente->x = 0.0f;
    agente->y = 0.05f;
    Mosquito* m = Add(0, 0, MOSQUITO_FLEE, 1.5f, 0);
    m->layCooldown = 100.0f;
    Update(m);
    EXPECT_EQ(m->state, MOSQUITO_FLEE);
    // The agent 0.05 above pushes by 0.192, more than the pull, capped at 0.15
    EXPECT_LT(m->y, -0.1f);
    EXPECT_FLOAT_EQ(std::hypot(m->x, m->y), 0.15f);
}

// Laying compares the timer before raising it, unlike the bite. Updates 1 to 25 find 0, 2 and so
// on up to 48 and add 2 each, leaving 50, which is layTime; only update 26 finds the full time and
// lays. The four coordinates in the script all differ, so a swapped x and y, or a newborn mixed up
// with the puddle, would show.
TEST_F(Swarm, LayingTakesTwentySixUpdatesAtTenFps) {
    // The newborn's target y, then x; the new puddle's y, then x
    ScriptedRandom script(Coords({0.5f, -0.25f, 1.75f, -1.5f}));
    Puddle(1.0f, 1.0f);
    // Second of five, so its removal has to join the neighbours on both sides.
    Poca* claimed = Puddle(0.3f, 0.4f, 1);
    Puddle(-1.0f, 1.0f);
    Puddle(1.0f, -1.0f);
    Puddle(-1.0f, -1.0f);
    // This one is never updated; it is there to give the parent a neighbour, so that the order of
    // the list can be checked after the newborn is added.
    Mosquito* other = Add(0.9f, 0.9f, 7, 0, 0);
    Mosquito* m = Add(0.3f, 0.4f, MOSQUITO_LAY, 0.3f, 0.4f);
    m->poca = claimed;
    for (int update = 1; update <= 25; update++) {
        Update(m);
    }
    EXPECT_EQ(m->layTimer, kGameRules.layTime);
    EXPECT_EQ(mosquitos.count, 2);
    // No random number may be used while waiting, or the script would be out of step when the eggs
    // are laid.
    EXPECT_EQ(ScriptedRandom::taken(), 0);

    Update(m);
    // Four coordinates at two draws each: two for the newborn's target and two for the new puddle.
    EXPECT_EQ(ScriptedRandom::taken(), 8);
    // One more mosquito, at the tail, beside its parent
    ASSERT_EQ(mosquitos.count, 3);
    EXPECT_EQ(ListProblem(&mosquitos), "");
    Mosquito* newborn = mosquitos.last;
    EXPECT_EQ(other->next, m);
    EXPECT_EQ(newborn->x, 0.3f + kGameRules.newbornOffset);
    EXPECT_EQ(newborn->y, 0.4f + kGameRules.newbornOffset);
    EXPECT_EQ(newborn->targetY, 0.5f);
    EXPECT_EQ(newborn->targetX, -0.25f);
    EXPECT_EQ(newborn->state, MOSQUITO_WANDER);
    EXPECT_EQ(newborn->angle, 0.0f);
    EXPECT_EQ(newborn->frame, 0.0f);
    EXPECT_EQ(newborn->life, kGameRules.mosquitoLife);
    EXPECT_EQ(newborn->layCooldown, 0.0f);
    EXPECT_EQ(newborn->poca, nullptr);
    // Still five puddles: the claimed one gone, a free one at the tail
    ASSERT_EQ(pocas.count, 5);
    EXPECT_EQ(ListProblem(&pocas), "");
    // The search goes by position, not by the `claimed` pointer, which should not be relied on
    // once its puddle is removed: a new puddle might even get the same address. Exact comparison
    // is fine because the same literals went in.
    for (Poca* poca = pocas.first; poca != nullptr; poca = poca->next) {
        EXPECT_FALSE(poca->x == 0.3f && poca->y == 0.4f) << "the claimed puddle is still there";
    }
    EXPECT_EQ(pocas.last->y, 1.75f);
    EXPECT_EQ(pocas.last->x, -1.5f);
    EXPECT_EQ(pocas.last->occupied, 0);
    // The parent, which never moved, wanders again with its cooldown
    EXPECT_EQ(m->x, 0.3f);
    EXPECT_EQ(m->y, 0.4f);
    EXPECT_EQ(m->state, MOSQUITO_WANDER);
    EXPECT_EQ(m->poca, nullptr);
    EXPECT_EQ(m->layCooldown, kGameRules.cooldownAfterLay);
    EXPECT_EQ(m->layTimer, 0.0f);
}

// The timer is set past layTime on purpose. If the time were looked at before the missing puddle,
// the mosquito would lay here. It must stay at 60, neither raised nor reset.
TEST_F(Swarm, LayingWithoutAPuddleGoesBackToWandering) {
    ScriptedRandom script;
    Mosquito* m = Add(0.3f, 0.4f, MOSQUITO_LAY, 0, 0);
    m->layTimer = 60.0f;
    Update(m);
    EXPECT_EQ(m->state, MOSQUITO_WANDER);
    EXPECT_EQ(m->layTimer, 60.0f);
    EXPECT_EQ(mosquitos.count, 1);
    EXPECT_EQ(ScriptedRandom::taken(), 0);
}

// The agent is near and the target is the mosquito's own position, so a state of the machine would
// have something to react to: a wanderer would draw a new target and an attacker would start its
// timer.
TEST_F(Swarm, AStateOutsideTheMachineLeavesTheMosquitoAloneButItStillFlaps) {
    for (int16_t state : {int16_t{0}, int16_t{5}, int16_t{-1}}) {
        SCOPED_TRACE(state);
        ScriptedRandom script;
        agente->x = 0.0f;
        agente->y = 0.0f;
        Mosquito* m = Add(0.1f, 0.1f, state, 0.1f, 0.1f);
        // A mark that no update would write: finding it unchanged shows that not even the step cap
        // was worked out.
        maxStep = -1.0f;
        Update(m);
        EXPECT_EQ(m->state, state);
        EXPECT_EQ(m->x, 0.1f);
        EXPECT_EQ(m->y, 0.1f);
        EXPECT_EQ(maxStep, -1.0f);
        EXPECT_EQ(agente->life, 100.0f);
        EXPECT_EQ(ScriptedRandom::taken(), 0);
        // The animation takes its list and frame rate from `game` and not from arguments, so the
        // fixture's list has to be hung in there first.
        game.mosquitos = &mosquitos;
        game.fps = 10;
        AnimateMosquitos(kGameRules);
        EXPECT_FLOAT_EQ(m->frame, 1.2f);
        RemoveMosquito(&mosquitos, m);
    }
}

// Each frame adds 1.2 at 10 fps and 2 is taken off on reaching 2: 1.2, then 2.4 becomes 0.4, 1.6,
// 2.8 becomes 0.8, 2.0 becomes 0, and the cycle starts again after five frames.
TEST_F(Swarm, WingFrameAtTenFps) {
    game.mosquitos = &mosquitos;
    game.fps = 10;
    Mosquito* m = Add(0, 0, MOSQUITO_WANDER, 0, 0);
    const std::vector<float> expected = {1.2f, 0.4f, 1.6f, 0.8f, 0.0f, 1.2f};
    for (float want : expected) {
        AnimateMosquitos(kGameRules);
        EXPECT_NEAR(m->frame, want, 1e-5);
    }
}

// The rates cover increments from 12 per frame at 1 fps, several times the span of 2, down to
// 0.006 at 2000 fps, where 3000 frames still add up to 18 and so wrap several times.
TEST_F(Swarm, WingFrameStaysOnAWingPictureAtAnyFrameRate) {
    game.mosquitos = &mosquitos;
    Mosquito* m = Add(0, 0, MOSQUITO_WANDER, 0, 0);
    for (int fps : {1, 2, 3, 4, 5, 6, 7, 13, 60, 2000}) {
        SCOPED_TRACE(fps);
        game.fps = fps;
        m->frame = 0.0f;
        for (int i = 0; i < 3000; i++) {
            AnimateMosquitos(kGameRules);
            // ASSERT rather than EXPECT, so a frame gone wrong stops the test at once instead of
            // reporting thousands of times.
            ASSERT_GE(m->frame, 0.0f) << "after " << i + 1;
            ASSERT_LT(m->frame, 2.0f) << "after " << i + 1;
        }
    }
    // At 5 fps one increment of 2.4 exceeds the span one subtraction removes: 1.75 + 2.4 - 2 is still
    // past the pictures, and the remainder brings it to 0.15; at 6 fps one subtraction suffices
    game.fps = 5;
    m->frame = 1.75f;
    AnimateMosquitos(kGameRules);
    EXPECT_NEAR(m->frame, 0.15f, 1e-5);
    game.fps = 6;
    m->frame = 1.5f;
    AnimateMosquitos(kGameRules);
    // Here the increment is 2, so the frame returns to where it was, and 1.5 and 3.5 are exact in
    // a float.
    EXPECT_EQ(m->frame, 1.5f);
}

// Uses the program's own vector functions rather than std::hypot, because the result is compared
// for exact equality with the value the update reports, and another way of computing it could
// differ in the last bit.
float Far(float ax, float ay, float bx, float by) {
    return Vec2Length(Vec2FromTo(NewVec2(ax, ay), NewVec2(bx, by)));
}

// A world of its own for every row of the machine, in which that row fires by construction
struct RowCase {
    MosquitoRowId row;
    void (*build)(Swarm& s);  // Adds the one mosquito, at (0, 0), and what it meets
    float (*tested)(const Swarm& s, const Mosquito& before);
    std::vector<MosquitoRowId> notReached;
};

using S = Swarm;
using M = Mosquito;
const RowCase kRowCases[] = {
    {ROW_WANDER_NEW_TARGET,
     [](S& s) { s.Add(0, 0, MOSQUITO_WANDER, 0.1f, 0.05f); },
     [](const S&, const M& m) { return Far(0, 0, m.targetX, m.targetY); },
     {}},
    {ROW_WANDER_SEES_AGENT,
     [](S& s) {
         s.agente->x = 0.3f;
         s.agente->y = 0.0f;
         s.Add(0, 0, MOSQUITO_WANDER, -1.5f, 0)->layCooldown = 5.0f;
     },
     [](const S& s, const M&) { return Far(0, 0, s.agente->x, s.agente->y); },
     {ROW_WANDER_COOLS_DOWN, ROW_WANDER_CLAIMS_PUDDLE}},
    {ROW_WANDER_COOLS_DOWN,
     [](S& s) { s.Add(0, 0, MOSQUITO_WANDER, -1.5f, 0)->layCooldown = 5.0f; },
     [](const S&, const M& m) { return m.layCooldown; },
     {ROW_WANDER_CLAIMS_PUDDLE}},
    {ROW_WANDER_CLAIMS_PUDDLE,
     [](S& s) {
         s.Puddle(0.3f, 0.1f);
         s.Puddle(0.1f, 0.1f);
         s.Add(0, 0, MOSQUITO_WANDER, -1.5f, 0);
     },
     [](const S& s, const M&) { return Far(0, 0, s.pocas.last->x, s.pocas.last->y); },
     {}},
    {ROW_ATTACK_IN_RANGE,
     [](S& s) {
         s.agente->x = 0.1f;
         s.agente->y = 0.0f;
         s.Add(0, 0, MOSQUITO_ATTACK, 0, 0);
     },
     [](const S& s, const M&) { return Far(0, 0, s.agente->x, s.agente->y); },
     {}},
    {ROW_ATTACK_BITES,
     [](S& s) {
         s.agente->x = 0.1f;
         s.agente->y = 0.0f;
         s.Add(0, 0, MOSQUITO_ATTACK, 0, 0)->biteTimer = kGameRules.biteTime;
     },
     [](const S& s, const M& m) { return m.biteTimer + PerFrame(kGameRules.timerRate, s.fps); },
     {}},
    {ROW_FLEE_ARRIVES,
     [](S& s) { s.Add(0, 0, MOSQUITO_FLEE, 0.1f, 0.1f)->layCooldown = 5.0f; },
     [](const S&, const M& m) { return Far(0, 0, m.targetX, m.targetY); },
     {ROW_FLEE_CLAIMS_PUDDLE}},
    {ROW_FLEE_COOLS_DOWN,
     [](S& s) { s.Add(0, 0, MOSQUITO_FLEE, 1.5f, 0)->layCooldown = 5.0f; },
     [](const S&, const M& m) { return m.layCooldown; },
     {ROW_FLEE_CLAIMS_PUDDLE}},
    {ROW_FLEE_CLAIMS_PUDDLE,
     [](S& s) {
         s.Puddle(0.05f, 0.05f);
         s.Add(0, 0, MOSQUITO_FLEE, 1.5f, 0);
     },
     [](const S& s, const M&) { return Far(0, 0, s.pocas.first->x, s.pocas.first->y); },
     {}},
    {ROW_LAY_NO_PUDDLE,
     [](S& s) { s.Add(0, 0, MOSQUITO_LAY, 0, 0); },
     [](const S&, const M&) { return 1.0f; },
     {ROW_LAY_WAITS, ROW_LAY_LAYS}},
    {ROW_LAY_WAITS,
     [](S& s) { s.Add(0, 0, MOSQUITO_LAY, 0, 0)->poca = s.Puddle(0, 0, 1); },
     [](const S&, const M& m) { return m.layTimer; },
     {}},
    {ROW_LAY_LAYS,
     [](S& s) {
         Mosquito* m = s.Add(0, 0, MOSQUITO_LAY, 0, 0);
         m->poca = s.Puddle(0, 0, 1);
         m->layTimer = kGameRules.layTime;
     },
     [](const S&, const M& m) { return m.layTimer; },
     {}},
};

// Every row of the machine, reached by a small world of its own: the update reports it as the row it took,
// with the value it tested (worked out here from the world as it stood) held against the row's rule, and the
// rows of the state it did not reach as not tested
TEST_F(Swarm, EachRowIsReportedAsTheRowTakenWithTheValueItTested) {
    const auto& cases = kRowCases;
    ASSERT_EQ(std::size(cases), size_t{kMosquitoRowCount}) << "a row of the machine without its case";
    for (const RowCase& c : cases) {
        const MosquitoRow& row = kMosquitoRows[c.row];
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        ScriptedRandom script(Coords({1.0f, 1.0f, 1.0f, 1.0f}));
        c.build(*this);
        Mosquito* m = mosquitos.first;
        const Mosquito before = *m;
        float tested = c.tested(*this, before);
        MosquitoReport report;
        UpdateMosquito(m, &mosquitos, fps, maxStep, agente, &pocas, kGameRules, &report);
        EXPECT_EQ(report.row, c.row);
        EXPECT_EQ(report.from, row.from);
        EXPECT_EQ(report.to, m->state);
        EXPECT_EQ(m->state, row.to);
        const RowCheck& check = report.rows[c.row];
        EXPECT_TRUE(check.tested);
        EXPECT_TRUE(check.held);
        EXPECT_EQ(check.value, tested);
        EXPECT_EQ(check.bound, RowBound(c.row, kGameRules));
        for (MosquitoRowId other : c.notReached) {
            EXPECT_FALSE(report.rows[other].tested) << kMosquitoRows[other].name;
            EXPECT_FALSE(report.rows[other].held) << kMosquitoRows[other].name;
        }
        // Every row of its state carries what it tested, or would have; none of another state is set
        for (int r = 0; r < kMosquitoRowCount; r++) {
            const RowCheck& each = report.rows[r];
            if (kMosquitoRows[r].from != row.from) {
                EXPECT_FALSE(each.tested || each.held) << kMosquitoRows[r].name;
            } else if (each.tested) {
                EXPECT_EQ(each.held, RowHolds(static_cast<MosquitoRowId>(r), each.value, kGameRules))
                    << kMosquitoRows[r].name;
            }
        }
        EXPECT_EQ(report.stepped, row.from != MOSQUITO_LAY);
        EXPECT_EQ(report.newborn != nullptr, c.row == ROW_LAY_LAYS);
        if (report.newborn != nullptr) {
            EXPECT_EQ(report.newborn, mosquitos.last);
        }
        bool claims = c.row == ROW_WANDER_CLAIMS_PUDDLE || c.row == ROW_FLEE_CLAIMS_PUDDLE;
        if (claims || c.row == ROW_LAY_WAITS) {
            EXPECT_EQ(report.puddle, m->poca);
        }
    }
}

// A row switched off never fires, in the very world where it would: it is measured and told as ever, marked
// off, and the update goes on as if its condition did not hold, to the next row of its state or, with none
// left, in its state; told or not, the update is the same. Each switch's case gives where it goes on to.
TEST_F(Swarm, ARowSwitchedOffNeverFiresAndTheUpdateGoesOnAsIfItDidNotHold) {
    struct Off {
        MosquitoRowId row;
        int16_t state;       // The state the update ends in
        MosquitoRowId took;  // The row it ends by
    };
    const Off offs[] = {
        {ROW_WANDER_SEES_AGENT, MOSQUITO_WANDER, ROW_WANDER_COOLS_DOWN},
        {ROW_WANDER_CLAIMS_PUDDLE, MOSQUITO_WANDER, ROW_NONE},
        {ROW_ATTACK_BITES, MOSQUITO_ATTACK, ROW_ATTACK_IN_RANGE},
        {ROW_FLEE_ARRIVES, MOSQUITO_FLEE, ROW_FLEE_COOLS_DOWN},
        {ROW_FLEE_CLAIMS_PUDDLE, MOSQUITO_FLEE, ROW_NONE},
        {ROW_LAY_LAYS, MOSQUITO_LAY, ROW_NONE},
    };
    ASSERT_EQ(std::size(offs), size_t{kRowSwitchCount}) << "a switch without its case";
    for (const Off& off : offs) {
        const RowCase& c = kRowCases[off.row];
        ASSERT_EQ(c.row, off.row);
        SCOPED_TRACE(kMosquitoRows[c.row].name);
        const RuleField* field = RowSwitchOf(c.row);
        ASSERT_NE(field, nullptr);
        Rules rules;
        ASSERT_TRUE(SetRule(rules, *field, 0.0));
        ASSERT_TRUE(RowOff(c.row, rules));
        std::vector<float> told, bare;
        for (bool telling : {true, false}) {
            TearDown();
            SetUp();
            ScriptedRandom script(Coords({1.0f, 1.0f, 1.0f, 1.0f}));
            c.build(*this);
            Mosquito* m = mosquitos.first;
            float tested = c.tested(*this, *m);
            float life = agente->life;
            MosquitoReport report;
            UpdateMosquito(m, &mosquitos, fps, maxStep, agente, &pocas, rules, telling ? &report : nullptr);
            EXPECT_EQ(m->state, off.state);
            EXPECT_EQ(mosquitos.count, 1) << "a switched-off lay laid";
            EXPECT_EQ(agente->life, life) << "a switched-off bite bit";
            if (off.state != MOSQUITO_LAY) {
                EXPECT_EQ(m->poca, nullptr) << "a switched-off claim claimed";
            }
            (telling ? told
                     : bare) = {m->x,         m->y,        m->targetX,     m->targetY,
                                m->biteTimer, m->layTimer, m->layCooldown, static_cast<float>(m->state)};
            if (!telling) {
                continue;
            }
            const RowCheck& check = report.rows[c.row];
            EXPECT_TRUE(check.tested);
            EXPECT_TRUE(check.off);
            EXPECT_FALSE(check.held);
            EXPECT_EQ(check.value, tested);
            EXPECT_TRUE(RowHolds(c.row, check.value, rules)) << "the case's world no longer fires the row";
            EXPECT_EQ(report.row, off.took);
            EXPECT_EQ(report.to, off.state);
            if (off.took != ROW_NONE) {
                EXPECT_TRUE(report.rows[off.took].tested && report.rows[off.took].held);
            }
            for (int r = 0; r < kMosquitoRowCount; r++) {
                EXPECT_EQ(report.rows[r].off, r == c.row && kMosquitoRows[r].from == report.from)
                    << kMosquitoRows[r].name;
            }
        }
        EXPECT_EQ(told, bare);
    }
}

// Each state's step is the one MosquitoStepOf gives, read before the update: the update's own step begins
// with exactly that pull toward exactly that target, and a state that does not step has none
TEST_F(Swarm, EachStateStepsAsItsStepSays) {
    struct Case {
        const char* what;
        int16_t state;
        bool steps;
        float aimX,
            aimY;  // Where the step aims: the mosquito's target at (1, 0.5), or the agent at (0.3, 0.1)
        PullLaw law;
    };
    const Case cases[] = {
        {"a wanderer aims at its own target with the rising pull", MOSQUITO_WANDER, true, 1.0f, 0.5f,
         PULL_RISING},
        {"an attacker aims at the agent with the falling pull", MOSQUITO_ATTACK, true, 0.3f, 0.1f,
         PULL_FALLING},
        {"a fleer aims at its own target with the rising pull", MOSQUITO_FLEE, true, 1.0f, 0.5f, PULL_RISING},
        {"a layer does not step", MOSQUITO_LAY, false, 0.0f, 0.0f, PULL_RISING},
        {"a state outside the machine does not step", 7, false, 0.0f, 0.0f, PULL_RISING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRandom script;
        agente->x = 0.3f;
        agente->y = 0.1f;
        // A second mosquito pushes, so the pull is seen apart from the pushes
        Mosquito* other = Add(-0.05f, 0.02f, MOSQUITO_LAY, 0, 0);
        Mosquito* m = Add(0, 0, c.state, 1.0f, 0.5f);
        MosquitoStep aim = MosquitoStepOf(*m, *agente, kGameRules);
        EXPECT_EQ(aim.steps, c.steps);
        MosquitoReport report;
        UpdateMosquito(m, &mosquitos, fps, maxStep, agente, &pocas, kGameRules, &report);
        EXPECT_EQ(report.stepped, c.steps);
        if (c.steps) {
            EXPECT_EQ(aim.target.x, c.aimX);
            EXPECT_EQ(aim.target.y, c.aimY);
            EXPECT_EQ(aim.pull.law, c.law);
            EXPECT_EQ(aim.pull.k, c.law == PULL_RISING ? kGameRules.risingPull : kGameRules.fallingPull);
            float d = 0.0f;
            Vec2 pull = PullToward(report.step.from, aim.target, aim.pull, &d);
            EXPECT_EQ(report.step.d, d);
            EXPECT_EQ(report.step.pull.x, pull.x);
            EXPECT_EQ(report.step.pull.y, pull.y);
            EXPECT_NE(report.step.push.x, 0.0f) << "the pushes are apart from the pull";
        }
        RemoveMosquito(&mosquitos, m);
        RemoveMosquito(&mosquitos, other);
    }
}

// Without a report the update is the same: the same world after the same updates
TEST_F(Swarm, AReportChangesNothingInTheUpdate) {
    // Builds the same world from the same script on each call, so the only difference between two
    // plays is whether a report is asked for.
    auto play = [this](bool reported) {
        TearDown();
        SetUp();
        ScriptedRandom script(Coords({0.5f, -0.5f, 0.25f, 0.75f}));
        agente->x = 0.2f;
        Puddle(0.3f, 0.3f);
        Add(0, 0, MOSQUITO_WANDER, 0.5f, 0.5f);
        Add(0.15f, 0, MOSQUITO_WANDER, 0, 0);
        Add(0.5f, 0.5f, MOSQUITO_FLEE, 0.4f, 0.4f);
        std::vector<float> world;
        for (int update = 0; update < 200; update++) {
            // `next` is read after the update, so a mosquito born in this pass is appended at the
            // tail and updated in the same pass.
            for (Mosquito* m = mosquitos.first; m != nullptr; m = m->next) {
                MosquitoReport report;
                UpdateMosquito(m, &mosquitos, fps, maxStep, agente, &pocas, kGameRules,
                               reported ? &report : nullptr);
                // Recorded after every single update, not just at the end, so a difference that
                // later evens out is caught as well.
                world.insert(world.end(), {m->x, m->y, m->angle, m->biteTimer, m->layTimer, m->layCooldown,
                                           static_cast<float>(m->state)});
            }
        }
        world.push_back(agente->life);
        // Has to be pushed last: the final check reads the number of mosquitoes from the back of
        // the vector.
        world.push_back(static_cast<float>(mosquitos.count));
        return world;
    };
    std::vector<float> bare = play(false);
    std::vector<float> reported = play(true);
    EXPECT_EQ(bare, reported);
    // The world starts with three mosquitoes, so a count above 3 proves that at least one went
    // through claiming, waiting and laying. Checking one play is enough once the two are equal.
    EXPECT_GT(bare.back(), 3.0f) << "no mosquito was laid: the updates went by too few rows";
}

const char* StateWord(int16_t state) {
    static const char* const kWords[] = {"wander", "attack", "flee", "lay"};
    // Relies on the four states being consecutive numbers from MOSQUITO_WANDER on, in the order of
    // the words. It is meant only for the states named in the rows; any other value would index
    // outside the array.
    return kWords[state - MOSQUITO_WANDER];
}

// docs/rules.md shows the machine's table as the rows state it, read with the game's rules; the failure
// message is the table to put there
TEST(MachineTable, TheRulesGuideShowsTheRowsAsTheMachineHasThem) {
    std::string table = "| from | row | when | to | then |\n|---|---|---|---|---|\n";
    for (int row = 0; row < kMosquitoRowCount; row++) {
        const MosquitoRow& r = kMosquitoRows[row];
        char condition[200];
        char actions[200];
        FormatRuleWords(r.condition, kGameRules, condition, sizeof condition);
        FormatRuleWords(r.actions, kGameRules, actions, sizeof actions);
        table += std::string("| ") + StateWord(r.from) + " | `" + r.name + "` | " + condition + " | " +
                 StateWord(r.to) + " | " + actions + " |\n";
    }
    std::ifstream guide(TAVREL_SOURCE_DIR "/docs/rules.md");
    std::string text((std::istreambuf_iterator<char>(guide)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(table), std::string::npos) << "docs/rules.md should show the machine's table:\n"
                                                   << table;
}

// The switches are the rows that change the state by a decision: not the rows that keep it, nor the flag
// that guards laying; each is found by its name, row. and the row's, and sets its own row's bit alone
TEST(MachineTable, TheSwitchesAreTheRowsThatDecideAChangeOfState) {
    for (int r = 0; r < kMosquitoRowCount; r++) {
        MosquitoRowId row = static_cast<MosquitoRowId>(r);
        const MosquitoRow& mr = kMosquitoRows[r];
        SCOPED_TRACE(mr.name);
        const RuleField* field = RowSwitchOf(row);
        EXPECT_EQ(field != nullptr, mr.from != mr.to && mr.test != TEST_FLAG);
        if (field == nullptr) {
            continue;
        }
        EXPECT_EQ(std::string(field->name), std::string("row.") + mr.name);
        EXPECT_EQ(FindRowSwitch(field->name), field);
        Rules rules;
        ASSERT_TRUE(SetRule(rules, *field, 0.0));
        EXPECT_EQ(rules.rowsOff, 1u << r);
        EXPECT_EQ(RuleValue(rules, *field), 0.0);
        ASSERT_TRUE(SetRule(rules, *field, 1.0));
        EXPECT_EQ(rules.rowsOff, 0u);
        EXPECT_FALSE(SetRule(rules, *field, 0.5)) << "a switch is on or off";
    }
    EXPECT_EQ(kGameRules.rowsOff, 0u) << "the game switches a row off";
    EXPECT_EQ(FindRowSwitch("row.lay-no-puddle"), nullptr);
}

// Every {field} the rows' words cite is a rule, and each row's words cite the rule it tests
TEST(MachineTable, TheRowsWordsCiteRulesOfTheRecord) {
    for (int row = 0; row < kMosquitoRowCount; row++) {
        const MosquitoRow& r = kMosquitoRows[row];
        SCOPED_TRACE(r.name);
        // Looking a row up by its name must lead back to the same index, which also means no two
        // rows may share a name.
        EXPECT_EQ(FindMosquitoRow(r.name), row);
        for (const char* words : {r.condition, r.actions}) {
            char text[200];
            FormatRuleWords(words, kGameRules, text, sizeof text);
            // The formatter leaves a field it does not know in its braces, so a brace that remains
            // means the words cite something that is not a rule.
            EXPECT_EQ(std::string(text).find('{'), std::string::npos) << text;
        }
        const RuleField* bound = RowBoundField(static_cast<MosquitoRowId>(row));
        // A row either names a bound that can be found among the rules or names none at all; a
        // misspelt bound would give null on one side only.
        EXPECT_EQ(bound == nullptr, r.bound == nullptr);
        if (bound != nullptr) {
            EXPECT_NE(std::string(r.condition).find(std::string("{") + bound->name + "}"), std::string::npos);
        }
    }
    EXPECT_EQ(FindMosquitoRow("no-such-row"), ROW_NONE);
}

// The words follow the rules they are read with
TEST(MachineTable, WordsReadTheRulesInUse) {
    // Both changed values differ from the game's own, so words formatted with the wrong set of
    // rules would not match.
    Rules other = kGameRules;
    other.detection = 0.8f;
    other.biteTime = 12.5f;
    struct Case {
        const char* words;
        const Rules* rules;
        const char* text;
    };
    const Case cases[] = {
        {"within {detection}", &other, "within 0.80"},
        {"above {biteTime}", &other, "above 12.5"},
        {"{nosuchrule} stays", &other, "{nosuchrule} stays"},
        {"an open {brace", &other, "an open {brace"},
    };
    for (const Case& c : cases) {
        char text[64];
        FormatRuleWords(c.words, *c.rules, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // Room for seven characters and the terminating zero. "within 0.80" is cut to "within ", and
    // the return value is the 7 characters written, not the 11 the whole text would need as
    // snprintf would report.
    char small[8];
    EXPECT_EQ(FormatRuleWords("within {detection}", other, small, sizeof small), 7u);
    EXPECT_STREQ(small, "within ");
}

}  // namespace
