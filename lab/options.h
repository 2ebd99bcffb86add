// options.h -- the lab's command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "study/intervention_words.h"
#include "study/players.h"
#include "study/stop_conditions.h"
#include "study/timeline.h"
#include "world/rules.h"

struct LabOptions {
    bool help = false;
    bool headless = false;
    int64_t frames = -1;  // -1: not given
    int32_t fps = 0;      // 0: not given (the window measures, headless runs take kDefaultFps)
    int64_t seed = -1;    // -1: not given (kDefaultSeed, as the game's rand that nobody seeds)
    bool playerGiven = false;
    PlayerKind player = PLAYER_IDLE;
    bool stopGiven = false;
    StopConditions stop;  // --stop, in a sweep file's words; its time limit settled at the run's rate
    const char* record = nullptr;
    const char* replay = nullptr;
    const char* interventions = nullptr;  // A headless run's script (study/intervention_script.h)
    bool rerecord = false;  // --rerecord: the replay's inputs recorded again with this build's worlds
    const char* trace = nullptr;
    const char* events = nullptr;
    const char* summary = nullptr;
    Breakpoints breaks;      // --break: what stops a headless run (and the window's time) after its frame
    bool rulesHelp = false;  // --rules-help: every rule as a rules file
    const char* rulesFile = nullptr;  // --rules FILE, read over `rules` by ReadLabRules
    Rules rules;  // The game's, but for those --rule NAME=VALUE changes (and, once read, the rules file's)
    // A sweep (sweeps/sweep.h), a merge of its shards, or one of its runs reopened
    const char* sweep = nullptr;
    const char* out = nullptr;
    int32_t jobs = 0;  // 0: every core
    bool resume = false;
    int32_t shard = 1, shards = 1;
    std::vector<const char*> merge;
    const char* sweepRunDir = nullptr;
    int64_t sweepRun = 0;
    // A finished sweep's heat map: in the window (its runs opened from it), or as a page written to --out
    const char* sweepView = nullptr;
    const char* sweepPage = nullptr;
    const char* metric = nullptr;  // The figure it shows; null: the default (sweeps/sweep_heat.h)
    // Two runs compared (sweeps/compare_runs.h): two recordings, each seed under two rule sets, or two cells
    // of a sweep
    bool compare = false;
    std::vector<const char*> compared;                   // The two recordings, or none
    const char* sideRulesFiles[2] = {nullptr, nullptr};  // --rules-a, --rules-b
    Rules sideRules[2];                       // The game's but for --rule-a, --rule-b (and the files)
    bool sideRulesGiven[2] = {false, false};  // By --rule-a, --rule-b
    std::vector<uint32_t> seeds;              // --seeds
    const char* compareCellsDir = nullptr;    // --compare-cells DIR A B: two cells of a sweep
    int64_t compareCells[2] = {0, 0};
    bool json = false;
    // The window's twin runs: the change its Fork makes first, a rule (--fork NAME=VALUE) or an intervention
    // in a script's words (--fork "remove 3"), and where it saves both futures (--twins DIR)
    const RuleField* forkRule = nullptr;
    double forkValue = 0.0;
    bool forkIntervenes = false;
    Intervention forkIntervention;
    const char* twins = nullptr;
    // A moment of a replay: the frame it opens at (-1: not given), and the mosquito selected there (-1: none)
    int64_t at = -1;
    int32_t select = -1;
    // An exercise graded headless (study/exercise.h): the task, the answer, and where failing seeds'
    // recordings go (the answer's directory when not given)
    const char* exercise = nullptr;
    const char* answer = nullptr;
    const char* failures = nullptr;
};

// False, with the reason in `error`, for an unknown option, a missing or malformed value, or options that
// do not go together.
bool ParseLabOptions(int argc, char** argv, LabOptions* options, std::string* error);

void PrintLabUsage(FILE* to);

// Reads the rules file the options name, if any, into options->rules, and says which file it read in
// *identity, an input no output may be; false with "FILE:LINE: reason".
struct FileIdentity;
bool ReadLabRules(LabOptions* options, FileIdentity* identity, std::string* error);
