// lab_core_test.cpp -- the lab without a window: its random source is rand's sequence, a seed and a script
// make one game, the observer's counts and events agree with the world and name the machine's rows, and
// the steps the game reports are the very steps it took, to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "behaviour/crowd_pushes.h"
#include "study/checksum.h"
#include "study/lab_random.h"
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

// Over long games, the observer's counts are the list's, every bite it logs took a bite's life, kills come
// only from the spray, births only from laying, and an id is never seen twice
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
        float lifeBefore = kGameRules.fullGauge;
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
                ASSERT_EQ(observer.births - observer.kills, counted - kGameRules.mosquitoesAtStart)
                    << "frame " << lab.frame;
                // A refill adds at most its rate over the frame rate, far less than half a bite
                float lost = lifeBefore - game.agentes->first->life;
                bitesSeen += lost > 0 ? std::lround(lost / kGameRules.bite) : 0;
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
                        ASSERT_GE(e.mosquito, kGameRules.mosquitoesAtStart);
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

// Each state change names the row that made it, leading from and to its states, with the row's words as its
// cause and the value the row tested; and a mosquito's history ends in its state
TEST_F(LabCore, StateChangesFollowTheMachinesRows) {
    std::set<MosquitoRowId> seen;
    for (PlayerKind kind : {PLAYER_HUNTER, PLAYER_CAMPER}) {
        ResetLab();
        int64_t next = 0;
        PlayHeadless(5, kind, 20000, 0, [&] {
            for (; next < observer.logged; next++) {
                const LabEvent& e = *LoggedEvent(next);
                if (e.kind != EVENT_STATE) {
                    continue;
                }
                ASSERT_LT(e.row, kMosquitoRowCount) << StateName(e.from) << " -> " << StateName(e.to);
                const MosquitoRow& row = kMosquitoRows[e.row];
                ASSERT_EQ(row.from, e.from) << row.name;
                ASSERT_EQ(row.to, e.to) << row.name;
                ASSERT_TRUE(RowHolds(e.row, e.value, kGameRules)) << row.name << " with " << e.value;
                char json[320];
                EventJson(e, kGameRules, json, sizeof json);
                ASSERT_NE(std::string(json).find(std::string("\"cause\":\"") +
                                                 RowCondition(e.row, kGameRules).text + "\",\"row\":\"" +
                                                 row.name + "\""),
                          std::string::npos)
                    << json;
                seen.insert(e.row);
            }
            for (const TrackedMosquito& t : observer.tracked) {
                ASSERT_EQ(t.history[(t.changes - 1) % kHistory].state, t.who->state);
            }
        });
    }
    for (MosquitoRowId row : {ROW_WANDER_SEES_AGENT, ROW_ATTACK_BITES, ROW_FLEE_ARRIVES,
                              ROW_WANDER_CLAIMS_PUDDLE, ROW_FLEE_CLAIMS_PUDDLE, ROW_LAY_LAYS}) {
        EXPECT_EQ(seen.count(row), 1u) << "the games never went by " << kMosquitoRows[row].name;
    }
}

// The step each entity reports lands it where the game put it, to the bit, and is the cap of the summed
// pull and pushes it reports; with a crowd past the push field's threshold, so the game summed its pushes
// from the field
TEST_F(LabCore, ReportedStepsAreTheGamesOwn) {
    auto check = [](const StepReport& step, float x, float y, float angle, const char* who) {
        ASSERT_EQ(step.from.x + step.step.x, x) << who << " at frame " << lab.frame;
        ASSERT_EQ(step.from.y + step.step.y, y) << who << " at frame " << lab.frame;
        ASSERT_EQ(StepHeading(step.step), angle) << who << " at frame " << lab.frame;
        ASSERT_EQ(step.L, Vec2Length(step.sum)) << who;
        Vec2 capped = CapStep(step.sum, step.L, game.maxStep);
        ASSERT_EQ(capped.x, step.step.x) << who;
        ASSERT_EQ(capped.y, step.step.y) << who;
        ASSERT_EQ(step.capped, step.L > game.maxStep) << who;
    };
    int statesStepped[kStates + 1] = {};
    // The hunter walks the agent about; the idle one is bitten, so mosquitoes flee
    for (PlayerKind kind : {PLAYER_HUNTER, PLAYER_IDLE}) {
        for (int extra : {0, 60}) {
            ResetLab();
            int64_t fieldSteps = CrowdFieldSteps();
            int64_t checked = 0;
            int64_t agentChecked = 0;
            PlayHeadless(21, kind, 1500, extra, [&] {
                for (const TrackedMosquito& t : observer.tracked) {
                    if (t.reported && t.report.stepped) {
                        std::string who = "#";
                        who += std::to_string(t.id);
                        who += " (";
                        who += StateName(t.report.from);
                        who += ")";
                        check(t.report.step, t.who->x, t.who->y, t.who->angle, who.c_str());
                        checked++;
                        statesStepped[t.report.from]++;
                    }
                }
                if (observer.agentStepped) {
                    const Agente& agente = *game.agentes->first;
                    check(observer.agentStep, agente.x, agente.y, agente.angle, "the agent");
                    agentChecked++;
                }
            });
            EXPECT_GT(checked, 1000);
            EXPECT_GT(agentChecked, 100);
            if (extra > 0 && TAVREL_CROWD) {
                EXPECT_GT(CrowdFieldSteps(), fieldSteps) << "the crowd never had the game use its push field";
            }
        }
    }
    EXPECT_GT(statesStepped[MOSQUITO_WANDER], 0);
    EXPECT_GT(statesStepped[MOSQUITO_ATTACK], 0);
    EXPECT_GT(statesStepped[MOSQUITO_FLEE], 0);
}

// Watching changes nothing: the same game with and without step vectors, and the bare PlayFrame loop
TEST_F(LabCore, ObservingLeavesTheGameAsItIs) {
    std::vector<uint64_t> watched;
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
