// lab_compare_test.cpp -- tavrel-lab --compare through the real binary: a decision planted by one float step,
// and a row switched off, are named with their values to the bit, from two rule sets and from their two
// recordings alike; identical
// runs part nowhere; each pair's outcomes and figures are those of its runs played alone, in the pool or
// not; two cells of a sweep are their runs side by side; the counts for the plot are each run's own; bad
// input is refused with a clear reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "study/rule_text.h"
#include "tests/lab/lab_fixture.h"
#include "tests/lab/lab_process.h"
#include "tests/support/json_read.h"
#include "tests/support/scratch.h"

namespace {

using Args = std::vector<std::string>;

// Both the in-process search in FindFirstHeld and the recorded or compared runs of the first two
// tests use this length, so a frame found by the search also falls inside the binary's runs. At
// the 60 fps named in the trace's header it is 30 seconds of play.
constexpr int kFrames = 1800;

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed run
// therefore still hands back a Json, perhaps an empty one, and callers check a kind or a size with
// ASSERT before they rely on what is inside.
Json ReadReport(const LabRun& run) {
    Json report;
    std::string error;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadJson(run.out, &report, &error)) << error << "\n" << run.out;
    return report;
}

// Converts the number's written digits straight to float. Going through a double first would round
// twice and could land on a neighbouring float, and the callers compare with exact equality, where
// one float step is the whole difference under test.
float Float(const Json& number) {
    return std::strtof(number.text.c_str(), nullptr);
}

// The first mosquito, in list order, whose `row` held in a game by the game's rules, with the value it tested
struct FirstHeld {
    // 0 means the row never held. FindFirstHeld tests for it to keep the first hit, and the tests
    // assert that it is above 0 before they use the other fields.
    int64_t frame = 0;
    int32_t mosquito = -1;
    float value = 0.0f;
};

// Plays the game inside the test process, without the binary, to get the expected frame, mosquito
// and value independently of --compare. No rule is changed, so the hit is the one under the game's
// own rules. The commands checked against it pass no --player, so PLAYER_IDLE must agree with what
// the binary plays by default.
FirstHeld FindFirstHeld(uint32_t seed, MosquitoRowId row) {
    // The callback reads the shared `lab` and `observer`, so the lab is reset before the game and
    // again after it, to keep one search from affecting the next.
    ResetLab();
    FirstHeld first;
    PlayHeadless(seed, PLAYER_IDLE, kFrames, 0, [&] {
        for (const TrackedMosquito& t : observer.tracked) {
            const RowCheck& check = t.report.rows[row];
            // The frame test keeps later hits from replacing the first. When two mosquitoes hold
            // the row in the same frame, the earlier one in `tracked` wins, and the report must
            // name that same one. `held` and `value` count only for a mosquito that was reported
            // and a row that was tested.
            if (first.frame == 0 && t.reported && check.tested && check.held) {
                first = FirstHeld{lab.frame, t.id, check.value};
            }
        }
    });
    ResetLab();
    return first;
}

// Each side's `rules` recorded as seed 4's game, for a comparison of two recordings
void RecordBoth(const std::string rules[2], const std::string recordings[2]) {
    // Seed and length must equal those given to FindFirstHeld and to the played comparison.
    // Otherwise the replayed pair would be another game, and the expected frame would not apply to
    // it.
    for (int s = 0; s < 2; s++) {
        Args args = {"--headless", "--frames",   std::to_string(kFrames), "--seed", "4",
                     "--record",   recordings[s]};
        // An empty rule text means the game's own rules, so no --rule is passed for that side.
        if (!rules[s].empty()) {
            args.insert(args.end(), {"--rule", rules[s]});
        }
        ASSERT_EQ(RunLab(args).status, 0) << rules[s];
    }
}

// The detection radius set to the distance of the first sighting, and one float step short of it: the
// report names that frame, mosquito and row with both sides' values, bounds and margins exact, whether the
// two rule sets are played or their recordings replayed
TEST(CompareCli, APlantedDecisionIsNamedWithItsValuesExact) {
    // The search runs with the game's own radius, yet its hit also holds for side A's smaller one:
    // a mosquito not seen earlier with the larger radius is not seen with a smaller one either.
    // The first sighting is thus the first frame where the two sides can disagree.
    FirstHeld first = FindFirstHeld(4, ROW_WANDER_SEES_AGENT);
    ASSERT_GT(first.frame, 0) << "no mosquito saw the agent in " << kFrames << " frames";
    // Side A's bound equals the tested distance, which still counts as seen; side B's is the next
    // float towards zero, which does not. With a distance of 0.5 the bounds would be 0.5 and about
    // 0.49999997, so side A attacks and side B goes on wandering.
    float bounds[2] = {first.value, std::nextafter(first.value, 0.0f)};
    std::string rules[2];
    for (int s = 0; s < 2; s++) {
        // The text has to read back as exactly the same float. If digits were lost, the two
        // neighbouring bounds could become one value and the runs would never part.
        rules[s] = "detection=" + ShortestText(bounds[s]);
    }
    ScratchDir dir("compare");
    std::string recordings[2] = {dir.File("a.rec"), dir.File("b.rec")};
    RecordBoth(rules, recordings);
    // The same checks run over both forms. The second passes no seed, rules or frames, since these
    // come from the recordings. In the failure messages args[1] tells the forms apart: it is
    // --rule-a for the first and the path of a recording for the second.
    const Args ways[] = {
        {"--compare", "--rule-a", rules[0], "--rule-b", rules[1], "--seed", "4", "--frames",
         std::to_string(kFrames), "--json"},
        {"--compare", recordings[0], recordings[1], "--json"},
    };
    for (const Args& args : ways) {
        Json report = ReadReport(RunLab(args));
        const Json& c = report["pairs"][0]["comparison"];
        EXPECT_EQ(report["pairs"][0]["seed"].number, 4);
        const Json& d = c["decision"];
        // `decision` is null when the runs make no differing decision, so the loop stops here
        // before it reads members of something that is no object.
        ASSERT_EQ(d.kind, Json::OBJECT) << args[1];
        EXPECT_EQ(d["frame"].number, first.frame) << args[1];
        EXPECT_EQ(d["mosquito"].number, first.mosquito) << args[1];
        EXPECT_EQ(d["row"].text, "wander-sees-agent") << args[1];
        for (int s = 0; s < 2; s++) {
            const Json& side = d["sides"][static_cast<size_t>(s)];
            EXPECT_TRUE(side["tested"].truth) << args[1];
            EXPECT_EQ(side["held"].truth, s == 0) << args[1] << " side " << s;
            // Both sides test the same distance, because their worlds are still identical when the
            // row is checked. Only the bound differs.
            EXPECT_EQ(Float(side["value"]), first.value) << args[1] << " side " << s;
            EXPECT_EQ(Float(side["bound"]), bounds[s]) << args[1] << " side " << s;
            // The margin is the value minus the bound, so it is exactly 0 on side A and one float
            // step on side B. Any rounding in the report would show up here.
            EXPECT_EQ(Float(side["margin"]), first.value - bounds[s]) << args[1] << " side " << s;
            EXPECT_EQ(side["to"].text, s == 0 ? "attack" : "wander") << args[1];
        }
        // The worlds part in the very frame of the decision, because the new state takes effect at
        // once. The next check shows how this tie is told: the decision is named as first, being
        // the cause.
        EXPECT_EQ(c["worlds_part"]["frame"].number, first.frame) << args[1];
        EXPECT_EQ(c["first"].text, "decision") << args[1];
        EXPECT_EQ(c["frames"].number, kFrames) << args[1];
    }
    // The same for a person, in words
    LabRun text = RunLab({"--compare", recordings[0], recordings[1]});
    ASSERT_EQ(text.status, 0) << text.err;
    // The sentences are looked for one by one, which leaves the layout between them free to
    // change. The value must appear in the same shortest digits as in the rule text.
    for (const std::string& said :
         {"frame " + std::to_string(first.frame) + ", mosquito #" + std::to_string(first.mosquito) +
              ", row wander-sees-agent",
          ShortestText(first.value), std::string("did not hold"), std::string("The decision came first")}) {
        EXPECT_NE(text.out.find(said), std::string::npos) << said << " not in\n" << text.out;
    }
}

// A row switched off on side B parts the runs where it first fires by the game's rules: that frame, mosquito
// and row, the same value on both sides, held on A and switched off on B, from the rules and from their
// recordings
TEST(CompareCli, ARowSwitchedOffIsNamedWhereItFirstFires) {
    // Until this bite, side B plays exactly like the game's own rules, since a switched-off row
    // makes no difference before it would fire. The first bite of the default game is therefore
    // where the two sides must part.
    FirstHeld first = FindFirstHeld(4, ROW_ATTACK_BITES);
    ASSERT_GT(first.frame, 0) << "no mosquito bit in " << kFrames << " frames";
    // Side A is left empty so that RecordBoth adds no rule to it, just as the played form below
    // leaves out --rule-a. Both forms then compare the default game with the one that lacks the
    // row.
    const std::string rules[2] = {"", "row.attack-bites=off"};
    ScratchDir dir("compare");
    std::string recordings[2] = {dir.File("on.rec"), dir.File("off.rec")};
    RecordBoth(rules, recordings);
    const Args ways[] = {
        {"--compare", "--rule-b", rules[1], "--seed", "4", "--frames", std::to_string(kFrames), "--json"},
        {"--compare", recordings[0], recordings[1], "--json"},
    };
    for (const Args& args : ways) {
        Json report = ReadReport(RunLab(args));
        EXPECT_TRUE(report["a"]["rows_off"].items.empty()) << args[1];
        ASSERT_EQ(report["b"]["rows_off"].items.size(), 1u) << args[1];
        EXPECT_EQ(report["b"]["rows_off"][0].text, "attack-bites") << args[1];
        const Json& d = report["pairs"][0]["comparison"]["decision"];
        ASSERT_EQ(d.kind, Json::OBJECT) << args[1];
        EXPECT_EQ(d["frame"].number, first.frame) << args[1];
        EXPECT_EQ(d["mosquito"].number, first.mosquito) << args[1];
        EXPECT_EQ(d["row"].text, "attack-bites") << args[1];
        for (int s = 0; s < 2; s++) {
            const Json& side = d["sides"][static_cast<size_t>(s)];
            // The value is still reported on the side where the row is off, and it equals side A's
            // because both worlds are the same up to this check.
            EXPECT_EQ(Float(side["value"]), first.value) << args[1] << " side " << s;
            EXPECT_EQ(side["held"].truth, s == 0) << args[1] << " side " << s;
            // `held` is false on side B although its value is the one that held on side A. `off`
            // is what tells this from a test that failed on its numbers.
            EXPECT_EQ(side["off"].truth, s == 1) << args[1] << " side " << s;
            // A bite sends side A's mosquito from attack to flee; with the row off, side B's stays
            // in attack.
            EXPECT_EQ(side["to"].text, s == 0 ? "flee" : "attack") << args[1] << " side " << s;
        }
        const Json& runs = report["pairs"][0]["comparison"]["runs"];
        // Side A must have bitten for side B's zero to mean anything. The zero covers the whole
        // run, so it also catches a row that is ignored only at its first firing.
        EXPECT_GT(runs[0]["outcome"]["bites"].number, 0) << args[1];
        EXPECT_EQ(runs[1]["outcome"]["bites"].number, 0) << args[1] << ": a switched-off bite bit";
    }
}

// The same rules for both sides part nowhere, seed after seed in the pool, and two recordings of one game
// neither
TEST(CompareCli, IdenticalRunsPartNowhere) {
    Json report =
        ReadReport(RunLab({"--compare", "--rule-a", "detection=0.6", "--rule-b", "detection=0.6", "--seeds",
                           "1-6", "--frames", "1200", "--player", "hunter", "--jobs", "3", "--json"}));
    ASSERT_EQ(report["pairs"].items.size(), 6u);
    for (size_t k = 0; k < 6; k++) {
        const Json& c = report["pairs"][k]["comparison"];
        // Six pairs on three jobs may finish in any order, but the report has to list them by
        // seed: index 0 is seed 1 and index 5 is seed 6.
        EXPECT_EQ(report["pairs"][k]["seed"].number, static_cast<double>(k + 1)) << "in seed order";
        // Identical runs give null here, not frame 0 or an empty object, so a reader can tell
        // "never" from a real frame.
        EXPECT_EQ(c["worlds_part"].kind, Json::NUL) << k;
        EXPECT_EQ(c["decision"].kind, Json::NUL) << k;
        EXPECT_EQ(c["first"].text, "none") << k;
        EXPECT_TRUE(c["transitions"].items.empty()) << k;
    }
    EXPECT_EQ(report["tally"]["same"].number, 6);
    ScratchDir dir("compare");
    std::string recording = dir.File("game.rec");
    ASSERT_EQ(
        RunLab({"--headless", "--frames", "900", "--seed", "3", "--player", "camper", "--record", recording})
            .status,
        0);
    // One file serves as both sides. No --frames is given, so the 900 checked below must come from
    // the recording itself.
    Json same = ReadReport(RunLab({"--compare", recording, recording, "--json"}));
    EXPECT_EQ(same["pairs"][0]["comparison"]["first"].text, "none");
    EXPECT_EQ(same["pairs"][0]["comparison"]["frames"].number, 900);
}

// A run's transitions from its summary played alone, and its outcome
std::vector<double> AloneTransitions(const Args& args, const ScratchDir& dir, Json* outcome) {
    std::string summary = dir.File("alone.json");
    // Each call reuses the same file name. Without the removal, a run that wrote no summary would
    // leave the previous run's figures to be read as its own.
    std::remove(summary.c_str());
    Args alone = args;
    alone.insert(alone.end(), {"--headless", "--summary", summary});
    EXPECT_EQ(RunLab(alone).status, 0);
    Json figures;
    std::string error;
    EXPECT_TRUE(ReadJson(ReadText(summary), &figures, &error)) << error;
    *outcome = figures["outcome"];
    std::vector<double> moves;
    // Four states give 12 ordered pairs once a state paired with itself is skipped. The order,
    // first by `from` and then by `to`, must be the same as in ReportedTransitions, because the
    // two vectors are compared element by element.
    const char* states[] = {"wander", "attack", "flee", "lay"};
    for (const char* from : states) {
        for (const char* to : states) {
            if (std::string(from) != to) {
                moves.push_back(figures["games"][0]["transitions"][from][to].number);
            }
        }
    }
    return moves;
}

// Yields the same 12 counts in the same order as AloneTransitions. Only the lookup differs: the
// comparison report keeps them under flat names such as wander_to_attack, while the summary nests
// `to` inside `from`.
std::vector<double> ReportedTransitions(const Json& run) {
    std::vector<double> moves;
    const char* states[] = {"wander", "attack", "flee", "lay"};
    for (const char* from : states) {
        for (const char* to : states) {
            if (std::string(from) != to) {
                moves.push_back(run["transitions"][std::string(from) + "_to_" + to].number);
            }
        }
    }
    return moves;
}

// Each pair's runs are the runs played alone, in a child of the pool or here (a trace keeps one pair here):
// their transitions, and their counts frame by frame for the plot
TEST(CompareCli, EachPairIsItsTwoRunsPlayedAlone) {
    ScratchDir dir("compare");
    const Args common = {"--frames", "2400", "--player", "camper"};
    // These must repeat the rules given to --rule-a and --rule-b below, in that order, as each is
    // later played alone and held against the side with the same index.
    const Args sides[2] = {{"--rule", "layTime=30"}, {"--rule", "layTime=80"}};
    Args compare = {"--compare", "--rule-a", "layTime=30", "--rule-b", "layTime=80", "--json"};
    compare.insert(compare.end(), common.begin(), common.end());
    Args pooled = compare;
    pooled.insert(pooled.end(), {"--seeds", "5,8"});
    Json report = ReadReport(RunLab(pooled));
    ASSERT_EQ(report["pairs"].items.size(), 2u);
    std::string trace = dir.File("both.csv");
    Args here = compare;
    // A trace goes with one seed only, so this run takes seed 8 alone. The same seed is also the
    // second pair of the pooled run, which lets the two ways of playing it be compared.
    here.insert(here.end(), {"--seed", "8", "--trace", trace});
    Json one = ReadReport(RunLab(here));
    // Guards against an empty proof. If both layTime values led to the same transitions in both
    // pairs, a report that swapped its sides or played one side twice would pass the checks above
    // it.
    bool differ = false;
    for (size_t k = 0; k < 2; k++) {
        for (int s = 0; s < 2; s++) {
            Args alone = common;
            alone.insert(alone.end(), sides[s].begin(), sides[s].end());
            alone.insert(alone.end(), {"--seed", k == 0 ? "5" : "8"});
            const Json& run = report["pairs"][k]["comparison"]["runs"][static_cast<size_t>(s)];
            Json outcome;
            EXPECT_EQ(ReportedTransitions(run), AloneTransitions(alone, dir, &outcome))
                << "pair " << k << " side " << s;
            EXPECT_EQ(run["frames"].number, 2400);
            // Who won, when, and the counts: every member of the summary's outcome, as written
            ASSERT_EQ(outcome.kind, Json::OBJECT);
            // The loop below walks the summary's members, so it finds those missing or changed in
            // the report. The size check adds the other direction, a member that only the report
            // has.
            EXPECT_EQ(run["outcome"].members.size(), outcome.members.size());
            for (const auto& [name, value] : outcome.members) {
                // Text and number are both compared, so a member that holds words, such as who
                // won, is checked as strictly as a count.
                EXPECT_EQ(run["outcome"][name].text, value.text) << name << ", pair " << k << " side " << s;
                EXPECT_EQ(run["outcome"][name].number, value.number)
                    << name << ", pair " << k << " side " << s;
            }
        }
        differ = differ || !report["pairs"][k]["comparison"]["transitions"].items.empty();
    }
    EXPECT_TRUE(differ) << "the two rule sets made the same moves: nothing to compare";
    // Seed 8 is pair 0 in the run with the trace and pair 1 in the pooled run. Side B's
    // transitions and the frame of the decision must not depend on where the pair was played.
    EXPECT_EQ(ReportedTransitions(one["pairs"][0]["comparison"]["runs"][1]),
              ReportedTransitions(report["pairs"][1]["comparison"]["runs"][1]));
    EXPECT_EQ(one["pairs"][0]["comparison"]["decision"]["frame"].number,
              report["pairs"][1]["comparison"]["decision"]["frame"].number);

    // The plot's counts: what was compared and where the runs part, then each side's columns are that run's
    // own trace, frame by frame
    std::istringstream both(ReadText(trace));
    std::string line;
    // The file is read strictly in order: three comment lines, then the column names, then one row
    // per frame. A line added to the head shifts every check that follows.
    std::getline(both, line);
    EXPECT_EQ(line, "# tavrel-lab compare: A: layTime=30; B: layTime=80");
    std::getline(both, line);
    EXPECT_EQ(line, "# player camper, 2400 frames at 60 fps, seed 8");
    std::getline(both, line);
    const Json& parted = one["pairs"][0]["comparison"];
    EXPECT_EQ(line, "# the worlds part at frame " + parted["worlds_part"]["frame"].text +
                        "; the first decision apart at frame " + parted["decision"]["frame"].text);
    std::getline(both, line);
    EXPECT_EQ(line,
              "frame,time,a_wander,a_attack,a_flee,a_lay,a_total,b_wander,b_attack,b_flee,b_lay,b_total");
    std::vector<std::string> rows;
    while (std::getline(both, line)) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 2400u);
    for (int s = 0; s < 2; s++) {
        std::string alone = dir.File("alone.csv");
        // Both sides write to this name in turn, so the old trace is removed first and cannot
        // stand in for the new one.
        std::remove(alone.c_str());
        Args args = common;
        args.insert(args.end(), sides[s].begin(), sides[s].end());
        args.insert(args.end(), {"--seed", "8", "--headless", "--trace", alone});
        ASSERT_EQ(RunLab(args).status, 0);
        std::istringstream lone(ReadText(alone));
        // Skips the two lines ahead of the data, so that index k means frame k + 1 in both files.
        std::getline(lone, line);
        std::getline(lone, line);
        for (size_t k = 0; k < rows.size() && std::getline(lone, line); k++) {
            // frame,time,life,spray,wander,attack,flee,lay,total,... against frame,time,a_...,b_...
            std::vector<std::string> mine, theirs;
            std::istringstream a(rows[k]), b(line);
            for (std::string cell; std::getline(a, cell, ',');) {
                mine.push_back(cell);
            }
            for (std::string cell; std::getline(b, cell, ',');) {
                theirs.push_back(cell);
            }
            // 12 cells are frame and time, then five counts for each side. The indexes below rely
            // on this.
            ASSERT_EQ(mine.size(), 12u);
            for (int c = 0; c < 5; c++) {
                // For side B's flee count, s is 1 and c is 2: cell 2 + 5 + 2 = 9 is b_flee, and
                // cell 4 + 2 = 6 of the lone trace is flee. The cells are compared as text, so
                // their formatting has to agree too.
                ASSERT_EQ(mine[static_cast<size_t>(2 + 5 * s + c)], theirs[static_cast<size_t>(4 + c)])
                    << "frame " << k + 1 << " side " << s << " column " << c;
            }
            ASSERT_EQ(mine[1], theirs[1]) << "frame " << k + 1;
        }
    }
}

// The cells of a sweep's runs, by the header's names
std::map<std::string, std::string> RunsRow(const std::string& header, const std::string& line) {
    // Names and cells are paired by position, and callers look cells up by name, so columns may
    // move or be added without breaking them. Reading stops at the shorter of the two lines.
    // Commas always split, so a cell must not contain one.
    std::map<std::string, std::string> row;
    std::istringstream names(header), cells(line);
    for (std::string name, cell; std::getline(names, name, ',') && std::getline(cells, cell, ',');) {
        row[name] = cell;
    }
    return row;
}

// Two cells of a sweep compare as their runs: each side's outcome is the sweep's row of its run, and two
// cells of one player compare as --compare compares their rule sets with the sweep's stop conditions
TEST(CompareCli, TwoCellsOfASweepAreTheirRunsSideBySide) {
    ScratchDir dir("compare");
    std::string sweep = dir.File("cells.sweep"), out = dir.File("sweep");
    // The stream is a temporary, so it is closed and its text written out at the end of this
    // statement, before the binary opens the file.
    std::ofstream(sweep)
        << "tavrel-lab sweep 1\nvary detection 0.2 0.6\nplayers hunter camper\nseeds 1 to 3\n"
           "frames 900\n";
    ASSERT_EQ(RunLab({"--sweep", sweep, "--out", out}).status, 0);
    std::istringstream runs(ReadText(out + "/runs.csv"));
    std::string header, line;
    std::getline(runs, header);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(runs, line)) {
        rows.push_back(RunsRow(header, line));
    }
    // Two detection values, two players and three seeds make 12 runs in 4 cells. Detection changes
    // slowest and the seed fastest, so cell n fills the three rows from index 3(n - 1).
    ASSERT_EQ(rows.size(), 12u);
    // Cell 1: detection 0.2, the hunter (runs 1-3); cell 4: detection 0.6, the camper (runs 10-12)
    Json report = ReadReport(RunLab({"--compare-cells", out, "1", "4", "--json", "--jobs", "2"}));
    EXPECT_EQ(report["a"]["player"].text, "hunter");
    EXPECT_EQ(report["b"]["player"].text, "camper");
    EXPECT_EQ(report["b"]["rules"]["detection"].text, "0.6");
    ASSERT_EQ(report["pairs"].items.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
        for (size_t s = 0; s < 2; s++) {
            // Side A is cell 1, rows 0 to 2, and side B is cell 4, rows 9 to 11. Pair k joins the
            // k-th run of each, and both have the same seed because every cell goes through the
            // same list.
            const std::map<std::string, std::string>& row = rows[s == 0 ? k : 9 + k];
            const Json& run = report["pairs"][k]["comparison"]["runs"][s];
            EXPECT_EQ(report["pairs"][k]["seed"].text, row.at("seed"));
            EXPECT_EQ(run["outcome"]["outcome"].text, row.at("outcome")) << "pair " << k << " side " << s;
            EXPECT_EQ(run["outcome"]["end"].text, row.at("end")) << "pair " << k << " side " << s;
            EXPECT_EQ(run["frames"].text, row.at("frames")) << "pair " << k << " side " << s;
            for (const char* count : {"peak", "births", "bites", "kills"}) {
                EXPECT_EQ(run["outcome"][count].text, row.at(count))
                    << count << ", pair " << k << " side " << s;
            }
        }
    }
    // Cells 1 and 3 differ in detection alone and share the hunter, so a single --player can
    // describe both sides of the equivalent --compare. The stop conditions must be spelled out
    // there, or a run that ends early in the sweep could play on.
    LabRun cells = RunLab({"--compare-cells", out, "1", "3", "--json"});
    LabRun rules =
        RunLab({"--compare", "--rule-a", "detection=0.2", "--rule-b", "detection=0.6", "--seeds", "1-3",
                "--frames", "900", "--player", "hunter", "--stop", "victory,game-over", "--json"});
    ASSERT_EQ(cells.status, 0) << cells.err;
    ASSERT_EQ(rules.status, 0) << rules.err;
    size_t pairs = cells.out.find("\"pairs\":");
    ASSERT_NE(pairs, std::string::npos);
    // From "pairs" to the end, the two reports must match byte for byte. What stands before it is
    // left out of the comparison.
    EXPECT_EQ(cells.out.substr(pairs), rules.out.substr(rules.out.find("\"pairs\":")));
    LabRun outside = RunLab({"--compare-cells", out, "1", "5"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.err.find("has cells 1 to 4 (the rows of cells.csv), not 5"), std::string::npos)
        << outside.err;
}

// One refused command. `what` labels it in failure messages, `status` is the expected exit status,
// and `says` is a piece of the error text that must appear on stderr.
struct BadCompare {
    const char* what;
    Args args;
    // In the cases below, 1 goes with a named file or sweep that cannot serve, and 2 with options
    // that are wrong or do not fit together.
    int status;
    const char* says;
};

// Bad input is refused before anything plays, or at the frame that shows it, with what is wrong
TEST(CompareCli, BadInputIsRefusedClearly) {
    ScratchDir dir("compare");
    std::string a = dir.File("a.rec"), other = dir.File("other.rec"), shorter = dir.File("short.rec");
    // The three recordings differ from `a` in one respect each: `other` only in its seed,
    // `shorter` only in its length. Each refusal can then be put down to that single difference.
    ASSERT_EQ(RunLab({"--headless", "--frames", "300", "--seed", "2", "--record", a}).status, 0);
    ASSERT_EQ(RunLab({"--headless", "--frames", "300", "--seed", "3", "--record", other}).status, 0);
    ASSERT_EQ(RunLab({"--headless", "--frames", "200", "--seed", "2", "--record", shorter}).status, 0);
    std::string edited = dir.File("edited.rec");
    // The edited copy keeps the seed and length of `a`, so it gets past the checks made on those.
    // The mismatch shows only when the replay reaches frame 120.
    std::ofstream(edited, std::ios::binary) << WithChecksumEdited(ReadText(a), 120);
    std::string broken = dir.File("broken.rec");
    std::ofstream(broken, std::ios::binary) << "tavrel-lab record 2\nseed 2\nf 1 sixty 0\n";
    // Never created. It serves both as an absent recording and as an absent sweep directory, which
    // is why one case expects missing.rec/sweep.txt.
    const std::string missing = dir.File("missing.rec");
    // Several seed cases sit right at a limit. 4294967296 is 2^32, one past the largest 32-bit
    // seed, while 0-4294967295 has valid ends but asks for too many seeds. In 1-5,3 the repeated
    // seed is hidden inside a range.
    const BadCompare cases[] = {
        {"a recording that is not there", {"--compare", a, missing}, 1, "missing.rec"},
        {"a malformed recording", {"--compare", broken, a}, 1, "broken.rec:3: "},
        {"recordings of two seeds", {"--compare", a, other}, 1, "other seeds (2 and 3)"},
        {"a recording that no longer replays", {"--compare", a, edited}, 1, "diverges at frame 120"},
        {"one recording alone", {"--compare", a}, 2, "--compare takes two recordings"},
        {"more frames than both hold", {"--compare", a, shorter, "--frames", "250"}, 2, "both hold 200"},
        {"recordings with a seed", {"--compare", a, a, "--seed", "4"}, 2, "from the two recordings"},
        {"rule sets without frames", {"--compare", "--rule-b", "detection=0.5"}, 2, "needs --frames"},
        {"an empty seeds list", {"--compare", "--frames", "9", "--seeds", ""}, 2, "it is empty"},
        {"a range backwards", {"--compare", "--frames", "9", "--seeds", "9-3"}, 2, "9-3 runs backwards"},
        {"an empty item", {"--compare", "--frames", "9", "--seeds", "1,,3"}, 2, "'' is no seed"},
        {"a seed that is no number", {"--compare", "--frames", "9", "--seeds", "1,x"}, 2, "'x' is no seed"},
        {"a seed past 32 bits", {"--compare", "--frames", "9", "--seeds", "4294967296"}, 2, "is no seed"},
        {"a seed twice", {"--compare", "--frames", "9", "--seeds", "1-5,3"}, 2, "seed 3 comes twice"},
        {"too many seeds", {"--compare", "--frames", "9", "--seeds", "0-4294967295"}, 2, "more than"},
        {"a seed and seeds",
         {"--compare", "--frames", "9", "--seed", "1", "--seeds", "2"},
         2,
         "one at a time"},
        {"a trace of many pairs",
         {"--compare", "--frames", "9", "--seeds", "1-2", "--trace", "x.csv"},
         2,
         "one seed"},
        {"a side's rule without --compare",
         {"--headless", "--frames", "9", "--rule-b", "detection=1"},
         2,
         "go with --compare"},
        {"a side's rule past its bounds",
         {"--compare", "--frames", "9", "--rule-a", "detection=9"},
         2,
         "--rule-a detection=9"},
        {"a side's rules file and rule",
         {"--compare", "--frames", "9", "--rules-b", a, "--rule-b", "detection=1"},
         2,
         "go one at a time"},
        {"a side's rules file that is no rules file",
         {"--compare", "--frames", "9", "--rules-a", a},
         1,
         "a.rec:1: "},
        {"the game's rule for both", {"--compare", "--frames", "9", "--rule", "detection=1"}, 2, "--rule-a"},
        {"cells of no sweep", {"--compare-cells", missing, "1", "2"}, 1, "missing.rec/sweep.txt"},
        {"cells with a seed", {"--compare-cells", missing, "1", "2", "--seed", "3"}, 2, "from the sweep"},
        {"cell 0", {"--compare-cells", missing, "0", "2"}, 2, "--compare-cells takes a whole number from 1"},
        {"recordings with a stop", {"--compare", a, a, "--stop", "victory"}, 2, "from the two recordings"},
        {"a stop that is none", {"--compare", "--frames", "9", "--stop", "soon"}, 2, "--stop"},
        {"a trace over a recording compared",
         {"--compare", a, a, "--trace", a},
         2,
         "would overwrite the recording"},
    };
    for (const BadCompare& c : cases) {
        LabRun r = RunLab(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        // Nothing may reach stdout on a refusal, not even from the recording that fails only at
        // frame 120. A program reading the report would otherwise get part of one.
        EXPECT_EQ(r.out, "") << c.what;
    }
    // The refused command with --trace x.csv names a file in the working directory, outside the
    // scratch directory. It must be turned down before that file is created.
    EXPECT_FALSE(Exists("x.csv"));
}

}  // namespace
