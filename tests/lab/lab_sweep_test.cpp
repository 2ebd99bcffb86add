// lab_sweep_test.cpp -- the real tavrel-lab's sweeps: their rows are the games a headless run plays, a sweep
// stopped midway and resumed writes the very bytes of one run straight through, shards merged (by hand and
// through GNU parallel) equal the whole, a run reopened from its row plays the same game, and bad sweep
// files, directories and merges are refused with nothing run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "study/rule_text.h"
#include "sweeps/sweep_play.h"
#include "sweeps/sweep_rules.h"
#include "tests/lab/lab_process.h"
#include "tests/lab/sweep_fixture.h"
#include "world/rules.h"

namespace {

namespace fs = std::filesystem;

// The game's detection radius and a wider one, three players, two seeds, every metric sampled: 12 runs,
// some won, some lost, some at the limit
const std::string kSmallSweep = "tavrel-lab sweep 1\n"
                                "# the lab's tests: the game's detection radius and a wider one\n"
                                "vary detection " +
                                ShortestText(kGameRules.detection) + " 0.7\n" + R"(seeds 4 to 5
players hunter idle camper
frames 2400
stop victory game-over
sample every 400 states total births bites kills life spray transitions
)";

// Long enough to be stopped midway: 120 runs of up to 6000 frames, the camper's swarm growing to its cap
const char* const kLongSweep = R"(tavrel-lab sweep 1
seeds 10 to 49
players camper hunter idle
frames 6000
stop victory game-over population 120
sample every 100 states total births kills life spray
)";

// A CSV file as its header and rows of cells.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    size_t Column(const std::string& name) const {
        for (size_t c = 0; c < header.size(); c++) {
            if (header[c] == name) {
                return c;
            }
        }
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    const std::string& At(size_t row, const std::string& name) const { return rows[row][Column(name)]; }
};

Table ReadTable(const std::string& path) {
    Table table;
    std::ifstream in(path);
    std::string line;
    // A trace's '#' lines say its seed and rules; the table starts after them
    while (std::getline(in, line) && line.rfind('#', 0) == 0) {
    }
    table.header = CsvCells(line);
    while (std::getline(in, line)) {
        if (line.rfind('#', 0) == 0) {
            continue;
        }
        table.rows.push_back(CsvCells(line));
        EXPECT_EQ(table.rows.back().size(), table.header.size()) << path << ": " << line;
    }
    return table;
}

// The summary line's checksum of a headless run
std::string ChecksumOf(const std::string& out) {
    size_t at = out.find("checksum ");
    return at == std::string::npos ? "" : out.substr(at + 9, 16);
}

// Each run of a sweep is the game a lone headless run plays with the row's seed, player and frames (plain
// `--headless` where the rules are the game's, `--sweep-run --headless` where they are not): the same world
// at the end, the trace's values at every sampled frame, the events file's transitions, bites and ending
TEST(LabSweep, RowsAreTheGamesOfHeadlessRuns) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "small.sweep", kSmallSweep);
    LabRun sweep = Sweep(file, dir.File("out"));
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    Table runs = ReadTable(dir.File("out/runs.csv"));
    Table samples = ReadTable(dir.File("out/samples.csv"));
    ASSERT_EQ(runs.rows.size(), 12u);
    std::map<std::string, int> outcomes;
    std::map<std::string, std::string> checksums;  // By seed and player, for the game's rules
    size_t sample = 0;
    for (size_t r = 0; r < runs.rows.size(); r++) {
        const std::string& id = runs.At(r, "run");
        EXPECT_EQ(id, std::to_string(r + 1)) << "the runs in order";
        outcomes[runs.At(r, "outcome")]++;
        bool gameRules = runs.At(r, "detection") == ShortestText(kGameRules.detection);
        std::string trace = dir.File("trace" + id + ".csv"), events = dir.File("events" + id + ".jsonl");
        Args alone = {"--headless",
                      "--frames",
                      runs.At(r, "frames"),
                      "--seed",
                      runs.At(r, "seed"),
                      "--player",
                      runs.At(r, "player"),
                      "--fps",
                      runs.At(r, "fps"),
                      "--trace",
                      trace,
                      "--events",
                      events};
        if (!gameRules) {
            alone.insert(alone.end(), {"--rule", "detection=" + runs.At(r, "detection")});
        }
        LabRun played = RunLab(alone);
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_EQ(ChecksumOf(played.out), runs.At(r, "checksum")) << "run " << id;
        std::string game = runs.At(r, "seed") + " " + runs.At(r, "player");
        if (gameRules) {
            checksums[game] = runs.At(r, "checksum");
        } else {
            EXPECT_NE(checksums[game], runs.At(r, "checksum"))
                << "run " << id << " played by the game's rules";
        }

        Table frames = ReadTable(trace);
        ASSERT_EQ(frames.rows.size(), std::stoul(runs.At(r, "frames")));
        int peak = kGameRules.mosquitoesAtStart;
        for (size_t f = 0; f < frames.rows.size(); f++) {
            peak = std::max(peak, std::stoi(frames.At(f, "total")));
        }
        EXPECT_EQ(runs.At(r, "peak"), std::to_string(peak)) << "run " << id;
        const std::vector<std::string>& last = frames.rows.back();
        for (const char* name : {"births", "bites", "kills", "life", "spray"}) {
            EXPECT_EQ(runs.At(r, name), last[frames.Column(name)]) << "run " << id << ": " << name;
        }
        size_t first = sample;
        for (; sample < samples.rows.size() && samples.At(sample, "run") == id; sample++) {
            size_t f = std::stoul(samples.At(sample, "frame")) - 1;
            ASSERT_LT(f, frames.rows.size());
            for (const char* name :
                 {"wander", "attack", "flee", "lay", "total", "births", "bites", "kills", "life", "spray"}) {
                EXPECT_EQ(samples.At(sample, name), frames.At(f, name))
                    << "run " << id << " frame " << f + 1 << ": " << name;
            }
        }
        ASSERT_GT(sample, first) << "run " << id << " has no samples";
        EXPECT_EQ(samples.At(sample - 1, "frame"), runs.At(r, "frames")) << "the run's last frame is sampled";

        std::map<std::string, int> counted;
        std::string ending;
        std::istringstream lines(ReadText(events));
        for (std::string line; std::getline(lines, line);) {
            size_t from = line.find("\"from\":\"");
            if (from != std::string::npos) {
                std::string a = line.substr(from + 8, line.find('"', from + 8) - from - 8);
                size_t to = line.find("\"to\":\"");
                std::string b = line.substr(to + 6, line.find('"', to + 6) - to - 6);
                counted[a + "_to_" + b]++;
            }
            for (const char* end : {"victory", "game-over"}) {
                if (line.find(std::string("\"event\":\"") + end + "\"") != std::string::npos) {
                    ending = end;
                }
            }
        }
        for (const std::string& name : runs.header) {
            if (name.find("_to_") != std::string::npos) {
                EXPECT_EQ(runs.At(r, name), std::to_string(counted[name])) << "run " << id << ": " << name;
            }
        }
        EXPECT_EQ(runs.At(r, "outcome"), ending.empty() ? "playing" : ending) << "run " << id;
        EXPECT_EQ(runs.At(r, "victory_time").empty(), ending != "victory") << "run " << id;
    }
    EXPECT_EQ(sample, samples.rows.size()) << "samples of no run";
    EXPECT_GT(outcomes["victory"], 0);
    EXPECT_GT(outcomes["game-over"], 0);

    // One cell per radius and player, each over its two seeds
    Table cells = ReadTable(dir.File("out/cells.csv"));
    ASSERT_EQ(cells.rows.size(), 6u);
    EXPECT_EQ(cells.At(0, "detection"), ShortestText(kGameRules.detection));
    EXPECT_EQ(cells.At(0, "player"), "hunter");
    EXPECT_EQ(cells.At(4, "detection"), "0.7");
    EXPECT_EQ(cells.At(4, "player"), "idle");
    EXPECT_EQ(cells.At(0, "runs"), "2");
    double sum = std::stod(runs.At(0, "kills")) + std::stod(runs.At(1, "kills"));
    EXPECT_DOUBLE_EQ(std::stod(cells.At(0, "kills_mean")), sum / 2);
}

// A rule at a bound no float holds (topSpeed 0.01) is played in its runs as a lone run plays it, and its rows
// say so; the game's value is another game
TEST(LabSweep, ARuleAtABoundNoFloatHoldsIsPlayedAsGiven) {
    ScratchDir dir("bound");
    std::string file =
        Write(dir, "bound.sweep", "tavrel-lab sweep 1\nvary topSpeed 0.01 1.5\nplayers hunter\nframes 300\n");
    LabRun sweep = Sweep(file, dir.File("out"));
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    Table runs = ReadTable(dir.File("out/runs.csv"));
    ASSERT_EQ(runs.rows.size(), 2u);
    EXPECT_EQ(runs.At(0, "topSpeed"), "0.01");
    LabRun alone = RunLab({"--headless", "--frames", "300", "--player", "hunter", "--rule", "topSpeed=0.01"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(runs.At(0, "checksum"), ChecksumOf(alone.out));
    EXPECT_NE(runs.At(0, "checksum"), runs.At(1, "checksum")) << "0.01 played as the game's 1.5";
}

// A row varied on and off makes two cells, each played as a lone run plays those rules (--rule row.NAME=off):
// with the bites switched off no run is bitten, with them on the runs are the game's
TEST(LabSweep, ARowVariedOnAndOffRunsBothCells) {
    ScratchDir dir("row");
    std::string file = Write(dir, "row.sweep",
                             "tavrel-lab sweep 1\nvary row.attack-bites on off\nplayers idle\nseeds 1 to 2\n"
                             "frames 900\nstop frames\n");
    LabRun sweep = Sweep(file, dir.File("out"));
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    Table runs = ReadTable(dir.File("out/runs.csv"));
    ASSERT_EQ(runs.rows.size(), 4u);
    for (size_t r = 0; r < runs.rows.size(); r++) {
        bool on = r < 2;
        EXPECT_EQ(runs.At(r, "row.attack-bites"), on ? "on" : "off") << "run " << r + 1;
        Args alone = {"--headless", "--frames", "900", "--seed", runs.At(r, "seed")};
        if (!on) {
            alone.insert(alone.end(), {"--rule", "row.attack-bites=off"});
        }
        LabRun played = RunLab(alone);
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_EQ(ChecksumOf(played.out), runs.At(r, "checksum")) << "run " << r + 1;
        if (on) {
            EXPECT_NE(runs.At(r, "bites"), "0") << "run " << r + 1 << ": the game's rules bit no one";
        } else {
            EXPECT_EQ(runs.At(r, "bites"), "0") << "run " << r + 1;
        }
    }
    Table cells = ReadTable(dir.File("out/cells.csv"));
    ASSERT_EQ(cells.rows.size(), 2u);
    EXPECT_EQ(cells.At(0, "row.attack-bites"), "on");
    EXPECT_EQ(cells.At(1, "row.attack-bites"), "off");
}

// Each run ends at the first frame that meets a stop condition, and says which: the time limit at the frame
// whose clock reaches it, the population cap at the first frame with that many mosquitoes
TEST(LabSweep, RunsEndWhereTheirStopConditionsSay) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "stops.sweep",
                             "tavrel-lab sweep 1\nseeds 1 to 4\nplayers camper idle hunter\n"
                             "frames 30000\nstop time 20 population 12 game-over\n");
    ASSERT_EQ(Sweep(file, dir.File("out")).status, 0);
    Table runs = ReadTable(dir.File("out/runs.csv"));
    std::map<std::string, int> ends;
    for (size_t r = 0; r < runs.rows.size(); r++) {
        const std::string& end = runs.At(r, "end");
        ends[end]++;
        std::string trace = dir.File("trace.csv");
        ASSERT_EQ(RunLab({"--headless", "--frames", runs.At(r, "frames"), "--seed", runs.At(r, "seed"),
                          "--player", runs.At(r, "player"), "--trace", trace})
                      .status,
                  0);
        Table frames = ReadTable(trace);
        for (size_t f = 0; f + 1 < frames.rows.size(); f++) {
            EXPECT_LT(std::stoi(frames.At(f, "total")), 12) << "run " << r + 1 << " went past its cap";
        }
        int last = std::stoi(frames.At(frames.rows.size() - 1, "total"));
        EXPECT_EQ(end == "population", last >= 12) << "run " << r + 1;
        EXPECT_EQ(end == "time", runs.At(r, "frames") == "1200") << "run " << r + 1 << " ended by " << end;
        EXPECT_EQ(runs.At(r, "time"), end == "time" ? "20" : runs.At(r, "time"));
    }
    EXPECT_GT(ends["time"], 0);
    EXPECT_GT(ends["population"], 0);
    EXPECT_EQ(ends["frames"], 0);
}

// Ctrl-C and a kill both stop the sweep midway; resumed with another number of jobs, every file is the
// same to the byte as a sweep run straight through
TEST(LabSweep, StoppedMidwayAndResumedEqualsStraightThrough) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "long.sweep", kLongSweep);
    ASSERT_EQ(Sweep(file, dir.File("whole"), {"--jobs", "6"}).status, 0);
    struct Case {
        int signal;
        int status;  // The sweep's exit status
    };
    for (Case c : {Case{SIGINT, 130}, Case{SIGKILL, 128 + SIGKILL}}) {
        std::string out = dir.File("stopped" + std::to_string(c.signal));
        LabWindowProcess sweep;
        ASSERT_TRUE(sweep.Start({"--sweep", file, "--out", out, "--jobs", "2"}));
        int done = 0;
        for (int wait = 0; wait < 1000 && done < 4; wait++) {
            Pause(0.01);
            done = DoneOf(out);
        }
        ASSERT_GE(done, 4) << "no run finished: " << sweep.Stderr();
        LabRun meanwhile = Sweep(file, out, {"--resume"});
        EXPECT_EQ(meanwhile.status, 1);
        EXPECT_NE(meanwhile.err.find(out + " is in use by another sweep"), std::string::npos)
            << meanwhile.err;
        sweep.SignalGroup(c.signal);
        ASSERT_EQ(sweep.WaitForExit(20), c.status) << sweep.Stderr();
        // Its runs die with it, but on a busy machine some take a while to be scheduled and let go of the
        // lock
        for (int wait = 0; wait < 2000 && kill(-sweep.pid, 0) == 0; wait++) {
            Pause(0.01);
        }
        EXPECT_FALSE(Exists(out + "/cells.csv")) << "the sweep was not stopped midway";
        if (c.signal == SIGKILL) {
            // Killed between counting a run and letting its part go, a sweep leaves that part behind
            std::ofstream(out + "/parts/1.part", std::ios::binary) << "1,counted already\n";
        }
        if (c.signal == SIGINT) {
            EXPECT_NE(sweep.Stderr().find("runs done; the same command with --resume goes on"),
                      std::string::npos)
                << sweep.Stderr();
        }
        LabRun resumed = Sweep(file, out, {"--resume", "--jobs", "3"});
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        ExpectSameDirectory(dir.File("whole"), out);
    }
}

// Shards played apart, by hand, by GNU parallel through its --sshlogin route, or by the Slurm array's script,
// merge into the whole sweep
TEST(LabSweep, ShardsMergedEqualTheWhole) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "small.sweep", kSmallSweep);
    ASSERT_EQ(Sweep(file, dir.File("whole")).status, 0);
    ASSERT_EQ(Sweep(file, dir.File("a"), {"--shard", "1/2"}).status, 0);
    ASSERT_EQ(Sweep(file, dir.File("b"), {"--shard", "2/2", "--jobs", "1"}).status, 0);
    EXPECT_EQ(ReadTable(dir.File("a/runs.csv")).rows.size(), 6u);
    LabRun merged = RunLab({"--merge", dir.File("b"), dir.File("a"), "--out", dir.File("merged")});
    ASSERT_EQ(merged.status, 0) << merged.err;
    ExpectSameDirectory(dir.File("whole"), dir.File("merged"));

    std::string command = "parallel --will-cite -S : '" + LabBinary() + " --sweep " + file + " --out " +
                          dir.path + "/p{} --shard {}/3' ::: 1 2 3";
    ASSERT_EQ(Shell(command), 0) << command;
    LabRun joined =
        RunLab({"--merge", dir.File("p1"), dir.File("p2"), dir.File("p3"), "--out", dir.File("joined")});
    ASSERT_EQ(joined.status, 0) << joined.err;
    ExpectSameDirectory(dir.File("whole"), dir.File("joined"));

    // The Slurm job array's script, run as its two tasks would be
    for (int task = 1; task <= 2; task++) {
        std::string slurm = "SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                            " SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_COUNT=2 TAVREL_LAB=" + LabBinary() +
                            " tools/sweep_slurm.sh " + file + " " + dir.path + "/slurm 2";
        ASSERT_EQ(Shell("cd " TAVREL_SOURCE_DIR " && " + slurm), 0) << slurm;
    }
    LabRun arrayed =
        RunLab({"--merge", dir.File("slurm.1"), dir.File("slurm.2"), "--out", dir.File("arrayed")});
    ASSERT_EQ(arrayed.status, 0) << arrayed.err;
    ExpectSameDirectory(dir.File("whole"), dir.File("arrayed"));
}

// Every run reopened from its row headless plays its row again to the byte; a row whose checksum was edited
// is not the game any more
TEST(LabSweep, ARunReopenedFromItsRowReachesItsChecksum) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "small.sweep", kSmallSweep);
    ASSERT_EQ(Sweep(file, dir.File("out")).status, 0);
    std::string runs = ReadText(dir.File("out/runs.csv"));
    std::istringstream lines(runs);
    std::string line;
    std::getline(lines, line);
    for (int run = 1; std::getline(lines, line); run++) {
        LabRun again = RunLab({"--sweep-run", dir.File("out"), std::to_string(run), "--headless"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out.substr(0, again.out.find('\n')), line);
    }
    runs[runs.rfind(',') + 1] ^= 1;  // The last run's checksum, one digit changed
    std::ofstream(dir.File("out/runs.csv"), std::ios::binary) << runs;
    LabRun edited = RunLab({"--sweep-run", dir.File("out"), "12", "--headless"});
    EXPECT_EQ(edited.status, 1);
    EXPECT_NE(edited.err.find("run 12 no longer plays as"), std::string::npos) << edited.err;
}

// In the window the run replays as a recording of it, checked at every frame: its trace is the headless one's
TEST(LabSweep, ARunReopensInTheWindowBitForBit) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "short.sweep", "tavrel-lab sweep 1\nseeds 8\nplayers hunter\nframes 150\n");
    ASSERT_EQ(Sweep(file, dir.File("out")).status, 0);
    ASSERT_EQ(
        RunLab({"--sweep-run", dir.File("out"), "1", "--headless", "--trace", dir.File("alone.csv")}).status,
        0);
    std::string expected = ReadText(dir.File("alone.csv"));
    LabWindowProcess lab;
    ASSERT_TRUE(lab.Start({"--sweep-run", dir.File("out"), "1", "--trace", dir.File("window.csv")}));
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    // The window writes its trace a row at a time; the replay takes 2.5 s at its recorded rate
    for (int wait = 0; wait < 600 && ReadText(dir.File("window.csv")).size() < expected.size(); wait++) {
        Pause(0.05);
    }
    Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
    Xdo("key Escape");
    EXPECT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    EXPECT_EQ(lab.Stderr().find("diverges"), std::string::npos) << lab.Stderr();
    EXPECT_TRUE(ReadText(dir.File("window.csv")) == expected) << "the window played another game";
}

// A run reopened with --record, headless or in the window, is saved with its rules as a recording that
// replays alone, the sweep gone, to the checksum of the run's row; by the game's rules the same seed and
// player play another game, so the rules are in the file
TEST(LabSweep, AReopenedRunIsRecordedAndReplaysWithoutTheSweep) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "rule.sweep",
                             "tavrel-lab sweep 1\nvary detection " + ShortestText(kGameRules.detection) +
                                 " 0.8\nseeds 8\nplayers hunter\nframes 240\nstop game-over\n");
    ASSERT_EQ(Sweep(file, dir.File("out")).status, 0);
    Table runs = ReadTable(dir.File("out/runs.csv"));
    ASSERT_EQ(runs.rows.size(), 2u);
    ASSERT_EQ(runs.At(1, "detection"), "0.8");
    const std::string& checksum = runs.At(1, "checksum");
    ASSERT_NE(runs.At(0, "checksum"), checksum) << "the wider radius changed nothing";

    std::string headless = dir.File("headless.rec"), window = dir.File("window.rec");
    LabRun reopened = RunLab({"--sweep-run", dir.File("out"), "2", "--headless", "--record", headless});
    ASSERT_EQ(reopened.status, 0) << reopened.err;
    LabWindowProcess lab;
    ASSERT_TRUE(lab.Start({"--sweep-run", dir.File("out"), "2", "--record", window}));
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    // The window writes a frame line at a time; the replay takes 4 s at its recorded rate
    std::string last = "\nf " + runs.At(1, "frames") + " ";
    for (int wait = 0; wait < 600 && ReadText(window).find(last) == std::string::npos; wait++) {
        Pause(0.05);
    }
    Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
    Xdo("key Escape");
    EXPECT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    EXPECT_TRUE(ReadText(window) == ReadText(headless)) << "the window recorded another game";

    fs::remove_all(dir.File("out"));
    for (const std::string& recording : {headless, window}) {
        SCOPED_TRACE(recording);
        LabRun replay = RunLab({"--headless", "--replay", recording});
        EXPECT_EQ(replay.status, 0) << replay.err;
        EXPECT_EQ(ChecksumOf(replay.out), checksum) << replay.out;
        EXPECT_EQ(replay.out.rfind("frames " + runs.At(1, "frames") + " ", 0), 0u) << replay.out;
    }
}

// A reopened run reads the sweep's directory, which a running sweep may be writing: no output may be one of
// its files under any name, nor a new file in it or in parts/, in the window or headless; each is refused
// with status 2 and the sweep's files stay as they were. Into a running sweep, the sweep goes on unharmed
TEST(LabSweep, AReopenedRunWritesOverNoneOfTheSweepsFiles) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "short.sweep", "tavrel-lab sweep 1\nseeds 8\nplayers hunter\nframes 30\n");
    ASSERT_EQ(Sweep(file, dir.File("out")).status, 0);
    std::map<std::string, std::string> before = Contents(dir.File("out"));
    ASSERT_EQ(symlink("out/runs.csv", dir.File("link.csv").c_str()), 0);
    ASSERT_EQ(symlink("out/later.csv", dir.File("ahead.csv").c_str()), 0);
    ASSERT_EQ(link(dir.File("out/samples.csv").c_str(), dir.File("hard.csv").c_str()), 0);
    std::string into = " would write into " + dir.File("out") + ", the directory of the sweep";
    struct Case {
        const char* option;
        std::string path;
        std::string said;
        bool headless;
    };
    const Case cases[] = {
        {"--record", dir.File("out/runs.csv"), into, true},
        {"--record", dir.File("out/sweep.txt"), into, false},
        {"--trace", dir.File("out/samples.csv"), into, true},
        {"--summary", dir.File("out/progress"), into, true},
        {"--trace", dir.File("out/cells.csv"), into, true},
        {"--events", dir.File("out/../out/runs.csv"), into, true},
        {"--trace", dir.File("out/new.csv"), into, true},
        {"--summary", dir.File("link.csv"), into, false},
        {"--trace", dir.File("ahead.csv"), into, true},
        {"--events", dir.File("hard.csv"),
         " would overwrite " + dir.File("out/samples.csv") + ", a file of the sweep the run is reopened from",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.path + (c.headless ? " headless" : " in the window"));
        Args args = {"--sweep-run", dir.File("out"), "1", c.option, c.path};
        if (c.headless) {
            args.push_back("--headless");
        }
        LabRun run = RunLab(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.option + c.said), std::string::npos) << run.err;
        EXPECT_TRUE(Contents(dir.File("out")) == before) << "the sweep's files changed";
    }

    std::string running = Write(dir, "running.sweep", kLongSweep);
    LabWindowProcess sweep;
    ASSERT_TRUE(sweep.Start({"--sweep", running, "--out", dir.File("running"), "--jobs", "2"}));
    for (int wait = 0; wait < 1000 && DoneOf(dir.File("running")) < 1; wait++) {
        Pause(0.01);
    }
    LabRun reopened = RunLab(
        {"--sweep-run", dir.File("running"), "1", "--headless", "--trace", dir.File("running/cells.csv")});
    EXPECT_EQ(reopened.status, 2) << reopened.err;
    EXPECT_EQ(sweep.WaitForExit(60), 0) << sweep.Stderr();
}

// --rules-help lists every rule of the record as a rules file, with the game's value, its range and unit and
// its meaning, so that a sweep file can be written without opening the source; each listed name is one a
// sweep file may vary
TEST(LabSweep, TheRulesAreListedForAPersonWritingASweep) {
    LabRun listed = RunLab({"--rules-help"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    size_t at = 0;
    for (const RuleField& field : kRuleFields) {
        std::string line = std::string("\n") + field.name + " = " + RuleValueText(kGameRules, field) + "\n";
        size_t found = listed.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " is not listed, in the table's order";
        std::string before = listed.out.substr(at, found - at);
        EXPECT_NE(before.find(field.unit), std::string::npos) << field.name << ": no unit";
        EXPECT_NE(before.find(field.meaning), std::string::npos) << field.name << ": no meaning";
        at = found + line.size() - 1;
    }
}

// The installed lab runs from the game's data directory: a sweep's relative names are the user's directory's
TEST(LabSweep, RelativeNamesAreTheUsersDirectorys) {
    ScratchDir dir("sweep");
    Write(dir, "small.sweep", kSmallSweep);
    std::string lab =
        std::string("cd " TAVREL_SOURCE_DIR " && TAVREL_LAB_USER_DIR=") + dir.path + " " + LabBinary();
    ASSERT_EQ(Shell(lab + " --sweep small.sweep --out half --shard 1/1 2>/dev/null"), 0);
    ASSERT_EQ(Shell(lab + " --merge half --out whole 2>/dev/null"), 0);
    ASSERT_EQ(Shell(lab + " --sweep-run whole 3 --headless >/dev/null"), 0);
    EXPECT_TRUE(Exists(dir.File("half/runs.csv")));
    ExpectSameDirectory(dir.File("half"), dir.File("whole"));
}

// A bad sweep file: its name, the line and the reason, exit status 1, and nothing made
TEST(LabSweep, BadSweepFilesAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* said;  // After "FILE:"
    };
    const Case cases[] = {
        {"", "1: not a sweep file"},
        {"seeds 1\n", "1: not a sweep file"},
        {"tavrel-lab sweep 2\nframes 10\n", "1: sweep format version 2; this lab reads version 1"},
        {"tavrel-lab sweep 1\n", "1: no frame limit: every sweep needs 'frames N'"},
        {"tavrel-lab sweep 1\nframes 10\nframez 3\n", "3: unknown setting 'framez'"},
        {"tavrel-lab sweep 1\nframes 10\nframes 20\n", "3: frames given twice (first on line 2)"},
        {"tavrel-lab sweep 1\nframes 0\n", "2: frames takes a whole number from 1 to"},
        {"tavrel-lab sweep 1\nframes 1e3\n", "2: frames takes a whole number"},
        {"tavrel-lab sweep 1\nframes 10\nfps -5\n", "3: fps takes a whole number from 1"},
        {"tavrel-lab sweep 1\nframes 10\nseeds 9 to 3\n", "3: the seeds from 9 to 3 are none"},
        {"tavrel-lab sweep 1\nframes 10\nseeds 4294967296\n", "3: seeds reads: seeds FIRST to LAST"},
        {"tavrel-lab sweep 1\nframes 10\nseeds 1 to 3\nrepetitions 4\n",
         "4: repetitions and a range of seeds"},
        {"tavrel-lab sweep 1\nframes 10\nseeds 4294967295\nrepetitions 2\n",
         "4: the seeds run past 4294967295"},
        {"tavrel-lab sweep 1\nframes 10\nplayers hunter sniper\n", "3: no player named 'sniper'"},
        {"tavrel-lab sweep 1\nframes 10\nplayers camper camper\n", "3: the player camper is named twice"},
        {"tavrel-lab sweep 1\nframes 10\nplayers\n", "3: players needs at least one"},
        {"tavrel-lab sweep 1\nframes 10\nstop sunrise\n", "3: unknown stop condition 'sunrise'"},
        {"tavrel-lab sweep 1\nframes 10\nstop time 0\n", "3: stop time takes seconds of game, more than 0"},
        {"tavrel-lab sweep 1\nframes 10\nstop population\n", "3: stop population takes a count"},
        {"tavrel-lab sweep 1\nframes 10\nstop victory\nstop frames\n",
         "4: stop frames means the frame limit alone"},
        {"tavrel-lab sweep 1\nframes 10\nsample every 0 total\n", "3: sample reads: sample every K METRIC"},
        {"tavrel-lab sweep 1\nframes 10\nsample every 5\n", "3: sample reads"},
        {"tavrel-lab sweep 1\nframes 10\nsample every 5 total mood\n", "3: unknown metric 'mood'"},
        {"tavrel-lab sweep 1\nframes 10\nsample every 5 flee states\n", "3: the metric flee is named twice"},
        {"tavrel-lab sweep 1\nframes 10\nsample every 5 total\nsample every 9 life\n",
         "4: sample given twice"},
        {"tavrel-lab sweep 1\nsample every 1 total\nframes 2000000\n",
         "2: sampling every 1 of 2000000 frames is more"},
        {"tavrel-lab sweep 1\nframes 10\nvary\n", "3: vary needs a rule and its values"},
        {"tavrel-lab sweep 1\nframes 10\nvary moon-phase 1 2\n", "3: 'moon-phase' is no rule of the game"},
        {"tavrel-lab sweep 1\nframes 10\nvary row.lay-waits on off\n",
         "3: 'row.lay-waits' is no rule of the game"},
        {"tavrel-lab sweep 1\nframes 10\nvary row.attack-bites on 0\n",
         "3: row.attack-bites=0: a row is on or off"},
        {"tavrel-lab sweep 1\nframes 10\nvary row.attack-bites off off\n",
         "3: row.attack-bites takes the value off twice"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection 0.2 x\n", "3: detection=x: not a number"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection from 0.2 to x step 0.1\n", "3: 'x' is not a number"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection nan\n", "3: detection=nan: not a number"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection 1e9\n", "3: detection=1e9: a number from "},
        {"tavrel-lab sweep 1\nframes 10\nvary detection -1\n", "3: detection=-1: a number from "},
        {"tavrel-lab sweep 1\nframes 10\nvary detection from 3 to 5 step 1\n",
         "3: detection=5: a number from "},
        {"tavrel-lab sweep 1\nframes 10\nvary mosquitoesAtStart 2.5\n",
         "3: mosquitoesAtStart=2.5: a whole number from"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection 0.3 0.30000001\n",
         "3: detection takes the value 0.3 twice"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection 0.3\nvary detection 0.5\n",
         "4: detection is varied twice"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection from 0.2 to 0.8\n",
         "3: a range reads: vary RULE from"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection from 0.2 to 0.8 step 0\n",
         "3: the range from 0.2 to 0.8 never"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection from 0.8 to 0.2 step 0.1\n",
         "3: the range from 0.8 to 0.2"},
        {"tavrel-lab sweep 1\nframes 10\nvary detection from 0 to 1 step 1e-5\n",
         "3: the range has more than"},
        {"tavrel-lab sweep 1\nframes 10\nseeds 0 to 4000000\nplayers idle hunter camper\n",
         "4: the sweep has 12000003 runs, more than 10000000"},
        {"tavrel-lab sweep 1\nframes 10\nseeds 1 NUL 2\n", "3: not a text file"},
        {"tavrel-lab sweep 1\nframes 10\n# a comment\n\n   \nseeds 1 # one seed\nfps\n",
         "7: fps takes a whole number"},
    };
    ScratchDir dir("sweep");
    int n = 0;
    for (const Case& c : cases) {
        std::string text = c.text;
        if (size_t nul = text.find("NUL"); nul != std::string::npos) {
            text[nul] = '\0';
            text.erase(nul + 1, 2);
        }
        std::string name = "bad";
        name += std::to_string(n++);
        name += ".sweep";
        std::string file = Write(dir, name, text);
        std::string out = dir.File("out");
        LabRun run = Sweep(file, out);
        EXPECT_EQ(run.status, 1) << c.text;
        EXPECT_EQ(run.err.rfind("tavrel-lab: " + file + ":" + c.said, 0), 0u)
            << c.text << "\nsaid: " << run.err;
        EXPECT_FALSE(Exists(out)) << c.text << ": something was made";
    }
}

// Directories that hold something else, and merges of parts that do not make one sweep: refused, and
// nothing of theirs is touched
TEST(LabSweep, ForeignDirectoriesAndMismatchedShardsAreRefused) {
    ScratchDir dir("sweep");
    std::string file = Write(dir, "small.sweep", kSmallSweep);
    std::string other = Write(dir, "other.sweep", std::string(kSmallSweep) + "fps 30\n");
    ASSERT_EQ(Sweep(file, dir.File("whole")).status, 0);
    ASSERT_EQ(Sweep(file, dir.File("s1"), {"--shard", "1/2"}).status, 0);
    ASSERT_EQ(Sweep(file, dir.File("s2"), {"--shard", "2/2"}).status, 0);
    ASSERT_EQ(Sweep(other, dir.File("o2"), {"--shard", "2/2"}).status, 0);
    ASSERT_EQ(Sweep(file, dir.File("t1"), {"--shard", "1/3"}).status, 0);
    fs::create_directory(dir.File("unfinished"));
    for (const char* name : {"sweep.txt", "progress", "samples.csv", "runs.csv"}) {
        fs::copy_file(dir.File(std::string("s2/") + name), dir.File(std::string("unfinished/") + name));
    }
    std::string progress = ReadText(dir.File("unfinished/progress"));
    progress.replace(progress.find("done 6"), 6, "done 5");
    std::ofstream(dir.File("unfinished/progress"), std::ios::binary) << progress;
    fs::create_directory(dir.File("notes"));
    Write(dir, "notes/mine.txt", "a person's file\n");
    std::map<std::string, std::string> before = Contents(dir.File("whole"));

    struct Case {
        Args args;
        const char* said;
    };
    const Case cases[] = {
        {{"--sweep", file, "--out", dir.File("whole")}, "holds a sweep already: --resume"},
        {{"--sweep", other, "--out", dir.File("whole"), "--resume"},
         "holds another sweep: its sweep.txt differs"},
        {{"--sweep", file, "--out", dir.File("whole"), "--resume", "--shard", "1/2"},
         "holds shard 1/1 of the sweep, not 1/2"},
        {{"--sweep", file, "--out", dir.File("notes")}, "holds other files"},
        {{"--sweep", file, "--out", dir.File("notes"), "--resume"}, "holds no sweep to resume"},
        {{"--sweep", file, "--out", dir.File("notes/mine.txt")}, "is not a directory"},
        {{"--merge", dir.File("s1"), "--out", dir.File("m")}, "shard 2/2 is missing"},
        {{"--merge", dir.File("s1"), dir.File("o2"), "--out", dir.File("m")}, "holds another sweep than"},
        {{"--merge", dir.File("s1"), dir.File("t1"), "--out", dir.File("m")}, "is a shard of 3 parts"},
        {{"--merge", dir.File("s1"), dir.File("s1"), "--out", dir.File("m")}, "are both shard 1/2"},
        {{"--merge", dir.File("s1"), dir.File("unfinished"), "--out", dir.File("m")},
         "holds 5 of its 6 runs: finish it with --resume first"},
        {{"--merge", dir.File("s1"), dir.File("notes"), "--out", dir.File("m")}, "holds no sweep"},
        {{"--merge", dir.File("s1"), dir.File("s2"), "--out", dir.File("notes")}, "holds other files"},
    };
    for (const Case& c : cases) {
        LabRun run = RunLab(c.args);
        EXPECT_EQ(run.status, 1) << c.args[1] << " " << c.args[3];
        EXPECT_NE(run.err.find(c.said), std::string::npos) << "said: " << run.err;
    }
    EXPECT_FALSE(Exists(dir.File("m")));
    EXPECT_EQ(Contents(dir.File("notes")).size(), 1u);
    EXPECT_TRUE(Contents(dir.File("whole")) == before);
}

// Options that do not go with a sweep, a merge or a reopened run: the reason, the usage, status 2
TEST(LabSweep, OptionsThatDoNotGoTogether) {
    struct Case {
        Args args;
        const char* said;
    };
    const Case cases[] = {
        {{"--sweep", "s.sweep"}, "--sweep needs --out DIR"},
        {{"--sweep", "s.sweep", "--out", "d", "--seed", "3"}, "--sweep takes its games from the sweep file"},
        {{"--sweep", "s.sweep", "--out", "d", "--headless"}, "--sweep takes its games from the sweep file"},
        {{"--sweep", "s.sweep", "--out", "d", "--jobs", "0"}, "--jobs takes a whole number from 1"},
        {{"--sweep", "s.sweep", "--out", "d", "--shard", "3/2"}, "--shard takes K/N, 1 <= K <= N, not '3/2'"},
        {{"--sweep", "s.sweep", "--out", "d", "--shard", "1"}, "--shard takes K/N"},
        {{"--sweep", "s.sweep", "--out", "d", "--shard", "0/2"}, "--shard takes K/N"},
        {{"--jobs", "4"}, "--jobs, --resume and --shard go with --sweep"},
        {{"--out", "d"}, "--out goes with --sweep or --merge"},
        {{"--merge", "--out", "d"}, "--merge needs the shards' directories"},
        {{"--merge", "a", "b"}, "--merge needs --out DIR"},
        {{"--merge", "a", "--out", "d", "--jobs", "2"}, "--merge goes with --out alone"},
        {{"--merge", "a", "--sweep", "s", "--out", "d"}, "--sweep and --merge go one at a time"},
        {{"--sweep-run", "d"}, "--sweep-run needs a value"},
        {{"--sweep-run", "d", "x"}, "--sweep-run takes a whole number from 1"},
        {{"--sweep-run", "d", "2", "--seed", "4"}, "--sweep-run takes its rules, seed, player"},
        {{"--sweep-run", "d", "2", "--headless", "--frames", "9"},
         "--sweep-run takes its rules, seed, player"},
        {{"--sweep-run", "d", "2", "--fps", "30"}, "--sweep-run takes its rules, seed, player"},
        {{"--sweep-run", "d", "2", "--headless", "--player", "idle"},
         "--sweep-run takes its rules, seed, player"},
        {{"--sweep-run", "d", "2", "--replay", "r"}, "--sweep-run takes its rules, seed, player"},
        {{"--sweep-run", "d", "2", "--headless", "--record", "r", "--replay", "r"},
         "--sweep-run takes its rules, seed, player"},
        {{"--sweep-run", "d", "2", "--rules", "what.rules"}, "--sweep-run takes its rules, seed, player"},
        {{"--sweep-run", "d", "2", "--rule", "detection=0.5"}, "--sweep-run takes its rules, seed, player"},
        {{"--sweep", "s.sweep", "--out", "d", "--rule", "detection=0.5"},
         "--sweep takes its games from the sweep"},
        {{"--rules-help", "--headless"}, "--rules-help goes alone"},
        {{"--sweep", "s.sweep", "--out", "d", "--summary", "s.json"},
         "--sweep takes its games from the sweep"},
    };
    for (const Case& c : cases) {
        LabRun run = RunLab(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0];
        EXPECT_NE(run.err.find(c.said), std::string::npos) << "said: " << run.err;
        EXPECT_NE(run.err.find("usage: tavrel-lab"), std::string::npos);
    }
}

}  // namespace
