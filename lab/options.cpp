// options.cpp -- parsing the lab's options; every value is checked whole, with its range.
#include "lab/options.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include <cstring>

#include "study/limits.h"
#include "study/rule_text.h"
#include "study/rules_file.h"
#include "study/text_lines.h"
#include "sweeps/compare_runs.h"

namespace {

// A sweep, a merge and a reopened run each take their game from elsewhere, so they go with few options.
bool CheckSweepOptions(const LabOptions& o, bool rulesGiven, std::string* error) {
    // The branches below run from the special modes down to a plain run, and each mode returns its
    // own verdict, so a later branch can rely on the earlier modes being absent. `game` gathers
    // the options that shape or write a single game, and --compare. An option counts as given once
    // its field has left the unset value: frames and seed below zero, fps at zero, a path null. A
    // new option of this sort has to be added here, or the sweep modes let it pass unnoticed.
    bool game = o.headless || o.frames >= 0 || o.fps > 0 || o.seed >= 0 || o.playerGiven || rulesGiven ||
                o.replay != nullptr || o.record != nullptr || o.trace != nullptr || o.events != nullptr ||
                o.summary != nullptr || o.compare;
    // --jobs serves a comparison too, so it marks a sweep only when --compare is absent. --shard
    // 1/1 is the whole sweep and leaves `shards` at 1, so it does not count here.
    bool sweepOnly = (o.jobs > 0 && !o.compare) || o.resume || o.shards > 1;
    // The page is the one mode besides --sweep and --merge that writes to --out. It must be
    // settled before the check further down that refuses --out without one of the three.
    if (o.sweepPage != nullptr) {
        if (o.out == nullptr) {
            *error = "--sweep-page needs --out PAGE.html";
        } else if (game || sweepOnly || o.sweep != nullptr || !o.merge.empty() || o.sweepRunDir != nullptr ||
                   o.sweepView != nullptr) {
            *error = "--sweep-page goes with --metric and --out alone";
        } else {
            return true;
        }
        return false;
    }
    // The view needs no word of its own against --headless, because `game` already holds that
    // option.
    if (o.sweepView != nullptr) {
        if (game || sweepOnly || o.out != nullptr || o.sweep != nullptr || !o.merge.empty() ||
            o.sweepRunDir != nullptr) {
            *error =
                "--sweep-view opens the sweep's runs in the window one after another: it goes with --metric "
                "alone (to save a run: --sweep-run DIR RUN --record FILE)";
            return false;
        }
        return true;
    }
    // The page and the view have returned by now, so the only use left for --metric is a sweep's
    // run opened in the window. A headless run has no heat map to show the figure on.
    if (o.metric != nullptr && (o.sweepRunDir == nullptr || o.headless)) {
        *error = "--metric goes with --sweep-view, --sweep-page, or --sweep-run in the window";
        return false;
    }
    // Sweeping and merging share the need for --out and the refusal of single-game options. They
    // differ in the last test: --jobs, --resume and --shard stay open to --sweep, while --merge,
    // which only joins directories, refuses them.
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
                     "--events, --summary, --compare";
        } else if (!o.merge.empty() && sweepOnly) {
            *error = "--merge goes with --out alone";
        } else {
            return true;
        }
        return false;
    }
    // --sweep, --merge and --sweep-page have all returned above, so an --out or a sweep option
    // that gets this far has nothing to act on. For example, --headless --frames 100 --jobs 4
    // stops here.
    if (o.out != nullptr || sweepOnly) {
        *error = o.out != nullptr
                     ? "--out goes with --sweep, --merge or --sweep-page"
                     : "--jobs, --resume and --shard go with --sweep (--jobs with --compare too)";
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
    // A comparison gets here as well as a plain run. Its own limits are tested next, by
    // CheckCompareOptions.
    return true;
}

// A comparison plays its own runs headless, so it goes with few options, and the sides' options with it
// alone.
bool CheckCompareOptions(const LabOptions& o, bool rulesGiven, std::string* error) {
    // A side counts as set by either form, a rules file or single rules. Both forms are refused
    // together for one side further down, but side A may use a file while side B uses --rule-b.
    bool sides = o.sideRulesGiven[0] || o.sideRulesGiven[1] || o.sideRulesFiles[0] != nullptr ||
                 o.sideRulesFiles[1] != nullptr;
    // Without --compare these options would be read and then ignored, so they are refused. The
    // function then has nothing more to say about a run that compares nothing.
    if (!o.compare) {
        if (sides || !o.seeds.empty() || o.json) {
            *error = "--rules-a, --rule-a, --rules-b, --rule-b, --seeds and --json go with --compare";
            return false;
        }
        return true;
    }
    // This list holds what no form of --compare can use. --frames, --seed, --player, --fps,
    // --stop, --jobs and --trace are missing from it because at least one of the three forms below
    // takes them, and each form refuses the rest itself.
    if (o.headless || rulesGiven || o.replay != nullptr || o.record != nullptr || o.events != nullptr ||
        o.summary != nullptr || o.sweepRunDir != nullptr) {
        *error = "--compare plays its own runs headless: it goes with none of --headless, --rule, --rules, "
                 "--replay, --record, --events, --summary, --sweep-run (each side's rules are --rules-a or "
                 "--rule-a, --rules-b or --rule-b)";
        return false;
    }
    // Side 0 is A and side 1 is B, the same indexes that the --rules-a, --rule-a, --rules-b and
    // --rule-b rows write to.
    for (int s = 0; s < 2; s++) {
        if (o.sideRulesFiles[s] != nullptr && o.sideRulesGiven[s]) {
            *error = std::string(s == 0 ? "--rules-a FILE and --rule-a" : "--rules-b FILE and --rule-b") +
                     " go one at a time: put the rule in the file";
            return false;
        }
    }
    // The cells form comes first because --compare-cells also sets `compare`. If it fell through,
    // the last form would ask it for --frames, which it takes from the sweep.
    if (o.compareCellsDir != nullptr) {
        if (!o.compared.empty() || sides || o.seed >= 0 || !o.seeds.empty() || o.frames >= 0 || o.fps > 0 ||
            o.playerGiven || o.stopGiven || o.trace != nullptr) {
            *error =
                "--compare-cells takes the rules, players, seeds, frames, rate and stop conditions from the "
                "sweep: it goes with --jobs and --json alone";
            return false;
        }
        return true;
    }
    // TakeCompare lets through no recordings or exactly two, so a list that is not empty is a full
    // pair. --frames, --trace and --json remain allowed with it.
    if (!o.compared.empty()) {
        if (sides || o.seed >= 0 || !o.seeds.empty() || o.fps > 0 || o.playerGiven || o.jobs > 0 ||
            o.stopGiven) {
            *error =
                "--compare A B takes the seeds, rules, rates and inputs from the two recordings: it goes "
                "with none of --seed, --seeds, --fps, --player, --stop, --jobs, --rules-a, --rule-a, "
                "--rules-b, --rule-b";
            return false;
        }
        return true;
    }
    // What is left is two rule sets played over seeds. No recording or sweep gives their length,
    // so --frames is required. The trace test counts the seeds listed: --seeds 7 passes, --seeds
    // 1-3 does not, and without --seeds there is a single seed to play.
    if (o.frames < 0) {
        *error = "--compare of two rule sets needs --frames N";
    } else if (o.seed >= 0 && !o.seeds.empty()) {
        *error = "--seed and --seeds go one at a time";
    } else if (o.trace != nullptr && o.seeds.size() > 1) {
        *error = "--trace holds the counts of one pair of runs: give one seed";
    } else {
        return true;
    }
    return false;
}

// What an option's row reads its values through: the words after the option, each checked whole, and the
// reason when one is wrong
struct OptionWords {
    // These are the program's own words, borrowed for the length of the parse. Each taker moves
    // `at` forward over the words it uses, and the loop in ParseLabOptions goes on from there.
    int argc;
    char** argv;
    int at;            // The word last read
    std::string name;  // The option's, for its messages
    // It belongs to the caller of ParseLabOptions. A taker that returns false must have left its
    // reason here, since the loop stops at once and adds nothing.
    std::string* error;
    // This lives beside the options rather than in them: ParseLabOptions reads it after the loop,
    // to tell rules that were asked for from the defaults already in `rules`.
    bool rulesGiven = false;  // By --rule

    // The next word is taken whatever it looks like, dashes included. So --seed -5 reaches Number
    // with "-5" and is refused there by its range, with a message that names the bounds. On null
    // the reason is already written and `at` has not moved.
    const char* Value() {
        if (at + 1 >= argc) {
            *error = name + " needs a value";
            return nullptr;
        }
        return argv[++at];
    }

    // The range is checked in 64 bits and the value is cast only afterwards, so `high` has to fit
    // the field behind `out` or the cast would change the number. On failure `out` keeps its old
    // value, which for most rows is what marks the option as not given.
    template <typename Whole> bool Number(int64_t low, int64_t high, Whole* out) {
        const char* text = Value();
        if (text == nullptr) {
            return false;
        }
        int64_t n = 0;
        if (!ParseWhole(text, low, high, &n)) {
            *error = name + " takes a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'";
            return false;
        }
        *out = static_cast<Whole>(n);
        return true;
    }

    // Only the pointer into argv is kept, not a copy, so argv has to outlive the options. An empty
    // word is refused here; whether the file or directory exists is left to the code that opens
    // it. --metric goes through here too, so its name is not checked against the known figures at
    // this point.
    bool Path(const char** out) {
        const char* text = Value();
        if (text == nullptr) {
            return false;
        }
        if (*text == '\0') {
            *error = name + " needs a file name";
            return false;
        }
        *out = text;
        return true;
    }
};

// It returns true so that a flag's row in the table can be a single expression of the same shape
// as the rows that can fail.
bool Set(bool* flag) {
    *flag = true;
    return true;
}

// The player is stored together with a mark that it was asked for. The mark is what the checks
// read, because --player idle would otherwise look the same as no --player at all.
bool TakePlayer(OptionWords* in, LabOptions* o) {
    const char* text = in->Value();
    if (text == nullptr) {
        return false;
    }
    if (!PlayerFromName(text, &o->player)) {
        *in->error = std::string("--player is idle, hunter or camper, not '") + text + "'";
        return false;
    }
    o->playerGiven = true;
    return true;
}

// The conditions in one word or several, apart at spaces or commas ("victory,game-over", "time 30")
bool TakeStop(OptionWords* in, LabOptions* o) {
    // The text is cut by hand because one argument may hold several conditions, and a condition
    // may itself be two words. "time 30,victory" becomes "time", "30", "victory", and
    // ReadStopWords decides which words belong together.
    const char* text = in->Value();
    if (text == nullptr) {
        return false;
    }
    std::vector<std::string> words;
    std::string word;
    // The closing NUL is handled as one more separator, so the last word is stored by the same
    // lines as the others and the loop ends only after that. Separators in a row find `word` empty
    // and add nothing, so "victory, game-over" gives two words and not three.
    for (const char* c = text;; c++) {
        if (*c != ' ' && *c != ',' && *c != '\0') {
            word += *c;
            continue;
        }
        if (!word.empty()) {
            words.push_back(word);
        }
        word.clear();
        if (*c == '\0') {
            break;
        }
    }
    // Text made only of separators, or an empty argument, ends up here with no words.
    if (words.empty()) {
        *in->error = "--stop needs a condition: game-over, victory, time SECONDS, population N or frames";
        return false;
    }
    std::string reason;
    if (!ReadStopWords(words, 0, &o->stop, &reason)) {
        *in->error = "--stop: " + reason;
        return false;
    }
    // This only reads the conditions. ParseLabOptions settles them once every option is in,
    // because the frame rate they are settled by may come from an --fps that stands after --stop.
    o->stopGiven = true;
    return true;
}

// An option's NAME=VALUE: the name into *name and the value after the '=' into *value; false with the reason
bool NameAndValue(OptionWords* in, std::string* name, const char** value) {
    // The split is at the first '=', so a value may hold further ones: "a=b=c" gives the name "a"
    // and the value "b=c". The name is copied, while the value points into argv. An empty name or
    // value passes here and is left to the reader of the rule.
    const char* text = in->Value();
    if (text == nullptr) {
        return false;
    }
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
        *in->error = in->name + " takes NAME=VALUE, not '" + text + "'";
        return false;
    }
    *name = std::string(text, equals);
    *value = equals + 1;
    return true;
}

// NAME=VALUE into `rules`, as the option named in->name
bool TakeRuleInto(OptionWords* in, Rules* rules) {
    std::string name;
    const char* value = nullptr;
    if (!NameAndValue(in, &name, &value)) {
        return false;
    }
    // The reader's reason does not say which option was at fault, so the name is put in front of
    // it. A failure in NameAndValue needs no such step, as its message already starts with the
    // option.
    if (!SetRuleFromText(rules, name.c_str(), value, in->error)) {
        *in->error = in->name + " " + *in->error;
        return false;
    }
    return true;
}

// Each --break hands the same `breaks` to ParseBreakpoint, which is how several of them can stand
// on one command line.
bool TakeBreak(OptionWords* in, LabOptions* o) {
    const char* text = in->Value();
    return text != nullptr && ParseBreakpoint(text, &o->breaks, in->error);
}

// The rule goes straight into the run's rules, one per option. The mark may be set before the
// value is checked, because a wrong value ends the whole parse.
bool TakeRule(OptionWords* in, LabOptions* o) {
    in->rulesGiven = true;
    return TakeRuleInto(in, &o->rules);
}

// The side is a template argument so that each instance has the plain signature the table's `take`
// pointer needs: TakeSideRule<0> is a row's entry for A, TakeSideRule<1> for B.
template <int kSide> bool TakeSideRule(OptionWords* in, LabOptions* o) {
    o->sideRulesGiven[kSide] = true;
    return TakeRuleInto(in, &o->sideRules[kSide]);
}

// Two recordings, or none: the words up to the next option
bool TakeCompare(OptionWords* in, LabOptions* o) {
    // After "--compare A.rec B.rec --json" the loop leaves `at` on B.rec, and the step of the
    // outer loop moves on to --json. A count of 0 means that rules are compared and 2 that
    // recordings are; a single recording is refused, having nothing to be held against.
    o->compare = true;
    while (in->at + 1 < in->argc && std::strncmp(in->argv[in->at + 1], "--", 2) != 0) {
        o->compared.push_back(in->argv[++in->at]);
    }
    if (o->compared.size() != 0 && o->compared.size() != 2) {
        *in->error = "--compare takes two recordings, or none and the two sides' rules (--rules-a, --rule-a, "
                     "--rules-b, --rule-b)";
        return false;
    }
    return true;
}

// The list is parsed into `seeds`, apart from the single `seed` of --seed, and CheckCompareOptions
// refuses the two together.
bool TakeSeeds(OptionWords* in, LabOptions* o) {
    const char* text = in->Value();
    return text != nullptr && ParseSeedList(text, &o->seeds, in->error);
}

// A rule is told from an intervention by its form: NAME=VALUE, or a script's words ("remove 3")
bool TakeFork(OptionWords* in, LabOptions* o) {
    // The two forms exclude each other in the result as well: a rule leaves `forkIntervenes` false
    // and `forkRule` set, an intervention the reverse. Code that reads the options can therefore
    // tell the form from either field. "remove 3" has no '=' and goes to ReadIntervention;
    // NAME=VALUE goes to ReadRuleText.
    const char* text = in->Value();
    if (text == nullptr) {
        return false;
    }
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
        // One word more than any intervention has, so that a longer text is refused by its count
        Words<4> words = SplitWords<4>(text);
        o->forkIntervenes = ReadIntervention(words.word, words.count, &o->forkIntervention, in->error);
        if (!o->forkIntervenes) {
            *in->error = "--fork takes NAME=VALUE or an intervention: " + *in->error;
        }
        // Cleared on failure too, where the false returned below ends the parse.
        o->forkRule = nullptr;
        return o->forkIntervenes;
    }
    std::string name(text, equals);
    const char* value = equals + 1;
    o->forkIntervenes = false;
    // The rule and its value are stored beside `rules` and not applied to it, so the game starts
    // by its own rules and the change waits for the fork.
    o->forkRule = ReadRuleText(name.c_str(), value, &o->forkValue, in->error);
    if (o->forkRule == nullptr) {
        *in->error = "--fork " + *in->error;
        return false;
    }
    return true;
}

// K counts from 1 and may equal N. "2/4" gives k = 2 and parts = 4; "5/4" has both numbers in
// range and is caught by k > parts; "3" has no slash and is refused before either number is read.
bool TakeShard(OptionWords* in, LabOptions* o) {
    const char* text = in->Value();
    // A missing value leaves `slash` null as well, so the first test below covers both cases and
    // the pointer subtraction is reached only with a real text and slash. The message then keeps
    // the reason Value has written instead of reading a null text.
    const char* slash = text != nullptr ? std::strchr(text, '/') : nullptr;
    int64_t k = 0, parts = 0;
    if (slash == nullptr ||
        !ParseWhole(std::string_view(text, static_cast<size_t>(slash - text)), 1, kMostShards, &k) ||
        !ParseWhole(slash + 1, 1, kMostShards, &parts) || k > parts) {
        *in->error =
            text == nullptr ? *in->error : "--shard takes K/N, 1 <= K <= N, not '" + std::string(text) + "'";
        return false;
    }
    o->shard = static_cast<int32_t>(k);
    o->shards = static_cast<int32_t>(parts);
    return true;
}

// Every directory up to the next option
bool TakeMerge(OptionWords* in, LabOptions* o) {
    // As with --compare, words are taken until one starts with "--", and `at` stays on the last
    // one taken. Thus --merge a b --out all reads two directories and leaves --out to the outer
    // loop. A single directory is enough to pass.
    while (in->at + 1 < in->argc && std::strncmp(in->argv[in->at + 1], "--", 2) != 0) {
        o->merge.push_back(in->argv[++in->at]);
    }
    if (o->merge.empty()) {
        *in->error = "--merge needs the shards' directories";
        return false;
    }
    return true;
}

// One row per option: its name, its value as the usage names it, what it sets, and its lines in the usage
// (a format given the row's two numbers; none for an option the usage leaves out). The usage lists them in
// this order.
struct LabOption {
    // The name is matched whole and is also what the messages quote. `value` is for the usage
    // alone: an empty one does not stop a taker from reading words, as --player shows.
    const char* name;
    const char* value;
    // A plain function pointer, so a row can hold a named function or a lambda without captures.
    // It returns false once it has written its reason through `in`.
    bool (*take)(OptionWords* in, LabOptions* o);
    // This text is handed to fprintf as the format, so a literal percent sign must be doubled, and
    // it may hold at most two conversions, both for int64_t and in the order of `shown`. Its
    // continuation lines carry their own indent to the help column.
    const char* help;
    // Both numbers are passed for every row, used or not. A row that leaves them out gets zeros,
    // which a format without conversions ignores.
    int64_t shown[2];
};

// A row is all it takes for an option to be parsed, found and listed. What it may be combined with
// is written by hand in CheckSweepOptions, CheckCompareOptions and ParseLabOptions, and the
// synopsis at the top of the usage is separate text too, so a new row usually means a look at all
// of these.
constexpr LabOption kLabOptions[] = {
    {"--seed",
     "N",
     [](OptionWords* in, LabOptions* o) { return in->Number(0, kMostSeed, &o->seed); },
     "seed of the random source, 0 to %" PRId64 " (default %" PRId64 ", the game's own world)",
     {kMostSeed, kDefaultSeed}},
    {"--fps",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Number(1, kMostFps, &o->fps); },
     "every frame's rules use F frames per second, 1 to %" PRId64 " (in the window: start at\n"
     "                a fixed rate; without it the window measures the rate as the game does; headless: "
     "%" PRId64 ")",
     {kMostFps, kDefaultFps}},
    {"--rules",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->rulesFile); },
     "play by the rules of the rules file F, 'name = value' lines (--rules-help prints\n"
     "                every rule as one, with its meaning, unit and bounds)",
     {}},
    {"--rule",
     "N=V",
     TakeRule,
     "play by rule N at V instead of the game's value, as the web page's address does;\n"
     "                row.NAME=off switches a row of the machine off",
     {}},
    {"--record",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->record); },
     "write every input and rule change, each frame's rate, the seed and the rules to F",
     {}},
    {"--replay",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->replay); },
     "play a recorded game back, checking the world after every frame",
     {}},
    {"--at",
     "FRAME",
     [](OptionWords* in, LabOptions* o) { return in->Number(0, kMostFrames, &o->at); },
     "with --replay: open the recording at frame FRAME, time stopped there (headless:\n"
     "                print that frame and its checksum)",
     {}},
    {"--select",
     "ID",
     [](OptionWords* in, LabOptions* o) { return in->Number(0, INT32_MAX, &o->select); },
     "with --at: the mosquito #ID selected there (headless: its state and every way out\n"
     "                of it, as the why-not read-out says them)",
     {}},
    {"--fork",
     "N=V",
     TakeFork,
     "in the window, the change its Fork makes first: rule N at V in the new future, or\n"
     "                an intervention in a script's words (\"remove 3\", \"force 2 flee\",\n"
     "                \"add 320 200\", \"agent 320 320\") made in it (the Twin run section changes it)",
     {}},
    {"--twins",
     "DIR",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->twins); },
     "where the window's Save both writes a twin run's two recordings (default: here)",
     {}},
    {"--interventions",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->interventions); },
     "headless: apply the interventions of the script F, one a line with its frame\n"
     "                ('120 force 3 lay', '200 remove 5', '300 add 320 200', '400 agent 100 500',\n"
     "                '50 input PressLeft 320 100', '60 skip'), recorded with the run",
     {}},
    {"--exercise",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->exercise); },
     "grade --answer A against the exercise's task file F (NAME.task): pass or fail per seed,\n"
     "                and a recording of each failing seed with the frame to look at",
     {}},
    {"--answer", "A", [](OptionWords* in, LabOptions* o) { return in->Path(&o->answer); }, nullptr, {}},
    {"--failures",
     "DIR",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->failures); },
     "with --exercise: where failing seeds' recordings go (default: beside the answer)",
     {}},
    {"--rerecord",
     "",
     [](OptionWords*, LabOptions* o) { return Set(&o->rerecord); },
     "with --headless --replay F --record G: play F's inputs, rule changes and rates without\n"
     "                checking its checksums, into G with the worlds this build leaves",
     {}},
    {"--headless",
     "",
     [](OptionWords*, LabOptions* o) { return Set(&o->headless); },
     "no window and no GL: a scripted player (default idle) or a replay",
     {}},
    {"--frames",
     "N",
     [](OptionWords* in, LabOptions* o) { return in->Number(1, kMostFrames, &o->frames); },
     "frames to play headless, 1 to %" PRId64 " (a replay: at most those recorded; default all)",
     {kMostFrames, 0}},
    {"--player", "", TakePlayer, nullptr, {}},
    {"--stop",
     "C",
     TakeStop,
     "end a headless run early, in a sweep file's stop words: game-over, victory,\n"
     "                time SECONDS, population N, several apart at commas; the summary line's end names it",
     {}},
    {"--trace",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->trace); },
     "one CSV row per frame: frame,time,life,spray,wander,attack,flee,lay,total,\n"
     "                births,bites,kills",
     {}},
    {"--events",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->events); },
     "one JSON object per line for every state change, bite, birth, kill, refill,\n"
     "                game over, victory, new game and rule change, between a first line with the rules\n"
     "                and a last one with the outcome",
     {}},
    {"--summary",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->summary); },
     "at the end, per game: the transitions from each state to each, and the time spent\n"
     "                in each state (mean and histogram), and how the run ended, as JSON",
     {}},
    {"--break",
     "B",
     TakeBreak,
     "stop after the frame of an event: birth, bite or kill (the game's first; with\n"
     "                every, each), enters=STATE, count=STATE:N (crosses N; STATE also all)",
     {}},
    {"--rules-help",
     "",
     [](OptionWords*, LabOptions* o) { return Set(&o->rulesHelp); },
     "every rule as a rules file: its name, the game's value, its range, unit and meaning",
     {}},
    {"--sweep",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->sweep); },
     "play every run of the sweep file F (its format: man tavrel-lab) into --out DIR:\n"
     "                samples.csv, runs.csv, cells.csv",
     {}},
    {"--out", "DIR", [](OptionWords* in, LabOptions* o) { return in->Path(&o->out); }, nullptr, {}},
    {"--jobs",
     "N",
     [](OptionWords* in, LabOptions* o) { return in->Number(1, kMostJobs, &o->jobs); },
     "runs at a time (default: every core)",
     {}},
    {"--resume",
     "",
     [](OptionWords*, LabOptions* o) { return Set(&o->resume); },
     "go on with an interrupted sweep in DIR, without redoing its finished runs",
     {}},
    {"--shard", "K/N", TakeShard, "play only the K-th of N equal parts of the sweep (runs K, K+N, ...)", {}},
    {"--merge", "D...", TakeMerge, "join the directories of every shard of a sweep into --out DIR", {}},
    {"--sweep-run",
     "D R",
     [](OptionWords* in, LabOptions* o) {
         // The two words are read in the order they stand, directory then run. The && stops at the
         // first that fails, so the reason given is that word's own.
         return in->Path(&o->sweepRunDir) && in->Number(1, INT64_MAX, &o->sweepRun);
     },
     "open run R of the sweep in D, in the window, or --headless to check it; with\n"
     "                --record, saved with its rules as a recording that replays without the sweep",
     {}},
    {"--sweep-view",
     "D",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->sweepView); },
     "the heat map of the finished sweep in D in the window, a panel per player: a cell\n"
     "                lists its runs, a run replays in the field (also beside --sweep-run in the window)",
     {}},
    {"--sweep-page",
     "D",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->sweepPage); },
     "write the heat map of the finished sweep in D as a page to --out PAGE.html, each\n"
     "                cell linked to its runs and the commands that reopen them",
     {}},
    {"--metric",
     "M",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->metric); },
     "the figure the heat map shows: victories, game_overs or a run figure of runs.csv\n"
     "                (default victory_time)",
     {}},
    {"--compare",
     "[A B]",
     TakeCompare,
     "hold two runs side by side: the recordings A and B, or every seed under two rule sets;\n"
     "                the first frame whose worlds differ, the first decision where they part, the figures",
     {}},
    {"--compare-cells",
     "D A B",
     [](OptionWords* in, LabOptions* o) {
         // Setting `compare` sends this option through the comparison checks, where the directory
         // then selects the form that compares cells. The three words are read left to right, and
         // the first wrong one ends the parse.
         o->compare = true;
         return in->Path(&o->compareCellsDir) && in->Number(1, INT64_MAX, &o->compareCells[0]) &&
                in->Number(1, INT64_MAX, &o->compareCells[1]);
     },
     "compare cells A and B of the sweep in D (the rows of its cells.csv, from 1) as --compare\n"
     "                compares two rule sets: their rules and players over the sweep's seeds and frames",
     {}},
    {"--rules-a",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->sideRulesFiles[0]); },
     "--compare: side A plays by the rules file F (--rules-b F: side B)",
     {}},
    {"--rules-b",
     "F",
     [](OptionWords* in, LabOptions* o) { return in->Path(&o->sideRulesFiles[1]); },
     nullptr,
     {}},
    {"--rule-a", "N=V", TakeSideRule<0>, "--compare: side A plays by rule N at V (--rule-b N=V: side B)", {}},
    {"--rule-b", "N=V", TakeSideRule<1>, nullptr, {}},
    {"--seeds",
     "LIST",
     TakeSeeds,
     "--compare: the seeds each side plays, \"1-100\" or \"3,5,9\" (default: --seed's, or %" PRId64 ")",
     {kDefaultSeed, 0}},
    {"--json",
     "",
     [](OptionWords*, LabOptions* o) { return Set(&o->json); },
     "--compare: the report as JSON",
     {}},
    {"--help", "", [](OptionWords*, LabOptions* o) { return Set(&o->help); }, nullptr, {}},
    {"-h", "", [](OptionWords*, LabOptions* o) { return Set(&o->help); }, nullptr, {}},
};

// The match is exact, so a shortened name or the form --seed=5 finds no row. The result points
// into the static table and stays valid after the call.
const LabOption* FindLabOption(const std::string& name) {
    for (const LabOption& option : kLabOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

// The work goes in three steps: read every word through the table, refuse combinations that
// contradict each other, then hand over the result. Everything is built in the local `o`, and the
// caller's options are written only just before a return of true, so a failed parse leaves them as
// they were with the reason in `error`. Checks on combinations wait for the whole line, which is
// why options may come in any order.
bool ParseLabOptions(int argc, char** argv, LabOptions* options, std::string* error) {
    LabOptions o;
    std::vector<std::string> given;
    OptionWords in = {argc, argv, 0, "", error};
    // Word 0 is the program. The takers advance this same index, so after "--seed 7" it stands on
    // the 7 and the step of the loop brings the next option.
    for (in.at = 1; in.at < argc; in.at++) {
        std::string name = argv[in.at];
        // A second value would silently win over the first, so neither is taken; --rule names its rule,
        // and each rule may be given once
        std::string key = name;
        // The key adds the text up to the first '=' to the option's name. --rule X=1 gives "--rule
        // X", so a later --rule X=2 is refused while --rule Y=2 is not, and --rule-a X=1 may stand
        // beside --rule-b X=2. --break birth has no '=' and gives "--break birth". Without a
        // following word the key stays bare, and the taker reports the missing value.
        if ((name == "--rule" || name == "--rule-a" || name == "--rule-b" || name == "--break") &&
            in.at + 1 < argc) {
            key = name + " " + std::string(argv[in.at + 1], std::strcspn(argv[in.at + 1], "="));
        }
        if (std::find(given.begin(), given.end(), key) != given.end()) {
            *error = key + " given twice";
            return false;
        }
        given.push_back(key);
        const LabOption* option = FindLabOption(name);
        // A stray word ends here too: in "--headless fast" the flag takes no value, so "fast" is
        // looked up as an option.
        if (option == nullptr) {
            *error = "unknown option '" + name + "'";
            return false;
        }
        in.name = name;
        if (!option->take(&in, &o)) {
            return false;
        }
    }
    bool rulesGiven = in.rulesGiven;
    // An exercise takes its runs from its task file, so it goes with nothing else
    if (o.exercise != nullptr || o.answer != nullptr || o.failures != nullptr) {
        // `given` has one entry per option, not per word, and repeats were refused in the loop, so
        // its size counts distinct options. The pair makes 2 and --failures makes it 3; with
        // --json added to the pair it is 3 where 2 is expected, and the line is refused.
        bool alone = static_cast<int>(given.size()) == 2 + (o.failures != nullptr ? 1 : 0);
        if (o.exercise == nullptr || o.answer == nullptr || !alone) {
            *error = "--exercise FILE --answer FILE [--failures DIR] go together, with no other option: the "
                     "task file holds the runs";
            return false;
        }
        *options = o;
        return true;
    }
    // Both ways of giving rules count as one here, since a sweep replaces either. The plain
    // `rulesGiven`, meaning --rule only, is still needed on its own below, where --rule and
    // --rules are held against each other.
    if (!CheckSweepOptions(o, rulesGiven || o.rulesFile != nullptr, error)) {
        return false;
    }
    if (!CheckCompareOptions(o, rulesGiven || o.rulesFile != nullptr, error)) {
        return false;
    }
    // A comparison has to leave before the checks of a single run. It plays without --headless,
    // and with --frames it would be refused below as a window run with a frame count.
    if (o.compare) {
        std::string reason;
        // The conditions are settled by the run's rate, so this waits until --fps has had its
        // chance to be read. An fps of 0 means none was given, and the default stands in.
        if (o.stopGiven && !SettleStopConditions(&o.stop, o.fps > 0 ? o.fps : kDefaultFps, &reason)) {
            *error = "--stop: " + reason;
            return false;
        }
        *options = o;
        return true;
    }
    // The program's name and the option itself make 2 words, so anything more is refused.
    if (o.rulesHelp && argc > 2) {
        *error = "--rules-help goes alone";
        return false;
    }
    // Help returns before the checks on a run, so --help --frames 5 still gets its help rather
    // than a complaint about the missing --headless.
    if (o.help || o.rulesHelp) {
        *options = o;
        return true;
    }
    if (!o.headless && (o.frames >= 0 || o.playerGiven)) {
        *error = o.playerGiven ? "--player needs --headless: in the window, you play"
                               : "--frames needs --headless";
        return false;
    }
    // This also catches --stop beside --sweep, --merge, --sweep-view or --sweep-page.
    // CheckSweepOptions does not look at --stop, but it keeps --headless away from all four, so
    // they fail the first half of this test.
    if (o.stopGiven && (!o.headless || o.sweepRunDir != nullptr)) {
        *error = "--stop needs --headless (a sweep's runs stop as its file says)";
        return false;
    }
    std::string reason;
    if (o.stopGiven && !SettleStopConditions(&o.stop, o.fps > 0 ? o.fps : kDefaultFps, &reason)) {
        *error = "--stop: " + reason;
        return false;
    }
    // The window's, which a headless run of the same options (one frame of a window's command) leaves unused
    if ((o.forkRule != nullptr || o.forkIntervenes || o.twins != nullptr) &&
        (o.sweep != nullptr || !o.merge.empty())) {
        *error = "--fork and --twins are the window's: a sweep goes with neither";
        return false;
    }
    // With no window to close, a headless run needs something to end it: a frame count, the length
    // of the recording or the sweep's own frames. --stop alone is not enough, since its condition
    // may never come true.
    if (o.headless && o.frames < 0 && o.replay == nullptr && o.sweepRunDir == nullptr) {
        *error = "--headless needs --frames N (or --replay FILE, or --sweep-run DIR RUN)";
        return false;
    }
    if (o.interventions != nullptr && (!o.headless || o.replay != nullptr || o.sweepRunDir != nullptr)) {
        *error = !o.headless ? "--interventions needs --headless: in the window, the panel makes them"
                             : "--interventions goes with a new run, not with --replay or --sweep-run: a "
                               "recording replays its own interventions";
        return false;
    }
    // --frames and --stop are refused because either could end the run early, and the new
    // recording would then hold only part of the old one.
    if (o.rerecord &&
        (!o.headless || o.replay == nullptr || o.record == nullptr || o.frames >= 0 || o.stopGiven)) {
        *error = "--rerecord goes with --headless --replay FILE --record NEW, and all of the replay's frames";
        return false;
    }
    // --record is let through only with --rerecord. The seed, rules and rates are in the recording
    // already, and a second source would contradict it. --frames and --stop are absent from the
    // list, as they only shorten the playback.
    if (o.replay != nullptr &&
        (o.seed >= 0 || o.fps > 0 || o.playerGiven || (o.record != nullptr && !o.rerecord) || rulesGiven ||
         o.rulesFile != nullptr)) {
        *error =
            "--replay takes its seed, rules, rates and inputs from the file: it goes with none of --seed, "
            "--fps, --player, --record, --rule or --rules";
        return false;
    }
    // Frame 0 and mosquito 0 are both valid choices, so only a negative number can mean that the
    // option was not given.
    if (o.at >= 0 || o.select >= 0) {
        // --select is explained before --replay is asked for: --select 3 alone is told that it
        // lacks --at, and --at 100 alone that it lacks --replay.
        if (o.at < 0 || o.replay == nullptr) {
            *error = o.at < 0 ? "--select needs --at FRAME: it names a mosquito at that frame"
                              : "--at needs --replay FILE: it opens a recording at a frame";
            return false;
        }
        if (o.frames >= 0 || o.stopGiven || o.rerecord) {
            *error =
                "--at plays the recording to its frame: it goes with none of --frames, --stop or --rerecord";
            return false;
        }
        // Only the headless form is refused, as it prints one moment and ends. In the window the
        // same outputs may go with --at.
        if (o.headless && (o.trace != nullptr || o.events != nullptr || o.summary != nullptr)) {
            *error = "--headless --at prints the moment: it goes with none of --trace, --events or --summary";
            return false;
        }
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

// To be called after ParseLabOptions has succeeded. Without --rules it returns true and touches
// neither the rules nor `identity`, so rules set by --rule stay in force. For a run the two
// options are refused together, so the file does not write over a --rule. The files of --rules-a
// and --rules-b are not read here.
bool ReadLabRules(LabOptions* options, FileIdentity* identity, std::string* error) {
    return options->rulesFile == nullptr ||
           ReadRulesFile(options->rulesFile, &options->rules, error, identity);
}

// The usage comes in three parts: the synopsis and the closing notes are fixed text, and the list
// between them is made from kLabOptions. A change to a row shows up in the list by itself, but the
// synopsis has to be edited with it.
void PrintLabUsage(FILE* to) {
    std::fputs(
        "usage: tavrel-lab [--seed N] [--fps F] [--rules FILE | --rule NAME=VALUE...] [--record FILE |\n"
        "                  --replay FILE] [--trace OUT.csv] [--events OUT.jsonl] [--summary OUT.json]\n"
        "                  [--fork NAME=VALUE | --fork INTERVENTION] [--twins DIR]\n"
        "       tavrel-lab --headless --frames N [--fps F] [--seed S] [--rules FILE | --rule NAME=VALUE...]\n"
        "                  [--player idle|hunter|camper] [--stop C] [--break B...] [--interventions FILE]\n"
        "                  [--record FILE] [--trace OUT.csv] [--events OUT.jsonl] [--summary OUT.json]\n"
        "       tavrel-lab --headless --replay FILE [--frames N] [--stop C] [--break B...]\n"
        "                  [--trace OUT.csv] [--events OUT.jsonl] [--summary OUT.json]\n"
        "       tavrel-lab --headless --replay FILE --rerecord --record NEW\n"
        "       tavrel-lab [--headless] --replay FILE --at FRAME [--select ID]\n"
        "       tavrel-lab --sweep FILE --out DIR [--jobs N] [--resume] [--shard K/N]\n"
        "       tavrel-lab --merge DIR... --out DIR\n"
        "       tavrel-lab --sweep-run DIR RUN [--headless] [--record FILE] [--trace OUT.csv]\n"
        "                  [--events OUT.jsonl] [--summary OUT.json]\n"
        "       tavrel-lab --sweep-view DIR [--metric M]\n"
        "       tavrel-lab --sweep-page DIR [--metric M] --out PAGE.html\n"
        "       tavrel-lab --compare A.rec B.rec [--frames N] [--json] [--trace OUT.csv]\n"
        "       tavrel-lab --compare [--rules-a FILE | --rule-a NAME=VALUE...] [--rules-b FILE | --rule-b\n"
        "                  NAME=VALUE...] --frames N [--seed S | --seeds LIST] [--player P] [--fps F] "
        "[--jobs N]\n"
        "                  [--stop C] [--json] [--trace OUT.csv]\n"
        "       tavrel-lab --compare-cells DIR A B [--jobs N] [--json]\n"
        "       tavrel-lab --exercise TASK --answer FILE [--failures DIR]\n"
        "       tavrel-lab --rules-help\n"
        "\n"
        "Watch, step, trace and replay the Tavrel FSM Demo's state machine.\n",
        to);
    // Each option and its value in a column of their own, the help two spaces after them at least
    constexpr int kColumn = 14;
    // The rows without help are still parsed. They are left out here because the synopsis or a
    // neighbouring row's text covers them, as the row of --rules-a does for --rules-b.
    for (const LabOption& option : kLabOptions) {
        if (option.help == nullptr) {
            continue;
        }
        // A flag has an empty value text, and its name is printed without a trailing space.
        std::string named =
            *option.value != '\0' ? std::string(option.name) + " " + option.value : option.name;
        // Padded to 14 characters or to two past its own length, whichever is more. "--seed N" has
        // 8 and grows to 14; "--interventions F" has 17 and grows to 19, pushing its first help
        // line to the right. With the two leading spaces the usual column is 16, which is the
        // indent written into the continuation lines, so kColumn and those texts must change
        // together.
        named.resize(std::max<size_t>(named.size() + 2, kColumn), ' ');
        std::fprintf(to, "  %s", named.c_str());
        // Both numbers go along each time, since printf ignores arguments its format does not use.
        // The row of --seed prints both, that of --frames only the first, and most rows neither.
        std::fprintf(to, option.help, option.shown[0], option.shown[1]);
        std::fputc('\n', to);
    }
    std::fputs(
        "Each option once (--rule once per rule, --break once per kind). Exit status: 0 done, 1 a file that\n"
        "failed or a replay that diverged, 2 bad options, 3 a replay of a recording cut short (played to\n"
        "its last whole frame), 128+N stopped by signal N;\n"
        "--exercise: 0 passed, 1 failed, 4 its task or answer refused (or a run that could not be played).\n"
        "The manual page (man tavrel-lab) has the files it reads and writes and examples to run.\n",
        to);
}
