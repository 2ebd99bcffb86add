// sweep_compare.cpp -- two cells of a finished sweep compared seed by seed: each seed's run of one cell held
// against the same seed's run of the other by the comparison engine (study/compare.h), every run checked to
// reach its row's world.
#include <charconv>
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
    // The run's seed, player and rules are derived again from the sweep by its id; the row gives
    // only the frame to stop at and the checksum to reach.
    SweepRun run = SweepRunOf(heat.sweep, row.id);
    *rules = RunRules(heat.sweep, run);
    ComparedRun played;
    // Only the pointer is handed over, so the caller's Rules must outlive the play.
    played.rules = rules;
    played.seed = run.seed;
    played.player = run.player;
    int64_t frames = 0;
    // A frames cell that is not a whole number from 0 to kMostFrames counts as 0 frames.
    played.frames = ParseWhole(row.frames, 0, kMostFrames, &frames) ? frames : 0;
    played.fps = heat.sweep.fps;
    if (!PlayComparedRun(comparison, side, played, error)) {
        return false;
    }
    // Sixteen hex digits and the terminating zero. The padding with zeros matters, since the
    // checksum is compared with the row's as text.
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
    // The cast keeps the fraction of a second: 150 frames at 60 a second read as 2.50 s.
    std::snprintf(text, sizeof text, "run %" PRId64 " (%s at frame %" PRId64 ", %.2f s of game)", run.id,
                  run.outcome.c_str(), frames, static_cast<double>(frames) / heat.sweep.fps);
    return text;
}

}  // namespace

// Plays every seed's pair of runs in turn, building the text and the JSON side by side, and prints
// the one asked for only at the end. A run that fails to play, or misses its checksum, thus ends
// the command with no partial report on stdout.
int CompareSweepCells(const char* dir, int64_t a, int64_t b, bool json) {
    SweepHeat heat;
    std::string error;
    if (!ReadSweepHeat(dir, kDefaultHeatMetric, &heat, &error)) {
        return Fail(error);
    }
    int64_t count = static_cast<int64_t>(heat.cells.size());
    // Both numbers are checked before any run is played. They count from 1, hence the - 1 where
    // the cells are looked up.
    for (int64_t cell : {a, b}) {
        if (cell < 1 || cell > count) {
            return Fail("the sweep in " + heat.dir + " has cells 1 to " + std::to_string(count) + ", not " +
                        std::to_string(cell) + " (cells.csv's rows, in order)");
        }
    }
    const HeatCell* cells[kCompareSides] = {&heat.cells[static_cast<size_t>(a - 1)],
                                            &heat.cells[static_cast<size_t>(b - 1)]};
    std::string text = Printed("Cells of %s compared seed by seed: A is %s, B is %s; %" PRId64 " seeds.\n",
                               dir, HeatCellName(heat, *cells[SIDE_A]).c_str(),
                               HeatCellName(heat, *cells[SIDE_B]).c_str(), cells[SIDE_A]->runCount);
    std::string seeds;
    Comparison comparison;
    int64_t parted = 0, differed = 0;
    // The count is A's, and B's run at the same offset is taken as the partner, so both cells must
    // hold their runs in the same order of seeds.
    for (int64_t s = 0; s < cells[SIDE_A]->runCount; s++) {
        const HeatRun* runs[kCompareSides];
        // The labels point into this array, so it has to live until CompareText has used them.
        Rules rules[kCompareSides];
        CompareLabels labels;
        // One Comparison serves all the seeds, so it is started anew before either side plays.
        StartComparison(&comparison);
        for (int side = 0; side < kCompareSides; side++) {
            // firstRun counts from 1: with firstRun 11, the third seed (s = 2) is heat.runs[12].
            runs[side] = &heat.runs[static_cast<size_t>(cells[side]->firstRun + s - 1)];
            if (!PlaySide(heat, *runs[side], static_cast<CompareSide>(side), &comparison, &rules[side],
                          &error)) {
                return Fail(error);
            }
            labels.names[side] = "run " + std::to_string(runs[side]->id);
            labels.rules[side] = &rules[side];
        }
        text += Printed("\nSeed %" PRIu32 ": A %s, B %s.\n", runs[SIDE_A]->seed,
                        RunWords(heat, *runs[SIDE_A]).c_str(), RunWords(heat, *runs[SIDE_B]).c_str()) +
                CompareText(comparison, labels);
        seeds +=
            Printed("%s{\"seed\":%" PRIu32 ",\"runs\":[%" PRId64 ",%" PRId64 "],\"outcomes\":[\"%s\",\"%s\"],"
                    "\"comparison\":",
                    s == 0 ? "" : ",", runs[SIDE_A]->seed, runs[SIDE_A]->id, runs[SIDE_B]->id,
                    runs[SIDE_A]->outcome.c_str(), runs[SIDE_B]->outcome.c_str()) +
            CompareJson(comparison) + "}";
        parted += comparison.worldsParted;
        differed += comparison.decision.found;
    }
    text += Printed("\nIn all: the worlds part in %" PRId64 " of %" PRId64
                    " seeds, a decision differs in %" PRId64 ".\n",
                    parted, cells[SIDE_A]->runCount, differed);
    std::string cellsJson;
    for (int side = 0; side < kCompareSides; side++) {
        // The cell's own number counts from 0; adding 1 gives back the number the caller passed.
        cellsJson += Printed("%s{\"cell\":%" PRId64 ",\"player\":\"%s\",\"rules\":{", side == 0 ? "" : ",",
                             cells[side]->cell + 1,
                             PlayerName(heat.sweep.players[static_cast<size_t>(cells[side]->panel)]));
        for (size_t r = 0; r < heat.sweep.rules.size(); r++) {
            // The first rule is read at the cell's column, any later one at its row.
            int at = r == 0 ? cells[side]->column : cells[side]->row;
            // A rule's value is a number; a row's switch, on or off, a string
            std::string value = HeatAxisText(heat, static_cast<int>(r), at);
            double number = 0.0;
            const char* end = value.data() + value.size();
            // The number must take up the whole text: "0.5" goes in bare, while "12x" stops at the
            // x and is quoted. The text itself is written, not the parsed double, so no digits
            // change.
            bool numeric = !value.empty() && std::from_chars(value.data(), end, number).ptr == end;
            cellsJson += Printed("%s\"%s\":%s", r == 0 ? "" : ",", heat.sweep.rules[r].field->name,
                                 (numeric ? value : JsonString(value)).c_str());
        }
        cellsJson += "}}";
    }
    std::string whole = json ? "{\"sweep\":" + JsonString(dir) + ",\"cells\":[" + cellsJson +
                                   "],\"seeds\":[" + seeds + "],\"parted\":" + std::to_string(parted) +
                                   ",\"decisions_differ\":" + std::to_string(differed) + "}\n"
                             : text;
    std::fputs(whole.c_str(), stdout);
    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : Fail("cannot write the report");
}
