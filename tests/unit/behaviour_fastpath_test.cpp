// behaviour_fastpath_test.cpp -- the mosquito pass with the pushes summed from the push field, held to the
// plain list walk: whole runs of play, laying and spraying included, compared after every frame, mosquito by
// mosquito, to the bit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "behaviour/frame_script.h"
#include "behaviour/mosquito_fsm.h"
#include "behaviour/pass_thread.h"
#include "behaviour/push_field.h"
#include "tests/support/world_release.h"
#include "world/game_state.h"

namespace {

// How a run sums: on the pass's thread alone; with the threads from a few groups on, waiting for them however
// long they take, so that every sum they can help with takes their way; or as the game does, summing alone
// past a thread that falls behind
constexpr PushFieldThreads kAlone = {std::numeric_limits<int>::max(), false};
constexpr PushFieldThreads kPatientThreads = {64, true};
constexpr PushFieldThreads kGameThreads = {64, false};

uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What a run leaves behind: every mosquito's state after every frame, and what happened on the way.
struct PlayedRun {
    std::vector<uint32_t> trace;  // Per frame: the count, then x, y, angle and state of each mosquito
    int64_t fieldSteps = 0;       // Steps whose pushes the field summed
    int64_t begun = 0;            // Of those, the sums the threads began
    int64_t rowsRead = 0;         // and those that read a thread's plans for the rest
    int64_t runsInOneStep = 0;    // Runs of those plans taken in one step, around an unfit term, term by term
    int64_t runsAroundOneTerm = 0;
    int64_t runsTermByTerm = 0;
    int births = 0;  // Mosquitoes laid
    int kills = 0;   // Mosquitoes the spray removed
};

// A run of play from a seeded world of `mosquitoes`: the agent walks a tour of the field, through the
// crowd and past the puddles, and sprays in bursts; it is healed each frame so the pass never stops.
PlayedRun Play(PushFieldMode mode, int mosquitoes, int frames, PushFieldThreads threads = kAlone,
               const FrameDrawing& drawing = kNoDrawing) {
    PushFieldMode before = pushFieldMode;
    PushFieldThreads threadsBefore = pushFieldThreads;
    pushFieldMode = mode;
    pushFieldThreads = threads;
    PushFieldThreadSteps byThreads = PushFieldStepsByThreads();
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
        PlayFrame(drawing, kGameRules);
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
    run.begun = PushFieldStepsByThreads().begun - byThreads.begun;
    run.rowsRead = PushFieldStepsByThreads().rowsRead - byThreads.rowsRead;
    run.runsInOneStep = PushFieldStepsByThreads().runsInOneStep - byThreads.runsInOneStep;
    run.runsAroundOneTerm = PushFieldStepsByThreads().runsAroundOneTerm - byThreads.runsAroundOneTerm;
    run.runsTermByTerm = PushFieldStepsByThreads().runsTermByTerm - byThreads.runsTermByTerm;
    pushFieldMode = before;
    pushFieldThreads = threadsBefore;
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
        pushFieldThreads = kGameDefaultThreads;
        ReleaseWorld();
    }
    static const PushFieldThreads kGameDefaultThreads;
};
const PushFieldThreads PushField::kGameDefaultThreads = pushFieldThreads;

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
        PushFieldThreads threads;
        const char* name;
    };
    const Case cases[] = {
        {PUSH_FIELD_PORTABLE, kAlone, "the portable groups"},
        {PUSH_FIELD_AVX2, kAlone, "the AVX2 kernel"},
        {PUSH_FIELD_AVX512, kAlone, "the AVX-512 kernel"},
        {PUSH_FIELD_FASTEST, kAlone, "the fastest kernel this processor has"},
        {PUSH_FIELD_PORTABLE, kPatientThreads, "the portable groups with threads"},
        {PUSH_FIELD_AVX2, kPatientThreads, "the AVX2 kernel with threads"},
        {PUSH_FIELD_AVX512, kPatientThreads, "the AVX-512 kernel with threads"},
        {PUSH_FIELD_FASTEST, kGameThreads, "the fastest kernel with threads, summing alone past a late one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!PushFieldModeRuns(c.mode)) {
            std::printf("[ skipped  ] %s: not on this processor\n", c.name);
            continue;
        }
        bool threads = c.threads.from != kAlone.from;
        if (threads && !PushFieldHasThreads()) {
            std::printf("[ skipped  ] %s: no threads in this build or on this machine\n", c.name);
            continue;
        }
        PlayedRun field = Play(c.mode, kMosquitoes, kFrames, c.threads);
        EXPECT_GT(field.fieldSteps, int64_t{kMosquitoes} * kFrames / 2) << "the field was hardly used";
        EXPECT_EQ(field.births, walk.births);
        EXPECT_EQ(field.kills, walk.kills);
        EXPECT_EQ(FirstDifferingFrame(walk, field), -1);
        if (!threads) {
            EXPECT_EQ(field.begun, 0);
            EXPECT_EQ(field.rowsRead, 0);
        } else if (c.threads.patient) {
            // Only the first group, the newborns of the pass and the few whose step could not be guessed
            // (a wander that draws a new target) are summed without the threads' start; every sum but the
            // newborns' reads its row
            EXPECT_GT(field.begun, field.fieldSteps / 2) << "the threads hardly began a sum";
            EXPECT_GT(field.rowsRead, field.fieldSteps * 9 / 10) << "the rows were hardly read";
            // Every way a planned run goes: in one step, around an unfit term, and term by term
            EXPECT_GT(field.runsInOneStep, field.runsTermByTerm) << "the plans were hardly taken";
            EXPECT_GT(field.runsAroundOneTerm, 0);
            EXPECT_GT(field.runsTermByTerm, 0);
        }
    }
}

// Everything a drawing is handed of each mosquito, in the order drawn, to the bit.
std::vector<uint32_t> drawn;
void RecordDrawn(const Mosquito& m) {
    drawn.insert(drawn.end(), {Bits(m.x), Bits(m.y), Bits(m.angle), Bits(m.frame), Bits(m.animScale),
                               static_cast<uint32_t>(m.state)});
}

// A crowd drawn on the frame's thread while the pass thread updates it is drawn as the one thread draws it,
// each mosquito right after its update: births at the tail mid-pass, the pushes' threads beside, and a
// drawing that finds the world as it stands between two updates included.
TEST_F(PushField, APassDrawnBesideItsUpdatesDrawsAndPlaysAsOneThreadDoes) {
    constexpr int kMosquitoes = 250;
    constexpr int kFrames = 400;
    FrameDrawing recording = kNoDrawing;
    recording.mosquito = RecordDrawn;
    recording.besideUpdates = true;
    const int besideBefore = drawnBesideFrom;
    for (PushFieldThreads threads : {kAlone, kGameThreads}) {
        SCOPED_TRACE(threads.from == kAlone.from ? "the pushes summed alone" : "the pushes' threads beside");
        drawnBesideFrom = std::numeric_limits<int>::max();
        drawn.clear();
        int64_t jobs = PassThreadJobs();
        PlayedRun serial = Play(PUSH_FIELD_FASTEST, kMosquitoes, kFrames, threads, recording);
        std::vector<uint32_t> drawnSerial = drawn;
        EXPECT_EQ(PassThreadJobs(), jobs);

        drawnBesideFrom = 0;
        drawn.clear();
        PlayedRun beside = Play(PUSH_FIELD_FASTEST, kMosquitoes, kFrames, threads, recording);
        drawnBesideFrom = besideBefore;
        EXPECT_EQ(PassThreadJobs(), jobs + kFrames) << "a pass was drawn after its updates";
        ASSERT_GT(serial.births, 0);
        EXPECT_EQ(beside.births, serial.births);
        EXPECT_EQ(FirstDifferingFrame(serial, beside), -1);
        ASSERT_GT(drawnSerial.size(), size_t{6} * kMosquitoes * kFrames / 2) << "the crowd was hardly drawn";
        EXPECT_TRUE(drawn == drawnSerial)
            << "drawn differently: " << drawn.size() << " words against " << drawnSerial.size();
    }
}

// Beside a drawing slower than the updates the push field's threads would only take its cores: a pass drawn
// beside its updates takes them once one summed without them has kept its drawing waiting.
TEST_F(PushField, APassDrawnBesideItsUpdatesTakesTheirThreadsOnlyOnceItsDrawingWaits) {
    if (!PushFieldHasThreads()) {
        GTEST_SKIP() << "no threads in this build or on this machine";
    }
    // A crowd whose pass lasts far longer than a thread waits for a core, and a drawing that takes far longer
    // still, so that which of the two waits does not hang on how busy the machine is
    struct Case {
        const char* what;
        void (*mosquito)(const Mosquito& m);
        int frames;
        bool threads;
    };
    const Case cases[] = {
        {"a drawing quicker than the updates", [](const Mosquito&) {}, 4, true},
        {"a drawing slower than the updates",
         [](const Mosquito&) { std::this_thread::sleep_for(std::chrono::microseconds(100)); }, 3, false},
    };
    const int besideBefore = drawnBesideFrom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawnBesideFrom = 0;
        drawnBesideThreadsFrom = std::numeric_limits<int>::max();
        FrameDrawing drawing = kNoDrawing;
        drawing.mosquito = c.mosquito;
        drawing.besideUpdates = true;
        PlayedRun run = Play(PUSH_FIELD_FASTEST, 1000, c.frames, kGameThreads, drawing);
        EXPECT_EQ(run.begun > 0, c.threads);
        EXPECT_EQ(drawnBesideThreadsFrom != std::numeric_limits<int>::max(), c.threads);
    }
    drawnBesideFrom = besideBefore;
    drawnBesideThreadsFrom = std::numeric_limits<int>::max();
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
                auto* field = OpenPushField(game.mosquitos);
                ASSERT_NE(field, nullptr);
                Vec2 sum = pull;
                ASSERT_TRUE(AddFieldPushes(*field, sum, at, mover, c.k));
                ClosePushField();
                EXPECT_EQ(Bits(sum.x), Bits(walk.x));
                EXPECT_EQ(Bits(sum.y), Bits(walk.y));
            }
        }
    }
}

// The same odd terms on the threads' way: one mosquito that does not move (it waits at its puddle) stands
// where its push on the mover is a tie or a hair from one, or on the mover's spot, or a hair away; before the
// mover's group (a column thread adds its term), within it before the mover (the pass thread does), or after
// the mover (a row thread works it out), with the mover at several lanes of its group. Every step can be
// guessed (no mosquito is near its target), so every sum past the first group must be begun by the threads
// and every one read its row: the counts show that the threads' way was taken, the positions that it was
// the walk's.
TEST_F(PushField, TermsTheThreadsCannotVouchForAreRedoneInTheirOwnLane) {
    if (!PushFieldHasThreads()) {
        std::printf("[ skipped  ] no threads in this build or on this machine\n");
        return;
    }
    const OddPush cases[] = {
        {"a push exactly halfway between two floats", kHalfway * kFourthPower, -0.75f, 0.0f},
        {"a push a hair above halfway", std::nextafter(kHalfway, 1.0) * kFourthPower, 0.75f, 0.0f},
        {"a push a hair below halfway", std::nextafter(kHalfway, 0.0) * kFourthPower, 0.0f, -0.75f},
        {"another mosquito on the mover's spot", kGameRules.mosquitoPush, 0.0f, 0.0f},
        {"another a hair away, its push at the cap", kGameRules.mosquitoPush, 1e-10f, 0.0f},
    };
    constexpr int kCrowd = 200;  // groups of 64 from 0, 64, 128 and 192
    const int movers[] = {64, 65, 72, 79, 80, 127, 150, 199};
    struct Odd {
        const char* where;
        int offset;  // from the mover, or from the list's start when `fromStart`
        bool fromStart;
    };
    const Odd odds[] = {
        {"first in the list", 0, true},
        {"in a group before", 17, true},
        {"last before the group", 63, true},
        {"just before, in the group", -1, false},
        {"just after", 1, false},
        {"a few after", 9, false},
        {"last in the list", kCrowd - 1, true},
    };
    struct Played {
        std::vector<uint32_t> trace;
        int64_t begun = 0;
        int64_t rowsRead = 0;
    };
    auto play = [&](const OddPush& c, int moverIndex, int oddIndex, PushFieldMode mode,
                    PushFieldThreads threads) {
        pushFieldMode = mode;
        pushFieldThreads = threads;
        std::srand(9);
        NewGame(kGameRules);
        SpawnMosquitos(game.mosquitos, kCrowd - game.mosquitos->count, kGameRules.mosquitoLife);
        int index = 0;
        for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next, index++) {
            // Far from any target, so that no step waits on a target drawn in the pass
            m->state = MOSQUITO_WANDER;
            m->targetX = m->x > 0.0f ? -1.9f : 1.9f;
            m->targetY = m->y > 0.0f ? -1.9f : 1.9f;
            if (index == moverIndex) {
                m->x = 0.0f;
                m->y = 0.25f;
            }
        }
        index = 0;
        for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next, index++) {
            if (index == oddIndex) {
                m->x = c.dx;
                m->y = 0.25f + c.dy;
                m->state = MOSQUITO_LAY;
                m->poca = game.pocas->first;
                m->layTimer = 0.0f;
            }
        }
        Rules rules = kGameRules;
        rules.mosquitoPush = c.k;
        game.mode = MODE_PLAYING;
        game.fps = 60;
        PushFieldThreadSteps before = PushFieldStepsByThreads();
        MosquitoPass(kNoDrawing, game.agentes->first, rules);
        Played played;
        for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
            played.trace.insert(played.trace.end(), {Bits(m->x), Bits(m->y), Bits(m->angle)});
        }
        played.begun = PushFieldStepsByThreads().begun - before.begun;
        played.rowsRead = PushFieldStepsByThreads().rowsRead - before.rowsRead;
        ReleaseWorld();
        return played;
    };
    for (const OddPush& c : cases) {
        SCOPED_TRACE(c.what);
        for (int mover : movers) {
            for (const Odd& odd : odds) {
                int oddIndex = odd.fromStart ? odd.offset : mover + odd.offset;
                if (oddIndex == mover || oddIndex < 0 || oddIndex >= kCrowd) {
                    continue;
                }
                SCOPED_TRACE(testing::Message()
                             << "mover " << mover << ", odd " << odd.where << " (" << oddIndex << ")");
                Played walk = play(c, mover, oddIndex, PUSH_FIELD_OFF, kAlone);
                // Every mosquito steps but the odd one; those past the first group are begun by the threads
                int64_t steps = kCrowd - 1;
                int64_t begun = kCrowd - 64 - (oddIndex >= 64 ? 1 : 0);
                for (PushFieldMode mode : kKernels) {
                    SCOPED_TRACE(static_cast<int>(mode));
                    if (!PushFieldModeRuns(mode) || mode == PUSH_FIELD_WASM_SIMD) {
                        continue;
                    }
                    Played threads = play(c, mover, oddIndex, mode, kPatientThreads);
                    EXPECT_EQ(threads.trace, walk.trace);
                    EXPECT_EQ(threads.begun, begun);
                    EXPECT_EQ(threads.rowsRead, steps);
                }
            }
        }
    }
}

// A guess the threads start from is used only when it is the step's own start to the bit: a pass whose
// guesses are all a hair off (one float step on x, or on y) plays the walk's pass, and the threads begin none
// of its sums, while the machine's own guesses begin every one past the first group.
TEST_F(PushField, AGuessThatIsNotTheStepsOwnStartIsNotUsed) {
    if (!PushFieldHasThreads()) {
        std::printf("[ skipped  ] no threads in this build or on this machine\n");
        return;
    }
    using Start = bool (*)(const Mosquito&, const Agente&, const Rules&, Vec2*);
    const Start offOnX = [](const Mosquito& m, const Agente& a, const Rules& r, Vec2* start) {
        bool known = CrowdSumStartAhead(m, a, r, start);
        start->x = std::nextafter(start->x, 1.0f);
        return known;
    };
    const Start offOnY = [](const Mosquito& m, const Agente& a, const Rules& r, Vec2* start) {
        bool known = CrowdSumStartAhead(m, a, r, start);
        start->y = std::nextafter(start->y, -1.0f);
        return known;
    };
    constexpr int kCrowd = 300;
    auto play = [&](PushFieldMode mode, Start start, int64_t* begun) {
        pushFieldMode = mode;
        pushFieldThreads = kPatientThreads;
        std::srand(31);
        NewGame(kGameRules);
        SpawnMosquitos(game.mosquitos, kCrowd - game.mosquitos->count, kGameRules.mosquitoLife);
        for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
            m->targetX = m->x > 0.0f ? -1.9f : 1.9f;
            m->targetY = m->y > 0.0f ? -1.9f : 1.9f;
        }
        game.mode = MODE_PLAYING;
        game.fps = 60;
        Agente* agente = game.agentes->first;
        PushesAhead ahead = {start, agente, &kGameRules, kGameRules.mosquitoPush};
        int64_t before = PushFieldStepsByThreads().begun;
        // The frame's pass, with the field opened on these guesses
        OpenPushField(game.mosquitos, &ahead);
        for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
            UpdateMosquito(m, game.mosquitos, game.fps, game.maxStep, agente, game.pocas, kGameRules);
        }
        ClosePushField();
        *begun = PushFieldStepsByThreads().begun - before;
        std::vector<uint32_t> trace;
        for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
            trace.insert(trace.end(), {Bits(m->x), Bits(m->y), Bits(m->angle)});
        }
        ReleaseWorld();
        return trace;
    };
    int64_t begun = 0;
    std::vector<uint32_t> walk = play(PUSH_FIELD_OFF, CrowdSumStartAhead, &begun);
    for (PushFieldMode mode : {PUSH_FIELD_PORTABLE, PUSH_FIELD_FASTEST}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(play(mode, CrowdSumStartAhead, &begun), walk);
        EXPECT_EQ(begun, kCrowd - 64);
        EXPECT_EQ(play(mode, offOnX, &begun), walk);
        EXPECT_EQ(begun, 0);
        EXPECT_EQ(play(mode, offOnY, &begun), walk);
        EXPECT_EQ(begun, 0);
    }
}

}  // namespace
