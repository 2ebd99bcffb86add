// behaviour_agent_test.cpp -- the agent's walk animation, the goal marker's spin, its step with the moving
// flag, and the refills in the hospital and ammunition areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "behaviour/agent.h"
#include "tests/support/scripted_random.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

// A new game of one agent, with the five puddles moved far out of the way unless a test places them.
struct AgentWorld : ::testing::Test {
    void SetUp() override {
        ScriptedRandom script({0});
        game = GameState{};
        NewGame(kGameRules);
        agente = game.agentes->first;
        for (Poca* poca = game.pocas->first; poca != nullptr; poca = poca->next) {
            poca->x = 1000.0f;
            poca->y = 1000.0f;
        }
    }
    void TearDown() override { ReleaseWorld(); }
    Agente* agente = nullptr;
};

TEST_F(AgentWorld, WalkFrameAtTenFpsRunsThroughPicturesOneToTen) {
    const std::vector<float> expected = {2.2f, 3.4f, 4.6f, 5.8f, 7.0f, 8.2f, 9.4f, 10.6f, 1.8f, 3.0f};
    ASSERT_EQ(agente->frame, 1.0f);
    for (float want : expected) {
        AnimateAgentes(kGameRules);
        EXPECT_NEAR(agente->frame, want, 1e-4);
    }
}

TEST_F(AgentWorld, WalkFrameStaysOnAWalkPictureAtAnyFrameRate) {
    // At 1 fps one increment of 12 is more than the cycle of 10 that one subtraction removes
    for (int fps : {1, 2, 3, 5, 7, 11, 12, 13, 60, 2000}) {
        SCOPED_TRACE(fps);
        game.fps = fps;
        agente->frame = 1.0f;
        for (int i = 0; i < 3000; i++) {
            AnimateAgentes(kGameRules);
            ASSERT_GE(agente->frame, 1.0f) << "after " << i + 1;
            ASSERT_LT(agente->frame, 11.0f) << "after " << i + 1;
        }
    }
}

TEST_F(AgentWorld, WalkFrameAtOneFpsWrapsByTheRemainderOnlyWhenOneSubtractionFallsShort) {
    struct Case {
        float before;
        float after;
    };
    const Case cases[] = {
        {1.0f, 3.0f},   // 13 - 10: one subtraction suffices
        {8.5f, 10.5f},  // 20.5 - 10 still does
        {9.0f, 1.0f},   // 21 - 10 = 11 is past the last picture: one more cycle off
        {10.5f, 2.5f},  // 22.5 - 20
    };
    game.fps = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        agente->frame = c.before;
        AnimateAgentes(kGameRules);
        EXPECT_EQ(agente->frame, c.after);
    }
}

TEST_F(AgentWorld, GoalSpinWrapsBy359) {
    struct Case {
        const char* what;
        int fps;
        float before, after;
    };
    const Case cases[] = {
        {"336 + 23 = 359 is not past the wrap", 10, 336.0f, 359.0f},
        {"336.5 + 23 = 359.5 wraps to 0.5", 10, 336.5f, 0.5f},
        {"at 1 fps 300 + 230 = 530 wraps to 171", 1, 300.0f, 171.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.fps = c.fps;
        game.goalSpin = c.before;
        AnimateAgentes(kGameRules);
        EXPECT_NEAR(game.goalSpin, c.after, 1e-4);
    }
    game.fps = 10;
    game.goalSpin = 345.0f;
    const std::vector<float> expected = {9.0f, 32.0f, 55.0f};
    for (float want : expected) {
        AnimateAgentes(kGameRules);
        EXPECT_NEAR(game.goalSpin, want, 1e-4);
    }
    // Also when there is no agent to animate
    ListClear(game.agentes, RemoveAgente);
    AnimateAgentes(kGameRules);
    EXPECT_NEAR(game.goalSpin, 78.0f, 1e-4);
}

// What-if spin rules: a turn the other way wraps past -goalSpinWrap, and a turn of more than one wrap a frame
// comes back within it; either way the marker's turn stays within one wrap, frame after frame
TEST_F(AgentWorld, GoalSpinWrapsEitherWayUnderWhatIfRules) {
    struct Case {
        const char* what;
        float rate, wrap;
        int fps;
        float before, after;
    };
    const Case cases[] = {
        {"-3600 at 10 fps: -300 - 360 = -660 wraps to -301", -3600.0f, 359.0f, 10, -300.0f, -301.0f},
        {"-230 at 10 fps: -336 - 23 = -359 is not past the wrap", -230.0f, 359.0f, 10, -336.0f, -359.0f},
        {"3600 at 1 fps with a wrap of 100: 50 + 3600 comes back to 50", 3600.0f, 100.0f, 1, 50.0f, 50.0f},
        {"-3600 at 1 fps with a wrap of 7: -3 - 3600 + 7 = -3596 comes back to -5", -3600.0f, 7.0f, 1, -3.0f,
         -5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rules rules;
        rules.goalSpinRate = c.rate;
        rules.goalSpinWrap = c.wrap;
        game.fps = c.fps;
        game.goalSpin = c.before;
        AnimateAgentes(rules);
        EXPECT_NEAR(game.goalSpin, c.after, 1e-3);
    }
    for (float rate : {-3600.0f, -1.0f, 3600.0f}) {
        Rules rules;
        rules.goalSpinRate = rate;
        game.fps = 60;
        game.goalSpin = 0.0f;
        float most = 0.0f;
        for (int frame = 0; frame < 36000; frame++) {
            AnimateAgentes(rules);
            most = std::max(most, std::fabs(game.goalSpin));
        }
        EXPECT_LE(most, rules.goalSpinWrap) << "at " << rate << " degrees a second";
    }
}

TEST_F(AgentWorld, MoveSetsTheCapFromFpsAndStepsTowardTheTarget) {
    struct Case {
        int fps;
        float maxStep;
    };
    for (Case c : {Case{10, 0.15f}, Case{60, 0.025f}, Case{1, 1.5f}}) {
        SCOPED_TRACE(c.fps);
        game.fps = c.fps;
        agente->x = 0.0f;
        agente->y = 1.0f;
        agente->targetX = 0.0f;
        agente->targetY = 0.0f;
        MoveAgentes(kGameRules);
        EXPECT_FLOAT_EQ(game.maxStep, c.maxStep);
        // The pull of 0.01 from distance 1 is below every cap here
        EXPECT_FLOAT_EQ(agente->y, 0.99f);
    }
}

// The pull 0.01 d^1.5 falls below 0.016 / fps within about 0.295 of the target at 10 fps, 0.142 at 30 and
// 0.089 at 60.
TEST_F(AgentWorld, MovingWhileTheStepIsAtLeastTheThresholdOfTheFrameRate) {
    struct Case {
        int fps;
        float distance;
        uint8_t moving;
    };
    const Case cases[] = {
        {10, 0.30f, 1},
        {10, 0.29f, 0},
        {30, 0.145f, 1},
        {30, 0.14f, 0},
        {60, 0.09f, 1},
        {60, 0.088f, 0},
        {10, 0.0f, 0},
        // A pull of 0.052 capped to 0.025 counts as moving, though the step taken is only the cap
        {60, 3.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " from the target at " << c.fps << " fps");
        game.fps = c.fps;
        agente->x = c.distance;
        agente->y = 0.0f;
        agente->targetX = 0.0f;
        agente->targetY = 0.0f;
        agente->moving = 1 - c.moving;
        MoveAgentes(kGameRules);
        EXPECT_EQ(agente->moving, c.moving);
    }
}

TEST_F(AgentWorld, APuddleBesideTheTargetPushesTheAgentAwayAndItCountsAsMoving) {
    // 0.05 away the push is 0.064 per frame; at 10 fps the cap is 0.15, so the step is the push itself
    agente->x = 0.0f;
    agente->y = 0.0f;
    agente->targetX = 0.0f;
    agente->targetY = 0.0f;
    game.pocas->first->x = 0.05f;
    // The far puddles stand on the x axis too, so nothing tilts the step off it
    for (Poca* poca = game.pocas->first; poca != nullptr; poca = poca->next) {
        poca->y = 0.0f;
    }
    MoveAgentes(kGameRules);
    EXPECT_NEAR(agente->x, -0.064f, 1e-4);
    EXPECT_EQ(agente->y, 0.0f);
    EXPECT_EQ(agente->moving, 1);
    // Away from the puddle, along -x
    EXPECT_NEAR(agente->angle, 270.0f, 1e-3);
}

TEST_F(AgentWorld, RefillInTheHospitalAndTheAmmunitionArea) {
    struct Case {
        const char* where;
        float x, y;
        float life, spray;            // before
        float lifeAfter, sprayAfter;  // at 10 fps
    };
    const Case cases[] = {
        {"hospital raises life by 2", -1.8f, -1.9f, 95, 95, 97, 95},
        {"hospital stops at 100", -1.8f, -1.9f, 99, 99, 100, 99},
        {"ammunition raises spray by 2", -1.4f, -1.9f, 95, 95, 95, 97},
        {"ammunition stops at 100", -1.4f, -1.9f, 99, 99, 99, 100},
        {"above the areas nothing", -1.8f, -1.6f, 95, 95, 95, 95},
        {"right of the areas nothing", -1.0f, -1.9f, 95, 95, 95, 95},
        {"the shared border raises both", -1.61f, -1.9f, 95, 95, 97, 97},
        {"the top edge is inside", -1.8f, -1.62f, 95, 95, 97, 95},
        {"the bottom edge is inside", -1.3f, -2.0f, 95, 95, 95, 97},
        {"the right edge of the ammunition is inside", -1.22f, -1.9f, 95, 95, 95, 97},
        {"below the field nothing", -1.8f, -2.01f, 95, 95, 95, 95},
        {"left of the field nothing", -2.01f, -1.9f, 95, 95, 95, 95},
        {"a negative spray refills from where it is", -1.4f, -1.9f, 50, -3, 50, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        agente->x = c.x;
        agente->y = c.y;
        agente->life = c.life;
        agente->spray = c.spray;
        RefillAgente(agente, kGameRules);
        EXPECT_FLOAT_EQ(agente->life, c.lifeAfter);
        EXPECT_FLOAT_EQ(agente->spray, c.sprayAfter);
    }
}

}  // namespace
