// compare_test.cpp -- two runs held side by side: a rule moved by one float step flips a known decision and
// the comparison names its frame, mosquito and row with both sides' values to the bit, and so does a row
// switched off at its first firing; identical runs part nowhere; a steering change parts the worlds before
// any decision; the frames fed in any order meet alike; the figures are those of the runs played alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "study/checksum.h"
#include "study/compare.h"
#include "study/rule_text.h"
#include "tests/lab/lab_fixture.h"

namespace {

using Compare = LabTest;

constexpr int kFrames = 1800;

// The first update of a game by the game's rules in which `row` was tested and held, and its value
struct FirstHeld {
    bool found = false;
    int64_t frame = 0;
    int32_t mosquito = -1;
    float value = 0.0f;
};

FirstHeld FindFirstHeld(uint32_t seed, PlayerKind player, MosquitoRowId row) {
    FirstHeld first;
    PlayHeadless(seed, player, kFrames, 0, [&] {
        for (const std::vector<TrackedMosquito>* list : {&observer.tracked, &observer.sprayed}) {
            for (const TrackedMosquito& t : *list) {
                const RowCheck& check = t.report.rows[row];
                bool earlier = !first.found || (first.frame == lab.frame && t.id < first.mosquito);
                if (t.reported && check.tested && check.held && earlier) {
                    first = FirstHeld{true, lab.frame, t.id, check.value};
                }
            }
        }
    });
    ResetLab();
    return first;
}

// Both runs through the session, A first
Comparison CompareRuns(const Rules& a, const Rules& b, uint32_t seed, PlayerKind player, int64_t frames) {
    Comparison comparison;
    StartComparison(&comparison);
    std::string error;
    const Rules* rules[kCompareSides] = {&a, &b};
    for (int s = 0; s < kCompareSides; s++) {
        ComparedRun run;
        run.rules = rules[s];
        run.seed = seed;
        run.player = player;
        run.frames = frames;
        EXPECT_TRUE(PlayComparedRun(&comparison, static_cast<CompareSide>(s), run, &error)) << error;
    }
    return comparison;
}

// A rule set to the very value a row tested at its first hold, and one float step to the side where it no
// longer holds: the comparison names that frame, mosquito and row, each side's value, bound and margin exact,
// and the decision as what parted the worlds
TEST_F(Compare, ARuleMovedOneFloatStepFlipsTheDecisionItNames) {
    struct Case {
        MosquitoRowId row;
        float Rules::*rule;
        PlayerKind player;
    };
    const Case cases[] = {
        {ROW_WANDER_SEES_AGENT, &Rules::detection, PLAYER_IDLE},  // value <= bound
        {ROW_ATTACK_IN_RANGE, &Rules::biteRange, PLAYER_HUNTER},  // value <= bound
        {ROW_ATTACK_BITES, &Rules::biteTime, PLAYER_IDLE},        // value > bound
    };
    for (const Case& c : cases) {
        const char* name = kMosquitoRows[c.row].name;
        FirstHeld first = FindFirstHeld(4, c.player, c.row);
        ASSERT_TRUE(first.found) << name << " never held in " << kFrames << " frames";
        // Where the row holds by a margin of nothing (or one step, above a bound), and where it misses
        float holds = first.value, misses = std::nextafter(first.value, -INFINITY);
        if (kMosquitoRows[c.row].test == TEST_ABOVE) {
            std::swap(holds, misses);
        }
        Rules a, b;
        a.*c.rule = holds;
        b.*c.rule = misses;
        Comparison comparison = CompareRuns(a, b, 4, c.player, kFrames);
        const FirstDecision& d = comparison.decision;
        ASSERT_TRUE(d.found) << name;
        EXPECT_EQ(d.frame, first.frame) << name;
        EXPECT_EQ(d.mosquito, first.mosquito) << name;
        EXPECT_EQ(d.row, c.row) << name;
        const float bounds[kCompareSides] = {holds, misses};
        for (int s = 0; s < kCompareSides; s++) {
            const DecisionSide& side = d.sides[s];
            EXPECT_TRUE(side.updated && side.check.tested) << name << " side " << s;
            EXPECT_EQ(side.check.held, s == SIDE_A) << name << " side " << s;
            EXPECT_EQ(side.check.value, first.value) << name << " side " << s;
            EXPECT_EQ(side.check.bound, bounds[s]) << name << " side " << s;
            EXPECT_EQ(side.Margin(), first.value - bounds[s]) << name << " side " << s;
            EXPECT_EQ(side.from, kMosquitoRows[c.row].from) << name;
        }
        EXPECT_EQ(d.sides[SIDE_A].to, kMosquitoRows[c.row].to) << name;
        EXPECT_TRUE(comparison.worldsParted) << name;
        EXPECT_EQ(comparison.worldsPartAt, first.frame) << name;
        EXPECT_STREQ(FirstToPart(comparison), "decision") << name;
        CompareLabels labels;
        labels.rules[SIDE_A] = &a;
        labels.rules[SIDE_B] = &b;
        std::string text = CompareText(comparison, labels);
        for (const std::string& said :
             {"frame " + std::to_string(first.frame), "mosquito #" + std::to_string(first.mosquito),
              std::string(name), ShortestText(first.value)}) {
            EXPECT_NE(text.find(said), std::string::npos) << said << " not in:\n" << text;
        }
        ResetLab();
    }
}

// A row switched off on one side parts the runs at the row's first firing by the game's rules: the
// comparison names that frame, mosquito and row, the same value on both sides, and says the row is switched
// off where the margin would stand
TEST_F(Compare, ARowSwitchedOffPartsTheRunsWhereItFirstFires) {
    const MosquitoRowId rows[] = {ROW_WANDER_SEES_AGENT, ROW_WANDER_CLAIMS_PUDDLE, ROW_ATTACK_BITES,
                                  ROW_FLEE_ARRIVES, ROW_LAY_LAYS};
    for (MosquitoRowId row : rows) {
        const char* name = kMosquitoRows[row].name;
        FirstHeld first = FindFirstHeld(4, PLAYER_IDLE, row);
        ASSERT_TRUE(first.found) << name << " never held in " << kFrames << " frames";
        Rules a, b;
        ASSERT_TRUE(SetRule(b, *RowSwitchOf(row), 0.0));
        Comparison comparison = CompareRuns(a, b, 4, PLAYER_IDLE, kFrames);
        const FirstDecision& d = comparison.decision;
        ASSERT_TRUE(d.found) << name;
        EXPECT_EQ(d.frame, first.frame) << name;
        EXPECT_EQ(d.mosquito, first.mosquito) << name;
        EXPECT_EQ(d.row, row) << name;
        for (int s = 0; s < kCompareSides; s++) {
            const RowCheck& check = d.sides[s].check;
            EXPECT_TRUE(check.tested) << name << " side " << s;
            EXPECT_EQ(check.value, first.value) << name << " side " << s;
            EXPECT_EQ(check.held, s == SIDE_A) << name << " side " << s;
            EXPECT_EQ(check.off, s == SIDE_B) << name << " side " << s;
        }
        CompareLabels labels;
        labels.rules[SIDE_A] = &a;
        labels.rules[SIDE_B] = &b;
        std::string text = CompareText(comparison, labels);
        EXPECT_NE(text.find("switched off, never fires"), std::string::npos) << text;
        EXPECT_NE(CompareJson(comparison).find("\"off\":true"), std::string::npos);
        ResetLab();
    }
}

// Which came first, by the change: none for the same rules, the worlds for a change to steering (the
// machine's decisions follow later) or to the wings alone (they never do), the decision for a rule it tests
TEST_F(Compare, TheReportSaysWhetherTheWorldsOrADecisionPartedFirst) {
    struct Case {
        const char* change;
        float Rules::*rule;
        float value;
        const char* first;
        bool decisionDiffers;
    };
    const Case cases[] = {
        {"nothing", &Rules::detection, kGameRules.detection, "none", false},
        {"a faster top speed", &Rules::topSpeed, 1.6f, "worlds", true},
        {"faster wings", &Rules::wingRate, 13.0f, "worlds", false},
        {"a longer detection radius", &Rules::detection, 0.6f, "decision", true},
    };
    for (const Case& c : cases) {
        Rules b;
        b.*c.rule = c.value;
        Comparison comparison = CompareRuns(kGameRules, b, 6, PLAYER_HUNTER, kFrames);
        EXPECT_STREQ(FirstToPart(comparison), c.first) << c.change;
        EXPECT_EQ(comparison.decision.found, c.decisionDiffers) << c.change;
        EXPECT_EQ(comparison.compared, kFrames) << c.change;
        if (comparison.worldsParted && comparison.decision.found) {
            EXPECT_LE(comparison.worldsPartAt, comparison.decision.frame) << c.change;
        }
        if (std::string(c.first) == "worlds") {
            EXPECT_EQ(comparison.worldsPartAt, 1) << c.change << ": the first frame moves the mosquitoes";
        }
        if (std::string(c.first) == "none") {
            EXPECT_FALSE(comparison.worldsParted);
            EXPECT_NE(CompareJson(comparison).find("\"worlds_part\":null,\"decision\":null"),
                      std::string::npos)
                << CompareJson(comparison);
        }
        ResetLab();
    }
}

// A side's frames as fed: what the observer held after each
struct FedFrame {
    int64_t frame;
    uint64_t checksum;
    std::vector<TrackedMosquito> tracked, sprayed;
};

std::vector<FedFrame> Feed(const Rules& rules, uint32_t seed) {
    std::vector<FedFrame> fed;
    lab.rules = &rules;
    PlayHeadless(seed, PLAYER_HUNTER, kFrames, 0, [&] {
        fed.push_back(FedFrame{lab.frame, WorldChecksum(), observer.tracked, observer.sprayed});
    });
    ResetLab();
    return fed;
}

// The frames of two runs fed in step, one side wholly before the other, or in bursts: the same comparison,
// the decisions of mosquitoes the spray killed weighed with the rest
TEST_F(Compare, FramesMeetAlikeWhicheverSideIsAhead) {
    Rules b;
    b.sprayReach = 0.25f;  // The hunter kills from further: the first difference is a kill
    const std::vector<FedFrame> sides[kCompareSides] = {Feed(kGameRules, 9), Feed(b, 9)};
    Observer scratch;
    auto feedOne = [&](Comparison* c, int s, size_t k) {
        scratch.tracked = sides[s][k].tracked;
        scratch.sprayed = sides[s][k].sprayed;
        CompareFrame(c, static_cast<CompareSide>(s), sides[s][k].frame, sides[s][k].checksum, scratch);
    };
    struct Order {
        const char* name;
        size_t burst[kCompareSides];  // Frames fed from each side in turn
    };
    const Order orders[] = {
        {"in step", {1, 1}}, {"A wholly first", {kFrames, kFrames}}, {"B in bursts of 7, A of 3", {3, 7}}};
    std::vector<Comparison> found;
    for (const Order& order : orders) {
        Comparison c;
        StartComparison(&c);
        size_t next[kCompareSides] = {0, 0};
        // B first when its bursts are the longer
        int s = order.burst[SIDE_B] > order.burst[SIDE_A] ? SIDE_B : SIDE_A;
        while (next[SIDE_A] < kFrames || next[SIDE_B] < kFrames) {
            for (size_t k = 0; k < order.burst[s] && next[s] < kFrames; k++) {
                feedOne(&c, s, next[s]++);
            }
            s = 1 - s;
        }
        EXPECT_EQ(c.compared, kFrames) << order.name;
        EXPECT_TRUE(c.decision.found) << order.name;
        EXPECT_TRUE(c.worldsParted) << order.name;
        found.push_back(c);
    }
    // Nothing is met in step but one frame at a time
    EXPECT_LE(found[0].waiting.frames.capacity(), 2u);
    for (const Comparison& c : found) {
        EXPECT_EQ(CompareJson(c), CompareJson(found[0]));
    }
    // The worlds part at the first frame whose checksums differ, whatever the decisions
    size_t k = 0;
    while (k < kFrames && sides[SIDE_A][k].checksum == sides[SIDE_B][k].checksum) {
        k++;
    }
    ASSERT_LT(k, static_cast<size_t>(kFrames));
    EXPECT_EQ(found[0].worldsPartAt, sides[SIDE_A][k].frame);
}

// The outcomes and figures a comparison reports of each run are those of the run played alone
TEST_F(Compare, EachRunsOutcomeAndFiguresAreThoseOfItsRunAlone) {
    Rules b;
    b.detection = 0.7f;
    GameFigures alone[kCompareSides];
    std::string outcomes[kCompareSides];
    const Rules* rules[kCompareSides] = {&kGameRules, &b};
    for (int s = 0; s < kCompareSides; s++) {
        lab.rules = rules[s];
        PlayHeadless(11, PLAYER_HUNTER, kFrames, 0);
        alone[s] = RunFigures(observer.figures);
        char outcome[512];
        OutcomeJson(outcome, sizeof outcome, false);
        outcomes[s] = outcome;
        ResetLab();
    }
    EXPECT_NE(outcomes[SIDE_A], outcomes[SIDE_B]) << "the two rule sets ended alike: nothing to tell apart";
    Comparison comparison = CompareRuns(kGameRules, b, 11, PLAYER_HUNTER, kFrames);
    bool differ = false;
    for (int s = 0; s < kCompareSides; s++) {
        const GameFigures& figures = comparison.ends[s].figures;
        EXPECT_EQ(comparison.ends[s].frames, kFrames);
        EXPECT_EQ(comparison.ends[s].outcomeJson, outcomes[s]) << "side " << s;
        for (int from = 0; from < kStates; from++) {
            for (int to = 0; to < kStates; to++) {
                EXPECT_EQ(figures.transitions[from][to], alone[s].transitions[from][to]) << s << from << to;
                differ = differ || alone[SIDE_A].transitions[from][to] != alone[SIDE_B].transitions[from][to];
            }
        }
    }
    EXPECT_TRUE(differ) << "the two rule sets made the same moves: no difference to report";

    // A side ended from a session and observer kept aside (a twin's other future), while the lab plays the
    // other: its own outcome, not the lab's
    ResetLab();
    lab.rules = rules[SIDE_A];
    PlayHeadless(11, PLAYER_HUNTER, kFrames, 0);
    LabSession keptSession = lab;
    Observer keptObserver = observer;
    ResetLab();
    lab.rules = rules[SIDE_B];
    PlayHeadless(11, PLAYER_HUNTER, kFrames / 2, 0);
    Comparison kept;
    StartComparison(&kept);
    EndComparedSide(&kept, SIDE_A, keptObserver, keptSession);
    EndComparedSide(&kept, SIDE_B, observer);
    EXPECT_EQ(kept.ends[SIDE_A].outcomeJson, outcomes[SIDE_A]);
    EXPECT_NE(kept.ends[SIDE_B].outcomeJson.find("\"last_frame\":" + std::to_string(kFrames / 2) + ","),
              std::string::npos)
        << kept.ends[SIDE_B].outcomeJson;
    EXPECT_NE(CompareJson(comparison).find("\"transitions\":[[\""), std::string::npos);
}

}  // namespace
