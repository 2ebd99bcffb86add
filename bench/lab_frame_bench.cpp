// lab_frame_bench.cpp -- what the lab's headless frame costs beside the game's own: the lab's PlayLabFrame
// (observer, checksum, trace row and events written to a file) against the soak test's bare loop of
// PlayFrame(kNoDrawing), on the same world from the same seed, with the default seven mosquitoes and with a
// crowd of a thousand; and a frame at the crowd ceiling against one at the largest crowd a game starts with.
// Each iteration plays a stretch of frames from a fresh world, so both sides play the very same frames. And
// the window's step back in time: 100 frames back at a thousand mosquitoes, against playing those 100 frames
// forward.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "behaviour/commands.h"
#include "behaviour/frame_script.h"
#include "study/lab_random.h"
#include "study/limits.h"
#include "study/observer.h"
#include "study/session.h"
#include "study/timeline.h"
#include "world/game_state.h"

namespace {

constexpr uint32_t kSeed = 1;
constexpr int32_t kFps = 60;

// A fresh world in play. The agent is healed before every frame on both sides, so a crowd that bites it to
// death does not end the game and turn the frames into end pictures
void FreshWorld(bool throughLab, int extra) {
    if (throughLab) {
        StartLab(kSeed);
        ApplyLabInput(KeyInput(KEY_ENTER));
    } else {
        SeedLabRandom(kSeed);
        NewGame(kGameRules);
        ApplyInput(KeyInput(KEY_ENTER), kGameRules);
    }
    SpawnMosquitos(game.mosquitos, extra, kGameRules.mosquitoLife);
}

void Heal() {
    game.agentes->first->life = kGameRules.fullGauge;
}

// range(0): 0 the bare loop, 1 the lab; range(1): mosquitoes added; range(2): frames per iteration
void BM_Frames(benchmark::State& state) {
    bool throughLab = state.range(0) == 1;
    int extra = static_cast<int>(state.range(1));
    int frames = static_cast<int>(state.range(2));
    FILE* trace = std::tmpfile();
    FILE* events = std::tmpfile();
    if (throughLab) {
        lab.rate = RATE_FIXED;
        lab.fixedFps = kFps;
        lab.trace = trace;
        observer.jsonl = events;
        WriteTraceHeader(trace);
    }
    for (auto _ : state) {
        state.PauseTiming();
        FreshWorld(throughLab, extra);
        state.ResumeTiming();
        for (int f = 0; f < frames; f++) {
            Heal();
            if (throughLab) {
                PlayLabFrame(kNoDrawing);
            } else {
                game.fps = kFps;
                PlayFrame(kNoDrawing, kGameRules);
            }
        }
    }
    state.counters["frame_seconds"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["mosquitoes"] = game.mosquitos->count;
    lab.trace = nullptr;
    observer.jsonl = nullptr;
    std::fclose(trace);
    std::fclose(events);
}

// range(0): 0 the 100 frames played forward, 1 the step back over them. A game of a thousand mosquitoes
// through the timeline, then, each iteration, back 100 frames from the newest (or, on the other side, from
// 100 frames before it, the same frames forward)
void BM_StepBack(benchmark::State& state) {
    constexpr int kBack = 100;
    bool back = state.range(0) == 1;
    lab.rate = RATE_FIXED;
    lab.fixedFps = kFps;
    StartLab(kSeed);
    SpawnMosquitos(game.mosquitos, 993, kGameRules.mosquitoLife);
    StartTimeline();
    TimelineInput(KeyInput(KEY_ENTER));
    for (int f = 0; f < 400; f++) {
        Heal();
        TimelineFrame(kNoDrawing);
    }
    int64_t newest = timeline.head;
    for (auto _ : state) {
        state.PauseTiming();
        GoToFrame(back ? newest : newest - kBack);
        state.ResumeTiming();
        if (back) {
            GoToFrame(newest - kBack);
        } else {
            for (int f = 0; f < kBack; f++) {
                TimelineFrame(kNoDrawing);
            }
        }
    }
    state.counters["mosquitoes"] = game.mosquitos->count;
    timeline = Timeline{};
}

}  // namespace

BENCHMARK(BM_StepBack)
    ->Name("StepBack")
    ->ArgNames({"back"})
    ->Args({0})
    ->Args({1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Frames)
    ->Name("Frames")
    ->ArgNames({"lab", "extra", "frames"})
    ->Args({0, 0, 2000})
    ->Args({1, 0, 2000})
    ->Args({0, 993, 60})
    ->Args({1, 993, 60})
    ->Unit(benchmark::kMicrosecond);

// One lab frame at the largest crowd a new game may start with, and one at the crowd ceiling that ends a lab
// run: what the ceiling lets a frame cost
const int kLargestStart = static_cast<int>(FindRule("mosquitoesAtStart")->highest);
BENCHMARK(BM_Frames)
    ->Name("Frames")
    ->ArgNames({"lab", "extra", "frames"})
    ->Args({1, kLargestStart - kGameRules.mosquitoesAtStart, 1})
    ->Args({1, kCrowdCeiling - kGameRules.mosquitoesAtStart, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
