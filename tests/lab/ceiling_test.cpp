// lab_ceiling_test.cpp -- the crowd ceiling in the lab's session, surface by surface without a window: rules
// that breed a thousand mosquitoes a frame end a headless run, a sweep's run, the window's time and a replay
// at the frame that meets the ceiling, each saying so, where the crowd once grew until the run was killed.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "behaviour/commands.h"
#include "study/limits.h"
#include "study/record.h"
#include "study/timeline.h"
#include "sweeps/sweep_file.h"
#include "sweeps/sweep_play.h"
#include "tests/lab/lab_fixture.h"

namespace {

using LabCeiling = LabTest;

// Every mosquito lays at once wherever it stands, on a thousand puddles, from the largest crowd a game may
// start with: a thousand births a frame, each frame costing the square of the crowd
const char* const kBreeding[][2] = {{"claimReach", "4"},
                                    {"layTime", "0"},
                                    {"cooldownAfterLay", "0"},
                                    {"pocasAtStart", "1000"},
                                    {"mosquitoesAtStart", "10000"},
                                    {"detection", "0"}};

Rules BreedingRules() {
    Rules rules;
    for (const auto& rule : kBreeding) {
        EXPECT_TRUE(SetRule(rules, *FindRule(rule[0]), std::stod(rule[1]))) << rule[0];
    }
    return rules;
}

// What a surface said when its run ended, and the frame it ended at
struct Ended {
    int64_t frame = 0;
    std::string said;
};

std::string CeilingWords() {
    char text[256];
    CeilingText(text, sizeof text);
    return text;
}

// Frame after frame, as a headless run and the page play them: the idle player starts the game
Ended SessionFrames() {
    lab.rules = &lab.changedRules;
    lab.changedRules = BreedingRules();
    StartLab(kDefaultSeed);
    StartLabOutputs();
    ApplyLabInput(KeyInput(KEY_ENTER));
    FrameResult result = FRAME_PLAYED;
    while (result == FRAME_PLAYED && lab.frame < kMostFrames) {
        result = PlayLabFrame(kNoDrawing);
    }
    EXPECT_EQ(result, FRAME_CEILING);
    int64_t at = lab.frame;
    EXPECT_EQ(PlayLabFrame(kNoDrawing), FRAME_AT_CEILING);
    EXPECT_EQ(lab.frame, at) << "a frame played past the crowd ceiling";
    return {at, CeilingWords()};
}

Ended SweepRun() {
    std::string text = "tavrel-lab sweep 1\nframes " + std::to_string(kMostFrames) + "\nstop frames\n";
    for (const auto& rule : kBreeding) {
        text += std::string("vary ") + rule[0] + " " + rule[1] + "\n";
    }
    Sweep sweep;
    std::string error;
    EXPECT_TRUE(ParseSweep(text, "breeding.sweep", &sweep, &error)) << error;
    std::string samples;
    std::string row = PlaySweepRun(sweep, SweepRunOf(sweep, 1), &samples);
    std::vector<std::string> header = CsvCells(RunsHeader(sweep).substr(0, RunsHeader(sweep).size() - 1));
    std::vector<std::string> cells = CsvCells(row.substr(0, row.size() - 1));
    auto cell = [&](const char* name) {
        for (size_t c = 0; c < header.size() && c < cells.size(); c++) {
            if (header[c] == name) {
                return cells[c];
            }
        }
        return std::string();
    };
    EXPECT_EQ(cell("frames"), std::to_string(lab.frame)) << row;
    EXPECT_GE(std::stoll("0" + cell("peak")), kCrowdCeiling) << row;
    return {lab.frame, "end " + cell("end")};
}

// Time run forward in the window until it stops; then no frame plays, a step back plays again, and time
// stops again at the same frame, on the same world
Ended WindowTime() {
    lab.rules = &lab.changedRules;
    lab.changedRules = BreedingRules();
    StartLab(kDefaultSeed);
    StartLabOutputs();
    StartTimeline();
    TimelineInput(KeyInput(KEY_ENTER));
    FrameResult result = FRAME_PLAYED;
    while (result == FRAME_PLAYED && lab.frame < 1000) {
        result = TimelineFrame(kNoDrawing);
    }
    EXPECT_EQ(result, FRAME_CEILING);
    int64_t at = lab.frame;
    uint64_t world = lab.checksum;
    std::string said = CeilingWords();
    EXPECT_EQ(TimelineFrame(kNoDrawing), FRAME_AT_CEILING);
    EXPECT_EQ(lab.frame, at) << "a frame played past the crowd ceiling";
    EXPECT_TRUE(GoToFrame(at - 1));
    EXPECT_EQ(lab.ceilingAt, 0) << "a frame before the ceiling is still at it";
    EXPECT_LT(game.mosquitos->count, kCrowdCeiling);
    EXPECT_EQ(TimelineFrame(kNoDrawing), FRAME_CEILING);
    EXPECT_EQ(lab.frame, at);
    EXPECT_EQ(lab.checksum, world);
    timeline = Timeline{};
    return {at, said};
}

struct Surface {
    const char* what;
    std::function<Ended()> play;
    bool saysTheWords;  // Its words are the session's own; else `end crowd-ceiling`
};

TEST_F(LabCeiling, EverySurfaceEndsARunAtTheCrowdCeilingAndSaysSo) {
    // Every crowd a game may start with plays
    ASSERT_GT(kCrowdCeiling, FindRule("mosquitoesAtStart")->highest);
    const Surface surfaces[] = {
        {"the session's frames", SessionFrames, true},
        {"a sweep's run with no stop condition", SweepRun, false},
        {"the window's time", WindowTime, true},
    };
    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.what);
        ResetLab();
        FILE* trace = std::tmpfile();
        lab.trace = trace;
        Ended ended = surface.play();
        EXPECT_EQ(ended.frame, lab.ceilingAt);
        EXPECT_GE(lab.ceilingCrowd, kCrowdCeiling);
        EXPECT_NE(ended.said.find(surface.saysTheWords ? CeilingWords() : "end crowd-ceiling"),
                  std::string::npos)
            << ended.said;
        // The frame before it was below the ceiling: the run ended at the first frame that met it
        std::istringstream rows(ReadAll(trace));
        std::vector<std::string> totals;
        for (std::string row; std::getline(rows, row);) {
            if (!row.empty() && row[0] != '#' && row.rfind("frame,", 0) != 0) {
                totals.push_back(CsvCells(row)[8]);
            }
        }
        ASSERT_GE(totals.size(), 2u);
        EXPECT_LT(std::stoi(totals[totals.size() - 2]), kCrowdCeiling);
        EXPECT_EQ(std::stoi(totals.back()), lab.ceilingCrowd);
    }
}

}  // namespace
