// lab_ceiling_e2e_test.cpp -- the crowd ceiling through the real tavrel-lab, surface by surface: a headless
// run, its replay, a sweep with no stop condition and its run reopened, and the window. Rules that breed a
// thousand mosquitoes a frame once grew each until it was killed; each now ends at the ceiling and says so.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "study/limits.h"
#include "lab/layout.h"
#include "tests/e2e/game_process.h"
#include "tests/lab/lab_process.h"
#include "tests/support/scratch.h"

namespace {

using Args = std::vector<std::string>;

// Every mosquito lays at once wherever it stands, on a thousand puddles, from the largest crowd a game may
// start with: a thousand births a frame, each frame costing the square of the crowd
const char* const kBreeding[] = {
    "claimReach=4", "layTime=0", "cooldownAfterLay=0", "pocasAtStart=1000", "mosquitoesAtStart=10000",
    "detection=0"};

Args BreedingArgs() {
    Args args;
    for (const char* rule : kBreeding) {
        args.insert(args.end(), {"--rule", rule});
    }
    return args;
}

// What a surface said when the crowd met the ceiling: the frame it named and the crowd it left
struct Said {
    int64_t frame = -1;
    int64_t crowd = -1;
};

Said CeilingSaid(const std::string& text) {
    std::smatch m;
    static const std::regex words(
        R"(tavrel-lab: crowd ceiling: frame (\d+) left (\d+) mosquitoes \(the ceiling is (\d+)\); the run stops there\n)");
    Said said;
    if (std::regex_search(text, m, words) && std::stoll(m[3]) == kCrowdCeiling) {
        said.frame = std::stoll(m[1]);
        said.crowd = std::stoll(m[2]);
    }
    return said;
}

// The summary line's frames and mosquitoes, and whether it ends at the ceiling
Said SummarySaid(const std::string& out) {
    std::smatch m;
    static const std::regex line(
        R"(^frames (\d+) checksum [0-9a-f]{16} mosquitoes (\d+) .* stopped crowd-ceiling\n$)");
    Said said;
    if (std::regex_search(out, m, line)) {
        said.frame = std::stoll(m[1]);
        said.crowd = std::stoll(m[2]);
    }
    return said;
}

struct Surface {
    const char* what;
    // Plays the surface in `dir` and returns what it said where it stopped; its own checks as it goes
    std::function<Said(const ScratchDir& dir)> play;
};

Said Headless(const ScratchDir& dir) {
    Args args = {"--headless", "--frames", std::to_string(kMostFrames), "--record", dir.File("r.rec")};
    Args rules = BreedingArgs();
    args.insert(args.end(), rules.begin(), rules.end());
    LabRun run = RunLab(args);
    EXPECT_EQ(run.status, 0) << run.err;
    Said summary = SummarySaid(run.out);
    Said said = CeilingSaid(run.err);
    EXPECT_EQ(summary.frame, said.frame) << run.out << run.err;
    EXPECT_EQ(summary.crowd, said.crowd) << run.out << run.err;
    EXPECT_EQ(FramesRecorded(dir.File("r.rec")), said.frame) << "the recording is not the run";
    // Its recording replays to the same frame, and stops there
    LabRun replay = RunLab({"--headless", "--replay", dir.File("r.rec")});
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(SummarySaid(replay.out).frame, said.frame) << replay.out;
    EXPECT_EQ(replay.out.substr(0, replay.out.find(" run-seconds")),
              run.out.substr(0, run.out.find(" run-seconds")));
    EXPECT_EQ(CeilingSaid(replay.err).frame, said.frame) << replay.err;
    return said;
}

// A sweep of the rules with no stop condition but the longest run, and the row of its one run reopened
Said SweepAndReopened(const ScratchDir& dir) {
    std::string text = "tavrel-lab sweep 1\nframes " + std::to_string(kMostFrames) + "\nstop frames\n";
    for (std::string rule : kBreeding) {
        text += "vary " + rule.replace(rule.find('='), 1, " ") + "\n";
    }
    std::ofstream(dir.File("breeding.sweep"), std::ios::binary) << text;
    LabRun sweep = RunLab({"--sweep", dir.File("breeding.sweep"), "--out", dir.File("out"), "--jobs", "1"});
    EXPECT_EQ(sweep.status, 0) << sweep.err;
    std::string runs = ReadText(dir.File("out/runs.csv"));
    size_t split = runs.find('\n');
    std::vector<std::string> header, row;
    auto cells = [](const std::string& line) {
        std::vector<std::string> all;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');) {
            all.push_back(cell);
        }
        return all;
    };
    header = cells(runs.substr(0, split));
    row = cells(runs.substr(split + 1, runs.find('\n', split + 1) - split - 1));
    Said said;
    for (size_t c = 0; c < header.size() && c < row.size(); c++) {
        if (header[c] == "end") {
            EXPECT_EQ(row[c], "crowd-ceiling");
        } else if (header[c] == "frames") {
            said.frame = std::stoll(row[c]);
        } else if (header[c] == "peak") {
            said.crowd = std::stoll(row[c]);
        }
    }
    LabRun reopened = RunLab({"--sweep-run", dir.File("out"), "1", "--headless"});
    EXPECT_EQ(reopened.status, 0) << reopened.err;
    EXPECT_NE(reopened.out.find("the same game"), std::string::npos) << reopened.out;
    EXPECT_NE(reopened.out.find(",crowd-ceiling,"), std::string::npos) << reopened.out;
    return said;
}

// The status line's pixels in the colour the lab says a stop in
int StatusLineInRed(unsigned long window) {
    int red = 0;
    for (int y = kBackRowY + 28; y < kBackRowY + 56; y += 2) {
        for (int x = kFieldSide + 8; x < kLabWidth - 8; x += 2) {
            Rgb c = PixelAt(window, x, y);
            red += c.r > 150 && c.r > c.g + 80 && c.r > c.b + 80 ? 1 : 0;
        }
    }
    return red;
}

// The window plays until time stops by itself, says why in its status line, and plays no further
Said Window(const ScratchDir& dir) {
    Args args = {"--fps", "60", "--record", dir.File("w.rec")};
    Args rules = BreedingArgs();
    args.insert(args.end(), rules.begin(), rules.end());
    LabWindowProcess lab;
    EXPECT_TRUE(lab.Start(args));
    EXPECT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    EXPECT_EQ(StatusLineInRed(lab.window), 0) << "the status line warns before the ceiling";
    Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
    Pause(0.3);
    Xdo("key Return");
    Said said;
    for (int tries = 0; tries < 1200 && said.frame < 0; tries++) {
        Pause(0.1);
        said = CeilingSaid(lab.Stderr());
    }
    // A loaded machine may take a while to draw the panel's next pass
    int shown = 0;
    for (int tries = 0; tries < 100 && shown <= 20; tries++) {
        Pause(0.1);
        shown = StatusLineInRed(lab.window);
    }
    EXPECT_GT(shown, 20) << "the status line does not say the run stopped";
    // Run does not play on from there
    Pause(0.5);
    Xdo("mousemove --window " + std::to_string(lab.window) + " " + std::to_string(kRunButton.centreX()) +
        " " + std::to_string(kRunButton.centreY()));
    Xdo("click 1");
    Pause(1.0);
    EXPECT_EQ(FramesRecorded(dir.File("w.rec")), said.frame) << "frames played past the ceiling";
    Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
    Pause(0.2);
    Xdo("key Escape");
    EXPECT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    return said;
}

TEST(LabCeiling, TheBinarysSurfacesEndARunAtTheCrowdCeilingAndSaySo) {
    const Surface surfaces[] = {
        {"a headless run, and its recording replayed", Headless},
        {"a sweep with no stop condition, and its run reopened", SweepAndReopened},
        {"the window", Window},
    };
    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.what);
        ScratchDir dir("ceiling");
        Said said = surface.play(dir);
        // Ended at a frame that met the ceiling, by less than a frame's births (one per puddle)
        EXPECT_GT(said.frame, 0);
        EXPECT_GE(said.crowd, kCrowdCeiling);
        EXPECT_LT(said.crowd, kCrowdCeiling + 1000);
    }
}

}  // namespace
