// mosquito_pass_bench.cpp -- the scale of the mosquito pass: every UpdateMosquito of one frame, with 7 to
// 5,000 mosquitoes, the game's own pass (and at 1,000 and 2,000 its portable kernel too) against the same
// pass walking the list for every push (PUSH_FIELD_OFF), the straightforward way the rules read.
// All of them run on identical worlds; tests/unit/behaviour_fastpath_test.cpp holds the push field to the
// list walk to the bit, so the figures compare two ways of computing the very same thing.
#include <benchmark/benchmark.h>

#include "behaviour/push_field.h"
#include "bench/reference_world.h"

namespace {

using namespace reference;

// The pass with the push field summing in `mode`, as the game (PUSH_FIELD_FASTEST) or a build for a
// processor without AVX2 (PUSH_FIELD_PORTABLE) runs it, or with none (PUSH_FIELD_OFF)
void TimePass(benchmark::State& state, PushFieldMode mode) {
    BuildGameWorld(static_cast<int>(state.range(0)));
    pushFieldMode = mode;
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

}  // namespace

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
BENCHMARK(BM_ListWalkPass)
    ->Name("ListWalkPass")
    ->Arg(7)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
