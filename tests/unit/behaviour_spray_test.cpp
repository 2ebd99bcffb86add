// behaviour_spray_test.cpp -- the spray phase: the drain, the reach, removal while walking the list, and
// victory on the last kill.
#include <gtest/gtest.h>

#include <vector>

#include "behaviour/spray.h"
#include "tests/support/list_check.h"
#include "tests/support/scripted_random.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

// A new game at 10 fps with the agent at the origin, spraying, and no mosquito until a test adds some.
struct Spraying : ::testing::Test {
    // The script lives only as long as this function and fixes the draws that NewGame makes. The
    // mosquitoes of the new game are cleared so that each test knows exactly which ones it has;
    // the puddles stay.
    void SetUp() override {
        ScriptedRandom script({0});
        game = GameState{};
        NewGame(kGameRules);
        ListClear(game.mosquitos, RemoveMosquito);
        agente = game.agentes->first;
        agente->x = 0.0f;
        agente->y = 0.0f;
        game.mode = MODE_PLAYING;
        game.spraying = 1;
    }
    void TearDown() override { ReleaseWorld(); }
    // Built with full life and then set to the life asked for, so a test can place a mosquito that
    // one hit will kill.
    Mosquito* Add(float x, float y, float life = kGameRules.mosquitoLife) {
        Mosquito* m = NewMosquito(x, y, 0, 0, 0, 0, kGameRules.mosquitoLife);
        m->life = life;
        AddMosquito(game.mosquitos, m);
        return m;
    }
    // Listed from head to tail, so comparing the result checks the order of the survivors as well
    // as their life.
    std::vector<float> Lives() const {
        std::vector<float> lives;
        for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
            lives.push_back(m->life);
        }
        return lives;
    }
    Agente* agente = nullptr;
};

// At 10 fps a frame takes 40 from each mosquito in reach and 4 from the charge. The near one goes
// 100, 60, 20 and is removed when the third hit brings it to -20. The far one stays alive, so
// there is no victory.
TEST_F(Spraying, AMosquitoInReachDiesInTheThirdFrameAtTenFps) {
    Add(0.1f, 0.0f);
    Add(1.0f, 1.0f);
    const std::vector<std::vector<float>> lives = {{60, 100}, {20, 100}, {100}};
    const std::vector<float> charge = {96, 92, 88};
    for (size_t frame = 0; frame < lives.size(); frame++) {
        SCOPED_TRACE(frame + 1);
        ApplySpray(kGameRules);
        EXPECT_EQ(Lives(), lives[frame]);
        EXPECT_FLOAT_EQ(agente->spray, charge[frame]);
    }
    EXPECT_EQ(game.victory, 0);
}

TEST_F(Spraying, ReachIncludesItsBound) {
    struct Case {
        const char* what;
        float x, y;
        float lifeAfter;
    };
    const Case cases[] = {
        {"exactly the reach to the right is hit", kGameRules.sprayReach, 0.0f, 60},
        {"exactly the reach below is hit", 0.0f, -kGameRules.sprayReach, 60},
        {"0.01 beyond it is not", kGameRules.sprayReach + 0.01f, 0.0f, 100},
        {"on the agent is hit", 0.0f, 0.0f, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mosquito* m = Add(c.x, c.y);
        Add(1.5f, 1.5f);
        ApplySpray(kGameRules);
        EXPECT_EQ(m->life, c.lifeAfter);
        // Both mosquitoes survive a single hit, so they have to be cleared before the next case.
        ListClear(game.mosquitos, RemoveMosquito);
    }
}

// The deaths are placed to try the walk through the list: the head, then two neighbours in a row.
// Losing its place after a removal would make the walk skip a mosquito or hit one twice, and the
// 60 at the end shows exactly one hit. The life of 40 ends at 0, which already counts as dead.
TEST_F(Spraying, ThreeKilledInOnePassAndEveryOtherHitOnce) {
    Add(0.1f, 0.0f, 30);  // dies
    Add(1.0f, 1.0f, 30);  // out of reach
    Add(0.0f, 0.1f, 10);  // dies
    Add(0.0f, 0.0f, 40);  // dies at exactly 0
    Add(-1.0f, 1.0f, 100);
    Add(-0.1f, 0.0f, 100);  // in reach, survives
    ApplySpray(kGameRules);
    EXPECT_EQ(Lives(), (std::vector<float>{30, 100, 60}));
    EXPECT_EQ(ListProblem(game.mosquitos), "");
    EXPECT_EQ(game.victory, 0);
}

// Victory belongs to the removal that empties the list, not to the list being empty. The first
// call finds nothing to kill, so it drains the charge and leaves victory at 0; the second kills
// both in one pass.
TEST_F(Spraying, TheLastKillWinsAndAnEmptyListDoesNot) {
    ApplySpray(kGameRules);
    EXPECT_EQ(game.victory, 0);
    EXPECT_FLOAT_EQ(agente->spray, 96);

    Add(0.1f, 0.0f, 20);
    Add(0.0f, 0.1f, 40);
    ApplySpray(kGameRules);
    EXPECT_EQ(game.mosquitos->count, 0);
    EXPECT_EQ(game.mosquitos->first, nullptr);
    EXPECT_EQ(game.mosquitos->last, nullptr);
    EXPECT_EQ(game.victory, 1);
}

TEST_F(Spraying, NoMosquitoInReachOnlyDrains) {
    Add(1.0f, 0.0f);
    ApplySpray(kGameRules);
    EXPECT_EQ(Lives(), (std::vector<float>{100}));
    EXPECT_FLOAT_EQ(agente->spray, 96);
}

// The charge goes from 2 to -2, and the hit is the full 40 rather than a share matching the charge
// that was left.
TEST_F(Spraying, AChargeOfTwoEndsBelowZeroAndStillDoesItsDamage) {
    agente->spray = 2.0f;
    Add(0.1f, 0.0f);
    ApplySpray(kGameRules);
    EXPECT_FLOAT_EQ(agente->spray, -2.0f);
    EXPECT_EQ(Lives(), (std::vector<float>{60}));
    // Nothing stops the charge going further below 0
    ApplySpray(kGameRules);
    EXPECT_FLOAT_EQ(agente->spray, -6.0f);
}

TEST_F(Spraying, AKilledLayingMosquitoLeavesItsPuddleOccupied) {
    Poca* poca = game.pocas->first;
    Mosquito* m = Add(0.1f, 0.0f, 10);
    m->state = MOSQUITO_LAY;
    m->poca = poca;
    poca->occupied = 1;
    ApplySpray(kGameRules);
    EXPECT_EQ(game.mosquitos->count, 0);
    EXPECT_EQ(game.pocas->count, 5);
    // The spray removes only the mosquito; the puddle stays in the list with its mark as it was.
    EXPECT_EQ(poca->occupied, 1);
}

// Rates are per second and divided by the frame rate: 400 of damage and 40 of charge. At 40 fps
// that is 10 and 1 a frame; at 1 fps it is 400 and 40, enough to kill at once.
TEST_F(Spraying, DamageFollowsTheFrameRate) {
    struct Case {
        int fps;
        float lifeAfter;
        float sprayAfter;
    };
    for (Case c : {Case{10, 60, 96}, Case{40, 90, 99}, Case{1, 100 - 400, 100 - 40}}) {
        SCOPED_TRACE(c.fps);
        game.fps = c.fps;
        agente->spray = 100;
        Add(0.1f, 0.0f, 100);
        Add(1.0f, 1.0f, 100);
        ApplySpray(kGameRules);
        EXPECT_FLOAT_EQ(agente->spray, c.sprayAfter);
        // When the near mosquito dies, the far one becomes the head, untouched at 100.
        EXPECT_EQ(game.mosquitos->first->life, c.lifeAfter > 0 ? c.lifeAfter : 100);
        EXPECT_EQ(game.mosquitos->count, c.lifeAfter > 0 ? 2 : 1);
        ListClear(game.mosquitos, RemoveMosquito);
    }
}

}  // namespace
