// world_game_state_test.cpp -- the new-game reset and the frame-rate meter.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/list_check.h"
#include "tests/support/scripted_random.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

// Each test starts from the variables as they stand before anything runs, and releases its world after.
struct FreshGame : ::testing::Test {
    void SetUp() override { game = GameState{}; }
    void TearDown() override { ReleaseWorld(); }
};

TEST_F(FreshGame, VariablesBeforeAnythingRuns) {
    EXPECT_EQ(game.mode, 0);
    EXPECT_EQ(game.dragMode, DRAG_NONE);
    EXPECT_EQ(game.fps, 0);
    EXPECT_EQ(game.meterPhase, METER_WAITING);
    EXPECT_EQ(game.agentes, nullptr);
    EXPECT_EQ(game.pocas, nullptr);
    EXPECT_EQ(game.mosquitos, nullptr);
}

TEST_F(FreshGame, FirstNewGameTakesPuddleDrawsThenMosquitoDraws) {
    // 38 distinct draws, each a magnitude with an even sign draw after it: 19 coordinates
    std::vector<int> draws;
    for (int k = 1; k <= 19; k++) {
        draws.push_back(k * 500);
        draws.push_back(0);
    }
    ScriptedRandom script(draws);
    NewGame(kGameRules);
    // 38 random coordinates, two draws each
    EXPECT_EQ(ScriptedRandom::taken(), 2 * 38);
    // Ten draws give the first five coordinates, y then x for each puddle...
    ASSERT_EQ(game.pocas->count, 5);
    EXPECT_EQ(game.pocas->first->y, 0.05f);
    EXPECT_EQ(game.pocas->first->x, 0.1f);
    EXPECT_EQ(game.pocas->last->x, 0.5f);
    // ...and the mosquitoes take the rest, target y, target x, y, x
    ASSERT_EQ(game.mosquitos->count, 7);
    EXPECT_EQ(game.mosquitos->first->targetY, 0.55f);
    EXPECT_EQ(game.mosquitos->first->x, 0.7f);
}

TEST_F(FreshGame, NewGameBuildsOnePausedWorld) {
    game.goalSpin = 123;
    game.spraying = 1;
    game.dragMode = DRAG_SPRAY;
    game.maxStep = 0.5f;
    game.frameCount = 17;
    game.lastFpsTime = 4321;
    game.meterPhase = METER_EARLY;
    game.fps = 60;
    for (int round = 0; round < 3; round++) {
        game.mode = MODE_PLAYING;
        game.playingShown = 1;
        game.gameOver = 1;
        game.victory = 1;
        game.goalX = 1.5f;
        game.goalY = -1.5f;
        NewGame(kGameRules);

        EXPECT_EQ(game.mode, MODE_PAUSED);
        EXPECT_EQ(game.playingShown, 0);
        EXPECT_EQ(game.gameOver, 0);
        EXPECT_EQ(game.victory, 0);
        EXPECT_EQ(game.goalX, 0);
        EXPECT_EQ(game.goalY, 0);
        EXPECT_EQ(game.agentes->count, 1);
        EXPECT_EQ(game.pocas->count, 5);
        EXPECT_EQ(game.mosquitos->count, 7);
        EXPECT_EQ(ListProblem(game.agentes), "");
        EXPECT_EQ(ListProblem(game.pocas), "");
        EXPECT_EQ(ListProblem(game.mosquitos), "");

        const Agente* a = game.agentes->first;
        EXPECT_EQ(a->x, 0.01f);
        EXPECT_EQ(a->y, 0.01f);
        EXPECT_EQ(a->angle, 0);
        EXPECT_EQ(a->frame, 1);
        EXPECT_EQ(a->targetX, 0);
        EXPECT_EQ(a->targetY, 0);
        EXPECT_EQ(a->life, 100);
        EXPECT_EQ(a->spray, 100);
        EXPECT_EQ(a->moving, 0);
    }
    // What a new game leaves alone
    EXPECT_EQ(game.fps, 60) << "a measured rate";
    EXPECT_EQ(game.goalSpin, 123);
    EXPECT_EQ(game.spraying, 1);
    EXPECT_EQ(game.dragMode, DRAG_SPRAY);
    EXPECT_EQ(game.maxStep, 0.5f);
    EXPECT_EQ(game.frameCount, 17);
    EXPECT_EQ(game.lastFpsTime, 4321);
    EXPECT_EQ(game.meterPhase, METER_EARLY);
}

// Every window after the first: one reading each, when it has lasted over a second.
TEST_F(FreshGame, FrameRateMeterCountsWindowsLongerThanASecond) {
    struct Case {
        const char* what;
        int32_t lastFpsTime;
        int frames;   // frames counted in the window, the last one included
        int32_t now;  // time of the last frame
        int32_t fps;  // measured figure afterwards
        int32_t frameCount;
        int32_t lastAfter;
    };
    const Case cases[] = {
        {"60 frames over 1001 ms give 59", 0, 60, 1001, 59, 0, 1001},
        {"30 frames over 1500 ms give 20", 2000, 30, 3500, 20, 0, 3500},
        {"exactly 1000 ms measures nothing", 0, 60, 1000, 10, 60, 0},
        {"a stall with one frame in 1.5 s keeps the last figure", 0, 1, 1500, 10, 0, 1500},
        {"a window across the clock's wrap, 500 ms before it to 601 ms after, measures 1101 ms",
         INT32_MAX - 499, 55, INT32_MIN + 601, 49, 0, INT32_MIN + 601},
        {"a window that ends exactly on the wrap measures across it", INT32_MAX - 1999, 40, INT32_MIN, 20, 0,
         INT32_MIN},
        {"1000 ms across the wrap measures nothing", INT32_MAX - 499, 60, INT32_MIN + 500, 10, 60,
         INT32_MAX - 499},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.meterPhase = METER_STEADY;
        game.fps = 10;
        game.frameCount = 0;
        game.lastFpsTime = c.lastFpsTime;
        for (int i = 1; i < c.frames; i++) {
            UpdateFps(c.lastFpsTime + 1);
        }
        UpdateFps(c.now);
        EXPECT_EQ(game.fps, c.fps);
        EXPECT_EQ(game.frameCount, c.frameCount);
        EXPECT_EQ(game.lastFpsTime, c.lastAfter);
    }
}

// The rate a new game starts from: 10 while the meter has measured nothing, else the last measured figure,
// so that a game started with Space runs its first second at the speed of the frames actually drawn.
TEST_F(FreshGame, NewGameStartsFromTenUntilTheMeterHasMeasuredARate) {
    struct Case {
        const char* what;
        int framesInTheFirstSecond;  // 0: no measurement before the second new game
        int32_t fps;                 // after the second new game
    };
    const Case cases[] = {
        {"start-up, then a new game before any measurement", 0, 10},
        {"601 frames in 1001 ms measured 600, which Space keeps", 601, 600},
        {"11 frames in 1001 ms measured 10, which Space keeps", 11, 10},
        {"2 frames in 1001 ms measured 1, which Space keeps", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseWorld();
        game.meterPhase = METER_STEADY;
        NewGame(kGameRules);
        ASSERT_EQ(game.fps, 10) << "the process starts at 10";
        for (int i = 1; i < c.framesInTheFirstSecond; i++) {
            UpdateFps(1);
        }
        if (c.framesInTheFirstSecond > 0) {
            UpdateFps(1001);
        }
        NewGame(kGameRules);
        EXPECT_EQ(game.fps, c.fps);
        NewGame(kGameRules);
        EXPECT_EQ(game.fps, c.fps) << "and every new game after it";
    }
}

TEST_F(FreshGame, MeasurementAfterNewGameCountsFramesFromBeforeIt) {
    game.meterPhase = METER_STEADY;
    NewGame(kGameRules);
    for (int i = 0; i < 20; i++) {
        UpdateFps(100);
    }
    NewGame(kGameRules);
    EXPECT_EQ(game.fps, 10);
    for (int i = 0; i < 20; i++) {
        UpdateFps(200);
    }
    UpdateFps(1001);
    EXPECT_EQ(game.fps, 40);
}

// The process's first window: opened by the first frame, read on every frame from 2 ms on, closed like any
// other once it has lasted over a second.
TEST_F(FreshGame, FirstWindowOpensOnTheFirstFrameAndReadsOnEveryFrameUntilASecond) {
    struct Frame {
        int32_t now;  // ms on GLUT's clock
        int32_t fps;  // the figure after the frame
        uint8_t phase;
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"the first frame, 300 ms after start-up, only opens the window",
         {{300, 10, METER_EARLY}, {302, 500, METER_EARLY}, {304, 500, METER_EARLY}}},
        {"frames 16 ms apart read 62, then 62 again",
         {{0, 10, METER_EARLY}, {16, 62, METER_EARLY}, {32, 62, METER_EARLY}}},
        {"frames in one millisecond read nothing until the second one",
         {{5, 10, METER_EARLY}, {5, 10, METER_EARLY}, {6, 10, METER_EARLY}, {7, 1500, METER_EARLY}}},
        {"the reading closes the window after 1001 ms, and later ones wait a second",
         {{100, 10, METER_EARLY},
          {600, 2, METER_EARLY},
          {1101, 1, METER_STEADY},
          {1200, 1, METER_STEADY},
          {2101, 1, METER_STEADY},
          {2102, 2, METER_STEADY}}},
        {"a stall right after the first frame keeps 10", {{0, 10, METER_EARLY}, {1500, 10, METER_STEADY}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseWorld();
        NewGame(kGameRules);
        for (const Frame& f : c.frames) {
            SCOPED_TRACE(testing::Message() << "frame at " << f.now << " ms");
            UpdateFps(f.now);
            EXPECT_EQ(game.fps, f.fps);
            EXPECT_EQ(game.meterPhase, f.phase);
        }
    }
}

}  // namespace
