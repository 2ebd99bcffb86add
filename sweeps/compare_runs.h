// compare_runs.h -- tavrel-lab --compare: two recordings held side by side, or one game under two rule sets
// over a list of seeds, each seed's pair of runs played in a child of the sweeps' pool (sweeps/child_pool.h);
// the report per seed (study/compare.h) for a person or as JSON, and the two runs' counts frame by frame
// for a plot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "study/compare.h"
#include "study/players.h"
#include "study/record.h"
#include "world/rules.h"

struct CompareOptions {
    // Two recordings replayed, or else each seed played by each side's rules
    const Recording* recordings[kCompareSides] = {nullptr, nullptr};
    CompareLabels labels;  // What each side is, and its rules (a recording's own)
    std::vector<uint32_t> seeds;
    PlayerKind players[kCompareSides] = {PLAYER_IDLE, PLAYER_IDLE};
    int64_t frames = 0;  // Two recordings: at most the frames both hold (0: those)
    int32_t fps = kDefaultFps;
    StopConditions stop;  // What ends each run before its frames (none: the frames alone)
    int32_t jobs = 0;     // 0: every core
    bool json = false;
    FILE* trace = nullptr;  // The counts of one pair of runs, frame by frame, when given
};

// Two cells of the sweep in `dir` as a comparison: each side plays by its cell's rules and player, over the
// sweep's seeds, frames, rate and stop conditions, as the sweep played the cell's runs. The cells are
// numbered from 1 as cells.csv lists them. `rules` holds the two sides' rules, which `options` points at.
// False with the reason.
bool CompareSweepCells(const char* dir, int64_t a, int64_t b, CompareOptions* options,
                       Rules rules[kCompareSides], std::string* error);

// Compares, reports on stdout, and returns the exit status: 0 when every pair was compared, 1 when a run
// failed (a recording that no longer leads to its worlds, a child that failed, an output that could not be
// written), 128 + the signal that stopped it.
int RunComparison(const CompareOptions& options);

// Reads a list of seeds, "1-100" or "3,5,9" or both "1-5,9": each item a seed or a range FIRST-LAST with
// FIRST <= LAST, no seed twice, at most kMostComparedSeeds (study/limits.h) in all. False with the reason.
bool ParseSeedList(const char* text, std::vector<uint32_t>* seeds, std::string* error);
