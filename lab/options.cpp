// options.cpp -- parsing the lab's options; every value is checked whole, with its range.
#include "lab/options.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include <cstring>

#include "inspect/limits.h"
#include "inspect/rule_text.h"
#include "inspect/rules_file.h"

namespace {

// A sweep, a merge and a reopened run each take their game from elsewhere, so they go with few options.
bool CheckSweepOptions(const LabOptions& o, bool rulesGiven, std::string* error) {
    bool game = o.headless || o.frames >= 0 || o.fps > 0 || o.seed >= 0 || o.playerGiven || rulesGiven ||
                o.replay != nullptr || o.record != nullptr || o.trace != nullptr || o.events != nullptr ||
                o.summary != nullptr;
    bool sweepOnly = o.jobs > 0 || o.resume || o.shards > 1;
    if (o.sweep != nullptr || !o.merge.empty()) {
        const char* what = o.sweep != nullptr ? "--sweep" : "--merge";
        if (o.sweep != nullptr && !o.merge.empty()) {
            *error = "--sweep and --merge go one at a time";
        } else if (o.out == nullptr) {
            *error = std::string(what) + " needs --out DIR";
        } else if (game || o.sweepRunDir != nullptr) {
            *error = std::string(what) +
                     " takes its games from the sweep file: it goes with none of --headless, "
                     "--frames, --fps, --seed, --player, --rule, --rules, --record, --replay, --trace, "
                     "--events, --summary";
        } else if (!o.merge.empty() && sweepOnly) {
            *error = "--merge goes with --out alone";
        } else {
            return true;
        }
        return false;
    }
    if (o.out != nullptr || sweepOnly) {
        *error = o.out != nullptr ? "--out goes with --sweep or --merge"
                                  : "--jobs, --resume and --shard go with --sweep";
        return false;
    }
    // A recording of the run holds its rules with its seed, so --record saves it to be replayed alone
    if (o.sweepRunDir != nullptr &&
        (o.frames >= 0 || o.fps > 0 || o.seed >= 0 || o.playerGiven || rulesGiven || o.replay != nullptr)) {
        *error =
            "--sweep-run takes its rules, seed, player, rate and frames from the sweep: it goes with none of "
            "--frames, --fps, --seed, --player, --rule, --rules or --replay";
        return false;
    }
    return true;
}

}  // namespace

bool ParseLabOptions(int argc, char** argv, LabOptions* options, std::string* error) {
    LabOptions o;
    std::vector<std::string> given;
    bool rulesGiven = false;
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i];
        // A second value would silently win over the first, so neither is taken; --rule names its rule,
        // and each rule may be given once
        std::string key = name;
        if (name == "--rule" && i + 1 < argc) {
            key = name + " " + std::string(argv[i + 1], std::strcspn(argv[i + 1], "="));
        }
        if (std::find(given.begin(), given.end(), key) != given.end()) {
            *error = key + " given twice";
            return false;
        }
        given.push_back(key);
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        auto number = [&](int64_t low, int64_t high, int64_t* out) {
            const char* text = value();
            if (text == nullptr) {
                return false;
            }
            if (!ParseWhole(text, low, high, out)) {
                *error = name + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'";
                return false;
            }
            return true;
        };
        auto path = [&](const char** out) {
            const char* text = value();
            if (text == nullptr) {
                return false;
            }
            if (*text == '\0') {
                *error = name + " needs a file name";
                return false;
            }
            *out = text;
            return true;
        };
        int64_t n = 0;
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--rules-help") {
            o.rulesHelp = true;
        } else if (name == "--rules") {
            if (!path(&o.rulesFile)) {
                return false;
            }
        } else if (name == "--summary") {
            if (!path(&o.summary)) {
                return false;
            }
        } else if (name == "--headless") {
            o.headless = true;
        } else if (name == "--frames") {
            if (!number(1, kMostFrames, &o.frames)) {
                return false;
            }
        } else if (name == "--fps") {
            if (!number(1, kMostFps, &n)) {
                return false;
            }
            o.fps = static_cast<int32_t>(n);
        } else if (name == "--seed") {
            if (!number(0, kMostSeed, &o.seed)) {
                return false;
            }
        } else if (name == "--player") {
            const char* text = value();
            if (text == nullptr) {
                return false;
            }
            if (!PlayerFromName(text, &o.player)) {
                *error = std::string("--player is idle, hunter or camper, not '") + text + "'";
                return false;
            }
            o.playerGiven = true;
        } else if (name == "--record") {
            if (!path(&o.record)) {
                return false;
            }
        } else if (name == "--replay") {
            if (!path(&o.replay)) {
                return false;
            }
        } else if (name == "--trace") {
            if (!path(&o.trace)) {
                return false;
            }
        } else if (name == "--events") {
            if (!path(&o.events)) {
                return false;
            }
        } else if (name == "--rule") {
            const char* text = value();
            if (text == nullptr) {
                return false;
            }
            const char* equals = std::strchr(text, '=');
            if (equals == nullptr) {
                *error = std::string("--rule takes NAME=VALUE, not '") + text + "'";
                return false;
            }
            if (!SetRuleFromText(&o.rules, std::string(text, equals).c_str(), equals + 1, error)) {
                *error = "--rule " + *error;
                return false;
            }
            rulesGiven = true;
        } else if (name == "--sweep") {
            if (!path(&o.sweep)) {
                return false;
            }
        } else if (name == "--out") {
            if (!path(&o.out)) {
                return false;
            }
        } else if (name == "--jobs") {
            if (!number(1, kMostJobs, &n)) {
                return false;
            }
            o.jobs = static_cast<int32_t>(n);
        } else if (name == "--resume") {
            o.resume = true;
        } else if (name == "--shard") {
            const char* text = value();
            const char* slash = text != nullptr ? std::strchr(text, '/') : nullptr;
            int64_t k = 0, parts = 0;
            if (slash == nullptr ||
                !ParseWhole(std::string_view(text, static_cast<size_t>(slash - text)), 1, kMostShards, &k) ||
                !ParseWhole(slash + 1, 1, kMostShards, &parts) || k > parts) {
                *error = text == nullptr ? *error
                                         : "--shard takes K/N, 1 <= K <= N, not '" + std::string(text) + "'";
                return false;
            }
            o.shard = static_cast<int32_t>(k);
            o.shards = static_cast<int32_t>(parts);
        } else if (name == "--merge") {
            // Every directory up to the next option
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                o.merge.push_back(argv[++i]);
            }
            if (o.merge.empty()) {
                *error = "--merge needs the shards' directories";
                return false;
            }
        } else if (name == "--sweep-run") {
            if (!path(&o.sweepRunDir) || !number(1, INT64_MAX, &o.sweepRun)) {
                return false;
            }
        } else {
            *error = "unknown option '" + name + "'";
            return false;
        }
    }
    if (!CheckSweepOptions(o, rulesGiven || o.rulesFile != nullptr, error)) {
        return false;
    }
    if (o.rulesHelp && argc > 2) {
        *error = "--rules-help goes alone";
        return false;
    }
    if (o.help || o.rulesHelp) {
        *options = o;
        return true;
    }
    if (!o.headless && (o.frames >= 0 || o.playerGiven)) {
        *error = o.playerGiven ? "--player needs --headless: in the window, you play"
                               : "--frames needs --headless";
        return false;
    }
    if (o.headless && o.frames < 0 && o.replay == nullptr && o.sweepRunDir == nullptr) {
        *error = "--headless needs --frames N (or --replay FILE, or --sweep-run DIR RUN)";
        return false;
    }
    if (o.replay != nullptr && (o.seed >= 0 || o.fps > 0 || o.playerGiven || o.record != nullptr ||
                                rulesGiven || o.rulesFile != nullptr)) {
        *error =
            "--replay takes its seed, rules, rates and inputs from the file: it goes with none of --seed, "
            "--fps, --player, --record, --rule or --rules";
        return false;
    }
    // Which of the two would win is no question to leave to the order they came in
    if (o.rulesFile != nullptr && rulesGiven) {
        *error = "--rules FILE and --rule go one at a time: put the rule in the file";
        return false;
    }
    // Outputs that name one file, or the replay, are told apart once they are open (OpenLabOutputs), by
    // the files themselves rather than their names
    *options = o;
    return true;
}

bool ReadLabRules(LabOptions* options, FileIdentity* identity, std::string* error) {
    return options->rulesFile == nullptr ||
           ReadRulesFile(options->rulesFile, &options->rules, error, identity);
}

void PrintLabUsage(FILE* to) {
    std::fprintf(
        to,
        "usage: tavrel-lab [--seed N] [--fps F] [--rules FILE | --rule NAME=VALUE...] [--record FILE |\n"
        "                  --replay FILE] [--trace OUT.csv] [--events OUT.jsonl] [--summary OUT.json]\n"
        "       tavrel-lab --headless --frames N [--fps F] [--seed S] [--rules FILE | --rule NAME=VALUE...]\n"
        "                  [--player idle|hunter|camper] [--record FILE] [--trace OUT.csv] [--events "
        "OUT.jsonl]\n"
        "                  [--summary OUT.json]\n"
        "       tavrel-lab --headless --replay FILE [--frames N] [--trace OUT.csv] [--events OUT.jsonl]\n"
        "                  [--summary OUT.json]\n"
        "       tavrel-lab --sweep FILE --out DIR [--jobs N] [--resume] [--shard K/N]\n"
        "       tavrel-lab --merge DIR... --out DIR\n"
        "       tavrel-lab --sweep-run DIR RUN [--headless] [--record FILE] [--trace OUT.csv]\n"
        "                  [--events OUT.jsonl] [--summary OUT.json]\n"
        "       tavrel-lab --rules-help\n"
        "\n"
        "Watch, step, trace and replay the Tavrel FSM Demo's state machine, from the project root.\n"
        "  --seed N      seed of the random source, 0 to %" PRId64 " (default %" PRIu32
        ", the game's own world)\n"
        "  --fps F       every frame's rules use F frames per second, 1 to %" PRId32
        " (in the window: start at\n"
        "                a fixed rate; without it the window measures the rate as the game does; headless: "
        "%" PRId32 ")\n"
        "  --rules F     play by the rules of the rules file F, 'name = value' lines (--rules-help prints\n"
        "                every rule as one, with its meaning, unit and bounds)\n"
        "  --rule N=V    play by rule N at V instead of the game's value, as the web page's address does\n"
        "  --record F    write every input and rule change, each frame's rate, the seed and the rules to F\n"
        "  --replay F    play a recorded game back, checking the world after every frame\n"
        "  --headless    no window and no GL: a scripted player (default idle) or a replay\n"
        "  --frames N    frames to play headless, 1 to %" PRId64
        " (a replay: at most those recorded; default all)\n"
        "  --trace F     one CSV row per frame: frame,time,life,spray,wander,attack,flee,lay,total,\n"
        "                births,bites,kills\n"
        "  --events F    one JSON object per line for every state change, bite, birth, kill, refill,\n"
        "                game over, victory, new game and rule change, after a first line with the rules\n"
        "  --summary F   at the end, per game: the transitions from each state to each, and the time spent\n"
        "                in each state (mean and histogram), as JSON\n"
        "  --rules-help  every rule as a rules file: its name, the game's value, its range, unit and "
        "meaning\n"
        "  --sweep F     play every run of the sweep file F (its format: sweeps/sweep_file.h) into --out DIR:\n"
        "                samples.csv, runs.csv, cells.csv\n"
        "  --jobs N      runs at a time (default: every core)\n"
        "  --resume      go on with an interrupted sweep in DIR, without redoing its finished runs\n"
        "  --shard K/N   play only the K-th of N equal parts of the sweep (runs K, K+N, ...)\n"
        "  --merge D...  join the directories of every shard of a sweep into --out DIR\n"
        "  --sweep-run D R  open run R of the sweep in D, in the window, or --headless to check it; with\n"
        "                --record, saved with its rules as a recording that replays without the sweep\n"
        "Each option once (--rule once per rule). Exit status: 0 done, 1 a file that failed or a replay that "
        "diverged, 2 bad "
        "options,\n"
        "3 a replay of a recording cut short (played to its last whole frame), 128+N stopped by signal N.\n",
        kMostSeed, kDefaultSeed, kMostFps, kDefaultFps, kMostFrames);
}
