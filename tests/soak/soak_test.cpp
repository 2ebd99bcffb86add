// soak_test.cpp -- long runs of the game with no window: a scripted player clicks, drags, sprays, pauses
// and starts new games at frame rates from 1 to 2,000, and the whole world is checked after every frame.
#include <gtest/gtest.h>

#include <cstdio>

#include "study/limits.h"
#include "tests/soak/soak_play.h"

namespace {

void Report(const Tally& t) {
    std::printf("%d frames, %d new games, %d victories, %d games lost, %d births, %d kills, %d bites, "
                "%d frames of play at 5 fps or less, at most %d mosquitoes\n",
                t.frames, t.newGames, t.victories, t.gameOvers, t.births, t.kills, t.bites, t.lowFpsFrames,
                t.mostMosquitos);
}

// --- The runs --------------------------------------------------------------------------------------------

TEST(Soak, HundredThousandFramesOfPlay) {
    Tally t = Play(kHundredThousandFrames);
    Report(t);
    ReleaseWorld();
    EXPECT_EQ(t.frames, 100000);
    // The run went through every part of the game it is meant to shake
    EXPECT_GT(t.newGames, 10);
    EXPECT_GT(t.victories, 0);
    EXPECT_GT(t.gameOvers, 0);
    EXPECT_GT(t.births, 0);
    EXPECT_GT(t.kills, 0);
    EXPECT_GT(t.bites, 0);
    EXPECT_GT(t.lowFpsFrames, 1000);
    // A game by the game's own rules never meets the crowd ceiling that would end it in the lab
    EXPECT_LT(t.mostMosquitos, kCrowdCeiling);
}

// Short enough for valgrind: a thousand new games, each played for a few dozen frames.
TEST(Soak, ThousandNewGames) {
    Tally t = Play(kThousandNewGames);
    Report(t);
    ReleaseWorld();
    EXPECT_GE(t.newGames, 1000);
    EXPECT_GT(t.kills, 0);
}

}  // namespace
