// behaviour_frame_test.cpp -- the simulation phases of a frame: each mosquito updated then drawn, the spray
// step between the gauges, the simulation step only while playing, flags that decide their own frame, and
// what a watcher of the frame is told.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "behaviour/frame_script.h"
#include "tests/support/list_check.h"
#include "tests/support/scripted_random.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

// What a frame drew, in the order it drew it.
struct Drawn {
    uint8_t playingShownAtScene = 0;
    std::vector<Mosquito> mosquitos;  // copies, as each was drawn
    float sprayAtLifeBar = -1000.0f;  // the charge as the life gauge was drawn
    bool spraySprite = false;         // the spray cloud drawn
    std::vector<EndPicture> overlays;
};
Drawn drawn;

const FrameDrawing kRecording = {
    [] { drawn.playingShownAtScene = game.playingShown; },
    [](const Mosquito& m) { drawn.mosquitos.push_back(m); },
    [](float) { drawn.sprayAtLifeBar = game.agentes->first->spray; },
    [](float) {},
    [](const Agente&, float) { drawn.spraySprite = true; },
    [](EndPicture picture) { drawn.overlays.push_back(picture); },
};

void Frame() {
    drawn = Drawn{};
    PlayFrame(kRecording, kGameRules);
}

// A new game at 10 fps, playing, with the agent at the origin standing on its target, the puddles far off
// and the mosquitoes as the test places them.
struct Playing : ::testing::Test {
    void SetUp() override {
        ScriptedRandom script({0});
        game = GameState{};
        NewGame(kGameRules);
        ListClear(game.mosquitos, RemoveMosquito);
        for (Poca* poca = game.pocas->first; poca != nullptr; poca = poca->next) {
            poca->x = 1000.0f;
            poca->y = 1000.0f;
        }
        agente = game.agentes->first;
        agente->x = 0.0f;
        agente->y = 0.0f;
        agente->targetX = 0.0f;
        agente->targetY = 0.0f;
        game.mode = MODE_PLAYING;
    }
    void TearDown() override { ReleaseWorld(); }
    Mosquito* Add(float x, float y, int16_t state, float targetX, float targetY) {
        Mosquito* m = NewMosquito(x, y, 0, 0, targetX, targetY, kGameRules.mosquitoLife);
        m->state = state;
        AddMosquito(game.mosquitos, m);
        return m;
    }
    // A mosquito one update away from biting the agent
    Mosquito* AboutToBite() {
        Mosquito* m = Add(0.1f, 0.0f, MOSQUITO_ATTACK, 0, 0);
        m->biteTimer = 9.0f;
        return m;
    }
    Agente* agente = nullptr;
};

TEST_F(Playing, EachMosquitoIsDrawnWhereItsOwnUpdateLeftIt) {
    Mosquito* a = Add(1.0f, 1.0f, MOSQUITO_WANDER, -1.0f, 1.0f);
    Mosquito* b = Add(-1.0f, -1.0f, MOSQUITO_WANDER, -1.0f, 1.0f);
    Frame();
    ASSERT_EQ(drawn.mosquitos.size(), 2u);
    EXPECT_NE(drawn.mosquitos[0].x, 1.0f);
    EXPECT_EQ(drawn.mosquitos[0].x, a->x);
    EXPECT_EQ(drawn.mosquitos[1].y, b->y);
    EXPECT_NE(drawn.mosquitos[1].y, -1.0f);
}

TEST_F(Playing, AMosquitoBornInThePassIsUpdatedAndDrawnInTheSameFrame) {
    ScriptedRandom script({0});
    Poca* poca = game.pocas->first;
    poca->x = 0.5f;
    poca->y = 0.5f;
    poca->occupied = 1;
    Mosquito* parent = Add(0.5f, 0.5f, MOSQUITO_LAY, 0, 0);
    parent->poca = poca;
    parent->layTimer = 50.0f;
    Frame();
    ASSERT_EQ(game.mosquitos->count, 2);
    ASSERT_EQ(drawn.mosquitos.size(), 2u);
    // Born at (0.6, 0.6) aimed at (0, 0), it took its first step before it was drawn
    EXPECT_LT(drawn.mosquitos[1].x, 0.6f);
    EXPECT_EQ(drawn.mosquitos[1].x, game.mosquitos->last->x);
}

TEST_F(Playing, MosquitoesSeeTheAgentWhereThePreviousFrameLeftIt) {
    // The agent walks toward a wandering mosquito just beyond the detection radius; had it moved first, the
    // mosquito would attack
    const float start = kGameRules.detection + 0.01f;
    agente->targetX = 1.5f;
    Mosquito* m = Add(start, 0.0f, MOSQUITO_WANDER, 1.9f, 0.0f);
    Frame();
    ASSERT_LE(start - agente->x, kGameRules.detection)
        << "from where the mosquito began, the agent now stands within the detection radius";
    EXPECT_EQ(m->state, MOSQUITO_WANDER);
}

TEST_F(Playing, TheRefillTakesThePositionAfterTheMove) {
    // This step carries the agent from the ammunition area over the border into the hospital
    agente->x = -1.6095f;
    agente->y = -1.9f;
    agente->targetX = -1.9f;
    agente->targetY = -1.9f;
    agente->life = 50.0f;
    agente->spray = 50.0f;
    Frame();
    ASSERT_LT(agente->x, -1.61f);
    EXPECT_FLOAT_EQ(agente->life, 52.0f);
    EXPECT_FLOAT_EQ(agente->spray, 50.0f);
}

TEST_F(Playing, TheSimulationStepRunsOnlyWhilePlayingWithNoEndPicture) {
    struct Case {
        const char* what;
        int16_t mode;
        uint8_t gameOver, victory;
        bool mosquitoMoves, simulationRuns;
        std::vector<EndPicture> overlays;
        uint8_t playingShownAfter;
    };
    const Case cases[] = {
        {"playing: everything moves", MODE_PLAYING, 0, 0, true, true, {}, 1},
        {"paused: nothing moves", MODE_PAUSED, 0, 0, false, false, {}, 0},
        {"game over: nothing moves, the picture shows", MODE_PLAYING, 1, 0, false, false, {END_GAME_OVER}, 7},
        {"game over wins over victory", MODE_PLAYING, 1, 1, false, false, {END_GAME_OVER}, 7},
        // Victory leaves no mosquito to update; one put back by the test shows the pass still runs
        {"victory: the pass runs, the simulation stops", MODE_PLAYING, 0, 1, true, false, {END_VICTORY}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        game.mode = c.mode;
        game.gameOver = c.gameOver;
        game.victory = c.victory;
        game.playingShown = 7;  // a value no frame writes, to see whether one did
        game.goalSpin = 100.0f;
        agente->targetX = 1.0f;
        Mosquito* m = Add(1.0f, 1.0f, MOSQUITO_WANDER, -1.0f, 1.0f);
        Frame();
        EXPECT_EQ(m->x != 1.0f, c.mosquitoMoves);
        EXPECT_EQ(m->frame != 0.0f, c.simulationRuns);
        EXPECT_EQ(agente->x != 0.0f, c.simulationRuns);
        EXPECT_EQ(agente->frame != 1.0f, c.simulationRuns);
        EXPECT_EQ(game.goalSpin != 100.0f, c.simulationRuns);
        EXPECT_EQ(drawn.overlays, c.overlays);
        EXPECT_EQ(game.playingShown, c.playingShownAfter);
    }
}

TEST_F(Playing, ABiteBelowZeroEndsTheGameInTheSameFrameAndZeroDoesNot) {
    struct Case {
        float lifeBefore;
        uint8_t gameOver;
        std::vector<EndPicture> overlays;
    };
    for (const Case& c : {Case{3.0f, 1, {END_GAME_OVER}}, Case{5.0f, 0, {}}}) {
        SCOPED_TRACE(c.lifeBefore);
        TearDown();
        SetUp();
        ScriptedRandom script({0});
        agente->life = c.lifeBefore;
        AboutToBite();
        Frame();
        EXPECT_FLOAT_EQ(agente->life, c.lifeBefore - 5);
        EXPECT_EQ(game.gameOver, c.gameOver);
        EXPECT_EQ(drawn.overlays, c.overlays);
    }
}

TEST_F(Playing, TheLastKillShowsVictoryInTheSameFrame) {
    Add(0.1f, 0.0f, 99, 0, 0)->life = 30.0f;
    game.spraying = 1;
    game.goalSpin = 100.0f;
    Frame();
    EXPECT_EQ(game.mosquitos->count, 0);
    EXPECT_EQ(game.victory, 1);
    EXPECT_EQ(drawn.overlays, std::vector<EndPicture>{END_VICTORY});
    EXPECT_EQ(game.goalSpin, 100.0f);
}

TEST_F(Playing, AfterGameOverTheSprayStillKillsAndVictoryStaysBehindTheGameOverPicture) {
    game.gameOver = 1;
    game.spraying = 1;
    Mosquito* m = Add(0.1f, 0.0f, MOSQUITO_WANDER, 1.9f, 0.0f);
    Frame();
    EXPECT_EQ(m->x, 0.1f) << "it no longer moves";
    EXPECT_EQ(m->life, 60.0f);
    EXPECT_FLOAT_EQ(agente->spray, 96.0f);
    Frame();
    Frame();
    EXPECT_EQ(game.victory, 1);
    EXPECT_EQ(drawn.overlays, std::vector<EndPicture>{END_GAME_OVER});
}

TEST_F(Playing, WhilePausedTheSpriteShowsButNothingDrains) {
    game.mode = MODE_PAUSED;
    game.spraying = 1;
    Mosquito* m = Add(0.1f, 0.0f, MOSQUITO_WANDER, 1.9f, 0.0f);
    Frame();
    EXPECT_TRUE(drawn.spraySprite);
    EXPECT_EQ(agente->spray, 100.0f);
    EXPECT_EQ(m->life, 100.0f);
}

TEST_F(Playing, AChargeOfTwoEndsTheSprayAfterItsLastDamageAndAPressGivesOneMorePhase) {
    agente->spray = 2.0f;
    game.spraying = 1;
    Mosquito* m = Add(1.5f, 1.5f, 99, 0, 0);
    Mosquito* near = Add(0.1f, 0.0f, 99, 0, 0);
    Frame();
    // The drain comes between the two gauges
    EXPECT_EQ(drawn.sprayAtLifeBar, 2.0f);
    EXPECT_FLOAT_EQ(agente->spray, -2.0f);
    EXPECT_EQ(near->life, 60.0f);
    EXPECT_EQ(game.spraying, 0);
    EXPECT_FALSE(drawn.spraySprite);
    Frame();
    EXPECT_FLOAT_EQ(agente->spray, -2.0f);
    // The right button pressed again while the charge is below 0
    game.spraying = 1;
    Frame();
    EXPECT_FLOAT_EQ(agente->spray, -6.0f);
    EXPECT_EQ(near->life, 20.0f);
    EXPECT_EQ(game.spraying, 0);
    EXPECT_EQ(m->life, 100.0f);
}

TEST_F(Playing, TheFirstFrameAfterEnterMovesMosquitoesButShowsThePausedScene) {
    game.mode = MODE_PAUSED;
    Mosquito* m = Add(1.0f, 1.0f, MOSQUITO_WANDER, -1.0f, 1.0f);
    Frame();
    EXPECT_EQ(m->x, 1.0f);
    game.mode = MODE_PLAYING;
    Frame();
    EXPECT_NE(m->x, 1.0f);
    EXPECT_EQ(drawn.playingShownAtScene, 0);
    Frame();
    EXPECT_EQ(drawn.playingShownAtScene, 1);
}

TEST_F(Playing, AStalledMeasurementKeepsTheRatesFinite) {
    // One frame in five seconds measures 0 frames per second; the meter keeps the figure it had
    game.lastFpsTime = 0;
    game.frameCount = 0;
    UpdateFps(5000);
    ASSERT_EQ(game.fps, 10);
    game.spraying = 1;
    agente->targetX = 1.0f;
    Mosquito* m = AboutToBite();
    Frame();
    for (float value : {agente->x, agente->frame, agente->spray, agente->life, game.goalSpin, game.maxStep,
                        m->x, m->frame, m->biteTimer}) {
        EXPECT_TRUE(std::isfinite(value));
    }
}

// Space runs NewGame between two frames and Enter starts play: the frames right after must step by the rate
// the meter measured in the game before, not by the 10 frames a second the process starts from. At 10
// these three frames would turn the goal marker by 69 degrees and bring the mosquito to its bite.
TEST_F(Playing, TheFirstFramesAfterANewGameStepByTheRateMeasuredBefore) {
    // 601 frames in a window of 1001 ms measure 600 frames a second
    game.meterPhase = METER_STEADY;
    game.lastFpsTime = 0;
    game.frameCount = 0;
    for (int i = 0; i < 600; i++) {
        UpdateFps(1);
    }
    UpdateFps(1001);
    ASSERT_EQ(game.fps, 600);

    ScriptedRandom script({0});
    NewGame(kGameRules);
    game.mode = MODE_PLAYING;
    ListClear(game.mosquitos, RemoveMosquito);
    agente = game.agentes->first;
    Mosquito* m = AboutToBite();
    const float spin = game.goalSpin;
    const float walk = agente->frame;
    const float wings = m->frame;
    const float timer = m->biteTimer;
    constexpr int kFrames = 3;
    for (int i = 0; i < kFrames; i++) {
        Frame();
    }
    // 230 degrees, 12 pictures and 20 timer units a second, and 1.5 world units a second at most
    EXPECT_NEAR(game.goalSpin - spin, kFrames * kGameRules.goalSpinRate / 600.0f, 1e-4f);
    EXPECT_NEAR(agente->frame - walk, kFrames * 12.0f / 600.0f, 1e-4f);
    EXPECT_NEAR(m->frame - wings, kFrames * 12.0f / 600.0f, 1e-4f);
    EXPECT_NEAR(m->biteTimer - timer, kFrames * 20.0f / 600.0f, 1e-4f);
    EXPECT_FLOAT_EQ(game.maxStep, 1.5f / 600.0f);
    EXPECT_EQ(agente->life, 100.0f) << "bitten within a two-hundredth of a second of play";
}

// What a watcher was told in one frame, in order
struct Told {
    std::vector<FrameEvent> events;
    std::vector<bool> killedStillListed;  // For each kill: the mosquito was still in the list when told
    std::vector<MosquitoRowId> rows;      // Each report's row, in the pass's order
    int agentSteps = 0;
};
Told told;

bool Listed(const Mosquito* m) {
    for (const Mosquito* q = game.mosquitos->first; q != nullptr; q = q->next) {
        if (q == m) {
            return true;
        }
    }
    return false;
}

const FrameWatcher kTelling = {
    nullptr,
    [](void*, const Mosquito&, const MosquitoReport& report) { told.rows.push_back(report.row); },
    [](void*, const Agente&, const StepReport&) { told.agentSteps++; },
    [](void*, const FrameEvent& e) {
        told.events.push_back(e);
        if (e.kind == FRAME_KILL) {
            told.killedStillListed.push_back(Listed(e.mosquito));
        }
    },
};

TEST_F(Playing, AWatcherIsToldEachReportAndEveryEventOfTheFrame) {
    struct Case {
        const char* what;
        void (*build)(Playing& p);
        std::vector<FrameEventKind> events;
        std::vector<MosquitoRowId> rows;
    };
    const Case cases[] = {
        {"a bite below zero: the bite, then the game over",
         [](Playing& p) {
             p.agente->life = 3.0f;
             p.AboutToBite();
         },
         {FRAME_BITE, FRAME_GAME_OVER},
         {ROW_ATTACK_BITES}},
        {"laying: the parent's report, then the birth, then the newborn's report",
         [](Playing& p) {
             Poca* poca = game.pocas->first;
             poca->occupied = 1;
             Mosquito* parent = p.Add(0.5f, 0.5f, MOSQUITO_LAY, 0, 0);
             parent->poca = poca;
             parent->layTimer = kGameRules.layTime;
         },
         {FRAME_BIRTH},
         {ROW_LAY_LAYS, ROW_NONE}},
        {"the last kill: told before the removal, then the victory",
         [](Playing& p) {
             p.Add(0.1f, 0.0f, 99, 0, 0)->life = 1.0f;
             game.spraying = 1;
         },
         {FRAME_KILL, FRAME_VICTORY},
         {ROW_NONE}},
        {"the hospital raising the life",
         [](Playing& p) {
             p.agente->x = p.agente->targetX = -1.9f;
             p.agente->y = p.agente->targetY = -1.9f;
             p.agente->life = 50.0f;
         },
         {FRAME_REFILL},
         {}},
        {"the hospital with the life full: nothing raised",
         [](Playing& p) {
             p.agente->x = p.agente->targetX = -1.9f;
             p.agente->y = p.agente->targetY = -1.9f;
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ScriptedRandom script({0});
        c.build(*this);
        float life = agente->life;
        told = Told{};
        PlayFrame(kNoDrawing, kGameRules, &kTelling);
        std::vector<FrameEventKind> kinds;
        for (const FrameEvent& e : told.events) {
            kinds.push_back(e.kind);
        }
        EXPECT_EQ(kinds, c.events);
        EXPECT_EQ(told.rows, c.rows);
        EXPECT_EQ(told.agentSteps, game.gameOver || game.victory ? 0 : 1);
        for (bool listed : told.killedStillListed) {
            EXPECT_TRUE(listed);
        }
        for (const FrameEvent& e : told.events) {
            if (e.kind == FRAME_BITE) {
                EXPECT_EQ(e.before, life);
                EXPECT_EQ(e.after, agente->life);
            }
            if (e.kind == FRAME_BIRTH) {
                EXPECT_EQ(e.parent, game.mosquitos->first);
                EXPECT_EQ(e.mosquito, game.mosquitos->last);
            }
            if (e.kind == FRAME_REFILL) {
                EXPECT_EQ(e.gauge, GAUGE_LIFE);
                EXPECT_EQ(e.before, life);
                EXPECT_EQ(e.after, agente->life);
            }
        }
    }
}

}  // namespace
