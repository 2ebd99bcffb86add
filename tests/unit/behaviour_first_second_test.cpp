// behaviour_first_second_test.cpp -- the process's first second at the pace the window really runs: frames
// played as the game's RunFrame plays them, on a clock that starts with start-up, and Enter pressed at
// several moments; the agent's walk over the half second after Enter against the walk the rules give at
// the real rate.
#include <gtest/gtest.h>

#include <cmath>

#include "behaviour/commands.h"
#include "behaviour/frame_script.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

struct Start {
    const char* what;
    double firstFrameMs;  // on GLUT's clock: start-up's loading comes before it
    double frameMs;       // the window's real pace
    double enterAfterMs;  // Enter, counted from the first frame
};

// How far the agent walks in the half second after Enter. With `pinned` the rules use the real rate on
// every frame; otherwise the meter gives them what it measures, as in the game.
double HalfSecondWalk(const Start& s, bool pinned) {
    ReleaseWorld();
    NewGame(kGameRules);
    // Nothing pushes the agent; it heads far enough off that every step is capped at 1.5 / fps
    for (Poca* poca = game.pocas->first; poca != nullptr; poca = poca->next) {
        poca->x = 1000.0f;
        poca->y = 1000.0f;
    }
    Agente* agente = game.agentes->first;
    agente->targetX = 1.9f;
    agente->targetY = 1.9f;
    const int32_t realFps = static_cast<int32_t>(std::lround(1000.0 / s.frameMs));
    double startX = 0.0;
    double startY = 0.0;
    bool playing = false;
    for (int frame = 0;; frame++) {
        double since = frame * s.frameMs;
        if (playing && since >= s.enterAfterMs + 500.0) {
            break;
        }
        if (pinned) {
            game.fps = realFps;
        }
        PlayFrame(kNoDrawing, kGameRules);
        if (!pinned) {
            UpdateFps(static_cast<int32_t>(std::floor(s.firstFrameMs + since)));
        }
        // Input runs between frames: Enter, as the game applies it
        if (!playing && since >= s.enterAfterMs) {
            ApplyInput(KeyInput(KEY_ENTER), kGameRules);
            playing = true;
            startX = agente->x;
            startY = agente->y;
        }
    }
    return std::hypot(agente->x - startX, agente->y - startY);
}

TEST(FirstSecond, TheWalkAfterEnterKeepsTheRealRateFromTheFirstFrames) {
    const Start starts[] = {
        {"Enter on the first frame, 500 frames a second", 300, 2, 0},
        {"Enter after 0.2 s, 500 frames a second", 300, 2, 200},
        {"Enter after 2 s, 500 frames a second", 300, 2, 2000},
        {"Enter on the first frame, 60 frames a second", 150, 1000.0 / 60, 0},
        {"Enter after 0.2 s, 60 frames a second", 150, 1000.0 / 60, 200},
        {"Enter after 2 s, 60 frames a second", 150, 1000.0 / 60, 2000},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.what);
        double atTheRealRate = HalfSecondWalk(s, true);
        // The top speed for half a second, capped on every frame
        ASSERT_NEAR(atTheRealRate, 0.5 * kGameRules.topSpeed, 0.04);
        EXPECT_NEAR(HalfSecondWalk(s, false), atTheRealRate, 0.1 * atTheRealRate);
    }
    ReleaseWorld();
}

}  // namespace
