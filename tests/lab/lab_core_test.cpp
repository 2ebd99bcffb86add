// lab_core_test.cpp -- the lab without a window: its random source is rand's sequence, a seed and a script
// make one game, the observer's counts and events agree with the world, and the steps it rebuilds are the
// very steps the game took, to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "behaviour/push_field.h"
#include "lab/checksum.h"
#include "lab/lab_random.h"
#include "tests/lab/lab_fixture.h"

namespace {

using LabCore = LabTest;

// The lab hands out the sequence the game's rand gives for the same seed, and 1 is the unseeded game's
TEST_F(LabCore, RandomSourceIsRandsSequenceForEachSeed) {
    for (uint32_t seed : {0u, 1u, 2u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
        std::srand(seed);
        int fromRand[500];
        for (int& value : fromRand) {
            value = std::rand();
        }
        SeedLabRandom(seed);
        for (int i = 0; i < 500; i++) {
            ASSERT_EQ(randomSource(), fromRand[i]) << "seed " << seed << ", draw " << i;
        }
    }
}

// Something else drawing from rand between frames does not move the lab's sequence
TEST_F(LabCore, RandomSourceIgnoresOtherDrawsFromRand) {
    SeedLabRandom(9);
    int first = randomSource();
    int second = randomSource();
    SeedLabRandom(9);
    EXPECT_EQ(randomSource(), first);
    std::srand(77);
    std::rand();
    EXPECT_EQ(randomSource(), second);
}

// The checksums of every frame of a game, which is what a recording compares
std::vector<uint64_t> GameChecksums(uint32_t seed, PlayerKind kind, int frames) {
    std::vector<uint64_t> sums;
    PlayHeadless(seed, kind, frames, 0, [&] { sums.push_back(WorldChecksum()); });
    ResetLab();
    return sums;
}

TEST_F(LabCore, SameSeedAndPlayerGiveTheSameGameFrameForFrame) {
    for (PlayerKind kind : {PLAYER_IDLE, PLAYER_HUNTER, PLAYER_CAMPER}) {
        std::vector<uint64_t> a = GameChecksums(42, kind, 1500);
        std::vector<uint64_t> b = GameChecksums(42, kind, 1500);
        std::vector<uint64_t> other = GameChecksums(43, kind, 1500);
        EXPECT_EQ(a, b) << "player " << kind;
        EXPECT_NE(a, other) << "player " << kind << ": another seed played the same game";
    }
}

// The checksum sees a change to any one field of the world
TEST_F(LabCore, ChecksumChangesWithEveryKindOfRecord) {
    StartLab(3);
    uint64_t base = WorldChecksum();
    struct Edit {
        const char* what;
        void (*apply)(float sign);
    };
    const Edit edits[] = {
        {"goal", [](float s) { game.goalX += s * 0.5f; }},
        {"agent life", [](float s) { game.agentes->first->life += s; }},
        {"puddle", [](float s) { game.pocas->last->x += s * 0.25f; }},
        {"mosquito bite timer", [](float s) { game.mosquitos->first->biteTimer += s; }},
        {"mosquito state",
         [](float s) { game.mosquitos->last->state = static_cast<int16_t>(s > 0 ? 3 : 1); }},
        {"mode", [](float s) { game.mode = s > 0 ? MODE_PLAYING : MODE_PAUSED; }},
    };
    for (const Edit& edit : edits) {
        edit.apply(1.0f);
        EXPECT_NE(WorldChecksum(), base) << edit.what;
        edit.apply(-1.0f);
        EXPECT_EQ(WorldChecksum(), base) << edit.what << ", undone";
    }
}

// Over long games, the observer's counts are the list's, every bite it logs took 5 life, kills come only
// from the spray, births only from laying, and an id is never seen twice
TEST_F(LabCore, CountsAndEventsAgreeWithTheWorld) {
    struct Case {
        PlayerKind kind;
        uint32_t seed;
        int frames;
    };
    for (const Case& c :
         {Case{PLAYER_HUNTER, 5, 20000}, Case{PLAYER_CAMPER, 5, 8000}, Case{PLAYER_IDLE, 8, 8000}}) {
        ResetLab();
        int64_t bitesSeen = 0;
        int64_t loggedBefore = 0;
        std::set<int32_t> born;
        std::set<int32_t> killed;
        float lifeBefore = 100.0f;
        bool sprayingAtStart = false;
        PlayHeadless(
            c.seed, c.kind, c.frames, 0,
            [&] {
                int counted = 0;
                for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
                    counted++;
                }
                int sum = 0;
                for (int s = 0; s < kStates; s++) {
                    sum += observer.counts[s];
                }
                ASSERT_EQ(sum, counted);
                ASSERT_EQ(observer.total, counted);
                ASSERT_EQ(observer.tracked.size(), static_cast<size_t>(counted));
                ASSERT_EQ(observer.births - observer.kills, counted - 7) << "frame " << lab.frame;
                // A refill adds at most 20 / fps, far less than half a bite
                float lost = lifeBefore - game.agentes->first->life;
                bitesSeen += lost > 0 ? std::lround(lost / 5.0f) : 0;
                lifeBefore = game.agentes->first->life;
                for (int64_t i = loggedBefore; i < observer.logged; i++) {
                    const LabEvent& e = *LoggedEvent(i);
                    ASSERT_EQ(e.frame, lab.frame);
                    if (e.kind == EVENT_KILL) {
                        ASSERT_TRUE(sprayingAtStart) << "a kill with no spray at frame " << lab.frame;
                        ASSERT_TRUE(killed.insert(e.mosquito).second) << "#" << e.mosquito << " killed twice";
                        ASSERT_EQ(FindTracked(e.mosquito), nullptr);
                    }
                    if (e.kind == EVENT_BIRTH) {
                        ASSERT_TRUE(born.insert(e.mosquito).second) << "#" << e.mosquito << " born twice";
                        ASSERT_GE(e.mosquito, 7);
                        ASSERT_NE(FindTracked(e.mosquito), nullptr);
                    }
                }
                loggedBefore = observer.logged;
            },
            [&] { sprayingAtStart = game.spraying != 0; });
        EXPECT_EQ(observer.bites, bitesSeen) << "player " << c.kind;
        EXPECT_EQ(static_cast<int64_t>(born.size()), observer.births);
        EXPECT_EQ(static_cast<int64_t>(killed.size()), observer.kills);
        EXPECT_GT(observer.bites + observer.births + observer.kills, 0) << "a game in which nothing happened";
    }
}

// Each state change names the rule that made it, and a mosquito's history ends in its state
TEST_F(LabCore, StateChangesFollowTheMachinesRows) {
    struct Row {
        int16_t from, to;
        Cause cause;
    };
    const Row rows[] = {
        {MOSQUITO_WANDER, MOSQUITO_ATTACK, CAUSE_SAW_AGENT}, {MOSQUITO_ATTACK, MOSQUITO_FLEE, CAUSE_BIT},
        {MOSQUITO_FLEE, MOSQUITO_WANDER, CAUSE_ARRIVED},     {MOSQUITO_WANDER, MOSQUITO_LAY, CAUSE_CLAIMED},
        {MOSQUITO_FLEE, MOSQUITO_LAY, CAUSE_CLAIMED},        {MOSQUITO_LAY, MOSQUITO_WANDER, CAUSE_LAID},
    };
    std::set<std::pair<int, int>> seen;
    for (PlayerKind kind : {PLAYER_HUNTER, PLAYER_CAMPER}) {
        ResetLab();
        int64_t next = 0;
        PlayHeadless(5, kind, 20000, 0, [&] {
            for (; next < observer.logged; next++) {
                const LabEvent& e = *LoggedEvent(next);
                if (e.kind != EVENT_STATE) {
                    continue;
                }
                bool known = false;
                for (const Row& row : rows) {
                    if (row.from == e.from && row.to == e.to) {
                        ASSERT_EQ(e.cause, row.cause) << StateName(e.from) << " -> " << StateName(e.to);
                        known = true;
                    }
                }
                ASSERT_TRUE(known) << "no row of the machine goes " << StateName(e.from) << " -> "
                                   << StateName(e.to);
                seen.insert({e.from, e.to});
            }
            for (const TrackedMosquito& t : observer.tracked) {
                ASSERT_EQ(t.history[(t.changes - 1) % kHistory].state, t.who->state);
            }
        });
    }
    EXPECT_EQ(seen.size(), std::size(rows))
        << "the games went through too few of the machine's rows to check them";
}

// The pull and pushes rebuilt from the world land every stepping entity where the game put it, to the bit;
// with a crowd past the push field's threshold, so the game summed its pushes from the field
TEST_F(LabCore, RebuiltStepsAreTheGamesOwn) {
    for (int extra : {0, 60}) {
        ResetLab();
        observer.stepVectors = true;
        int64_t fieldSteps = PushFieldSteps();
        int64_t checked = 0;
        int64_t agentChecked = 0;
        int statesStepped[kStates + 1] = {};
        PlayHeadless(21, PLAYER_HUNTER, 900, extra, [&] {
            for (const TrackedMosquito& t : observer.tracked) {
                if (t.step.stepped) {
                    ASSERT_TRUE(t.step.exact)
                        << "#" << t.id << " (" << StateName(t.stateBefore) << ") at frame " << lab.frame
                        << " with " << game.mosquitos->count << " mosquitoes";
                    checked++;
                    statesStepped[t.stateBefore]++;
                }
            }
            if (observer.agentStep.stepped) {
                ASSERT_TRUE(observer.agentStep.exact) << "the agent at frame " << lab.frame;
                agentChecked++;
            }
        });
        EXPECT_GT(checked, 1000);
        EXPECT_GT(agentChecked, 100);
        EXPECT_GT(statesStepped[MOSQUITO_WANDER], 0);
        EXPECT_GT(statesStepped[MOSQUITO_ATTACK], 0);
        if (extra > 0) {
            EXPECT_GT(PushFieldSteps(), fieldSteps) << "the crowd never had the game use its push field";
        }
    }
}

// Watching changes nothing: the same game with and without step vectors, and the bare PlayFrame loop
TEST_F(LabCore, ObservingLeavesTheGameAsItIs) {
    std::vector<uint64_t> watched;
    observer.stepVectors = true;
    PlayHeadless(4, PLAYER_HUNTER, 1200, 30, [&] { watched.push_back(WorldChecksum()); });
    ResetLab();
    // The same player against the bare frame, with no observer in the way
    std::vector<uint64_t> bare;
    {
        lab.rate = RATE_FIXED;
        lab.fixedFps = 60;
        StartLab(4);
        SpawnMosquitos(game.mosquitos, 30, kGameRules.mosquitoLife);
        Player player;
        player.kind = PLAYER_HUNTER;
        for (int f = 0; f < 1200; f++) {
            PlayerAct(&player);
            game.fps = 60;
            PlayFrame(kNoDrawing, kGameRules);
            bare.push_back(WorldChecksum());
        }
    }
    EXPECT_EQ(watched, bare);
}

}  // namespace
