// mosquito_pass_bench.cpp -- the scale of the mosquito pass: every UpdateMosquito of one frame, with 7 to
// 5,000 mosquitoes, the game's own pass (and at 1,000 and 2,000 its portable kernel too) against the same
// pass walking the list for every push (PUSH_FIELD_OFF), the straightforward way the rules read; at 1,000 to
// 3,500 the push field's kernels against each other, the game's pass with and without its threads, and the
// sums alone, what bounds the pass; the threads from 500 mosquitoes, where they start to pay; and the
// game's pass with a watcher told every update's report, what the lab pays for being told.
// All of them run on identical worlds; tests/unit/behaviour_fastpath_test.cpp holds the push field to the
// list walk to the bit, so the figures compare two ways of computing the very same thing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "behaviour/push_field.h"
#include "bench/reference_world.h"

namespace {

using namespace reference;

// The pass with the push field summing in `mode`, as the game (PUSH_FIELD_FASTEST) or a build for a
// processor without AVX2 (PUSH_FIELD_PORTABLE) or with one kernel (PUSH_FIELD_AVX2, ...) runs it, or with
// none (PUSH_FIELD_OFF); with the threads where the game starts them, or on the pass's thread alone
void TimePass(benchmark::State& state, PushFieldMode mode, bool threads = true) {
    BuildGameWorld(static_cast<int>(state.range(0)));
    pushFieldMode = mode;
    PushFieldThreads before = pushFieldThreads;
    if (!threads) {
        pushFieldThreads.from = std::numeric_limits<int>::max();
    }
    int64_t steps = PushFieldSteps();
    PushFieldThreadSteps byThreads = PushFieldStepsByThreads();
    for (auto _ : state) {
        OurPass();
    }
    // How many steps the threads began, and how many read a thread's plans, out of all the field summed
    double summed = static_cast<double>(std::max<int64_t>(1, PushFieldSteps() - steps));
    state.counters["begun"] = static_cast<double>(PushFieldStepsByThreads().begun - byThreads.begun) / summed;
    state.counters["rows"] =
        static_cast<double>(PushFieldStepsByThreads().rowsRead - byThreads.rowsRead) / summed;
    // And of the runs of a row, the share both sums took in one step
    double runs = static_cast<double>(
        std::max<int64_t>(1, PushFieldStepsByThreads().runsInOneStep - byThreads.runsInOneStep +
                                 PushFieldStepsByThreads().runsTermByTerm - byThreads.runsTermByTerm));
    state.counters["oneStep"] =
        static_cast<double>(PushFieldStepsByThreads().runsInOneStep - byThreads.runsInOneStep) / runs;
    pushFieldThreads = before;
    pushFieldMode = PUSH_FIELD_FASTEST;
    state.counters["mosquitoes"] = game.mosquitos->count;
}

void BM_MosquitoPass(benchmark::State& state) {
    TimePass(state, PUSH_FIELD_FASTEST);
}

void BM_MosquitoPassPortable(benchmark::State& state) {
    TimePass(state, PUSH_FIELD_PORTABLE);
}

void BM_ListWalkPass(benchmark::State& state) {
    TimePass(state, PUSH_FIELD_OFF);
}

// The pass with one way of summing the pushes (a PushFieldMode): the list walk, the AVX2 kernel, the fastest.
// The first two on one thread, as before the threads; the fastest as the game runs it, threads and all
void BM_MosquitoPassWay(benchmark::State& state) {
    auto mode = static_cast<PushFieldMode>(state.range(1));
    if (!PushFieldModeRuns(mode)) {
        state.SkipWithError("not on this processor");
        return;
    }
    TimePass(state, mode, mode == PUSH_FIELD_FASTEST);
}

// The game's pass with the fastest kernel but no threads: what the threads take off
void BM_MosquitoPassAlone(benchmark::State& state) {
    TimePass(state, PUSH_FIELD_FASTEST, false);
}

// The game's pass with the threads started however few the mosquitoes: where they begin to pay
void BM_MosquitoPassThreaded(benchmark::State& state) {
    PushFieldThreads before = pushFieldThreads;
    pushFieldThreads.from = 0;
    TimePass(state, PUSH_FIELD_FASTEST);
    pushFieldThreads = before;
}

// What no kernel can take away: the pass's sums alone, every one of count * (count - 1) terms added to its
// mosquito's sum one after another in float, from terms already worked out
void BM_SumsAlone(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    std::vector<float> termX(static_cast<size_t>(count));
    std::vector<float> termY(static_cast<size_t>(count));
    for (int j = 0; j < count; j++) {
        termX[static_cast<size_t>(j)] = 1e-7f * static_cast<float>(j % 13);
        termY[static_cast<size_t>(j)] = -1e-7f * static_cast<float>(j % 7);
    }
    for (auto _ : state) {
        for (int i = 0; i < count; i++) {
            float x = 0.01f;
            float y = -0.003f;
            for (int j = 0; j < count; j++) {
                if (j != i) {
                    x = x + termX[static_cast<size_t>(j)];
                    y = y + termY[static_cast<size_t>(j)];
                }
            }
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
        }
    }
}

// A watcher that keeps the last report, as a companion keeps each mosquito's
MosquitoReport lastReport;
const FrameWatcher kKeepingWatcher = {
    nullptr,
    [](void*, const Mosquito&, const MosquitoReport& report) { lastReport = report; },
    [](void*, const Agente&, const StepReport&) {},
    [](void*, const FrameEvent&) {},
};

void BM_MosquitoPassWatched(benchmark::State& state) {
    BuildGameWorld(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MosquitoPass(kNoDrawing, game.agentes->first, kGameRules, &kKeepingWatcher);
        benchmark::DoNotOptimize(lastReport);
    }
    state.counters["mosquitoes"] = game.mosquitos->count;
}

}  // namespace

BENCHMARK(BM_MosquitoPassWay)
    ->Name("MosquitoPassWay")
    ->ArgsProduct({{1000, 2000, 3500}, {PUSH_FIELD_OFF, PUSH_FIELD_AVX2, PUSH_FIELD_FASTEST}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MosquitoPassAlone)
    ->Name("MosquitoPassAlone")
    ->Arg(500)
    ->Arg(1000)
    ->Arg(1500)
    ->Arg(2000)
    ->Arg(3500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MosquitoPassThreaded)
    ->Name("MosquitoPassThreaded")
    ->Arg(500)
    ->Arg(1000)
    ->Arg(1500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SumsAlone)->Name("SumsAlone")->Arg(1000)->Arg(2000)->Arg(3500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MosquitoPass)
    ->Name("MosquitoPass")
    ->Arg(7)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MosquitoPassPortable)
    ->Name("MosquitoPassPortable")
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MosquitoPassWatched)
    ->Name("MosquitoPassWatched")
    ->Arg(7)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListWalkPass)
    ->Name("ListWalkPass")
    ->Arg(7)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
