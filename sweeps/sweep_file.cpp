// sweep_file.cpp -- reading a sweep file, checked line by line before anything runs, and the run list.
#include "sweeps/sweep_file.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

#include "study/limits.h"
#include "study/rule_text.h"
#include "study/text_lines.h"

namespace {

// SettingWords splits a line at spaces, so ParseSweep compares these two words with the first two
// of the header line and reads the version from the third.
constexpr const char* kHeader = "tavrel-lab sweep";
constexpr int kVersion = 1;

// Indexed by SweepMetric, so the names must stand in the enum's order. A name missing at the end
// would leave a null pointer, which ReadSample would then compare with a word.
constexpr const char* kMetricNames[METRIC_COUNT] = {
    "wander", "attack", "flee", "lay", "total", "births", "bites", "kills", "life", "spray", "transitions",
};

// Cuts the line at its first '#', even inside a word, then splits at whitespace, so tabs and a
// carriage return before the line's end vanish too. "frames 600 # short" gives "frames" and "600";
// a blank or comment-only line gives an empty list, which ParseSweep skips.
std::vector<std::string> SettingWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Where the parser stands, for its error messages. It borrows the name and the error string, which
// must outlive it. ParseSweep moves `line` on, and sets it back when a check after the last line
// is about an earlier one.
struct Reader {
    const char* name;
    int line = 0;
    std::string* error;

    // Returns false in every case, so a check can report and leave in one statement: return
    // r.Fail(...).
    bool Fail(const std::string& reason) {
        *error = std::string(name) + ":" + std::to_string(line) + ": " + reason;
        return false;
    }
};

// What the settings of one file have said so far, beside the sweep they fill in.
struct Said {
    // False until the format line has been accepted; no setting is looked up before that.
    bool header = false;
    bool stop = false;
    // Set by the "to" form, even for one seed as in "seeds 7 to 7", because a range and
    // repetitions cannot both stand.
    bool seedRange = false;
    // 0 means no repetitions line, which is unambiguous because the line itself takes no number
    // below 1.
    int64_t repetitions = 0;
};

using ReadSetting = bool (*)(Reader& r, const std::vector<std::string>& w, Sweep* sweep, Said* said);

// Both forms put their first number in `first`: "seeds 7" plays one seed, "seeds 7 to 9" gives
// firstSeed 7 and seedCount 3. Whether repetitions may extend a single seed is settled in
// ParseSweep, since that line may come before or after this one.
bool ReadSeeds(Reader& r, const std::vector<std::string>& w, Sweep* sweep, Said* said) {
    int64_t first = 0, last = 0;
    bool single = w.size() == 2 && ParseWhole(w[1], 0, kMostSeed, &first);
    bool range = w.size() == 4 && w[2] == "to" && ParseWhole(w[1], 0, kMostSeed, &first) &&
                 ParseWhole(w[3], 0, kMostSeed, &last);
    if (!single && !range) {
        return r.Fail("seeds reads: seeds FIRST to LAST, or seeds FIRST, each from 0 to " +
                      std::to_string(kMostSeed));
    }
    // Tested only for a range, since `last` is still 0 in the single form and would refuse any
    // seed above 0.
    if (range && last < first) {
        return r.Fail("the seeds from " + w[1] + " to " + w[3] + " are none");
    }
    sweep->firstSeed = static_cast<uint32_t>(first);
    // Subtracted in 64 bits: the count of all seeds is one more than the largest 32-bit number.
    sweep->seedCount = range ? last - first + 1 : 1;
    said->seedRange = range;
    return true;
}

// Kept in Said and not in the sweep, because it becomes seedCount only when ParseSweep has seen
// every line and knows that no seed range was given.
bool ReadRepetitions(Reader& r, const std::vector<std::string>& w, Sweep*, Said* said) {
    if (w.size() != 2 || !ParseWhole(w[1], 1, kMostRuns, &said->repetitions)) {
        return r.Fail("repetitions takes a whole number from 1 to " + std::to_string(kMostRuns));
    }
    return true;
}

// Keeps the players in the order given, which SweepRunOf uses to number the runs. A player named
// twice is refused, as it would play the same games again under other run numbers.
bool ReadPlayers(Reader& r, const std::vector<std::string>& w, Sweep* sweep, Said*) {
    if (w.size() < 2) {
        return r.Fail("players needs at least one of idle, hunter, camper");
    }
    for (size_t i = 1; i < w.size(); i++) {
        PlayerKind kind = PLAYER_IDLE;
        if (!PlayerFromName(w[i].c_str(), &kind)) {
            return r.Fail("no player named '" + w[i] + "' (idle, hunter, camper)");
        }
        for (PlayerKind had : sweep->players) {
            if (had == kind) {
                return r.Fail("the player " + w[i] + " is named twice");
            }
        }
        sweep->players.push_back(kind);
    }
    return true;
}

// The least accepted is 1, so a limit still at 0 after the last line tells ParseSweep that no
// frames line was given.
bool ReadFrames(Reader& r, const std::vector<std::string>& w, Sweep* sweep, Said*) {
    if (w.size() != 2 || !ParseWhole(w[1], 1, kMostFrames, &sweep->frames)) {
        return r.Fail("frames takes a whole number from 1 to " + std::to_string(kMostFrames));
    }
    return true;
}

bool ReadFps(Reader& r, const std::vector<std::string>& w, Sweep* sweep, Said*) {
    int64_t n = 0;
    if (w.size() != 2 || !ParseWhole(w[1], 1, kMostFps, &n)) {
        return r.Fail("fps takes a whole number from 1 to " + std::to_string(kMostFps));
    }
    sweep->fps = static_cast<int32_t>(n);
    return true;
}

// "vary RULE V1 V2 ..." or "vary RULE from FIRST to LAST step STEP"; a row's switch, "vary row.NAME on off".
bool ReadVary(Reader& r, const std::vector<std::string>& w, Sweep* sweep, Said*) {
    if (w.size() < 3) {
        return r.Fail("vary needs a rule and its values: vary RULE V1 V2 ... or vary RULE from FIRST to LAST "
                      "step STEP");
    }
    VariedRule rule;
    rule.field = FindNamedRule(w[1].c_str());
    if (rule.field == nullptr) {
        return r.Fail("'" + w[1] +
                      "' is no rule of the game nor a switch of its rows (tavrel-lab --rules-help "
                      "lists them)");
    }
    // Compares field pointers: a rule has one place in the sweep, and a second vary line for it
    // would make combinations that set it twice.
    for (const VariedRule& other : sweep->rules) {
        if (other.field == rule.field) {
            return r.Fail(w[1] + " is varied twice");
        }
    }
    // Each value as text, checked and read as --rule reads it; a range's values written as they were reached
    std::vector<std::string> texts;
    if (w[2] == "from") {
        double first = 0.0, last = 0.0, step = 0.0;
        if (w.size() != 8 || w[4] != "to" || w[6] != "step") {
            return r.Fail("a range reads: vary RULE from FIRST to LAST step STEP");
        }
        for (auto [word, number] :
             {std::pair{w[3], &first}, std::pair{w[5], &last}, std::pair{w[7], &step}}) {
            if (!ParseFiniteReal(word, number)) {
                return r.Fail("'" + word + "' is not a number");
            }
        }
        // The quotient is negative when the step points away from LAST: 5 to 1 with step 2 gives
        // -2 and is refused, while step -2 gives 2 and the values 5, 3, 1. FIRST equal to LAST
        // gives one value.
        if (step == 0.0 || (last - first) / step < 0.0) {
            return r.Fail("the range from " + w[3] + " to " + w[5] + " never arrives with step " + w[7]);
        }
        // A step that lands on LAST within rounding reaches it
        double steps = std::floor((last - first) / step + 1e-9);
        // Must come before the cast below: a tiny step can give a quotient too large for an
        // int64_t, or an infinite one, and converting that is undefined.
        if (steps + 1 > kMostValues) {
            return r.Fail("the range has more than " + std::to_string(kMostValues) + " values");
        }
        for (int64_t i = 0; i <= static_cast<int64_t>(steps); i++) {
            // Each value is worked out from FIRST instead of by adding to the one before, so
            // rounding errors do not pile up along the range.
            texts.push_back(ShortestText(first + static_cast<double>(i) * step));
        }
    } else {
        texts.assign(w.begin() + 2, w.end());
        if (texts.size() > static_cast<size_t>(kMostValues)) {
            return r.Fail("more than " + std::to_string(kMostValues) + " values");
        }
    }
    const RuleField& field = *rule.field;
    for (const std::string& text : texts) {
        // A fresh copy of the game's rules for each value, so a value is judged with every other
        // rule as the game has it and never with one left by the value before.
        Rules scratch = kGameRules;
        std::string reason;
        if (!SetRuleFromText(&scratch, field.name, text.c_str(), &reason)) {
            return r.Fail(reason);
        }
        // Read back from the record, since the rule may hold the number differently from how it
        // was written. The checks below and the stored list use the held value.
        double value = RuleValue(scratch, field);
        // Each run sets the rule from the value it holds, so that is what must be accepted
        Rules again = kGameRules;
        if (!SetRule(again, field, value)) {
            return r.Fail(std::string(field.name) + "=" + text + " holds " + ShortestText(value) +
                          ", which the rule refuses");
        }
        // Compared as held, so two spellings of one number, or two numbers that the rule holds
        // alike, count as a repeat and do not make duplicate cells.
        for (double had : rule.values) {
            if (had == value) {
                return r.Fail(w[1] + " takes the value " + RuleValueText(scratch, field) + " twice");
            }
        }
        rule.values.push_back(value);
    }
    sweep->rules.push_back(rule);
    return true;
}

// May be given several times: after the first line has emptied the defaults, each further line is
// read into the same conditions.
bool ReadStop(Reader& r, const std::vector<std::string>& w, Sweep* sweep, Said* said) {
    // The first stop line replaces the default conditions
    if (!said->stop) {
        sweep->stop = StopConditions{};
        said->stop = true;
    }
    if (w.size() < 2) {
        return r.Fail("stop needs a condition: game-over, victory, time SECONDS, population N or frames");
    }
    std::string reason;
    // Fail returns false, so the result is true exactly when the words were accepted. The 1 skips
    // the word "stop" itself.
    return ReadStopWords(w, 1, &sweep->stop, &reason) || r.Fail(reason);
}

// The metrics keep the order of the file. "states" expands to its four before the check for
// repeats, so "sample every 10 states flee" is refused because flee is already there.
bool ReadSample(Reader& r, const std::vector<std::string>& w, Sweep* sweep, Said*) {
    int64_t every = 0;
    if (w.size() < 4 || w[1] != "every" || !ParseWhole(w[2], 1, kMostFrames, &every)) {
        return r.Fail("sample reads: sample every K METRIC..., K a whole number of frames from 1");
    }
    sweep->sampleEvery = every;
    for (size_t i = 3; i < w.size(); i++) {
        std::vector<SweepMetric> named;
        if (w[i] == "states") {
            named = {METRIC_WANDER, METRIC_ATTACK, METRIC_FLEE, METRIC_LAY};
        }
        for (int m = 0; m < METRIC_COUNT; m++) {
            if (w[i] == kMetricNames[m]) {
                named.push_back(static_cast<SweepMetric>(m));
            }
        }
        // Still empty only if the word was neither "states" nor a metric's name; the message lists
        // both kinds.
        if (named.empty()) {
            std::string known = "states";
            for (const char* name : kMetricNames) {
                known += std::string(", ") + name;
            }
            return r.Fail("unknown metric '" + w[i] + "' (" + known + ")");
        }
        for (SweepMetric metric : named) {
            for (SweepMetric had : sweep->metrics) {
                if (had == metric) {
                    return r.Fail(std::string("the metric ") + kMetricNames[metric] + " is named twice");
                }
            }
            sweep->metrics.push_back(metric);
        }
    }
    return true;
}

// Every setting a line may start with, one row each; a once-only setting given twice is refused.
struct Setting {
    const char* name;
    // False for vary and stop, whose lines add to one another.
    bool once;
    ReadSetting read;
};

// A setting's place here is also its index in givenOn, so rows can be reordered freely. A new
// row's name also belongs in ParseSweep's message for unknown settings, which is written out by
// hand.
constexpr Setting kSettings[] = {
    {"vary", false, ReadVary},      {"seeds", true, ReadSeeds},   {"repetitions", true, ReadRepetitions},
    {"players", true, ReadPlayers}, {"frames", true, ReadFrames}, {"fps", true, ReadFps},
    {"stop", false, ReadStop},      {"sample", true, ReadSample},
};
constexpr size_t kSettingCount = sizeof kSettings / sizeof kSettings[0];

const Setting* FindSetting(const std::string& name) {
    for (const Setting& setting : kSettings) {
        if (name == setting.name) {
            return &setting;
        }
    }
    return nullptr;
}

// The line a once-only setting was given on, or 0.
int GivenOn(const int (&givenOn)[kSettingCount], const char* name) {
    // The name must be one in the table, because the pointer FindSetting returns is used without a
    // null check.
    return givenOn[FindSetting(name) - kSettings];
}

}  // namespace

const char* MetricName(SweepMetric metric) {
    return kMetricNames[metric];
}

// Reads the lines in order into a local sweep, then makes the checks that need more than one line:
// frames against sampling, seeds against repetitions, stop conditions against the rate, and the
// number of runs. The caller's sweep is written only at the very end, so a refused file leaves it
// as it was.
bool ParseSweep(const std::string& text, const char* name, Sweep* sweep, std::string* error) {
    Sweep s;
    Said said;
    Reader r{name, 0, error};
    int givenOn[kSettingCount] = {};  // The line each once-only setting was given on
    TextLines lines;
    lines.pending = text;
    std::string_view view;
    for (LineKind kind; (kind = NextLine(&lines, &view)) != LINE_NONE;) {
        // Counted before any check, so blank and comment lines count too and a message names the
        // line an editor shows.
        r.line++;
        if (r.line > kMostSweepFileLines) {
            return r.Fail("more than " + std::to_string(kMostSweepFileLines) + " lines: not a sweep file");
        }
        if (kind == LINE_TOO_LONG) {
            return r.Fail("line longer than " + std::to_string(kMaxTextLine) + " characters");
        }
        // Words go to the name lookups as C strings, which end at a zero byte: "idle" followed by
        // one and more text would otherwise pass as idle.
        if (view.find('\0') != std::string_view::npos) {
            return r.Fail("not a text file");
        }
        std::vector<std::string> w = SettingWords(std::string(view));
        if (w.empty()) {
            continue;
        }
        // Blank and comment lines were skipped above, so they may stand before the format line.
        if (!said.header) {
            int64_t version = 0;
            if (w.size() != 3 || w[0] + " " + w[1] != kHeader) {
                return r.Fail(std::string("not a sweep file: the first line must be '") + kHeader + " " +
                              std::to_string(kVersion) + "'");
            }
            // A message of its own, so a sweep file of another version is told apart from a file
            // that is no sweep at all.
            if (!ParseWhole(w[2], 0, INT32_MAX, &version) || version != kVersion) {
                return r.Fail("sweep format version " + w[2] + "; this lab reads version " +
                              std::to_string(kVersion));
            }
            said.header = true;
            continue;
        }
        const Setting* setting = FindSetting(w[0]);
        if (setting == nullptr) {
            return r.Fail("unknown setting '" + w[0] +
                          "' (vary, seeds, repetitions, players, frames, fps, stop, sample)");
        }
        // A reference into the table, so the assignment below records the line. 0 can mean "not
        // given" because lines count from 1.
        int& on = givenOn[setting - kSettings];
        if (setting->once && on != 0) {
            return r.Fail(w[0] + " given twice (first on line " + std::to_string(on) + ")");
        }
        on = r.line;
        if (!setting->read(r, w, &s, &said)) {
            return false;
        }
    }
    if (!said.header) {
        r.line = r.line > 0 ? r.line : 1;
        return r.Fail(std::string("not a sweep file: the first line must be '") + kHeader + " " +
                      std::to_string(kVersion) + "'");
    }
    if (s.frames == 0) {
        return r.Fail("no frame limit: every sweep needs 'frames N'");
    }
    // A child holds a run's samples until the run ends
    if (s.sampleEvery > 0 && s.frames / s.sampleEvery > kMostSamples) {
        r.line = GivenOn(givenOn, "sample");
        return r.Fail("sampling every " + std::to_string(s.sampleEvery) + " of " + std::to_string(s.frames) +
                      " frames is more than " + std::to_string(kMostSamples) + " samples a run");
    }
    if (said.repetitions > 0) {
        r.line = GivenOn(givenOn, "repetitions");
        if (said.seedRange) {
            return r.Fail("repetitions and a range of seeds both say which seeds: give one of them");
        }
        // The last seed played is tested: 5 repetitions from seed 10 end at 14. The repetitions
        // are 64 bits wide, so the sum cannot wrap as a 32-bit seed would.
        if (s.firstSeed + said.repetitions - 1 > kMostSeed) {
            return r.Fail("the seeds run past " + std::to_string(kMostSeed));
        }
        s.seedCount = said.repetitions;
    }
    std::string reason;
    // Done after the last line because it needs the rate, and an fps line may follow the stop
    // lines.
    if (!SettleStopConditions(&s.stop, s.fps, &reason)) {
        return r.Fail(reason);
    }
    // SweepRunOf divides by the number of players, so the list must not stay empty.
    if (s.players.empty()) {
        s.players.push_back(PLAYER_IDLE);
    }
    // Counted in floating point, which no count of seeds and values can overflow
    double runs = static_cast<double>(s.seedCount) * static_cast<double>(s.players.size());
    for (const VariedRule& rule : s.rules) {
        runs *= static_cast<double>(rule.values.size());
    }
    if (runs > kMostRuns) {
        return r.Fail("the sweep has " + ShortestText(runs) + " runs, more than " +
                      std::to_string(kMostRuns));
    }
    *sweep = s;
    return true;
}

// Reads the whole file before parsing any of it. `text` is set only once ParseSweep has accepted
// the bytes, and the descriptor is closed on every way out after it is opened.
bool ReadSweepFile(const char* path, std::string* text, Sweep* sweep, std::string* error) {
    std::string reason;
    FileIdentity identity;
    int fd = OpenRegularFile(path, &identity, &reason);
    if (fd < 0) {
        *error = std::string("cannot read the sweep file ") + path + ": " + reason;
        return false;
    }
    // Whole lines of the longest sweep file, and one byte more to tell a longer file
    constexpr size_t kMostBytes = static_cast<size_t>(kMostSweepFileLines) * (kMaxTextLine + 2);
    std::string read;
    char block[kTextBlock];
    ssize_t got = 0;
    // Stops at the end of the file or once past the limit, so an oversized file costs at most one
    // block more than kMostBytes.
    while (read.size() <= kMostBytes && (got = ::read(fd, block, sizeof block)) != 0) {
        // A signal arrived before any byte was read; nothing is lost by reading again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *error = std::string("cannot read the sweep file ") + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        read.append(block, static_cast<size_t>(got));
    }
    close(fd);
    if (read.size() > kMostBytes) {
        *error =
            std::string(path) + ": longer than " + std::to_string(kMostBytes) + " bytes: not a sweep file";
        return false;
    }
    if (!ParseSweep(read, path, sweep, error)) {
        return false;
    }
    *text = read;
    return true;
}

// The product of the players and each rule's number of values; with no varied rule it is just the
// players. It is not checked for overflow: ParseSweep has already held the number of runs to
// kMostRuns.
int64_t SweepCellCount(const Sweep& sweep) {
    int64_t cells = static_cast<int64_t>(sweep.players.size());
    for (const VariedRule& rule : sweep.rules) {
        cells *= static_cast<int64_t>(rule.values.size());
    }
    return cells;
}

int64_t SweepRunCount(const Sweep& sweep) {
    return SweepCellCount(sweep) * sweep.seedCount;
}

// Takes the number apart like digits, the seed fastest, then the player, then the rules. With two
// rules of 2 and 3 values, 2 players and 4 seeds, run 30 gives 29: cell 7 and the second seed.
// Cell 7 gives the second player and leaves 3, which is the last rule's first value and the first
// rule's second. The id must be at least 1.
SweepRun SweepRunOf(const Sweep& sweep, int64_t id) {
    SweepRun run;
    run.id = id;
    run.cell = (id - 1) / sweep.seedCount;
    run.seed = static_cast<uint32_t>(sweep.firstSeed + (id - 1) % sweep.seedCount);
    int64_t rest = run.cell;
    run.player = sweep.players[static_cast<size_t>(rest % static_cast<int64_t>(sweep.players.size()))];
    rest /= static_cast<int64_t>(sweep.players.size());
    run.values.resize(sweep.rules.size());
    // The last rule changes fastest
    for (size_t i = sweep.rules.size(); i-- > 0;) {
        const std::vector<double>& values = sweep.rules[i].values;
        run.values[i] = values[static_cast<size_t>(rest % static_cast<int64_t>(values.size()))];
        rest /= static_cast<int64_t>(values.size());
    }
    return run;
}
