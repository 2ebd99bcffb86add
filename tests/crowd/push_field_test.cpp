// push_field_test.cpp -- the mosquito pass with the pushes summed from the push field, held to the plain
// list walk: whole runs of play, laying and spraying included, compared after every frame, mosquito by
// mosquito, to the bit, with every kernel; and the terms the kernels cannot vouch for, one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "behaviour/frame_script.h"
#include "behaviour/steering.h"
#include "crowd/push_field.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What a run leaves behind: every mosquito's state after every frame, and what happened on the way.
struct PlayedRun {
    std::vector<uint32_t> trace;  // Per frame: the count, then x, y, angle and state of each mosquito
    int64_t fieldSteps = 0;       // Steps whose pushes the field summed
    int births = 0;               // Mosquitoes laid
    int kills = 0;                // Mosquitoes the spray removed
};

// A run of play from a seeded world of `mosquitoes`: the agent walks a tour of the field, through the
// crowd and past the puddles, and sprays in bursts; it is healed each frame so the pass never stops.
PlayedRun Play(PushFieldMode mode, int mosquitoes, int frames) {
    PushFieldMode before = pushFieldMode;
    pushFieldMode = mode;
    std::srand(4242);
    NewGame(kGameRules);
    SpawnMosquitos(game.mosquitos, mosquitoes - game.mosquitos->count, kGameRules.mosquitoLife);
    game.mode = MODE_PLAYING;
    game.fps = 30;
    const float tour[][2] = {{1.2f, 1.1f}, {-1.3f, 0.9f}, {-1.0f, -1.2f}, {1.4f, -1.3f}, {0.0f, 0.0f}};
    int64_t stepsBefore = PushFieldSteps();
    PlayedRun run;
    for (int frame = 0; frame < frames; frame++) {
        Agente* agente = game.agentes->first;
        const float* goal = tour[(frame / 120) % 5];
        agente->targetX = goal[0];
        agente->targetY = goal[1];
        agente->life = 100.0f;
        if (frame % 90 == 0) {
            agente->spray = 100.0f;
        }
        game.spraying = (frame % 90) < 40 ? 1 : 0;
        int before = game.mosquitos->count;
        PlayFrame(kNoDrawing, kGameRules);
        // Births come in the pass, kills in the spray step after it; a frame may see both
        run.kills += before > game.mosquitos->count ? before - game.mosquitos->count : 0;
        run.births += game.mosquitos->count > before ? game.mosquitos->count - before : 0;
        run.trace.push_back(static_cast<uint32_t>(game.mosquitos->count));
        for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
            run.trace.insert(run.trace.end(),
                             {Bits(m->x), Bits(m->y), Bits(m->angle), static_cast<uint32_t>(m->state)});
        }
    }
    run.fieldSteps = PushFieldSteps() - stepsBefore;
    pushFieldMode = before;
    return run;
}

// The frame in which two traces first part, or -1 when they never do.
int FirstDifferingFrame(const PlayedRun& a, const PlayedRun& b) {
    size_t at = 0;
    int frame = 0;
    while (at < a.trace.size() && at < b.trace.size()) {
        uint32_t count = a.trace[at];
        size_t words = 1 + 4 * static_cast<size_t>(count);
        if (b.trace[at] != count || at + words > b.trace.size() ||
            !std::equal(a.trace.begin() + static_cast<long>(at),
                        a.trace.begin() + static_cast<long>(at + words),
                        b.trace.begin() + static_cast<long>(at))) {
            return frame;
        }
        at += words;
        frame++;
    }
    return a.trace.size() == b.trace.size() ? -1 : frame;
}

// Every kernel this processor runs, each held to the list walk.
const PushFieldMode kKernels[] = {PUSH_FIELD_PORTABLE, PUSH_FIELD_AVX2, PUSH_FIELD_AVX512,
                                  PUSH_FIELD_WASM_SIMD};

// Every run starts from NewGame; the last world is released here, and the game's way of summing restored.
struct PushField : ::testing::Test {
    void TearDown() override {
        pushFieldMode = PUSH_FIELD_FASTEST;
        ReleaseWorld();
    }
};

TEST_F(PushField, EveryWayOfSummingPlaysTheListWalksGameToTheBit) {
    constexpr int kMosquitoes = 250;
    constexpr int kFrames = 1000;
    PlayedRun walk = Play(PUSH_FIELD_OFF, kMosquitoes, kFrames);
    // The runs must go through what the field has to follow: births at the tail during the pass, and
    // removals between passes
    ASSERT_GT(walk.births, 0);
    ASSERT_GT(walk.kills, 0);
    ASSERT_EQ(walk.fieldSteps, 0);

    struct Case {
        PushFieldMode mode;
        const char* name;
    };
    const Case cases[] = {
        {PUSH_FIELD_PORTABLE, "the portable groups"},
        {PUSH_FIELD_AVX2, "the AVX2 kernel"},
        {PUSH_FIELD_AVX512, "the AVX-512 kernel"},
        {PUSH_FIELD_WASM_SIMD, "the WebAssembly kernel"},
        {PUSH_FIELD_FASTEST, "the fastest kernel this processor has, as the game runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!PushFieldModeRuns(c.mode)) {
            std::printf("[ skipped  ] %s: not on this processor\n", c.name);
            continue;
        }
        PlayedRun field = Play(c.mode, kMosquitoes, kFrames);
        EXPECT_GT(field.fieldSteps, int64_t{kMosquitoes} * kFrames / 2) << "the field was hardly used";
        EXPECT_EQ(field.births, walk.births);
        EXPECT_EQ(field.kills, walk.kills);
        EXPECT_EQ(FirstDifferingFrame(walk, field), -1);
    }
}

// Terms the fast formula cannot vouch for go the list walk's way: two mosquitoes on one spot (no push),
// one a hair's breadth away (the largest term), and the first step after a birth (an entry appended to
// the field in the middle of the pass).
TEST_F(PushField, CoincidentAndNearlyCoincidentMosquitoesStepAsTheWalkDoes) {
    auto play = [](PushFieldMode mode) {
        PushFieldMode before = pushFieldMode;
        pushFieldMode = mode;
        std::srand(77);
        NewGame(kGameRules);
        SpawnMosquitos(game.mosquitos, 40, kGameRules.mosquitoLife);
        Mosquito* a = game.mosquitos->first;
        Mosquito* b = a->next;
        Mosquito* c = b->next;
        b->x = a->x;
        b->y = a->y;
        c->x = a->x + 1e-9f;
        c->y = a->y;
        game.mode = MODE_PLAYING;
        game.fps = 60;
        std::vector<uint32_t> trace;
        for (int frame = 0; frame < 50; frame++) {
            game.agentes->first->life = 100.0f;
            PlayFrame(kNoDrawing, kGameRules);
            for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
                trace.insert(trace.end(), {Bits(m->x), Bits(m->y), Bits(m->angle)});
            }
        }
        pushFieldMode = before;
        return trace;
    };
    std::vector<uint32_t> walk = play(PUSH_FIELD_OFF);
    for (PushFieldMode mode : kKernels) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(play(mode), walk);
    }
}

// Pushes the fast formula cannot vouch for, from an odd mosquito standing (dx, dy) from the mover. At
// distance 0.75 along an axis, e^4 = 81/256 exactly: k = q * 81/256 makes the quotient k / e^4 exactly q
constexpr double kFourthPower = 81.0 / 256.0;
const double kHalfway = (1.0 + 0x1p-24) * 0x1p-20;  // between the floats 2^-20 and 2^-20 + 2^-43
struct OddPush {
    const char* what;
    double k;
    float dx;
    float dy;
};

// Each kernel on its own, one step at a time, against the list walk: a mosquito that stands where its push
// is a tie or a hair from one between two floats (the quotient the fast formula rounds cannot vouch for),
// on the mover's own spot, or a hair away, at every lane of a group and past the first blocks, so that a
// lane redone in the wrong place or a mask put together wrongly shows.
TEST_F(PushField, TermsTheKernelsCannotVouchForAreRedoneInTheirOwnLane) {
    const OddPush cases[] = {
        {"a push exactly halfway between two floats", kHalfway * kFourthPower, -0.75f, 0.0f},
        {"a push a hair above halfway", std::nextafter(kHalfway, 1.0) * kFourthPower, -0.75f, 0.0f},
        {"a push a hair below halfway", std::nextafter(kHalfway, 0.0) * kFourthPower, -0.75f, 0.0f},
        {"another mosquito on the mover's spot", kGameRules.mosquitoPush, 0.0f, 0.0f},
        {"another a hair away, its push at the cap", kGameRules.mosquitoPush, 1e-10f, 0.0f},
    };
    const int lanes[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 98};
    constexpr int kCrowd = 100;
    constexpr int kMover = 40;
    const Vec2 pull = NewVec2(0.01f, -0.003f);
    for (const OddPush& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.k != kGameRules.mosquitoPush) {
            // The fixture must stand on the boundary the kernels check for
            double quotient = c.k / kFourthPower;
            ASSERT_NE(static_cast<float>(quotient * (1.0 - 0x1p-50)),
                      static_cast<float>(quotient * (1.0 + 0x1p-50)));
        }
        for (int lane : lanes) {
            SCOPED_TRACE(lane);
            std::srand(9);
            NewGame(kGameRules);
            SpawnMosquitos(game.mosquitos, kCrowd - game.mosquitos->count, kGameRules.mosquitoLife);
            Mosquito* mover = nullptr;
            Mosquito* odd = nullptr;
            int index = 0;
            for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next, index++) {
                mover = index == kMover ? m : mover;
                odd = index == (lane == kMover ? kMover + 1 : lane) ? m : odd;
            }
            mover->x = 0.0f;
            mover->y = 0.25f;
            odd->x = mover->x + c.dx;
            odd->y = mover->y + c.dy;
            Vec2 at = NewVec2(mover->x, mover->y);
            Vec2 walk = pull;
            AddPushes(walk, at, mover, EveryRecordOf(game.mosquitos, c.k));
            for (PushFieldMode mode : kKernels) {
                SCOPED_TRACE(static_cast<int>(mode));
                pushFieldMode = mode;
                OpenPushField(game.mosquitos);
                Vec2 sum = pull;
                ASSERT_TRUE(AddFieldPushes(game.mosquitos, sum, at, mover, c.k));
                ClosePushField();
                EXPECT_EQ(Bits(sum.x), Bits(walk.x));
                EXPECT_EQ(Bits(sum.y), Bits(walk.y));
            }
        }
    }
}

}  // namespace
