// behaviour_steering_test.cpp -- the one movement rule: pull, pushes, cap, heading, and the coincident
// points where a term has no direction.
#include <gtest/gtest.h>

#include <cmath>

#include "behaviour/steering.h"
#include "world/agente.h"
#include "world/mosquito.h"
#include "world/poca.h"

namespace {

constexpr double kPush = kGameRules.mosquitoPush;  // The game's push among equals

// An agent alone in its list, and a puddle list the test fills.
struct Field : ::testing::Test {
    void SetUp() override {
        InitAgenteList(&agentes);
        InitPocaList(&pocas);
        InitMosquitoList(&mosquitos);
    }
    void TearDown() override {
        ListClear(&agentes, RemoveAgente);
        ListClear(&pocas, RemovePoca);
        ListClear(&mosquitos, RemoveMosquito);
    }
    Agente* AgentAt(float x, float y) {
        Agente* agente = NewAgente(x, y, 0, 1, x, y, kGameRules.fullGauge);
        AddAgente(&agentes, agente);
        return agente;
    }
    // The agent's own step: the rising pull, other agents, then puddles
    SteerResult Walk(Agente* agente, float tx, float ty, float maxStep) {
        return SteerStep(agente, NewVec2(tx, ty), RisingPull(kGameRules), maxStep,
                         EveryRecordOf(&agentes, kPush), EveryRecordOf(&pocas, kPush));
    }
    AgenteList agentes;
    PocaList pocas;
    MosquitoList mosquitos;
};

TEST_F(Field, LoneAgentMovesByThePullAlone) {
    // At 60 fps the cap is 0.025; the pull from distance 1 is 0.01
    Agente* agente = AgentAt(0, 1);
    SteerResult step = Walk(agente, 0, 0, 1.5f / 60);
    EXPECT_EQ(agente->x, 0.0f);
    EXPECT_FLOAT_EQ(agente->y, 0.99f);
    EXPECT_NEAR(agente->angle, 0.0f, 1e-4);
    EXPECT_EQ(step.d, 1.0f);
    EXPECT_FLOAT_EQ(step.L, 0.01f);
}

TEST_F(Field, HeadingIsTheStepsPolarAnglePlusAQuarterTurn) {
    struct Case {
        const char* toward;
        float tx, ty;
        float heading;
    };
    const Case cases[] = {
        {"+x gives 90", 1, 0, 90},
        {"+y gives 180", 0, 1, 180},
        {"-y gives 0", 0, -1, 0},
        {"+x+y gives 135", 1, 1, 135},
        {"exactly -x gives the half turn with y's sign, plus 90", -1, 0, 270},
        {"no step at all gives the zero vector's angle 0, plus 90", 0, 0, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toward);
        TearDown();
        SetUp();
        Agente* agente = AgentAt(0, 0);
        Walk(agente, c.tx, c.ty, 1.5f / 60);
        EXPECT_NEAR(agente->angle, c.heading, 1e-3);
    }
}

TEST_F(Field, CapRescalesALongerSumAndReportsTheLengthBeforeIt) {
    // The falling pull at distance 0.0375^(2/3) is 0.4
    Mosquito* mosquito = NewMosquito(0, 0, 0, 0, 0, 0, kGameRules.mosquitoLife);
    AddMosquito(&mosquitos, mosquito);
    float d = static_cast<float>(std::pow(0.0375, 2.0 / 3.0));
    float maxStep = 1.5f / 60;
    SteerResult step = SteerStep(mosquito, NewVec2(0.6f * d, 0.8f * d), FallingPull(kGameRules), maxStep,
                                 EveryRecordOf(&mosquitos, kPush));
    EXPECT_NEAR(step.L, 0.4f, 1e-5);
    EXPECT_FLOAT_EQ(step.d, d);
    // The step taken is maxStep long, in the same direction, and the heading is that step's
    EXPECT_FLOAT_EQ(std::hypot(mosquito->x, mosquito->y), maxStep);
    EXPECT_NEAR(mosquito->x / mosquito->y, 0.75f, 1e-5);
    EXPECT_NEAR(mosquito->angle, std::atan2(0.8, 0.6) * 180 / M_PI + 90, 1e-3);
}

TEST(CapStep, ASumOfExactlyMaxStepIsNotRescaled) {
    Vec2 sum = NewVec2(0.01f, 0.06f);
    float L = Vec2Length(sum);
    // Rescaling this sum to its own length would change its last bits, so keeping it is observable
    Vec2 rescaled = sum;
    NormalizeVec2(rescaled);
    ScaleVec2(rescaled, L);
    ASSERT_TRUE(rescaled.x != sum.x || rescaled.y != sum.y);

    Vec2 kept = CapStep(sum, L, L);
    EXPECT_EQ(kept.x, sum.x);
    EXPECT_EQ(kept.y, sum.y);
    Vec2 capped = CapStep(sum, L, L * 0.5f);
    EXPECT_FLOAT_EQ(Vec2Length(capped), L * 0.5f);
}

TEST_F(Field, EveryRecordPushesHoweverFarAway) {
    // Standing on its target the agent feels no pull; a puddle 3 units to its right pushes it left
    Agente* agente = AgentAt(0, 0);
    AddPoca(&pocas, NewPoca(3, 0));
    SteerResult step = Walk(agente, 0, 0, 1.5f / 60);
    EXPECT_EQ(agente->x, -static_cast<float>(kPush / 81));
    EXPECT_EQ(agente->y, 0.0f);
    EXPECT_EQ(step.d, 0.0f);
    EXPECT_EQ(step.L, static_cast<float>(kPush / 81));
}

TEST_F(Field, APuddleCloseByPushesUpToTheCapAndTurnsTheAgentAway) {
    // 0.05 away a puddle pushes 0.064 per frame, more than the cap of 0.025 at 60 fps
    Agente* agente = AgentAt(0, 0);
    AddPoca(&pocas, NewPoca(0, 0.05f));
    SteerResult step = Walk(agente, 0, 0, 1.5f / 60);
    EXPECT_NEAR(step.L, 0.064f, 1e-5);
    EXPECT_FLOAT_EQ(agente->y, -0.025f);
    EXPECT_NEAR(agente->angle, 0.0f, 1e-3);
}

TEST_F(Field, TheEntityItselfIsSkippedButAnotherOnTheSameSpotIsNot) {
    // Two agents on one spot: neither is pushed by itself, and the other's push has no direction, so only
    // the third one, 1 unit above, pushes
    Agente* agente = AgentAt(0, 0);
    AgentAt(0, 0);
    AgentAt(0, 1);
    Walk(agente, 0, 0, 1.5f / 60);
    EXPECT_EQ(agente->x, 0.0f);
    EXPECT_EQ(agente->y, -static_cast<float>(kPush));
}

TEST_F(Field, AOneRecordGroupPushesAloneBesideAWholeList) {
    // A fleeing mosquito: the agent alone, then the other mosquitoes. The second agent of the agent list,
    // which would cancel the first one's push, is not part of the group.
    Agente* agente = AgentAt(1, 0);
    AgentAt(-1, 0);
    Mosquito* mosquito = NewMosquito(0, 0, 0, 0, 0, 0, kGameRules.mosquitoLife);
    AddMosquito(&mosquitos, mosquito);
    AddMosquito(&mosquitos, NewMosquito(0, 1, 0, 0, 0, 0, kGameRules.mosquitoLife));
    SteerStep(mosquito, NewVec2(0, 0), RisingPull(kGameRules), 1.0f, OneRecord(agente, kGameRules.fleePush),
              EveryRecordOf(&mosquitos, kPush));
    EXPECT_EQ(mosquito->x, -static_cast<float>(kGameRules.fleePush));
    EXPECT_EQ(mosquito->y, -static_cast<float>(kPush));
}

// A term with no direction contributes nothing, and one from a record a hair's breadth away stays finite
// and pushes at the cap; nothing that is not a number ever reaches a position or a heading.
TEST_F(Field, CoincidentAndNearlyCoincidentRecordsKeepEverythingFinite) {
    struct Case {
        const char* what;
        float offset;  // of the puddle to the agent's right
        float movedX;  // where the agent ends up along x
    };
    const float cap = 1.5f / 60;
    const Case cases[] = {
        {"two puddles on the agent contribute nothing", 0.0f, 0.0f},
        {"two 1e-3 away push at the cap", 1e-3f, -cap},
        {"two 1e-10 away, each push held below overflow, push at the cap", 1e-10f, -cap},
        {"two 1e-20 away, whose summed length overflows a float, still push at the cap", 1e-20f, -cap},
        {"two 1e-40 away, whose distance underflows to 0, contribute nothing", 1e-40f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Near the origin, where floats this close together exist
        Agente* agente = AgentAt(0, 0);
        AddPoca(&pocas, NewPoca(c.offset, 0));
        AddPoca(&pocas, NewPoca(c.offset, 0));
        Walk(agente, 0, 0, cap);
        EXPECT_TRUE(std::isfinite(agente->x) && std::isfinite(agente->y) && std::isfinite(agente->angle));
        EXPECT_FLOAT_EQ(agente->x, c.movedX);
        EXPECT_EQ(agente->y, 0.0f);
    }
}

TEST_F(Field, FallingPullAtTheTargetHasNoDirection) {
    struct Case {
        const char* what;
        float offset;  // of the target from the mosquito, along y
        float movedY;
    };
    const float cap = 0.15f;
    const Case cases[] = {
        {"on the target: no pull", 0.0f, 0.0f},
        {"1e-18 from it: the pull's length overflows a float, and the cap still holds it", 1e-18f, cap},
        {"0.1 from it: the pull of 0.47 is capped and overshoots", 0.1f, cap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mosquito* mosquito = NewMosquito(0, 0, 0, 0, 0, 0, kGameRules.mosquitoLife);
        AddMosquito(&mosquitos, mosquito);
        SteerResult step = SteerStep(mosquito, NewVec2(0, c.offset), FallingPull(kGameRules), cap,
                                     EveryRecordOf(&mosquitos, kPush));
        EXPECT_FLOAT_EQ(step.d, c.offset);
        EXPECT_TRUE(std::isfinite(mosquito->x) && std::isfinite(mosquito->y) &&
                    std::isfinite(mosquito->angle));
        EXPECT_EQ(mosquito->x, 0.0f);
        EXPECT_FLOAT_EQ(mosquito->y, c.movedY);
        RemoveMosquito(&mosquitos, mosquito);
    }
}

TEST(SteerMagnitudes, PowersInDoubleEachRoundedToFloat) {
    struct Case {
        const char* what;
        float got;
        double exact;
    };
    const Case cases[] = {
        {"rising pull at 0.2", PullMagnitude(RisingPull(kGameRules), 0.2f),
         kGameRules.risingPull * std::pow(double{0.2f}, 1.5)},
        {"falling pull at 0.2", PullMagnitude(FallingPull(kGameRules), 0.2f),
         kGameRules.fallingPull / std::pow(double{0.2f}, 1.5)},
        {"the push among equals from 0.05", PushMagnitude(kPush, 0.05f), kPush / std::pow(double{0.05f}, 4)},
        {"the push on a fleeing mosquito from 2", PushMagnitude(kGameRules.fleePush, 2.0f),
         kGameRules.fleePush / 16},
        // Powers taken in float would land one float off at these two
        {"the push among equals from 0.015", PushMagnitude(kPush, 0.015f),
         kPush / std::pow(double{0.015f}, 4)},
        {"rising pull at 0.003", PullMagnitude(RisingPull(kGameRules), 0.003f),
         kGameRules.risingPull * std::pow(double{0.003f}, 1.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, static_cast<float>(c.exact));
    }
    // The table of magnitudes per frame, for orientation
    EXPECT_NEAR(PullMagnitude(FallingPull(kGameRules), 0.05f), 1.34f, 0.01f);
    EXPECT_NEAR(PushMagnitude(kGameRules.fleePush, 0.1f), 0.012f, 1e-5f);
}

}  // namespace
