// lab_heat_test.cpp -- a sweep's heat map through the real tavrel-lab: in the window (Xvfb, real clicks) a
// cell lists the runs of its combination and a run's Replay plays it to its row's checksum; the page shows
// every cell's value, in its place on the colour scale, and links it to exactly its runs; bad directories,
// figures and options are refused with nothing in the sweep's directory changed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sweeps/sweep_play.h"
#include "tests/lab/lab_process.h"
#include "tests/lab/sweep_fixture.h"
#include "tests/support/json_read.h"

namespace {

namespace fs = std::filesystem;

// Two rules over two and three values, two players, two seeds: 24 runs, the hunter's kills and time to win
// differing from cell to cell, the idle player's never won; five seconds of game each for the window, which
// replays a run at its recorded rate, a minute for the page
std::string HeatSweep(int frames) {
    return "tavrel-lab sweep 1\nvary detection 0.3 0.6\nvary sprayReach 0.2 0.3 0.4\nseeds 1 to 2\n"
           "players hunter idle\nframes " +
           std::to_string(frames) + "\nstop victory game-over\n";
}

// runs.csv as rows of named cells
struct Runs {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string At(size_t row, const std::string& name) const {
        size_t c = static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
        return c < rows[row].size() ? rows[row][c] : "";
    }
    // The runs of one combination of values and a player, by id
    std::set<int> Of(const std::string& detection, const std::string& reach,
                     const std::string& player) const {
        std::set<int> ids;
        for (size_t r = 0; r < rows.size(); r++) {
            if (At(r, "detection") == detection && At(r, "sprayReach") == reach &&
                At(r, "player") == player) {
                ids.insert(std::stoi(At(r, "run")));
            }
        }
        return ids;
    }
};

Runs ReadRuns(const std::string& dir) {
    Runs runs;
    std::istringstream lines(ReadText(dir + "/runs.csv"));
    std::string line;
    std::getline(lines, line);
    runs.header = CsvCells(line);
    while (std::getline(lines, line)) {
        runs.rows.push_back(CsvCells(line));
    }
    return runs;
}

std::string MadeSweep(const ScratchDir& dir, int frames = 300) {
    std::string out = dir.File("heat");
    EXPECT_EQ(Sweep(Write(dir, "heat.sweep", HeatSweep(frames)), out).status, 0);
    return out;
}

// --- In the window ---------------------------------------------------------------------------------------

struct Place {
    int x = 0, y = 0, w = 0, h = 0;
};

// The places the lab last told for cells ('c') or runs ('r') in its standard output, from byte `from` on
std::map<int, Place> PlacesTold(const std::string& out, const char* kind, size_t from = 0) {
    std::map<int, Place> places;
    std::istringstream lines(out.substr(std::min(from, out.size())));
    std::string line;
    std::string prefix = std::string("place ") + kind + " ";
    while (std::getline(lines, line)) {
        Place p;
        int id = 0;
        if (line.rfind(prefix, 0) == 0 &&
            std::sscanf(line.c_str() + prefix.size(), "%d %d %d %d %d", &id, &p.x, &p.y, &p.w, &p.h) == 5) {
            places[id] = p;
        }
    }
    return places;
}

void ClickAt(unsigned long window, const Place& p) {
    Xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(p.x + p.w / 2) + " " +
        std::to_string(p.y + p.h / 2));
    Pause(0.1);
    Xdo("mousedown 1");
    Pause(0.1);
    Xdo("mouseup 1");
    // The panel takes the release in a pass of its own, with the pointer still over what was clicked
    Pause(0.3);
}

// Polls the lab's standard output until `done` holds of it, for `seconds` at most
template <typename Done> bool WaitForOutput(const LabWindowProcess& lab, Done done, double seconds = 20) {
    for (int tries = 0; tries < seconds * 20; tries++) {
        if (done(lab.Stdout())) {
            return true;
        }
        Pause(0.05);
    }
    return false;
}

// The lab tells where it drew each cell and run button (TAVREL_LAB_PLACES), and checks that every text of
// its panel fits (TAVREL_LAB_CHECK_FIT, every section open); the clicks are real
TEST(SweepHeat, ACellListsItsRunsAndARunReplaysInTheWindowToItsRow) {
    ScratchDir dir("heat");
    std::string out = MadeSweep(dir);
    Runs runs = ReadRuns(out);
    ASSERT_EQ(runs.rows.size(), 24u);
    std::map<std::string, std::string> before = Contents(out);
    // The cell of detection 0.6, sprayReach 0.3 and the hunter: the fifth combination, its first player
    constexpr int kCell = (1 * 3 + 1) * 2 + 0;
    std::set<int> expected = runs.Of("0.6", "0.3", "hunter");
    ASSERT_EQ(expected.size(), 2u);

    setenv("TAVREL_LAB_PLACES", "1", 1);
    setenv("TAVREL_LAB_CHECK_FIT", "1", 1);
    LabWindowProcess lab;
    bool started = lab.Start({"--sweep-view", out, "--metric", "kills"});
    unsetenv("TAVREL_LAB_PLACES");
    unsetenv("TAVREL_LAB_CHECK_FIT");
    ASSERT_TRUE(started);
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    // Where the cells stand once the window has its size: nothing more told for a second
    std::string told;
    for (int tries = 0, same = 0; tries < 100 && same < 4; tries++) {
        Pause(0.25);
        std::string now = lab.Stdout();
        same = now == told && PlacesTold(now, "cell").size() == 12 ? same + 1 : 0;
        told = now;
    }
    std::map<int, Place> cells = PlacesTold(told, "cell");
    ASSERT_EQ(cells.size(), 12u) << lab.Stdout();
    EXPECT_EQ(PlacesTold(lab.Stdout(), "run").count(*expected.begin()), 0u) << "listed before the click";

    size_t from = lab.Stdout().size();
    ClickAt(lab.window, cells[kCell]);
    std::set<int> listed;
    WaitForOutput(lab, [&](const std::string& text) {
        listed.clear();
        for (const auto& [id, place] : PlacesTold(text, "run", from)) {
            listed.insert(id);
        }
        return listed.size() >= expected.size();
    });
    EXPECT_EQ(listed, expected) << "the cell clicked listed other runs than its combination's";

    // The cell compared with the one of the wider spray reach, picked by its button, then the other cell and
    // its button: the report the panel shows, also on stdout, is --compare-cells' own
    auto button = [&](int id, size_t after) {
        std::map<int, Place> told;
        WaitForOutput(lab, [&](const std::string& text) {
            told = PlacesTold(text, "button", after);
            return told.count(id) == 1;
        });
        return told[id];
    };
    size_t picking = lab.Stdout().size();
    ClickAt(lab.window, button(1, 0));
    ClickAt(lab.window, cells[kCell + 2]);
    ClickAt(lab.window, button(2, picking));
    LabRun direct = RunLab({"--compare-cells", out, std::to_string(kCell + 1), std::to_string(kCell + 3)});
    ASSERT_EQ(direct.status, 0) << direct.err;
    ASSERT_TRUE(WaitForOutput(
        lab, [&](const std::string& text) { return text.find(direct.out) != std::string::npos; }, 30))
        << "the lab's report:\n"
        << lab.Stdout() << "\nthe command's:\n"
        << direct.out;
    ClickAt(lab.window, cells[kCell]);
    Pause(0.5);

    // The second run's Replay: the lab starts again on it and replays it to the end
    int run = *expected.rbegin();
    std::map<int, Place> buttons = PlacesTold(lab.Stdout(), "run", from);
    ASSERT_EQ(buttons.count(run), 1u);
    ClickAt(lab.window, buttons[run]);
    std::string said = "run " + std::to_string(run) + " of " + out + " replayed in the window to frame ";
    ASSERT_TRUE(WaitForOutput(
        lab, [&](const std::string& text) { return text.find(said) != std::string::npos; }, 40))
        << lab.Stdout() << lab.Stderr();
    std::string text = lab.Stdout();
    std::string ending = text.substr(text.find(said) + said.size());
    ending = ending.substr(0, ending.find('\n'));
    EXPECT_EQ(ending, runs.At(static_cast<size_t>(run - 1), "frames") + ": world " +
                          runs.At(static_cast<size_t>(run - 1), "checksum"));
    // Reopened, the lab tells its cells' places anew, and lists the run's cell's runs
    size_t reopened = text.find("place cell 0 ", from);
    ASSERT_NE(reopened, std::string::npos) << "the run was not reopened";
    EXPECT_EQ(PlacesTold(text, "run", reopened).count(*expected.begin()), 1u);
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
    Xdo("key Escape");
    EXPECT_EQ(lab.WaitForExit(), 0) << "a text did not fit, or the lab failed: " << lab.Stderr();
    EXPECT_TRUE(Contents(out) == before) << "the sweep's directory changed";
}

// --- The page ----------------------------------------------------------------------------------------------

struct PageCell {
    std::string value, text, colour, link;
};

std::map<int, PageCell> PageCells(const std::string& page) {
    std::map<int, PageCell> cells;
    std::regex cell("<td class=\"cell\" id=\"cell-(\\d+)\" data-value=\"([^\"]*)\" "
                    "style=\"background:(#[0-9a-f]{6})\"[^>]*>"
                    "<a href=\"#(runs-\\d+)\"[^>]*>([^<]*)</a></td>");
    for (std::sregex_iterator m(page.begin(), page.end(), cell), end; m != end; ++m) {
        cells[std::stoi((*m)[1])] = PageCell{(*m)[2], (*m)[5], (*m)[3], (*m)[4]};
    }
    return cells;
}

// The run ids a cell's section of the page lists
std::set<int> PageRuns(const std::string& page, const std::string& section) {
    std::set<int> ids;
    size_t at = page.find("<section class=\"runs\" id=\"" + section + "\">");
    if (at == std::string::npos) {
        return ids;
    }
    std::string rows = page.substr(at, page.find("</section>", at) - at);
    std::regex run("<tr id=\"run-(\\d+)\">");
    for (std::sregex_iterator m(rows.begin(), rows.end(), run), end; m != end; ++m) {
        ids.insert(std::stoi((*m)[1]));
    }
    return ids;
}

std::string FourDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// Each cell of the page holds the mean of its combination's runs, worked out here from runs.csv; the highest
// and lowest stand at the two ends of gnuplot's palette (purple #8000ff and red #ff0000), a cell no run
// reached is "none"; each links to the rows of exactly its runs. Run again, the page replaces its own file.
TEST(SweepHeat, ThePageShowsEachCellsValueAndLinksItsRuns) {
    ScratchDir dir("heat");
    std::string out = MadeSweep(dir, 3600);
    Runs runs = ReadRuns(out);
    std::map<std::string, std::string> before = Contents(out);
    const std::string detections[] = {"0.3", "0.6"}, reaches[] = {"0.2", "0.3", "0.4"};
    const std::string players[] = {"hunter", "idle"};
    for (const char* metric : {"kills", "victory_time", "victories"}) {
        SCOPED_TRACE(metric);
        std::string path = dir.File(std::string(metric) + ".html");
        for (int round = 0; round < 2; round++) {
            LabRun made = RunLab({"--sweep-page", out, "--metric", metric, "--out", path});
            ASSERT_EQ(made.status, 0) << made.err;
        }
        std::string page = ReadText(path);
        std::map<int, PageCell> cells = PageCells(page);
        ASSERT_EQ(cells.size(), 12u);
        double low = INFINITY, high = -INFINITY;
        int lowest = -1, highest = -1;
        for (int d = 0; d < 2; d++) {
            for (int r = 0; r < 3; r++) {
                for (int p = 0; p < 2; p++) {
                    int id = (d * 3 + r) * 2 + p + 1;  // Numbered from 1, as cells.csv's rows
                    std::set<int> of = runs.Of(detections[d], reaches[r], players[p]);
                    std::vector<double> values;
                    for (int run : of) {
                        std::string v = runs.At(static_cast<size_t>(run - 1),
                                                metric == std::string("victories") ? "outcome" : metric);
                        if (metric == std::string("victories")) {
                            values.push_back(v == "victory" ? 1.0 : 0.0);
                        } else if (!v.empty()) {
                            values.push_back(std::stod(v));
                        }
                    }
                    const PageCell& cell = cells[id];
                    EXPECT_EQ(PageRuns(page, cell.link), of) << "cell " << id;
                    if (values.empty()) {
                        EXPECT_EQ(cell.text, "none") << "cell " << id;
                        EXPECT_EQ(cell.value, "") << "cell " << id;
                        continue;
                    }
                    double sum = 0.0;
                    for (double v : values) {
                        sum += v;
                    }
                    double mean =
                        metric == std::string("victories") ? sum : sum / static_cast<double>(values.size());
                    EXPECT_NEAR(std::stod(cell.value), mean, 1e-9 * std::max(1.0, std::fabs(mean)))
                        << "cell " << id;
                    EXPECT_EQ(cell.text, FourDigits(mean)) << "cell " << id;
                    if (mean < low) {
                        low = mean;
                        lowest = id;
                    }
                    if (mean > high) {
                        high = mean;
                        highest = id;
                    }
                }
            }
        }
        ASSERT_GE(lowest, 0);
        ASSERT_LT(low, high) << "every cell has one value: nothing to tell the scale by";
        EXPECT_EQ(cells[lowest].colour, "#8000ff");
        EXPECT_EQ(cells[highest].colour, "#ff0000");
    }
    EXPECT_TRUE(Contents(out) == before) << "the page changed the sweep's directory";
}

// --- Two cells compared ----------------------------------------------------------------------------------

bool SameJson(const Json& a, const Json& b) {
    if (a.kind != b.kind || a.truth != b.truth || a.text != b.text || a.items.size() != b.items.size() ||
        a.members.size() != b.members.size()) {
        return false;
    }
    for (size_t i = 0; i < a.items.size(); i++) {
        if (!SameJson(a.items[i], b.items[i])) {
            return false;
        }
    }
    for (const auto& [name, value] : a.members) {
        if (b.members.count(name) == 0 || !SameJson(value, b.members.at(name))) {
            return false;
        }
    }
    return true;
}

Json ReadOut(const LabRun& run) {
    Json read;
    std::string error;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadJson(run.out, &read, &error)) << error << "\n" << run.out;
    return read;
}

// Two cells that differ by the spray's reach, and a cell against itself, compared by --compare-cells: for
// each seed the comparison is the one the two runs of that seed (found here by their rows' rules, player and
// seed) make reopened from their rows, recorded, and compared directly with --compare
TEST(SweepHeat, TwoCellsComparedSeedBySeedAsTheirRunsReopened) {
    ScratchDir dir("heat");
    std::string out = MadeSweep(dir);
    Runs runs = ReadRuns(out);
    std::map<std::string, std::string> before = Contents(out);
    struct Pair {
        int a, b;  // Cells, from 1
        std::string detection, reachA, reachB;
    } pairs[] = {{9, 11, "0.6", "0.3", "0.4"}, {3, 3, "0.3", "0.3", "0.3"}};
    for (const Pair& pair : pairs) {
        SCOPED_TRACE("cells " + std::to_string(pair.a) + " and " + std::to_string(pair.b));
        Json cells = ReadOut(
            RunLab({"--compare-cells", out, std::to_string(pair.a), std::to_string(pair.b), "--json"}));
        std::set<int> a = runs.Of(pair.detection, pair.reachA, "hunter");
        std::set<int> b = runs.Of(pair.detection, pair.reachB, "hunter");
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(cells["pairs"].items.size(), 2u);
        size_t k = 0;
        for (auto ra = a.begin(), rb = b.begin(); ra != a.end() && rb != b.end(); ++ra, ++rb, ++k) {
            std::string seed = runs.At(static_cast<size_t>(*ra - 1), "seed");
            ASSERT_EQ(seed, runs.At(static_cast<size_t>(*rb - 1), "seed"));
            std::string recordings[2] = {dir.File("a.rec"), dir.File("b.rec")};
            int ids[2] = {*ra, *rb};
            for (int side = 0; side < 2; side++) {
                LabRun reopened = RunLab({"--sweep-run", out, std::to_string(ids[side]), "--headless",
                                          "--record", recordings[side]});
                ASSERT_EQ(reopened.status, 0) << reopened.err;
            }
            Json direct = ReadOut(RunLab({"--compare", recordings[0], recordings[1], "--json"}));
            const Json& paired = cells["pairs"][k];
            EXPECT_EQ(paired["seed"].text, seed);
            EXPECT_TRUE(SameJson(paired["comparison"], direct["pairs"][0]["comparison"]))
                << "seed " << seed << ": runs " << *ra << " and " << *rb << "\n"
                << cells.text;
            EXPECT_EQ(pair.a == pair.b, paired["comparison"]["worlds_part"].kind == Json::NUL);
            for (const std::string& recording : recordings) {
                std::remove(recording.c_str());
            }
        }
    }
    EXPECT_TRUE(Contents(out) == before) << "the comparison changed the sweep's directory";
}

// --- Refused -----------------------------------------------------------------------------------------------

// Each bad directory, figure or option is said, with the status, and leaves every file as it was
TEST(SweepHeat, BadDirectoriesFiguresAndOptionsAreRefused) {
    ScratchDir dir("heat");
    std::string out = MadeSweep(dir);
    // Copies, each broken one way
    auto copy = [&](const std::string& name) {
        fs::copy(out, dir.File(name), fs::copy_options::recursive);
        return dir.File(name);
    };
    std::string unfinished = copy("unfinished");
    fs::remove(unfinished + "/cells.csv");
    std::string edited = copy("edited");
    std::string runs = ReadText(edited + "/runs.csv");
    runs.replace(runs.find("\n3,0.3,"), 7, "\n3,0.4,");
    std::ofstream(edited + "/runs.csv", std::ios::binary) << runs;
    std::string cut = copy("cut");
    std::string cells = ReadText(cut + "/cells.csv");
    std::ofstream(cut + "/cells.csv", std::ios::binary)
        << cells.substr(0, cells.rfind('\n', cells.size() - 2) + 1);
    std::string three = dir.File("three");
    ASSERT_EQ(Sweep(Write(dir, "three.sweep",
                          "tavrel-lab sweep 1\nvary detection 0.3 0.5\nvary sprayReach 0.2 0.3\n"
                          "vary biteRange 0.1 0.2\nframes 30\n"),
                    three)
                  .status,
              0);
    std::string notPage = Write(dir, "notes.html", "my own notes\n");
    std::vector<std::string> dirs = {out, unfinished, edited, cut, three};
    std::map<std::string, std::map<std::string, std::string>> kept;
    for (const std::string& d : dirs) {
        kept[d] = Contents(d);
    }
    std::string page = dir.File("page.html");
    struct Case {
        Args args;
        int status;
        std::string says;
    } cases[] = {
        {{"--sweep-page", dir.File("nowhere"), "--out", page}, 1, "holds no sweep"},
        {{"--sweep-page", unfinished, "--out", page}, 1, "no cells.csv: the sweep is not finished"},
        {{"--sweep-page", edited, "--out", page}, 1, "runs.csv: row 3 is not the run the sweep wrote there"},
        {{"--sweep-page", cut, "--out", page}, 1, "holds 11 cells of the sweep's 12"},
        {{"--sweep-page", three, "--out", page}, 1, "varies 3 rules; a heat map is drawn over one"},
        {{"--sweep-page", out, "--metric", "speed", "--out", page},
         1,
         "no figure 'speed' in a sweep; the figures:"},
        {{"--sweep-page", out, "--out", notPage},
         1,
         "is there and is no sweep page, so it is not written over"},
        {{"--sweep-page", out, "--out", out + "/runs.csv"}, 1, "is no sweep page"},
        {{"--sweep-view", unfinished}, 1, "no cells.csv"},
        {{"--sweep-view", out, "--metric", "speed"}, 1, "no figure 'speed'"},
        {{"--sweep-run", out, "1", "--metric", "speed"}, 1, "no figure 'speed'"},
        {{"--sweep-page", out}, 2, "--sweep-page needs --out PAGE.html"},
        {{"--sweep-page", out, "--out", page, "--seed", "3"},
         2,
         "--sweep-page goes with --metric and --out alone"},
        {{"--sweep-view", out, "--headless"}, 2, "--sweep-view opens the sweep's runs in the window"},
        {{"--sweep-view", out, "--record", dir.File("r.rec")}, 2, "it goes with --metric alone"},
        {{"--metric", "kills"},
         2,
         "--metric goes with --sweep-view, --sweep-page, or --sweep-run in the window"},
        {{"--sweep-run", out, "1", "--headless", "--metric", "kills"}, 2, "--metric goes with"},
        {{"--sweep-page", out, "--out", page, "--json"}, 2, "--json go with --compare"},
        {{"--compare-cells", out, "1", "2", "--metric", "kills"}, 2, "--metric goes with"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        SCOPED_TRACE(line);
        LabRun run = RunLab(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(page));
    }
    EXPECT_EQ(ReadText(notPage), "my own notes\n");
    for (const std::string& d : dirs) {
        EXPECT_TRUE(Contents(d) == kept[d]) << d << " changed";
    }
}

}  // namespace
