// compare_runs.cpp -- a comparison's pairs of runs: played here (two recordings, or one seed with a trace) or
// a seed to a child of the pool; each pair's report, the tally over the seeds, the counts' CSV.
//
// Index: the seeds list; a pair played; its report; the counts; the comparison.
#include "sweeps/compare_runs.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "study/limits.h"
#include "study/rule_text.h"
#include "sweeps/child_pool.h"
#include "sweeps/sweep_rules.h"

// --- The seeds list ----------------------------------------------------------------------------------------

bool ParseSeedList(const char* text, std::vector<uint32_t>* seeds, std::string* error) {
    // Seeds gather here and reach the caller's vector only after every check has passed, so a
    // refused list leaves *seeds as it was.
    std::vector<uint32_t> read;
    std::string_view list(text);
    auto refuse = [&](const std::string& why) {
        *error = "--seeds takes seeds and ranges FIRST-LAST between commas (\"1-100\", \"3,5,9\"): " + why;
        return false;
    };
    if (list.empty()) {
        return refuse("it is empty");
    }
    // The <= lets a trailing comma count: for "3," the second turn starts at 2, the list's size,
    // and hands ParseWhole an empty item. When no comma is left, find gives npos, min turns it
    // into the size, and start then steps past the end and stops the loop.
    for (size_t start = 0; start <= list.size();) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string_view item = list.substr(start, comma - start);
        // Only the first dash splits an item, so "1-5-9" gives ParseWhole "1" and "5-9", and "-5"
        // gives it an empty first half.
        size_t dash = item.find('-');
        int64_t first = 0, last = 0;
        bool whole = dash == std::string_view::npos
                         ? ParseWhole(item, 0, kMostSeed, &first)
                         : ParseWhole(item.substr(0, dash), 0, kMostSeed, &first) &&
                               ParseWhole(item.substr(dash + 1), 0, kMostSeed, &last);
        // A single seed becomes a range of one, so "7" has first and last 7 and passes through the
        // same checks and loop as a range.
        last = dash == std::string_view::npos ? first : last;
        if (!whole) {
            return refuse("'" + VisibleText(item) + "' is no seed (0 to " + std::to_string(kMostSeed) +
                          ") nor range of them");
        }
        if (last < first) {
            return refuse("the range " + std::string(item) + " runs backwards");
        }
        // The room left is checked before the range is expanded, so a huge range is refused
        // without filling memory. The sum is in 64 bits, and the + 1 counts both ends: "5-9" asks
        // for 9 - 5 + 1 = 5 places.
        if (last - first + 1 > kMostComparedSeeds - static_cast<int64_t>(read.size())) {
            return refuse("more than " + std::to_string(kMostComparedSeeds) + " seeds");
        }
        for (int64_t seed = first; seed <= last; seed++) {
            read.push_back(static_cast<uint32_t>(seed));
        }
        start = comma + 1;
    }
    // Duplicates are found on a sorted copy, where equal seeds stand side by side, so that the
    // list itself keeps the order it was written in. "1-5,3" sorts to 1,2,3,3,4,5 and is refused
    // for seed 3.
    std::vector<uint32_t> sorted = read;
    std::sort(sorted.begin(), sorted.end());
    auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end()) {
        return refuse("seed " + std::to_string(*twice) + " comes twice");
    }
    *seeds = std::move(read);
    return true;
}

namespace {

// --- A pair played -----------------------------------------------------------------------------------------

// Both runs of one pair, A then B, from a fresh start each
bool PlayPair(const CompareOptions& o, uint32_t seed, Comparison* comparison,
              std::vector<FrameCounts>* counts, std::string* error) {
    // The comparison is reset once for the pair and then handed to both runs, A first; a reset
    // between them would lose what A left for B to be compared with.
    StartComparison(comparison);
    for (int s = 0; s < kCompareSides; s++) {
        ComparedRun run;
        // Null when seeds are played; the seed, player and rules below then make up the run.
        run.replay = o.recordings[s];
        run.replayName = o.labels.names[s].c_str();
        run.rules = o.labels.rules[s];
        run.seed = seed;
        run.player = o.players[s];
        run.stop = &o.stop;
        run.frames = o.frames;
        run.fps = o.fps;
        // `counts` is either null or an array of one vector per side, indexed as the sides are.
        run.counts = counts != nullptr ? &counts[s] : nullptr;
        if (!PlayComparedRun(comparison, static_cast<CompareSide>(s), run, error)) {
            *error = std::string(s == SIDE_A ? "A" : "B") + ": " + *error;
            return false;
        }
    }
    return true;
}

// --- Its report --------------------------------------------------------------------------------------------

// What the tally over the seeds counts of one pair, as the first line of its report
struct PairFound {
    // `first` holds the word FirstToPart gave; RunComparison compares it with "decision" and
    // "worlds", and any other word counts the pair as one where nothing differed.
    bool worlds = false, decision = false;
    std::string first = "none";
};

// A pair's result as one text, so that it can cross from a child to the parent: a line for the
// tally, such as "1 1 decision", then the report in JSON or in words. ReadPairReport reads the
// first line by fixed positions, so the two must change together.
std::string PairReport(const CompareOptions& o, uint32_t seed, const Comparison& c) {
    std::string line = std::to_string(c.worldsParted ? 1 : 0) + " " +
                       std::to_string(c.decision.found ? 1 : 0) + " " + FirstToPart(c) + "\n";
    if (o.json) {
        return line + "{\"seed\":" + std::to_string(seed) + ",\"comparison\":" + CompareJson(c) + "}";
    }
    return line + "Seed " + std::to_string(seed) + ":\n" + CompareText(c, o.labels);
}

// Splits a pair's report into what the tally counts and the report itself; false for anything else
bool ReadPairReport(const std::string& said, PairFound* found, std::string* report) {
    // In "1 1 decision\n" the flags stand at 0 and 2, the word starts at 4 and the newline is at
    // 12, so the word is 12 - 4 = 8 characters long. A newline before position 5 would leave no
    // word, and the text is refused.
    size_t newline = said.find('\n');
    if (newline == std::string::npos || newline < 5) {
        return false;
    }
    found->worlds = said[0] == '1';
    found->decision = said[2] == '1';
    found->first = said.substr(4, newline - 4);
    *report = said.substr(newline + 1);
    return true;
}

// What was compared: each side's name, its player (none for a recording, which plays its own inputs), the
// rules it differs from the game's by and the machine's rows it switches off
std::string SidesJson(const CompareOptions& o) {
    // Builds the members "a" and "b" without the braces around them; RunComparison supplies the
    // opening brace and goes on with more members after them.
    std::string json;
    for (int s = 0; s < kCompareSides; s++) {
        json += std::string(s == SIDE_A ? "\"a\"" : ",\"b\"") + ":{\"name\":" + JsonText(o.labels.names[s]) +
                ",\"player\":" +
                (o.recordings[s] != nullptr ? std::string("null") : JsonText(PlayerName(o.players[s]))) +
                ",\"rules\":{";
        bool first = true;
        for (const RuleField& field : kRuleFields) {
            // Rules equal to the game's are left out, so a side that plays the game as it is gets
            // an empty "rules" object. `first` keeps the comma away from the first rule actually
            // written, which need not be the first in kRuleFields.
            if (RuleDiffers(*o.labels.rules[s], kGameRules, field)) {
                json += std::string(first ? "" : ",") + "\"" + field.name +
                        "\":" + RuleValueText(*o.labels.rules[s], field);
                first = false;
            }
        }
        json += "},\"rows_off\":" + RowsOffJson(*o.labels.rules[s]) + "}";
    }
    return json;
}

// What each side is, and how the seeds' runs are played (nothing for two recordings, which say it)
std::string SidesText(const CompareOptions& o) {
    return "A: " + o.labels.names[SIDE_A] + "; B: " + o.labels.names[SIDE_B];
}

// Empty for two recordings; Heading and WriteCounts test for that to leave out the separator too.
// Looking at side A is enough because recordings are given for both sides or for neither.
std::string RunsText(const CompareOptions& o) {
    if (o.recordings[SIDE_A] != nullptr) {
        return "";
    }
    std::string players = o.players[SIDE_A] == o.players[SIDE_B]
                              ? "player " + std::string(PlayerName(o.players[SIDE_A]))
                              : "players " + std::string(PlayerName(o.players[SIDE_A])) + " and " +
                                    PlayerName(o.players[SIDE_B]);
    return players + ", " + std::to_string(o.frames) + " frames at " + std::to_string(o.fps) + " fps";
}

std::string Heading(const CompareOptions& o) {
    std::string runs = RunsText(o);
    return SidesText(o) + (runs.empty() ? "" : "; " + runs);
}

// --- The counts --------------------------------------------------------------------------------------------

// Three '#' lines (what each side is; the player, frames, rate and seed; where the runs part), then
// frame,time,a_wander,...,a_total,b_wander,...,b_total; a side that played fewer frames leaves its cells
// empty
bool WriteCounts(FILE* file, const CompareOptions& o, uint32_t seed, const Comparison& c,
                 const std::vector<FrameCounts> counts[kCompareSides]) {
    // The rows are written from both sides' counts, where element k is frame k + 1. The file stays
    // open: the caller owns it.
    std::string runs = RunsText(o);
    std::fprintf(file, "# tavrel-lab compare: %s\n# %s%sseed %" PRIu32 "\n", SidesText(o).c_str(),
                 runs.c_str(), runs.empty() ? "" : ", ", seed);
    std::string worlds = c.worldsParted ? "the worlds part at frame " + std::to_string(c.worldsPartAt)
                                        : std::string("the worlds never part");
    std::string decision = c.decision.found
                               ? "the first decision apart at frame " + std::to_string(c.decision.frame)
                               : std::string("no decision apart");
    std::fprintf(file, "# %s; %s\n", worlds.c_str(), decision.c_str());
    std::fputs("frame,time", file);
    for (const char* side : {"a", "b"}) {
        // States are named from 1 here but stored from 0 in FrameCounts, so the column of state n
        // is filled from states[n - 1] below. The two loops have to keep the same order, with the
        // total last.
        for (int state = 1; state <= kStates; state++) {
            std::fprintf(file, ",%s_%s", side, StateName(static_cast<int16_t>(state)));
        }
        std::fprintf(file, ",%s_total", side);
    }
    std::fputc('\n', file);
    size_t rows = std::max(counts[SIDE_A].size(), counts[SIDE_B].size());
    for (size_t k = 0; k < rows; k++) {
        // The time comes from a side that has this frame. If A played 100 frames and B 80, rows 81
        // to 100 take it from A; within the first 80 it is A's time as well.
        const std::vector<FrameCounts>& longer = counts[SIDE_A].size() > k ? counts[SIDE_A] : counts[SIDE_B];
        std::fprintf(file, "%zu,%.4f", k + 1, longer[k].seconds);
        for (const std::vector<FrameCounts>& side : {counts[SIDE_A], counts[SIDE_B]}) {
            // The extra turn, at state == kStates, writes the total. Each cell brings its own
            // comma, so a side that has ended still writes kStates + 1 empty cells and the columns
            // stay in line.
            for (int state = 0; state <= kStates; state++) {
                if (k < side.size()) {
                    std::fprintf(file, ",%d", state < kStates ? side[k].states[state] : side[k].total);
                } else {
                    std::fputc(',', file);
                }
            }
        }
        std::fputc('\n', file);
    }
    // The flush pushes out what is still buffered, so that a full disk shows up here; ferror also
    // catches a write that failed earlier.
    return std::fflush(file) == 0 && std::ferror(file) == 0;
}

// --- Two cells of a sweep ----------------------------------------------------------------------------------

// The cell's varied rules and player, as cells.csv gives them: "detection=0.6, hunter"
std::string CellName(const Sweep& sweep, const SweepRun& run, const Rules& rules) {
    // Each varied rule ends in ", " because the player's name always follows; with no varied rule
    // the name is the player alone.
    std::string name;
    for (const VariedRule& rule : sweep.rules) {
        name += std::string(rule.field->name) + "=" + RuleValueText(rules, *rule.field) + ", ";
    }
    return name + PlayerName(run.player);
}

}  // namespace

bool CompareSweepCells(const char* dir, int64_t a, int64_t b, CompareOptions* o, Rules rules[kCompareSides],
                       std::string* error) {
    std::string text;
    Sweep sweep;
    if (!ReadSweepFile((std::string(dir) + "/sweep.txt").c_str(), &text, &sweep, error)) {
        return false;
    }
    int64_t cells = SweepCellCount(sweep);
    // Both cells are checked before `o` or `rules` is touched. The same cell may be given twice.
    for (int64_t cell : {a, b}) {
        if (cell < 1 || cell > cells) {
            *error = "the sweep in " + std::string(dir) + " has cells 1 to " + std::to_string(cells) +
                     " (the rows of "
                     "cells.csv), not " +
                     std::to_string(cell);
            return false;
        }
    }
    // The limit ParseSeedList puts on a written list holds for a sweep's seeds too, since they end
    // up in the same list.
    if (sweep.seedCount > kMostComparedSeeds) {
        *error = "the sweep in " + std::string(dir) + " plays " + std::to_string(sweep.seedCount) +
                 " seeds a cell, more than a comparison plays (" + std::to_string(kMostComparedSeeds) + ")";
        return false;
    }
    const int64_t cell[kCompareSides] = {a, b};
    // Runs and cells are both numbered from 1. With 10 seeds a cell, cell 3 starts at run (3 - 1)
    // * 10 + 1 = 21, and that first run stands for the whole cell, whose rules and player do not
    // change with the seed.
    for (int s = 0; s < kCompareSides; s++) {
        // A cell's runs are consecutive, one per seed
        SweepRun run = SweepRunOf(sweep, (cell[s] - 1) * sweep.seedCount + 1);
        rules[s] = RunRules(sweep, run);
        // Points into the caller's array, which must therefore live as long as the options are
        // used.
        o->labels.rules[s] = &rules[s];
        o->labels.names[s] = "cell " + std::to_string(cell[s]) + " (" + CellName(sweep, run, rules[s]) + ")";
        o->players[s] = run.player;
    }
    // Any seeds already in the options are replaced by the sweep's, consecutive from its first.
    o->seeds.clear();
    for (int64_t k = 0; k < sweep.seedCount; k++) {
        o->seeds.push_back(static_cast<uint32_t>(sweep.firstSeed + static_cast<uint64_t>(k)));
    }
    o->frames = sweep.frames;
    o->fps = sweep.fps;
    o->stop = sweep.stop;
    return true;
}

namespace {

// --- The comparison --------------------------------------------------------------------------------------

struct Pairs {
    // The parent's record of all pairs, handed to the pool's callbacks as their context. The
    // vectors share one index, the seed's place in options->seeds, and are sized before the pool
    // starts. A child works in its own process, so it reads this but answers through its text.
    const CompareOptions* options;
    std::vector<std::string> reports;  // By seed, as the children said them
    std::vector<PairFound> found;
    std::vector<bool> done;
    std::string error;
};

// Runs in the child. The text is the pair's report on success and the reason on failure; the exit
// status tells the parent which: 0 played, 1 the pair failed, 2 the text could not be handed over.
int PlaySeedInChild(void* context, int64_t index, int said) {
    const CompareOptions& o = *static_cast<Pairs*>(context)->options;
    uint32_t seed = o.seeds[static_cast<size_t>(index)];
    Comparison comparison;
    std::string error;
    std::string text = PlayPair(o, seed, &comparison, nullptr, &error)
                           ? PairReport(o, seed, comparison)
                           : "seed " + std::to_string(seed) + ": " + error;
    if (!SayToParent(said, text)) {
        return 2;
    }
    return error.empty() ? 0 : 1;
}

// Runs in the parent as each child ends. Results are stored by index, so reports come out in the
// order of the seeds whichever child finishes first. The first failure is kept and later ones are
// dropped: the child's own words if it failed with some, otherwise a message built from `how`,
// which also covers a finished child whose report cannot be split.
void SeedEnded(void* context, int64_t index, bool done, const std::string& said, const std::string& how) {
    Pairs* p = static_cast<Pairs*>(context);
    size_t k = static_cast<size_t>(index);
    if (done && ReadPairReport(said, &p->found[k], &p->reports[k])) {
        p->done[k] = true;
    } else if (p->error.empty()) {
        p->error = !done && !said.empty() ? said
                                          : "seed " + std::to_string(p->options->seeds[k]) +
                                                ": its pair of runs failed (" + how + ")";
    }
}

// The answer between children: true until SeedEnded or the pool has recorded an error.
bool GoOn(void* context, bool) {
    return static_cast<Pairs*>(context)->error.empty();
}

}  // namespace

int RunComparison(const CompareOptions& o) {
    Pairs pairs{&o, {}, {}, {}, {}};
    // Two recordings make one pair, whatever the seeds list holds.
    size_t count = o.recordings[SIDE_A] != nullptr ? 1 : o.seeds.size();
    pairs.reports.resize(count);
    pairs.found.resize(count);
    pairs.done.resize(count);
    int stoppedBy = 0;
    if (o.recordings[SIDE_A] != nullptr || o.trace != nullptr) {
        // One pair, played here: its counts are kept for the trace
        Comparison comparison;
        std::vector<FrameCounts> counts[kCompareSides];
        // A trace plays the first seed alone, so it needs a list of exactly one: the tally below
        // is taken over `count` pairs. For recordings, the seed in the report is side A's.
        uint32_t seed = o.recordings[SIDE_A] != nullptr ? o.recordings[SIDE_A]->seed : o.seeds[0];
        if (!PlayPair(o, seed, &comparison, o.trace != nullptr ? counts : nullptr, &pairs.error)) {
            std::fprintf(stderr, "tavrel-lab: %s\n", pairs.error.c_str());
            return 1;
        }
        if (o.trace != nullptr && !WriteCounts(o.trace, o, seed, comparison, counts)) {
            std::fprintf(stderr, "tavrel-lab: cannot write the counts of the two runs: %s\n",
                         std::strerror(errno));
            return 1;
        }
        // Goes through the same text as a child's report, so the tally and the printing below need
        // not know where the pair was played.
        ReadPairReport(PairReport(o, seed, comparison), &pairs.found[0], &pairs.reports[0]);
        pairs.done[0] = true;
    } else {
        ChildPool pool;
        pool.count = static_cast<int64_t>(count);
        pool.jobs = o.jobs;
        pool.context = &pairs;
        pool.play = PlaySeedInChild;
        pool.ended = SeedEnded;
        pool.between = GoOn;
        // The pool's own message is kept when it left one; the general one fills in only when
        // there is none.
        if (!RunChildPool(pool, &stoppedBy, &pairs.error) && pairs.error.empty()) {
            pairs.error = "a pair of runs could not be started";
        }
    }
    // An error goes before a signal: if both happened, the status is 1. Either way no report is
    // printed, not even for the pairs that were finished.
    if (!pairs.error.empty()) {
        std::fprintf(stderr, "tavrel-lab: %s\n", pairs.error.c_str());
        return 1;
    }
    if (stoppedBy != 0) {
        std::fprintf(stderr, "tavrel-lab: compare stopped by %s\n", strsignal(stoppedBy));
        // The shell's convention for a process ended by a signal: SIGINT, which is 2, gives 130.
        return 128 + stoppedBy;
    }
    // A pair can count under both `worlds` and `decisions`, but under just one of the two "first"
    // counts, since it has a single first word.
    int64_t worlds = 0, decisions = 0, decisionFirst = 0, worldsFirst = 0;
    for (const PairFound& f : pairs.found) {
        worlds += f.worlds ? 1 : 0;
        decisions += f.decision ? 1 : 0;
        decisionFirst += f.first == "decision" ? 1 : 0;
        worldsFirst += f.first == "worlds" ? 1 : 0;
    }
    // What is left after the two "first" counts: of 10 pairs with 4 decision first and 1 worlds
    // first, 5 are the same.
    int64_t same = static_cast<int64_t>(count) - decisionFirst - worldsFirst;
    if (o.json) {
        std::printf("{%s,\"frames\":%" PRId64 ",\"fps\":%d,\"pairs\":[", SidesJson(o).c_str(), o.frames,
                    o.fps);
        for (size_t k = 0; k < count; k++) {
            std::printf("%s%s", k > 0 ? "," : "", pairs.reports[k].c_str());
        }
        std::printf("],\"tally\":{\"pairs\":%zu,\"worlds_part\":%" PRId64 ",\"decision_differs\":%" PRId64
                    ",\"decision_first\":%" PRId64 ",\"worlds_first\":%" PRId64 ",\"same\":%" PRId64 "}}\n",
                    count, worlds, decisions, decisionFirst, worldsFirst, same);
    } else {
        std::printf("Comparing %s\n\n", Heading(o).c_str());
        for (const std::string& report : pairs.reports) {
            std::printf("%s\n", report.c_str());
        }
        // With one pair the report already says it all, so the tally sentence is left out; the
        // JSON carries its tally in either case.
        if (count > 1) {
            std::printf("Over %zu seeds: the worlds parted in %" PRId64 ", a decision differed in %" PRId64
                        " (the decision first in %" PRId64 ", the worlds first in %" PRId64
                        "), nothing differed in %" PRId64 ".\n",
                        count, worlds, decisions, decisionFirst, worldsFirst, same);
        }
    }
    // Output is buffered, so a closed pipe or a full disk may show only at this flush; without it
    // the status could be 0 for a report that was lost.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "tavrel-lab: the report could not be written to standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
