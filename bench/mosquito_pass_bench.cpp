// mosquito_pass_bench.cpp -- the scale of the mosquito pass: every UpdateMosquito of one frame, with 7 to
// 5,000 mosquitoes, the game's own pass (and at 1,000 and 2,000 its portable kernel too) against the same
// pass walking the list for every push (PUSH_FIELD_OFF), the straightforward way the rules read; at 1,000 to
// 3,500 the push field's kernels against each other (the AVX-512 and AVX2 kernels as the game chooses them at
// run time) and the sums alone, what bounds the pass; and the game's pass with a watcher told every update's
// report, what the lab pays for being told. Everything on one thread, as the game runs.
// All of them run on identical worlds; tests/crowd/ holds the push field to the list walk to the bit, so the
// figures compare two ways of computing the very same thing.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/reference_world.h"
#include "crowd/push_field.h"

namespace {

using namespace reference;

// The pass with the push field summing in `mode`, as the game (PUSH_FIELD_FASTEST) or a build for a
// processor without AVX2 (PUSH_FIELD_PORTABLE) or with one kernel (PUSH_FIELD_AVX2, ...) runs it, or with
// none (PUSH_FIELD_OFF)
void TimePass(benchmark::State& state, PushFieldMode mode) {
    BuildGameWorld(static_cast<int>(state.range(0)));
    pushFieldMode = mode;
    // Which kernel summed, as a PushFieldMode: what the processor chose at run time for the fastest
    state.counters["kernel"] = PushFieldKernel();
    for (auto _ : state) {
        OurPass();
    }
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

// The pass with one way of summing the pushes (a PushFieldMode): the list walk, the AVX2 kernel, the AVX-512
// kernel, the fastest the processor runs (the game's)
void BM_MosquitoPassWay(benchmark::State& state) {
    auto mode = static_cast<PushFieldMode>(state.range(1));
    if (!PushFieldModeRuns(mode)) {
        state.SkipWithError("not on this processor");
        return;
    }
    TimePass(state, mode);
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
    ->ArgsProduct({{1000, 2000, 3500},
                   {PUSH_FIELD_OFF, PUSH_FIELD_AVX2, PUSH_FIELD_AVX512, PUSH_FIELD_FASTEST}})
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
