// mosquito_pass_bench.cpp -- the scale of the mosquito pass: every UpdateMosquito of one frame, with 7 to
// 5,000 mosquitoes, the game's own pass (and at 1,000 and 2,000 its portable kernel too) against the
// straightforward one of reference_pass.h.
// Both passes run on identical worlds; before timing, a few frames of each are compared to the bit, so the
// figures compare two ways of computing the very same thing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "behaviour/push_field.h"
#include "bench/reference_world.h"

namespace {

using namespace reference;

void BM_MosquitoPass(benchmark::State& state) {
    BuildGameWorld(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        OurPass();
    }
    state.counters["mosquitoes"] = game.mosquitos->count;
}

// The same pass with the push field's portable blocks, as a build for a processor without AVX2 runs it
void BM_MosquitoPassPortable(benchmark::State& state) {
    BuildGameWorld(static_cast<int>(state.range(0)), false);
    pushFieldMode = PUSH_FIELD_PORTABLE;
    for (auto _ : state) {
        OurPass();
    }
    pushFieldMode = PUSH_FIELD_FASTEST;
    state.counters["mosquitoes"] = game.mosquitos->count;
}

void BM_ReferencePass(benchmark::State& state) {
    BuildGameWorld(static_cast<int>(state.range(0)), false);
    World world{};
    CopyGameWorld(&world);
    for (auto _ : state) {
        ReferencePass(&world);
    }
    state.counters["mosquitoes"] = world.mosquitos.count;
    FreeWorld(&world);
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
BENCHMARK(BM_ReferencePass)
    ->Name("ReferencePass")
    ->Arg(7)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // A reference that computes something else would make every ratio meaningless
    if (!PassesAgree(300, 200)) {
        std::fprintf(stderr, "mosquito_pass_bench: the reference pass and the game's pass disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
