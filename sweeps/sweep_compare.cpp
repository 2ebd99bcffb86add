// sweep_compare.cpp -- two cells of a finished sweep compared seed by seed: each seed's run of one cell held
// against the same seed's run of the other by the comparison engine (study/compare.h), every run checked to
// reach its row's world.
#include <cinttypes>
#include <cstdio>

#include "study/compare.h"
#include "study/session.h"
#include "sweeps/sweep.h"
#include "sweeps/sweep_dir.h"
#include "sweeps/sweep_heat.h"
#include "sweeps/sweep_rules.h"

using namespace sweepdir;

namespace {

// Run `run` of the sweep played as one side, to the frame its row ends at; false when it does not reach the
// row's world
bool PlaySide(const SweepHeat& heat, const HeatRun& row, CompareSide side, Comparison* comparison,
              Rules* rules, std::string* error) {
    SweepRun run = SweepRunOf(heat.sweep, row.id);
    *rules = RunRules(heat.sweep, run);
    ComparedRun played;
    played.rules = rules;
    played.seed = run.seed;
    played.player = run.player;
    int64_t frames = 0;
    played.frames = ParseWhole(row.frames, 0, kMostFrames, &frames) ? frames : 0;
    played.fps = heat.sweep.fps;
    if (!PlayComparedRun(comparison, side, played, error)) {
        return false;
    }
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016" PRIx64, lab.checksum);
    if (checksum != row.checksum) {
        *error = "run " + std::to_string(row.id) + " no longer plays as " + heat.dir + "/runs.csv has it";
        return false;
    }
    return true;
}

std::string RunWords(const SweepHeat& heat, const HeatRun& run) {
    int64_t frames = 0;
    ParseWhole(run.frames, 0, kMostFrames, &frames);
    char text[160];
    std::snprintf(text, sizeof text, "run %" PRId64 " (%s at frame %" PRId64 ", %.2f s of game)", run.id,
                  run.outcome.c_str(), frames, static_cast<double>(frames) / heat.sweep.fps);
    return text;
}

}  // namespace

int CompareSweepCells(const char* dir, int64_t a, int64_t b) {
    SweepHeat heat;
    std::string error;
    if (!ReadSweepHeat(dir, kDefaultHeatMetric, &heat, &error)) {
        return Fail(error);
    }
    int64_t count = static_cast<int64_t>(heat.cells.size());
    for (int64_t cell : {a, b}) {
        if (cell < 1 || cell > count) {
            return Fail("the sweep in " + heat.dir + " has cells 1 to " + std::to_string(count) + ", not " +
                        std::to_string(cell) + " (cells.csv's rows, in order)");
        }
    }
    const HeatCell& cellA = heat.cells[static_cast<size_t>(a - 1)];
    const HeatCell& cellB = heat.cells[static_cast<size_t>(b - 1)];
    std::printf("Cells of %s compared seed by seed: A is %s, B is %s; %" PRId64 " seeds.\n", dir,
                HeatCellName(heat, cellA).c_str(), HeatCellName(heat, cellB).c_str(), cellA.runCount);
    Comparison comparison;
    int64_t parted = 0, differed = 0;
    for (int64_t s = 0; s < cellA.runCount && s < cellB.runCount; s++) {
        const HeatRun& runA = heat.runs[static_cast<size_t>(cellA.firstRun + s - 1)];
        const HeatRun& runB = heat.runs[static_cast<size_t>(cellB.firstRun + s - 1)];
        Rules rules[kCompareSides];
        StartComparison(&comparison);
        if (!PlaySide(heat, runA, SIDE_A, &comparison, &rules[SIDE_A], &error) ||
            !PlaySide(heat, runB, SIDE_B, &comparison, &rules[SIDE_B], &error)) {
            return Fail(error);
        }
        CompareLabels labels;
        labels.names[SIDE_A] = "run " + std::to_string(runA.id);
        labels.names[SIDE_B] = "run " + std::to_string(runB.id);
        labels.rules[SIDE_A] = &rules[SIDE_A];
        labels.rules[SIDE_B] = &rules[SIDE_B];
        std::printf("\nSeed %" PRIu32 ": A %s, B %s.\n%s", runA.seed, RunWords(heat, runA).c_str(),
                    RunWords(heat, runB).c_str(), CompareText(comparison, labels).c_str());
        parted += comparison.worldsParted;
        differed += comparison.decision.found;
    }
    std::printf("\nIn all: the worlds part in %" PRId64 " of %" PRId64
                " seeds, a decision differs in %" PRId64 ".\n",
                parted, cellA.runCount, differed);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : Fail("cannot write the report");
}
