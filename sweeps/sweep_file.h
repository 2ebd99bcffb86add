// sweep_file.h -- a sweep: which rules to vary over which values, the seeds and players, the frame limit, the
// stop conditions and the metrics to sample; read from a small text file, and the list of runs it makes.
//
// The format, version 1. One setting per line, words separated by spaces; '#' starts a comment, blank
// lines are ignored. Every setting but `vary` and `stop` is given at most once. A rules file's limits: at
// most 10,000 lines of at most 200 characters.
//
//   tavrel-lab sweep 1                      the first line: the format and its version
//   vary RULE V1 V2 ...                     a rule of the game over a list of values, or
//   vary RULE from FIRST to LAST step STEP  ... over FIRST, FIRST + STEP, ... up to LAST
//   seeds FIRST to LAST                     the seeds each combination is played with (default: the
//                                           lab's default seed, as without --seed), or
//   seeds FIRST  +  repetitions N           ... N seeds from FIRST: FIRST to FIRST + N - 1
//   players NAME...                         idle, hunter, camper (default idle)
//   frames N                                the frame limit of every run (required)
//   fps F                                   the rate every frame's rules divide by (default: headless runs')
//   stop CONDITION...                       game-over, victory, time SECONDS, population N, or frames
//                                           (only the limit); default: game-over victory
//   sample every K METRIC...                the metrics to sample every K frames, and at each run's end:
//                                           wander attack flee lay (or states: all four), total, births,
//                                           bites, kills, life, spray, transitions (the twelve counts)
//
// A rule is named by its field in the rules record (world/rules.h), whose range and unit it is checked
// against; a value outside the range (or a count that is not whole) is refused. A row of the machine that has
// a switch is varied as row.NAME over on and off (behaviour/mosquito_rows.h): `vary row.attack-bites on off`.
// Repetitions are seeds: a game is the same game for the same seed, rules and player.
//
// The runs, numbered from 1: every combination of the varied values, the first rule's values changing
// slowest, each in the order given; within one, every player in the order given; within one, the seeds
// upward. A combination of values and a player make a cell, whose runs (one per seed) are consecutive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/limits.h"
#include "study/players.h"
#include "study/stop_conditions.h"
#include "world/rules.h"

enum SweepMetric {
    METRIC_WANDER,
    METRIC_ATTACK,
    METRIC_FLEE,
    METRIC_LAY,
    METRIC_TOTAL,
    METRIC_BIRTHS,
    METRIC_BITES,
    METRIC_KILLS,
    METRIC_LIFE,
    METRIC_SPRAY,
    METRIC_TRANSITIONS,
    METRIC_COUNT,
};

// A metric's name in a sweep file; "transitions" stands for its twelve columns.
const char* MetricName(SweepMetric metric);

struct VariedRule {
    const RuleField* field = nullptr;  // Its row of the rules record's field table, or a row's switch
    std::vector<double> values;        // As the rule holds them
};

// A sweep's run ends at victory and at game over unless its file's stop lines say otherwise.
inline StopConditions DefaultSweepStops() {
    StopConditions stop;
    stop.atGameOver = true;
    stop.atVictory = true;
    return stop;
}

struct Sweep {
    std::vector<VariedRule> rules;  // In the file's order
    uint32_t firstSeed = kDefaultSeed;
    int64_t seedCount = 1;            // Up to every seed there is: 2^32
    std::vector<PlayerKind> players;  // Never empty once read
    int64_t frames = 0;
    int32_t fps = kDefaultFps;
    StopConditions stop = DefaultSweepStops();
    int64_t sampleEvery = 0;  // 0: no samples
    std::vector<SweepMetric> metrics;
};

// Checks a whole sweep file's text; false, with "NAME:LINE: reason" in `error`, when anything in it is
// malformed, unknown, empty or impossible.
bool ParseSweep(const std::string& text, const char* name, Sweep* sweep, std::string* error);

// Reads the sweep file at `path` as the lab reads its rules files: a regular file only (a FIFO or a device
// is refused at once), at most kMostSweepFileLines lines of at most kMaxTextLine characters, and checks it
// with ParseSweep. `text` gets its bytes as they are, for sweep.txt.
bool ReadSweepFile(const char* path, std::string* text, Sweep* sweep, std::string* error);

// One run of the list.
struct SweepRun {
    int64_t id = 0;              // From 1
    int64_t cell = 0;            // From 0
    std::vector<double> values;  // Of the varied rules, in the file's order
    PlayerKind player = PLAYER_IDLE;
    uint32_t seed = 1;
};

int64_t SweepRunCount(const Sweep& sweep);
int64_t SweepCellCount(const Sweep& sweep);
// Run `id`, 1 to SweepRunCount.
SweepRun SweepRunOf(const Sweep& sweep, int64_t id);

// Shard K of N holds runs K, K + N, K + 2N, ...: equal parts that each take a share of every region of the
// sweep, so that no shard gets only its slow corner.
inline bool ShardHolds(int64_t id, int32_t shard, int32_t shards) {
    return (id - 1) % shards == shard - 1;
}
