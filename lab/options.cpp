// options.cpp -- parsing the lab's options; every value is checked whole, with its range.
#include "lab/options.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include <cstring>

#include "lab/limits.h"
#include "lab/rule_text.h"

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
        } else {
            *error = "unknown option '" + name + "'";
            return false;
        }
    }
    if (o.help) {
        *options = o;
        return true;
    }
    if (!o.headless && (o.frames >= 0 || o.playerGiven)) {
        *error = o.playerGiven ? "--player needs --headless: in the window, you play"
                               : "--frames needs --headless";
        return false;
    }
    if (o.headless && o.frames < 0 && o.replay == nullptr) {
        *error = "--headless needs --frames N (or --replay FILE)";
        return false;
    }
    if (o.replay != nullptr &&
        (o.seed >= 0 || o.fps > 0 || o.playerGiven || o.record != nullptr || rulesGiven)) {
        *error =
            "--replay takes its seed, rates and inputs from the file, and was played by the game's rules: it "
            "goes with none of --seed, --fps, --player, --record or --rule";
        return false;
    }
    if (o.record != nullptr && rulesGiven) {
        *error =
            "a recording holds no rules yet, so the lab would replay it by the game's: --record goes with "
            "no --rule";
        return false;
    }
    // Outputs that name one file, or the replay, are told apart once they are open (OpenLabOutputs), by
    // the files themselves rather than their names
    *options = o;
    return true;
}

void PrintLabUsage(FILE* to) {
    std::fprintf(
        to,
        "usage: tavrel-lab [--seed N] [--fps F] [--rule NAME=VALUE]... [--record FILE | --replay FILE]\n"
        "                  [--trace OUT.csv] [--events OUT.jsonl]\n"
        "       tavrel-lab --headless --frames N [--fps F] [--seed S] [--rule NAME=VALUE]...\n"
        "                  [--player idle|hunter|camper] [--record FILE] [--trace OUT.csv] [--events "
        "OUT.jsonl]\n"
        "       tavrel-lab --headless --replay FILE [--frames N] [--trace OUT.csv] [--events OUT.jsonl]\n"
        "\n"
        "Watch, step, trace and replay the Tavrel FSM Demo's state machine, from the project root.\n"
        "  --seed N      seed of the random source, 0 to %" PRId64 " (default %" PRIu32
        ", the game's own world)\n"
        "  --fps F       every frame's rules use F frames per second, 1 to %" PRId32
        " (in the window: start at\n"
        "                a fixed rate; without it the window measures the rate as the game does; headless: "
        "%" PRId32 ")\n"
        "  --rule N=V    play by rule N at V instead of the game's value (world/rules.h names them and\n"
        "                their bounds), as the web page's address does; a recording cannot hold rules yet\n"
        "  --record F    write every input, each frame's rate and the seed to F\n"
        "  --replay F    play a recorded game back, checking the world after every frame\n"
        "  --headless    no window and no GL: a scripted player (default idle) or a replay\n"
        "  --frames N    frames to play headless, 1 to %" PRId64
        " (a replay: at most those recorded; default all)\n"
        "  --trace F     one CSV row per frame: frame,time,life,spray,wander,attack,flee,lay,total,\n"
        "                births,bites,kills\n"
        "  --events F    one JSON object per line for every state change, bite, birth, kill, refill,\n"
        "                game over, victory and new game\n"
        "Each option once (--rule once per rule). Exit status: 0 done, 1 a file that failed or a replay that "
        "diverged, 2 bad "
        "options,\n"
        "3 a replay of a recording cut short (played to its last whole frame), 128+N stopped by signal N.\n",
        kMostSeed, kDefaultSeed, kMostFps, kDefaultFps, kMostFrames);
}
