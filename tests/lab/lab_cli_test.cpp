// lab_cli_test.cpp -- the real tavrel-lab from the command line: headless runs are byte-for-byte the same
// for the same seed and script, a recording replays to the same trace, and bad input of every kind is
// answered as it must be (usage and 2 for options; file, line and reason and 1 for a replay file, with
// nothing played; an unwritable output before anything runs; a divergence at its frame); and no run loses a
// file, whatever names, devices, pipes, signals or full disks it meets.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lab/lab_process.h"
#include "tests/support/json_read.h"
#include "world/rules.h"

namespace {

using Args = std::vector<std::string>;

using Files = ScratchFiles;

// Counts newline characters, so a last line without one is not counted and an empty text gives 0.
// The exact counts in the tests below therefore also show that the file ends in a newline.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

// Same seed and player: the same trace and events to the byte; another seed: another game
TEST(LabCli, HeadlessRunsAreByteForByteReproducible) {
    // Three runs for each player: the first two share seed 77 and must agree byte for byte, the
    // third plays seed 78. Every run writes to paths of its own, so none can pass by reading
    // another's output.
    for (const char* player : {"idle", "hunter", "camper"}) {
        Files files;
        std::string traces[3];
        std::string events[3];
        const char* seeds[3] = {"77", "77", "78"};
        for (int run = 0; run < 3; run++) {
            std::string trace = files.Make("csv");
            std::string jsonl = files.Make("jsonl");
            LabRun r = RunLab({"--headless", "--frames", "3000", "--seed", seeds[run], "--player", player,
                               "--trace", trace, "--events", jsonl});
            ASSERT_EQ(r.status, 0) << player << ": " << r.err;
            traces[run] = ReadText(trace);
            events[run] = ReadText(jsonl);
        }
        // 3000 frames make 3000 rows, and the comment line with the seed and the line of column
        // names bring the count to 3002.
        EXPECT_EQ(Lines(traces[0]), 3002) << player;
        EXPECT_EQ(traces[0].rfind("# tavrel-lab trace: seed 77, the game's rules\n"
                                  "frame,time,life,spray,wander,attack,flee,lay,total,births,bites,kills\n",
                                  0),
                  0u);
        EXPECT_EQ(traces[0], traces[1]) << player;
        EXPECT_EQ(events[0], events[1]) << player;
        EXPECT_NE(traces[0], traces[2]) << player << ": seeds 77 and 78 played the same game";
    }
}

// The summary line: each figure after its name, the spray as its gauge shows it when the charge was spent
// below empty, and the raw charge in the trace, which documents it (the camper's game ends so)
TEST(LabCli, TheSummaryLabelsEveryFigureAndShowsTheGauges) {
    Files files;
    std::string trace = files.Make("csv");
    LabRun r =
        RunLab({"--headless", "--frames", "14400", "--seed", "3", "--player", "camper", "--trace", trace});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = ReadText(trace);
    // The search for the previous newline starts at size - 2 to step over the one that closes the
    // file; starting at the last character would find that one and leave an empty row.
    std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    std::vector<std::string> columns;
    // Splits the row at commas. The closing newline is the last delimiter, so `at` lands exactly
    // on the size and the loop ends there.
    for (size_t at = 0; at < last.size();) {
        size_t end = last.find_first_of(",\n", at);
        columns.push_back(last.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(columns.size(), 12u) << last;
    // Column 3 is the spray. The test means something only if this game really ends below empty,
    // so a change in the game that breaks this premise stops the test here with a message of its
    // own.
    ASSERT_LT(std::stod(columns[3]), 0.0) << "the game no longer ends with the charge below empty: " << last;

    std::vector<std::string> words;
    for (size_t at = 0; at < r.out.size();) {
        size_t end = r.out.find_first_of(" \n", at);
        words.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    // The line must split into name and figure pairs. An odd count means that a name lost its
    // figure or a figure its name, and the walk below would pair them wrongly.
    ASSERT_EQ(words.size() % 2, 0u) << r.out;
    for (size_t i = 0; i < words.size(); i += 2) {
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(words[i][0])))
            << "a figure without a name: " << r.out;
        // A value may start with a letter under these three names only: a checksum in hexadecimal
        // can begin with a to f, and outcome and end are words. Elsewhere a letter means that the
        // next name stands where a figure belongs.
        bool named = words[i] == "checksum" || words[i] == "outcome" || words[i] == "end";
        EXPECT_FALSE(std::isalpha(static_cast<unsigned char>(words[i + 1][0])) && !named)
            << words[i] << " has no figure: " << r.out;
    }
    // The trace row holds the negative charge while the summary shows 0, the same moment as the
    // gauge gives it. The 14400 frames at 60 a second make the 240.00 game seconds checked next.
    EXPECT_NE(r.out.find(" spray 0 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" game-seconds 240.00 "), std::string::npos) << r.out;
}

// A headless game recorded and replayed: the same trace, the same events, the same world at the end
TEST(LabCli, ARecordingReplaysToTheSameTrace) {
    Files files;
    std::string record = files.Make("rec");
    std::string trace = files.Make("csv");
    std::string jsonl = files.Make("jsonl");
    // Recorded at 45 frames a second rather than the usual 60, so the replay has to take the rate
    // from the file along with the seed and the input.
    LabRun original = RunLab({"--headless", "--frames", "4000", "--seed", "3", "--player", "hunter", "--fps",
                              "45", "--record", record, "--trace", trace, "--events", jsonl});
    ASSERT_EQ(original.status, 0) << original.err;
    std::string replayTrace = files.Make("csv");
    std::string replayEvents = files.Make("jsonl");
    // No seed, player or rate is given here: the recording must supply them.
    LabRun replay =
        RunLab({"--headless", "--replay", record, "--trace", replayTrace, "--events", replayEvents});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(ReadText(trace), ReadText(replayTrace));
    EXPECT_EQ(ReadText(jsonl), ReadText(replayEvents));
    // The summary line names the frames and the world's checksum
    EXPECT_EQ(original.out.substr(0, original.out.find(" run-seconds")),
              replay.out.substr(0, replay.out.find(" run-seconds")));
    // A shorter replay stops where asked
    LabRun part = RunLab({"--headless", "--replay", record, "--frames", "100"});
    // The recording holds 4000 frames. Ending early on request is a success with status 0, unlike
    // a recording that was cut short, which gives 3.
    EXPECT_EQ(part.status, 0) << part.err;
    EXPECT_EQ(part.out.rfind("frames 100 ", 0), 0u) << part.out;
}

// A long run says how far it has come on stderr, at every tenth of the way, and a short one says nothing
TEST(LabCli, LongRunsShowProgress) {
    LabRun r = RunLab({"--headless", "--frames", "1000000", "--player", "idle"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The reports run from frame 100000 to frame 900000. The tenth tenth is the end of the run,
    // which the summary line tells, so nine lines are expected and the count below allows no
    // tenth.
    for (int tenth = 1; tenth <= 9; tenth++) {
        std::string line = "tavrel-lab: frame " + std::to_string(tenth * 100000) + " of 1000000 (" +
                           std::to_string(tenth * 10) + "%), ";
        EXPECT_NE(r.err.find(line), std::string::npos) << line << " is missing from:\n" << r.err;
    }
    EXPECT_EQ(Lines(r.err), 9) << r.err;
    EXPECT_EQ(r.out.rfind("frames 1000000 ", 0), 0u) << r.out;
    // One frame short of 100000, this run must leave stderr empty.
    LabRun brief = RunLab({"--headless", "--frames", "99999", "--player", "idle"});
    EXPECT_EQ(brief.err, "");
}

// --rule plays by the rule it names: a new game with three mosquitoes, and a wider detection radius that
// changes the game's course
TEST(LabCli, RulesFromTheCommandLineAreTheGamesRules) {
    // A single frame is enough to see the rule at work in the summary's count of living
    // mosquitoes.
    LabRun three = RunLab({"--headless", "--frames", "1", "--rule", "mosquitoesAtStart=3"});
    ASSERT_EQ(three.status, 0) << three.err;
    EXPECT_NE(three.out.find(" mosquitoes 3 "), std::string::npos) << three.out;
    LabRun game = RunLab({"--headless", "--frames", "600", "--seed", "7"});
    LabRun wider = RunLab({"--headless", "--frames", "600", "--seed", "7", "--rule", "detection=0.6"});
    ASSERT_EQ(wider.status, 0) << wider.err;
    // Both runs share the frame count and the seed, so the rule is what sets them apart. The
    // opening 40 characters are compared because the full lines also carry a run-seconds figure,
    // which could differ between two equal games.
    EXPECT_NE(game.out.substr(0, 40), wider.out.substr(0, 40)) << "detection 0.6 played the game's game";
}

// --- What-if rules and the summary ----------------------------------------------------------------------

// The lines of a JSON-lines file, each read as JSON
std::vector<Json> JsonLines(const std::string& text) {
    // Takes the text one line at a time and works with or without a final newline, adding no empty
    // entry for it. An empty line in the middle would be handed to the reader as it is.
    std::vector<Json> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        Json line;
        std::string error;
        // EXPECT is used because ASSERT returns nothing and cannot stand in a function that
        // returns a value. A line that fails to parse is still added, so the later entries keep
        // their places.
        EXPECT_TRUE(ReadJson(text.substr(at, end - at), &line, &error)) << error;
        lines.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A game played by a rules file, recorded, replays without it to the same world, trace, events and summary;
// the trace, the events and the summary say its rules and the row it switches off, every value read back to
// the bit
TEST(LabCli, ARulesFileRoundTripsThroughARecording) {
    Files files;
    // The values cover the kinds a rule can have: floats such as 0.7 that binary cannot hold
    // exactly, a double, a whole count and a row switch. The comments in the text also show that
    // the reader skips them.
    std::string rules = files.Write("rules", "# what if\ndetection = 0.7\nmosquitoPush = 3.3e-7  # a double\n"
                                             "newbornOffset = 0.05\nmosquitoesAtStart = 9\n"
                                             "row.flee-arrives = off\n");
    std::string record = files.Make("rec"), trace = files.Make("csv"), events = files.Make("jsonl"),
                summary = files.Make("json");
    LabRun played =
        RunLab({"--headless", "--frames", "3000", "--seed", "4", "--player", "camper", "--rules", rules,
                "--record", record, "--trace", trace, "--events", events, "--summary", summary});
    ASSERT_EQ(played.status, 0) << played.err;
    // The same seed, player and length by the game's own rules. It proves that the file changed
    // something, and serves again at the end as the game that the printed rules must reproduce.
    LabRun game = RunLab({"--headless", "--frames", "3000", "--seed", "4", "--player", "camper"});
    EXPECT_NE(played.out.substr(0, 40), game.out.substr(0, 40)) << "the rules file played the game's game";
    EXPECT_NE(played.out.find(" mosquitoes "), std::string::npos);

    std::string replayTrace = files.Make("csv"), replayEvents = files.Make("jsonl"),
                replaySummary = files.Make("json");
    // Neither --rules nor --rule is given, so if the replay matches, the recording itself must
    // have carried the rules and the switched-off row.
    LabRun replay = RunLab({"--headless", "--replay", record, "--trace", replayTrace, "--events",
                            replayEvents, "--summary", replaySummary});
    ASSERT_EQ(replay.status, 0) << replay.err;
    // The summary is compared up to run-seconds, since what follows it can differ between two runs
    // of one game.
    EXPECT_EQ(played.out.substr(0, played.out.find(" run-seconds")),
              replay.out.substr(0, replay.out.find(" run-seconds")));
    EXPECT_EQ(ReadText(trace), ReadText(replayTrace));
    EXPECT_EQ(ReadText(events), ReadText(replayEvents));
    EXPECT_EQ(ReadText(summary), ReadText(replaySummary));

    // The header names what differs from the game's rules, not the whole set. Its order is not the
    // file's: mosquitoPush comes first although detection was written first, and 3.3e-7 comes out
    // as 3.3e-07.
    EXPECT_EQ(
        ReadText(trace).rfind("# tavrel-lab trace: seed 4, the game's rules but mosquitoPush=3.3e-07 "
                              "detection=0.7 newbornOffset=0.05 mosquitoesAtStart=9 row.flee-arrives=off\n"
                              "frame,time,",
                              0),
        0u)
        << ReadText(trace).substr(0, 200);
    std::vector<Json> lines = JsonLines(ReadText(events));
    ASSERT_FALSE(lines.empty());
    // The events file opens with a line about the rules, before anything that happened in the
    // game. Other tests here read the starting number of mosquitoes from it.
    const Json& header = lines[0];
    EXPECT_EQ(header["event"].text, "rules");
    EXPECT_EQ(header["seed"].number, 4.0);
    EXPECT_EQ(header["rules"].members.size(), static_cast<size_t>(kRuleCount)) << "not every rule";
    // The JSON reader gives a double, and 0.7 as a double is not 0.7f. Narrowing it first asks the
    // right question: does the printed text lead back to the same float? mosquitoPush is a double
    // and is compared without a cast.
    EXPECT_EQ(static_cast<float>(header["rules"]["detection"].number), 0.7f);
    EXPECT_EQ(header["rules"]["mosquitoPush"].number, 3.3e-7);
    EXPECT_EQ(static_cast<float>(header["rules"]["newbornOffset"].number), 0.05f);
    EXPECT_EQ(static_cast<float>(header["rules"]["biteTime"].number), kGameRules.biteTime);
    // Compared as text, so that the count has to be written "9" and not "9.0" or in exponent form.
    EXPECT_EQ(header["rules"]["mosquitoesAtStart"].text, "9");
    ASSERT_EQ(header["rows_off"].items.size(), 1u);
    EXPECT_EQ(header["rows_off"][0].text, "flee-arrives");
    Json told;
    std::string error;
    ASSERT_TRUE(ReadJson(ReadText(summary), &told, &error)) << error;
    ASSERT_EQ(told["rows_off"].items.size(), 1u);
    EXPECT_EQ(told["rows_off"][0].text, "flee-arrives");

    // What --rules-help prints is the game's rules as a rules file: played by, it is the game
    std::string help = files.Make("rules");
    LabRun printed = RunLab({"--rules-help"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The stream is a temporary, closed and flushed at the end of this statement, so the lab
    // started next reads a complete file.
    std::ofstream(help, std::ios::binary) << printed.out;
    LabRun byHelp =
        RunLab({"--headless", "--frames", "3000", "--seed", "4", "--player", "camper", "--rules", help});
    EXPECT_EQ(byHelp.out.substr(0, byHelp.out.find(" run-seconds")),
              game.out.substr(0, game.out.find(" run-seconds")));
}

// A bad rules file: FILE:LINE: reason, status 1, nothing played and no output made
TEST(LabCli, BadRulesFilesNameFileLineAndReason) {
    Files files;
    std::string fifo = files.Make("fifo");
    // Nothing ever opens the other end of this pipe, so a lab that opened it in the plain way to
    // read would hang instead of answering.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        std::string says;
    };
    const std::string unknown = files.Write("rules", "detection = 0.5\n\nreach = 1\n");
    const std::string outOfRange = files.Write("rules", "sprayReach = -1\n");
    const std::string twice = files.Write("rules", "bite = 1\nbite = 1\n");
    const Case cases[] = {
        {"an unknown name", unknown, unknown + ":3: 'reach' is no rule of the game"},
        {"a value out of range", outOfRange,
         outOfRange + ":1: sprayReach=-1: a number from 0 to 4 world units"},
        {"a rule twice", twice, twice + ":2: bite given twice, first on line 1"},
        {"a FIFO", fifo, fifo + ": cannot be read: a FIFO, not a regular file"},
        {"a device", "/dev/zero", "/dev/zero: cannot be read: a device, not a regular file"},
        {"a missing file", "/nonexistent/what.rules", "/nonexistent/what.rules: cannot be read"},
    };
    for (const Case& c : cases) {
        std::string trace = files.Make("csv");
        LabRun r = RunLab({"--headless", "--frames", "10", "--rules", c.path, "--trace", trace}, 20);
        // Status 1 tells of a file that could not be used, where wrong options give 2. The options
        // of these runs are sound; the fault lies in what the path leads to.
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        // Make hands out a path without creating the file, so a trace found here could have come
        // from the lab alone. The rules must be settled before an output is left behind.
        EXPECT_FALSE(Exists(trace)) << c.what << ": a trace was made for a game that never played";
    }
}

// The recordings the lab wrote before recordings held rules (version 1), and before they held the rows'
// switches (version 2), still replay, to the same world at every frame; and one with switches (version 3)
TEST(LabCli, RecordingsOfEveryVersionStillReplay) {
    // Status 3 belongs to the recordings cut in the middle of a line: they play their whole frames
    // and then tell that the end line is missing. The others must run through with 0.
    const struct {
        const char* file;
        int version;
        int status;
    } cases[] = {
        {"fuzz/corpus/record/version1_hunter_60.rec", 1, 0},
        {"fuzz/corpus/record/version1_camper_40.rec", 1, 0},
        {"fuzz/corpus/record/version1_hunter_fast_30.rec", 1, 0},
        {"fuzz/corpus/record/version1_one_frame.rec", 1, 0},
        {"fuzz/corpus/record/version1_hunter_cut_mid_line.rec", 1, 3},
        {"fuzz/corpus/record/hunter_60.rec", 2, 0},
        {"fuzz/corpus/record/what_if_changed_40.rec", 2, 0},
        {"fuzz/corpus/record/hunter_cut_mid_line.rec", 2, 3},
        {"fuzz/corpus/record/rows.rec", 3, 0},
    };
    for (const auto& c : cases) {
        std::string path = std::string(TAVREL_SOURCE_DIR) + "/" + c.file;
        std::string header = "tavrel-lab record " + std::to_string(c.version) + "\n";
        // Makes sure that the stored file really is of the version the row claims. If it had been
        // recorded anew in a later format, the replay would still pass while the old format went
        // untested.
        ASSERT_EQ(ReadText(path).rfind(header, 0), 0u) << c.file;
        LabRun r = RunLab({"--headless", "--replay", path});
        EXPECT_EQ(r.status, c.status) << c.file << ": " << r.err;
    }
}

// The summary of a seeded game reads back as JSON, and its figures are its events': the transitions counted
// from each state change, each stay from the frame its mosquito entered the state to the frame it left it
TEST(LabCli, TheSummaryIsTheGamesEventsCounted) {
    Files files;
    std::string events = files.Make("jsonl"), summaryPath = files.Make("json");
    // A long game by the camper, so that mosquitoes live long enough to go through many changes.
    // The last check of the test demands more than 100 of them.
    LabRun r = RunLab({"--headless", "--frames", "20000", "--seed", "12", "--player", "camper", "--events",
                       events, "--summary", summaryPath});
    ASSERT_EQ(r.status, 0) << r.err;
    Json summary;
    std::string error;
    ASSERT_TRUE(ReadJson(ReadText(summaryPath), &summary, &error)) << error;
    ASSERT_EQ(summary["games"].items.size(), 1u);
    const Json& figures = summary["games"][0];
    EXPECT_EQ(figures["frames"].number, 20000.0);
    // Exact equality holds because the same division is done here: 20000 frames at 60 a second,
    // read back from text without losing a bit.
    EXPECT_EQ(figures["seconds"].number, 20000.0 / 60.0);

    std::map<std::string, std::map<std::string, int>> transitions;
    std::map<std::string, std::vector<int64_t>> stays;  // In frames
    std::map<int64_t, int64_t> entered;                 // By mosquito: the frame it entered its state
    std::vector<Json> lines = JsonLines(ReadText(events));
    ASSERT_GT(lines.size(), 1u);
    // The mosquitoes of the start have no birth event. Their ids run from 0, and they count as
    // being in their first state since frame 1.
    for (int64_t id = 0; id < static_cast<int64_t>(lines[0]["rules"]["mosquitoesAtStart"].number); id++) {
        entered[id] = 1;
    }
    for (const Json& e : lines) {
        int64_t frame = static_cast<int64_t>(e["frame"].number);
        int64_t id = static_cast<int64_t>(e["mosquito"].number);
        // A change closes one stay and opens the next: entered at frame 1 and left at frame 61 is
        // a stay of 60 frames, or one second. The length must be taken before `entered` is
        // overwritten.
        if (e["event"].text == "state") {
            transitions[e["from"].text][e["to"].text]++;
            if (entered.count(id) != 0) {
                stays[e["from"].text].push_back(frame - entered[id]);
            }
            entered[id] = frame;
        } else if (e["event"].text == "birth") {
            entered[id] = frame;
        } else if (e["event"].text == "kill") {
            // A mosquito that is killed never left its state, so its open stay is dropped, not
            // counted. The same goes for stays still open when the run ends.
            entered.erase(id);
        }
    }
    int64_t changes = 0;
    // Walks the ordered pairs of states that the summary itself lists. A pair that never occurred
    // is made as 0 by the map and must be 0 in the summary too. A state paired with itself is no
    // change and is passed over.
    for (const Json& from : summary["states"].items) {
        for (const Json& to : summary["states"].items) {
            if (from.text != to.text) {
                EXPECT_EQ(figures["transitions"][from.text][to.text].number, transitions[from.text][to.text])
                    << from.text << " -> " << to.text;
                changes += transitions[from.text][to.text];
            }
        }
        const Json& stay = figures["stays"][from.text];
        const std::vector<int64_t>& counted = stays[from.text];
        // The counts are asserted first, since a difference there would only show up again as a
        // string of histogram and mean failures.
        ASSERT_EQ(stay["count"].number, static_cast<double>(counted.size())) << from.text;
        // There are as many bins as edges: each edge is the lower end of its bin, and the last bin
        // has no upper end.
        std::vector<double> bins(summary["stay_bin_edges"].items.size(), 0.0);
        double total = 0.0;
        for (int64_t frames : counted) {
            double seconds = frames / 60.0;
            total += seconds;
            size_t bin = 0;
            // A stay exactly as long as an edge belongs to the bin that starts there, hence >=.
            // The bound on `bin` keeps the search inside the edges, so the longest stays gather in
            // the last bin.
            while (bin + 1 < bins.size() && seconds >= summary["stay_bin_edges"][bin + 1].number) {
                bin++;
            }
            bins[bin]++;
        }
        for (size_t bin = 0; bin < bins.size(); bin++) {
            EXPECT_EQ(stay["histogram"][bin].number, bins[bin]) << from.text << ", bin " << bin;
        }
        if (!counted.empty()) {
            // The mean gets a small tolerance, because adding the same stays in another order can
            // change the last bits. An empty list is left out, as it has no mean and would divide
            // by zero.
            EXPECT_NEAR(stay["mean_seconds"].number, total / counted.size(), 1e-9) << from.text;
        }
    }
    EXPECT_GT(changes, 100) << "too quiet a game to test anything";
}

// --break stops a headless run after the frame of its event, as the window's time stops: the frame of the
// game's first bite in the events of the same game run through, or of the first mosquito to enter lay
TEST(LabCli, ABreakpointEndsAHeadlessRunAfterItsFrame) {
    Files files;
    std::string events = files.Make("jsonl");
    const Args game = {"--headless", "--frames", "6000", "--seed", "9"};
    // The same game is first played to its end with events, and the frame where each breakpoint
    // should strike is read from that file. The later runs differ in the --break option alone.
    Args through = game;
    through.insert(through.end(), {"--events", events});
    ASSERT_EQ(RunLab(through).status, 0);
    struct Case {
        const char* word;
        const char* event;
        const char* to;  // For a state change, the state entered
    };
    for (const Case& c : {Case{"bite", "bite", ""}, Case{"enters=lay", "state", "lay"}}) {
        int64_t expected = 0;
        for (const Json& e : JsonLines(ReadText(events))) {
            // Holding `expected` at the first match matters: later bites or later entries into lay
            // must not move it. An empty `to` accepts the event whatever state it names.
            if (expected == 0 && e["event"].text == c.event && (*c.to == '\0' || e["to"].text == c.to)) {
                expected = static_cast<int64_t>(e["frame"].number);
            }
        }
        // Without the event there would be no frame to expect, and the run would be compared with
        // a made-up 0.
        ASSERT_GT(expected, 1) << c.word << ": the game never had the event";
        Args stopped = game;
        stopped.insert(stopped.end(), {"--break", c.word});
        LabRun r = RunLab(stopped);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("tavrel-lab: breakpoint at frame " + std::to_string(expected) + ": #"),
                  std::string::npos)
            << c.word << ": " << r.err;
        // The frame of the event is itself played to its end and is the last one counted, so the
        // summary gives the event's own frame and not the one before it.
        EXPECT_EQ(r.out.rfind("frames " + std::to_string(expected) + " ", 0), 0u) << c.word << ": " << r.out;
        EXPECT_NE(r.out.find(" end breakpoint"), std::string::npos) << c.word << ": " << r.out;
    }
}

// The summary line's figures by their names.
std::map<std::string, std::string> SummaryFigures(const std::string& line) {
    // The words of the line alternate between name and figure. A name that is not there reads as
    // an empty string from the map, and std::stoll throws on that, so a missing figure cannot pass
    // for a zero.
    std::map<std::string, std::string> figures;
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        size_t end = line.find_first_of(" \n", at);
        words.push_back(line.substr(at, end - at));
        at = end == std::string::npos ? line.size() : end + 1;
    }
    // The bound on i + 1 leaves out a last name that has no figure after it.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        figures[words[i]] = words[i + 1];
    }
    return figures;
}

// `outcome` is how the game stood and `end` is what stopped the run. They differ when a hunter
// wins and plays on to the frame limit: the outcome is victory, the end is frames.
struct KnownOutcome {
    const char* what;
    Args args;
    const char* outcome;
    const char* end;
    int64_t frames;  // The run's last frame; 0: the frame its outcome's event names, or its crowd limit's
};

// Runs whose ends are known: each summary line's outcome, its frame and the counts are the events file's,
// and the events' last line and the summary file say the same
TEST(LabCli, TheSummaryAndTheEventsTellHowTheGameEnded) {
    // The cases pair the possible outcomes with the ways a run can stop. The time limit of 10.5
    // seconds gives a known last frame, 10.5 x 60 = 630. Where `frames` is 0, the frame is worked
    // out from the events below.
    const KnownOutcome cases[] = {
        {"a hunter stopped at its victory",
         {"--frames", "20000", "--player", "hunter", "--stop", "victory"},
         "victory",
         "victory",
         0},
        {"a hunter that won and played on",
         {"--frames", "5000", "--player", "hunter"},
         "victory",
         "frames",
         5000},
        {"a camper still playing at the last frame",
         {"--frames", "3000", "--seed", "4", "--player", "camper", "--stop", "victory,game-over"},
         "playing",
         "frames",
         3000},
        {"an idle player bitten to death by a crowd twice the game's",
         {"--frames", "20000", "--seed", "5", "--player", "idle", "--rule", "mosquitoesAtStart=14", "--stop",
          "game-over victory"},
         "game-over",
         "game-over",
         0},
        {"a time limit",
         {"--frames", "20000", "--player", "camper", "--stop", "time 10.5"},
         "playing",
         "time",
         630},
        {"a crowd limit",
         {"--frames", "20000", "--seed", "4", "--player", "camper", "--stop", "population 12"},
         "playing",
         "population",
         0},
    };
    for (const KnownOutcome& c : cases) {
        Files files;
        std::string events = files.Make("jsonl"), summaryPath = files.Make("json");
        Args args = {"--headless", "--events", events, "--summary", summaryPath};
        args.insert(args.end(), c.args.begin(), c.args.end());
        LabRun r = RunLab(args);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        std::map<std::string, std::string> summary = SummaryFigures(r.out);
        EXPECT_EQ(summary["outcome"], c.outcome) << c.what << ": " << r.out;
        EXPECT_EQ(summary["end"], c.end) << c.what << ": " << r.out;

        std::map<std::string, int64_t> counted;
        std::vector<Json> lines = JsonLines(ReadText(events));
        ASSERT_GT(lines.size(), 1u) << c.what;
        int64_t alive = static_cast<int64_t>(lines[0]["rules"]["mosquitoesAtStart"].number);
        // Four running figures: `crowd` is the largest number alive after any event, `ended` the
        // frame of the first victory or game-over, `frame` the frame of the last event seen, and
        // `crowded` the first frame that closed with 12 or more alive.
        int64_t crowd = alive, ended = 0, frame = 0, crowded = 0;
        for (const Json& e : lines) {
            // The first frame whose crowd, as the births and kills leave it, reaches 12
            if (crowded == 0 && static_cast<int64_t>(e["frame"].number) != frame && alive >= 12) {
                // The test comes before this event is counted, so `alive` still holds what the
                // earlier frame left behind. A frame that passes 12 and falls back within itself
                // is therefore not taken for the limit being reached.
                crowded = frame;
            }
            frame = static_cast<int64_t>(e["frame"].number);
            alive += e["event"].text == "birth" ? 1 : e["event"].text == "kill" ? -1 : 0;
            crowd = std::max(crowd, alive);
            counted[e["event"].text]++;
            // Keeps the first ending, so a game that is played on after its victory still points
            // to the frame where it was won.
            if (ended == 0 && (e["event"].text == "victory" || e["event"].text == "game-over")) {
                ended = frame;
            }
        }
        int64_t last = std::stoll(summary["frames"]);
        if (std::string(c.end) == "population") {
            // If the limit was reached in the very last frame, no event of a later frame came to
            // record it in `crowded`. The crowd still standing at 12 or more then makes the last
            // event's frame the answer. With fewer alive the result stays 0 and the comparison
            // fails.
            ended = crowded != 0 || alive < 12 ? crowded : frame;
        }
        EXPECT_EQ(last, c.frames != 0 ? c.frames : ended) << c.what;
        // A game without an ending has its last frame as the outcome's frame. For the hunter that
        // plays on, the two differ: the last frame is 5000, the outcome's frame is that of the
        // victory.
        EXPECT_EQ(std::stoll(summary["outcome-frame"]), std::string(c.outcome) == "playing" ? last : ended)
            << c.what;
        for (const char* count : {"kill", "bite", "birth"}) {
            // The events are named in the singular and the figures of the line in the plural, so
            // the "s" makes "kill" into "kills".
            EXPECT_EQ(std::stoll(summary[std::string(count) + "s"]), counted[count])
                << c.what << ": " << count;
        }
        // Births and kills within one frame pass the crowd between them, so the events give a lower bound
        int64_t peak = std::stoll(summary["peak"]);
        EXPECT_GE(peak, crowd) << c.what;
        // Each birth can lift the crowd by one at most, so the true peak cannot pass the figure
        // from the events by more than the number of births.
        EXPECT_LE(peak, crowd + counted["birth"]) << c.what;
        if (std::string(c.end) == "population") {
            EXPECT_EQ(peak, 12) << c.what;
        }

        // The events end with the same outcome, and the summary file holds it as they do
        const Json& outcome = lines.back();
        // The outcome has to be the final line, and the count after it shows that it is written
        // once, not at the victory and again at the end.
        ASSERT_EQ(outcome["event"].text, "outcome") << c.what;
        EXPECT_EQ(counted["outcome"], 1) << c.what;
        EXPECT_EQ(outcome["outcome"].text, c.outcome) << c.what;
        EXPECT_EQ(outcome["end"].text, c.end) << c.what;
        EXPECT_EQ(static_cast<int64_t>(outcome["frame"].number), std::stoll(summary["outcome-frame"]))
            << c.what;
        EXPECT_EQ(static_cast<int64_t>(outcome["last_frame"].number), last) << c.what;
        // The tolerance is half a hundredth of a second, since the summary line's figure may be
        // rounded for reading. The event's own seconds are held to 1e-6 against the frame divided
        // by 60.
        EXPECT_NEAR(outcome["seconds"].number, std::stod(summary["outcome-seconds"]), 0.005) << c.what;
        EXPECT_NEAR(outcome["seconds"].number, outcome["frame"].number / 60.0, 1e-6) << c.what;
        for (const char* figure : {"kills", "bites", "births", "peak"}) {
            EXPECT_EQ(static_cast<int64_t>(outcome[figure].number), std::stoll(summary[figure]))
                << c.what << ": " << figure;
        }
        Json file;
        std::string error;
        ASSERT_TRUE(ReadJson(ReadText(summaryPath), &file, &error)) << c.what << ": " << error;
        const Json& kept = file["outcome"];
        for (const char* text : {"outcome", "end"}) {
            EXPECT_EQ(kept[text].text, outcome[text].text) << c.what << ": the summary file's " << text;
        }
        for (const char* figure : {"frame", "seconds", "last_frame", "kills", "bites", "births", "peak"}) {
            // Both files hold the same figures in JSON, so they are compared exactly, without the
            // tolerance that the summary line needed.
            EXPECT_EQ(kept[figure].number, outcome[figure].number)
                << c.what << ": the summary file's " << figure;
        }
    }
}

// `says` may stand anywhere in stderr and need not be the whole message, so a case quotes just the
// part that tells its reason from the others.
struct BadOptions {
    const char* what;
    Args args;
    const char* says;
};

TEST(LabCli, BadOptionsGiveUsageAndStatus2) {
    Files files;
    std::string good = files.Make("rec");
    // A real recording of 10 frames, so that the cases naming it fail for the options and not for
    // the file. It is also why --frames 11 is refused with "holds 10 frames". Given to --rules
    // beside --rule, it is turned down before being read as rules.
    ASSERT_EQ(RunLab({"--headless", "--frames", "10", "--record", good}).status, 0);
    const BadOptions cases[] = {
        {"an unknown option", {"--bogus"}, "unknown option '--bogus'"},
        {"a game option the lab does not have", {"-geometry", "10x10"}, "unknown option"},
        {"an option without its value", {"--headless", "--frames"}, "--frames needs a value"},
        {"headless without frames", {"--headless"}, "needs --frames"},
        {"no frames", {"--headless", "--frames", "0"}, "--frames takes a whole number"},
        {"frames that are no number", {"--headless", "--frames", "ten"}, "not 'ten'"},
        {"frames with a tail", {"--headless", "--frames", "10x"}, "not '10x'"},
        {"a rate of 0", {"--headless", "--frames", "10", "--fps", "0"}, "--fps takes"},
        {"a negative seed", {"--seed", "-1"}, "--seed takes"},
        {"a seed past 32 bits", {"--seed", "4294967296"}, "--seed takes"},
        {"a seed padded with zeros to 21 digits", {"--seed", "000000000000000000001"}, "--seed takes"},
        {"a rule padded with a zero",
         {"--headless", "--frames", "5", "--rule", "mosquitoesAtStart=07"},
         "mosquitoesAtStart=07: a number is written without leading zeros"},
        {"an unknown player",
         {"--headless", "--frames", "5", "--player", "sniper"},
         "idle, hunter or camper"},
        {"frames in the window", {"--frames", "5"}, "--frames needs --headless"},
        {"a player in the window", {"--player", "idle"}, "--player needs --headless"},
        {"a replay with a seed", {"--headless", "--replay", good, "--seed", "3"}, "goes with none of"},
        {"a replay recorded again",
         {"--headless", "--replay", good, "--record", good + ".2"},
         "goes with none of"},
        {"two outputs in one file",
         {"--headless", "--frames", "5", "--trace", "x.csv", "--events", "x.csv"},
         "name the same file"},
        {"a trace over the replay", {"--headless", "--replay", good, "--trace", good}, "overwrite the file"},
        {"more frames than recorded", {"--headless", "--replay", good, "--frames", "11"}, "holds 10 frames"},
        {"an empty file name", {"--headless", "--frames", "5", "--trace", ""}, "needs a file name"},
        {"a repeated option",
         {"--headless", "--frames", "5", "--seed", "1", "--seed", "2"},
         "--seed given twice"},
        {"a repeated switch", {"--headless", "--headless", "--frames", "5"}, "--headless given twice"},
        {"a tab before a number", {"--headless", "--frames", "\t5"}, "--frames takes a whole number"},
        {"a space before a number", {"--headless", "--frames", " 5"}, "--frames takes a whole number"},
        {"a space after a number", {"--headless", "--frames", "5 "}, "--frames takes a whole number"},
        {"a newline after a number", {"--headless", "--frames", "5\n"}, "--frames takes a whole number"},
        {"frames past the longest run", {"--headless", "--frames", "100000001"}, "--frames takes"},
        {"a rule without its value",
         {"--headless", "--frames", "5", "--rule", "detection"},
         "takes NAME=VALUE"},
        {"a rule the game has not",
         {"--headless", "--frames", "5", "--rule", "reach=1"},
         "'reach' is no rule"},
        {"a rule past its bounds",
         {"--headless", "--frames", "5", "--rule", "detection=9"},
         "detection=9: a number from 0 to 4 world units"},
        {"a rule that is no number",
         {"--headless", "--frames", "5", "--rule", "detection=near"},
         "not a number"},
        {"a count that is not whole",
         {"--headless", "--frames", "5", "--rule", "mosquitoesAtStart=2.5"},
         "a whole number from 0 to 10000"},
        {"a replay by other rules",
         {"--headless", "--replay", good, "--rule", "detection=1"},
         "goes with none of"},
        {"a replay by a rules file", {"--headless", "--replay", good, "--rules", good}, "goes with none of"},
        {"a rules file and a rule",
         {"--headless", "--frames", "5", "--rules", good, "--rule", "detection=1"},
         "go one at a time"},
        {"a rules file without its name",
         {"--headless", "--frames", "5", "--rules"},
         "--rules needs a value"},
        {"a summary over the replay",
         {"--headless", "--replay", good, "--summary", good},
         "overwrite the file"},
        {"a breakpoint the lab has not",
         {"--headless", "--frames", "5", "--break", "sting"},
         "--break takes birth, bite, kill"},
        {"one breakpoint given twice",
         {"--headless", "--frames", "5", "--break", "enters=lay", "--break", "enters=flee"},
         "--break enters given twice"},
        {"an unknown stop condition",
         {"--headless", "--frames", "5", "--stop", "sunrise"},
         "--stop: unknown stop condition 'sunrise'"},
        {"no stop condition", {"--headless", "--frames", "5", "--stop", " ,"}, "--stop needs a condition"},
        {"a time limit of none",
         {"--headless", "--frames", "5", "--stop", "time 0"},
         "stop time takes seconds"},
        {"a time limit that is no number",
         {"--headless", "--frames", "5", "--stop", "time soon"},
         "stop time takes seconds"},
        {"a crowd limit without its count",
         {"--headless", "--frames", "5", "--stop", "population"},
         "stop population takes a count"},
        {"the frame limit alone with victory",
         {"--headless", "--frames", "5", "--stop", "frames,victory"},
         "stop frames means the frame limit alone"},
        {"a stop in the window", {"--stop", "victory"}, "--stop needs --headless"},
        {"a stop given twice",
         {"--headless", "--frames", "5", "--stop", "victory", "--stop", "game-over"},
         "--stop given twice"},
        {"a re-record without its recording",
         {"--headless", "--replay", good, "--rerecord"},
         "--rerecord goes with --headless --replay FILE --record NEW"},
        {"a re-record of part of a replay",
         {"--headless", "--replay", good, "--rerecord", "--record", "x.rec", "--frames", "2"},
         "all of the replay's frames"},
        {"a re-record without a replay",
         {"--headless", "--frames", "5", "--rerecord", "--record", "x.rec"},
         "--rerecord goes with"},
        {"a recording of a replay",
         {"--headless", "--replay", good, "--record", "x.rec"},
         "goes with none of"},
        {"one rule given twice",
         {"--headless", "--frames", "5", "--rule", "detection=1", "--rule", "detection=2"},
         "--rule detection given twice"},
        {"a fork's change without its value", {"--fork", "detection"}, "--fork takes NAME=VALUE"},
        {"a fork's change past its rule's bounds", {"--fork", "detection=9"}, "--fork detection=9: a number"},
        {"a fork's change of no rule", {"--fork", "nearness=1"}, "--fork 'nearness' is no rule"},
        {"a fork with a sweep",
         {"--sweep", good, "--out", good, "--fork", "detection=1"},
         "a sweep goes with neither"},
        {"a fork's intervention into no state", {"--fork", "force 2 sleep"}, "state 'sleep'"},
        {"a fork's intervention with a word too many", {"--fork", "remove 3 4"}, "a removal is 'remove ID'"},
        {"a fork's intervention off the field", {"--fork", "add 640 10"}, "from 0 to 639"},
        {"a fork's intervention with a sweep",
         {"--sweep", good, "--out", good, "--fork", "remove 3"},
         "a sweep goes with neither"},
        {"a moment of no recording",
         {"--headless", "--frames", "5", "--at", "3"},
         "--at needs --replay FILE"},
        {"a mosquito at no moment", {"--headless", "--replay", good, "--select", "0"}, "--select needs --at"},
        {"a moment that is no frame",
         {"--headless", "--replay", good, "--at", "-1"},
         "--at takes a whole number"},
        {"a moment cut short", {"--headless", "--replay", good, "--at", "5", "--frames", "3"}, "--at plays"},
        {"a moment written to a trace",
         {"--headless", "--replay", good, "--at", "5", "--trace", "x.csv"},
         "--headless --at prints the moment"},
    };
    for (const BadOptions& c : cases) {
        LabRun r = RunLab(c.args);
        // Wrong options are told apart from wrong files by the status, 2 against 1. The usage text
        // goes to stderr, and standard output stays empty, so a script that reads the summary gets
        // nothing to misread.
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("usage: tavrel-lab"), std::string::npos) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

// The path is made when the test runs, so the table holds what follows "FILE:", starting with the
// line number. The line is the offending one: 3 for a press that comes after the header and the
// seed.
struct BadReplay {
    const char* what;
    std::string text;
    const char* says;  // After "FILE:"
};

// Nothing of a bad file plays: no trace is written, no summary printed
TEST(LabCli, BadReplayFilesNameFileLineAndReason) {
    Files files;
    const BadReplay cases[] = {
        {"another version", "tavrel-lab record 9\nseed 1\nend 0\n",
         "1: format version 9; this lab reads versions 1 to 3"},
        {"not a recording", "frame,time\n1,0.1\n", "1: not a lab recording"},
        {"an impossible press",
         "tavrel-lab record 1\nseed 1\ni 1 PressLeft 900 20\nf 1 60 0000000000000000\nend 1\n",
         "3: PressLeft at pixel (900, 20), outside the 640 x 640 field"},
        {"a malformed frame", "tavrel-lab record 1\nseed 1\nf 1 sixty 0000000000000000\nend 1\n",
         "3: frame rate 'sixty'"},
        {"no seed line", "tavrel-lab record 1\nend 0\n", "2: the end line before the seed"},
        {"a number with a plus sign", "tavrel-lab record 1\nseed +1\nend 0\n", "2: the seed must be"},
    };
    for (const BadReplay& c : cases) {
        std::string path = files.Write("rec", c.text);
        std::string trace = files.Make("csv");
        LabRun r = RunLab({"--headless", "--replay", path, "--trace", trace});
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(path + ":" + c.says), std::string::npos) << c.what << ": " << r.err;
        // The refused text may sit on a late line, yet no trace may exist: the whole recording has
        // to be read and checked before an output is left on the disk.
        EXPECT_FALSE(Exists(trace)) << c.what << ": a trace was written for a replay that never played";
        EXPECT_EQ(r.out, "") << c.what;
    }
    LabRun missing = RunLab({"--headless", "--replay", "/nonexistent/game.rec"});
    // A file that cannot be opened has no line to name, so the reason follows the path directly.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("/nonexistent/game.rec: cannot be read"), std::string::npos) << missing.err;
}

// An output that cannot be written stops the run before its first frame, and leaves no other output behind
TEST(LabCli, UnwritableOutputsStopTheRunBeforeItStarts) {
    Files files;
    std::string events = files.Make("jsonl");
    std::string record = files.Make("rec");
    // Each run has one output that cannot be made: a missing folder, a path beneath something that
    // is not a folder, and a folder itself. The good outputs stand before or after the bad one, so
    // giving up must also clear what was already opened.
    const Args cases[] = {
        {"--headless", "--frames", "100", "--record", record, "--events", events, "--trace",
         "/nonexistent/t.csv"},
        {"--headless", "--frames", "100", "--record", record, "--events", "/proc/version/e.jsonl"},
        {"--headless", "--frames", "100", "--record", "/", "--events", events},
    };
    // Goes by index with the cases above, so the two lists must keep the same order and length.
    // The system's own reason is quoted for the missing folder alone.
    const char* says[] = {"cannot write the trace to /nonexistent/t.csv: No such file or directory",
                          "cannot write the events to /proc/version/e.jsonl",
                          "cannot write the recording to /"};
    for (int i = 0; i < 3; i++) {
        LabRun r = RunLab(cases[i]);
        EXPECT_EQ(r.status, 1) << says[i];
        EXPECT_NE(r.err.find(says[i]), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "frames ran: " << r.out;
        // An earlier run that left its file behind would be found here too, as the three cases
        // share these two paths.
        EXPECT_FALSE(Exists(events)) << says[i];
        EXPECT_FALSE(Exists(record)) << says[i];
    }
}

// A hand-edited checksum: the replay stops there, says so, and the trace ends at that frame
// A recording's moment, headless: its frame with the checksum recorded there, and the mosquito in the state
// the events of the recorded run last gave it, since that event's frame; a frame past the end, a mosquito
// that is not there and a frame a hand edit changed each a message and status 1, with nothing on standard
// output
TEST(LabCli, AMomentPrintsItsFrameChecksumAndTheMosquitosReadOut) {
    Files files;
    std::string record = files.Make("rec"), events = files.Make("jsonl");
    ASSERT_EQ(RunLab({"--headless", "--frames", "300", "--seed", "3", "--record", record, "--events", events})
                  .status,
              0);
    std::string text = ReadText(record);
    // Two moments inside the game and its very last frame, 300, which must still be accepted; 301
    // is refused further down.
    for (int at : {120, 200, 300}) {
        // The newline in front ties the match to the start of a line, and the space after the
        // number keeps one frame from matching another that begins with the same digits. The 16
        // characters that follow are the recorded checksum.
        std::string frameLine = "\nf " + std::to_string(at) + " 60 ";
        size_t line = text.find(frameLine);
        ASSERT_NE(line, std::string::npos);
        std::string sum = text.substr(line + frameLine.size(), 16);
        // Each mosquito's last state change up to the moment, from the events file
        std::map<int, std::pair<long long, std::string>> last;
        std::istringstream lines(ReadText(events));
        for (std::string event; std::getline(lines, event);) {
            long long frame = 0;
            int id = 0;
            char to[16] = "";
            // The state left behind is matched but not stored, so a full match gives 3. Events of
            // another kind fail at the literal text and give less. The width of 15 leaves room in
            // `to` for the closing zero.
            if (std::sscanf(event.c_str(),
                            "{\"frame\":%lld,\"event\":\"state\",\"mosquito\":%d,\"from\":\"%*[a-z]\",\"to\":"
                            "\"%15[a-z]\"",
                            &frame, &id, to) == 3 &&
                frame <= at) {
                // The file is read from start to end and later changes replace earlier ones, so
                // what stays is the last change up to the moment asked for.
                last[id] = {frame, to};
            }
        }
        // Guards against an empty proof: without mosquitoes in the map, the loop below would run
        // no checks and pass.
        ASSERT_GT(last.size(), 1u);
        for (const auto& [id, change] : last) {
            LabRun r = RunLab({"--headless", "--replay", record, "--at", std::to_string(at), "--select",
                               std::to_string(id)});
            // A mosquito killed before the moment still has its state changes in the events file.
            // The lab may then answer that it is not there, but another failure falls through to
            // the status check below.
            if (r.status == 1 &&
                r.err.find("there is no mosquito #" + std::to_string(id)) != std::string::npos) {
                continue;  // Gone by then: only its state changes are in the file
            }
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.rfind("frame " + std::to_string(at) + " checksum " + sum + "\n", 0), 0u) << r.out;
            // Builds the opening of the read-out, such as "#3 F flee since frame 57," for mosquito
            // 3 that entered flee at frame 57. The comma at the end keeps 57 from matching 570.
            std::string state = "#" + std::to_string(id) + " " +
                                static_cast<char>(std::toupper(change.second[0])) + " " + change.second +
                                " since frame " + std::to_string(change.first) + ",";
            EXPECT_NE(r.out.find("\n" + state), std::string::npos) << state << " in\n" << r.out;
            EXPECT_NE(r.out.find(" if "), std::string::npos) << "its ways out: " << r.out;
            EXPECT_NE(r.out.find("world units away now"), std::string::npos) << r.out;
        }
    }
    const struct {
        const char* what;
        Args args;
        const char* says;
    } bad[] = {
        {"a frame past the end",
         {"--headless", "--replay", record, "--at", "301"},
         "holds 300 frames: --at 301 is past its end"},
        {"in the window too", {"--replay", record, "--at", "301"}, "is past its end"},
        {"a mosquito not there",
         {"--headless", "--replay", record, "--at", "10", "--select", "4000"},
         "there is no mosquito #4000 at frame 10 (there are #0"},
        {"a frame edited by hand",
         {"--headless", "--replay", files.Write("rec", WithChecksumEdited(text, 90)), "--at", "200"},
         "the replay diverges at frame 90"},
    };
    // These give 1 and not 2, though some name a wrong --at or --select: the options are well
    // formed, and the recording has to be opened to know that they do not fit it.
    for (const auto& c : bad) {
        LabRun r = RunLab(c.args);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

TEST(LabCli, ADivergingReplayIsReportedAtItsFrame) {
    Files files;
    std::string record = files.Make("rec");
    ASSERT_EQ(RunLab({"--headless", "--frames", "300", "--player", "hunter", "--record", record}).status, 0);
    // Changes the recorded checksum of one frame and leaves the rest, so the game plays as before
    // and the disagreement can arise at frame 120 alone. The check for an empty text makes sure
    // that the edit took place.
    std::string text = WithChecksumEdited(ReadText(record), 120);
    ASSERT_NE(text, "");
    std::string edited = files.Write("rec", text);
    std::string trace = files.Make("csv");
    LabRun r = RunLab({"--headless", "--replay", edited, "--trace", trace});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(edited + ": the replay diverges at frame 120"), std::string::npos) << r.err;
    // The comment line, the column names and 120 rows: the frame that diverged is still written,
    // and nothing after it.
    EXPECT_EQ(Lines(ReadText(trace)), 122);
}

// --- No run loses a file ---------------------------------------------------------------------------------

// A row's scratch files by name: made on first use, removed with the row.
struct Scratch {
    // Owns the paths handed out below, so the files live as long as this object. A path must not
    // be used once the Scratch of its row is gone.
    Files files;
    std::map<std::string, std::string> paths;
    std::map<std::string, std::string> kept;  // Texts a row must find unchanged

    // The first use of a name makes its path and later uses return the same one, so setUp, RunRow
    // and check can share a file by name. No file is created here, which is why a row can put a
    // link or a FIFO at the path.
    std::string operator[](const std::string& name) {
        auto found = paths.find(name);
        if (found == paths.end()) {
            found = paths.emplace(name, files.Make(name.c_str())).first;
        }
        return found->second;
    }
    // The same file by another name: the directory, "./", the file's own name
    std::string Dotted(const std::string& name) {
        // Turns "/dir/g" into "/dir/./g": a different text for the same file, so comparing the
        // names as strings would miss that they meet.
        std::string path = (*this)[name];
        size_t slash = path.rfind('/');
        return path.substr(0, slash) + "/." + path.substr(slash);
    }
    // A headless hunter's game of `frames` frames, recorded, its text kept
    std::string Recorded(const std::string& name, int frames = 300) {
        std::string path = (*this)[name];
        EXPECT_EQ(
            RunLab({"--headless", "--frames", std::to_string(frames), "--player", "hunter", "--record", path})
                .status,
            0);
        // Read after the lab has exited, so the kept text is the finished recording, with its end
        // line.
        kept[name] = ReadText(path);
        return path;
    }
    std::string Written(const std::string& name, const std::string& text) {
        // The temporary stream closes with the statement, so the file is complete before its path
        // is handed to a lab.
        std::ofstream((*this)[name], std::ios::binary) << text;
        kept[name] = text;
        return (*this)[name];
    }
    // Meaningful for names made by Recorded or Written, which keep the text. For another name the
    // map gives an empty text, and an absent file could then pass as unchanged.
    bool Unchanged(const std::string& name) { return ReadText((*this)[name]) == kept[name]; }
};

// A recording replayed headless: its status (0 for a whole file that meets every frame)
int Replayed(const std::string& path) {
    // A recording that lost its end line gives 3 and a diverging one 1, so asking for 0 tests that
    // the file is whole and true at once.
    return RunLab({"--headless", "--replay", path}).status;
}

// Looks for the last line that begins with "end " and requires that the next newline be the file's
// last character. An end line followed by more text fails, and so does one cut before its newline.
// An empty file stops at the first test, before back() is reached.
bool EndsWithItsEndLine(const std::string& path) {
    std::string text = ReadText(path);
    size_t last = text.rfind("\nend ");
    return last != std::string::npos && text.back() == '\n' && text.find('\n', last + 1) == text.size() - 1;
}

// setUp prepares the files and returns the arguments, and check looks at what the run left behind.
// Both get the same Scratch, so the rows hold no state of their own. An empty `says` matches
// whatever was printed, and `check` may be null.
struct FileRow {
    const char* finding;  // The finding, and what the lab must do
    std::function<Args(Scratch&)> setUp;
    int status;
    const char* says;  // On stderr
    std::function<void(Scratch&, const LabRun&)> check;
    LabStdout out = LAB_STDOUT_FILE;
    int stopWith = 0;  // A signal sent once the recording "rec" is under way
};

// Runs a row's lab; with a stop signal, once its recording has grown past its first blocks.
LabRun RunRow(const FileRow& row, const Args& args, Scratch& scratch) {
    // Without a signal to send, the lab is simply run to its end, with standard output set up as
    // the row asks. That setting is not passed on to a run that is to be stopped.
    if (row.stopWith == 0) {
        return RunLab(args, 20, row.out);
    }
    LabWindowProcess lab;
    LabRun run;
    if (!lab.Start(args)) {
        return run;
    }
    // Waits up to 500 x 0.02 = 10 seconds for the recording to reach 20000 bytes, so that the
    // signal lands in the middle of writing. A row with a signal must therefore record to the name
    // "rec".
    for (int wait = 0; wait < 500 && ReadText(scratch["rec"]).size() < 20000; wait++) {
        Pause(0.02);
    }
    kill(lab.pid, row.stopWith);
    // The exit is awaited before the output is read, because the message about the signal is
    // written while the lab closes its files.
    run.status = lab.WaitForExit(20);
    run.out = lab.Stdout();
    run.err = lab.Stderr();
    return run;
}

// Kept as text because it goes into the arguments and is searched for in the summary line. The run
// is long enough that stopping early at a failed write can be told from playing to the end.
const std::string kFrames = "1000000";

// Fields left off the end of a row keep their defaults: a file for standard output and no signal.
// The statuses are 2 for outputs that collide with an input or each other, 1 for a file that
// fails, 3 for a cut recording, and 128 plus the signal's number, so 130 for SIGINT.
const FileRow kFileRows[] = {
    {"1. a trace over the replay by another name: refused, the recording kept",
     [](Scratch& s) {
         // The items of a braced list are evaluated from left to right, so the recording exists
         // before its second name is formed.
         return Args{"--headless", "--replay", s.Recorded("g"), "--trace", s.Dotted("g")};
     },
     2, "--trace would overwrite the file being replayed",
     [](Scratch& s, const LabRun&) {
         EXPECT_TRUE(s.Unchanged("g"));
         // Being unchanged and still replaying are checked apart: the first shows that the refusal
         // came before the file was opened for writing, the second that the recording was a good
         // one to begin with.
         EXPECT_EQ(Replayed(s["g"]), 0);
     }},
    {"1. events over the replay through a symbolic link: refused, the recording kept",
     [](Scratch& s) {
         // The link points to the finished recording. Opening it for writing would follow the link
         // and empty the very file being read.
         EXPECT_EQ(symlink(s.Recorded("g").c_str(), s["link"].c_str()), 0);
         return Args{"--headless", "--replay", s["g"], "--events", s["link"]};
     },
     2, "--events would overwrite the file being replayed",
     [](Scratch& s, const LabRun&) { EXPECT_TRUE(s.Unchanged("g")); }},
    {"1. a trace over the replay through a hard link: refused, the recording kept",
     [](Scratch& s) {
         // A hard link has no target to resolve: the two paths are unlike and equally real. Only
         // the identity of the file behind them shows the clash.
         EXPECT_EQ(link(s.Recorded("g").c_str(), s["hard"].c_str()), 0);
         return Args{"--headless", "--replay", s["g"], "--trace", s["hard"]};
     },
     2, "--trace would overwrite the file being replayed",
     [](Scratch& s, const LabRun&) { EXPECT_TRUE(s.Unchanged("g")); }},
    {"1. two outputs, one new file under two names: refused, and the file it made removed",
     [](Scratch& s) {
         // Neither name exists yet, so there are no two files to compare beforehand. The clash
         // shows once one has been created, and that new file must not stay behind.
         return Args{"--headless", "--frames", "5", "--trace", s["x"], "--events", s.Dotted("x")};
     },
     2, "--trace and --events name the same file",
     [](Scratch& s, const LabRun&) { EXPECT_FALSE(Exists(s["x"])); }},
    {"2. a file that was there, when a later output fails: left as it was",
     [](Scratch& s) {
         // The recording goes to a file that already has a text, and the trace is the output that
         // fails. Cleaning up must tell a file that was there before from one the run has made.
         return Args{"--headless", "--frames",          "20", "--record", s.Written("keep", "precious\n"),
                     "--trace",    "/nonexistent/x.csv"};
     },
     1, "cannot write the trace to /nonexistent/x.csv",
     [](Scratch& s, const LabRun&) { EXPECT_TRUE(s.Unchanged("keep")); }},
    {"2. a link to a device in an output's place, when a later output fails: left where it was",
     [](Scratch& s) {
         EXPECT_EQ(symlink("/dev/null", s["null"].c_str()), 0);
         return Args{"--headless",           "--frames", "20", "--record", s["null"], "--events",
                     "/proc/version/e.jsonl"};
     },
     1, "cannot write the events to /proc/version/e.jsonl",
     [](Scratch& s, const LabRun&) {
         // lstat asks about the link itself and does not follow it, so this stands for the link at
         // the path and not for the device it leads to.
         struct stat status {};
         EXPECT_EQ(lstat(s["null"].c_str(), &status), 0) << "the link was removed";
     }},
    {"4. a trace into a pipe whose reader went: stops, says why, the recording ends with its end line",
     [](Scratch& s) {
         // The trace meets the broken pipe while the recording goes to an ordinary file, so the
         // failure of one output must not keep the other from being closed properly.
         return Args{"--headless", "--frames", kFrames, "--trace", "/dev/stdout", "--record", s["rec"]};
     },
     1, "cannot write the trace to /dev/stdout: Broken pipe",
     [](Scratch& s, const LabRun&) {
         EXPECT_TRUE(EndsWithItsEndLine(s["rec"]));
         EXPECT_EQ(Replayed(s["rec"]), 0);
     },
     LAB_STDOUT_NO_READER},
    {"8. the summary line into a pipe whose reader went: its loss reported",
     [](Scratch&) {
         // The game itself succeeds here and the summary line is all that is lost, yet the status
         // must be 1, or a script would take the silence for a good run.
         return Args{"--headless", "--frames", "10"};
     },
     1, "the summary line could not be written to standard output: Broken pipe", nullptr,
     LAB_STDOUT_NO_READER},
    {"5. SIGINT mid-recording: the frame finished, the recording closed, and it replays",
     [](Scratch& s) {
         // 100000000 is the longest run the lab accepts, so the game cannot reach its end before
         // the signal arrives.
         return Args{"--headless", "--frames", "100000000", "--player", "hunter", "--record", s["rec"]};
     },
     128 + SIGINT, "stopped by SIGINT after frame",
     [](Scratch& s, const LabRun&) { EXPECT_EQ(Replayed(s["rec"]), 0); }, LAB_STDOUT_FILE, SIGINT},
    {"5. SIGTERM mid-recording: the same",
     [](Scratch& s) {
         return Args{"--headless", "--frames", "100000000", "--record", s["rec"]};
     },
     128 + SIGTERM, "stopped by SIGTERM after frame",
     [](Scratch& s, const LabRun&) { EXPECT_EQ(Replayed(s["rec"]), 0); }, LAB_STDOUT_FILE, SIGTERM},
    {"5. SIGHUP mid-recording: the same",
     [](Scratch& s) {
         return Args{"--headless", "--frames", "100000000", "--record", s["rec"]};
     },
     128 + SIGHUP, "stopped by SIGHUP after frame",
     [](Scratch& s, const LabRun&) { EXPECT_EQ(Replayed(s["rec"]), 0); }, LAB_STDOUT_FILE, SIGHUP},
    {"5. a recording cut mid-line: plays to its last whole frame, says where it was cut, status 3",
     [](Scratch& s) {
         // The cut keeps six characters from the newline on, "\nf 200", and loses the rest of that
         // line. Frame 199 is then the last whole one, which gives the 199 in the message and in
         // the summary line.
         std::string text = ReadText(s.Recorded("g"));
         return Args{"--headless", "--replay", s.Written("cut", text.substr(0, text.find("\nf 200 ") + 6))};
     },
     3, "cut short, without its end line: it plays its 199 whole frames",
     [](Scratch& s, const LabRun& run) {
         EXPECT_NE(run.err.find(s["cut"] + ":"), std::string::npos) << run.err;
         EXPECT_EQ(run.out.rfind("frames 199 ", 0), 0u) << run.out;
     }},
    {"6. a FIFO as the replay: refused at once, not waited on",
     [](Scratch& s) {
         // Opening a FIFO for reading waits until someone opens it to write, and no one does here.
         // The lab has to look at what kind of file it is before such an open.
         EXPECT_EQ(mkfifo(s["fifo"].c_str(), 0600), 0);
         return Args{"--headless", "--replay", s["fifo"]};
     },
     1, "cannot be read: a FIFO, not a regular file", nullptr},
    {"6. /dev/zero as the replay: refused, not read without end",
     [](Scratch&) {
         // The device gives bytes without end, so reading it to its end before checking the text
         // would never finish.
         return Args{"--headless", "--replay", "/dev/zero"};
     },
     1, "/dev/zero: cannot be read: a device, not a regular file", nullptr},
    {"6. a FIFO that nothing reads as the trace: refused at once, not waited on",
     [](Scratch& s) {
         // The opposite direction: opening a FIFO for writing in the plain way waits for a reader.
         // A pipe that does have a reader is another matter, so the message speaks of one that
         // nothing reads.
         EXPECT_EQ(mkfifo(s["fifo"].c_str(), 0600), 0);
         return Args{"--headless", "--frames", "5", "--trace", s["fifo"]};
     },
     1, "a FIFO that nothing reads", nullptr},
    {"the rules file as the trace of the run it configures: refused, the rules kept",
     [](Scratch& s) {
         std::string rules = s.Written("in.rules", "detection = 0.8\n");
         return Args{"--headless", "--frames", "5", "--rules", rules, "--trace", rules};
     },
     2, "--trace would overwrite the rules file",
     [](Scratch& s, const LabRun&) { EXPECT_TRUE(s.Unchanged("in.rules")); }},
    {"the rules file as the recording, by another name: refused, the rules kept",
     [](Scratch& s) {
         std::string rules = s.Written("in.rules", "detection = 0.8\n");
         return Args{"--headless", "--frames", "5", "--rules", rules, "--record", s.Dotted("in.rules")};
     },
     2, "--record would overwrite the rules file",
     [](Scratch& s, const LabRun&) { EXPECT_TRUE(s.Unchanged("in.rules")); }},
    {"the rules file as the events through a symbolic link: refused, the rules kept",
     [](Scratch& s) {
         std::string rules = s.Written("in.rules", "detection = 0.8\n");
         // The link is on the input's side this time and the events go to the real file, so both
         // paths have to be resolved before they are compared.
         EXPECT_EQ(symlink(rules.c_str(), s["link"].c_str()), 0);
         return Args{"--headless", "--frames", "5", "--rules", s["link"], "--events", rules};
     },
     2, "--events would overwrite the rules file",
     [](Scratch& s, const LabRun&) { EXPECT_TRUE(s.Unchanged("in.rules")); }},
    {"a game by a rule at a bound no float holds, recorded: its recording replays to its end",
     [](Scratch& s) {
         // 0.01 has no exact float, so the nearest float lies a little to one side of it. Reading
         // the recorded rule back must not find it outside the bounds that the command line
         // accepted.
         return Args{"--headless", "--frames",      "300",    "--player",          "hunter",
                     "--rule",     "topSpeed=0.01", "--rule", "mosquitoLife=0.01", "--record",
                     s["rec"]};
     },
     0, "",
     [](Scratch& s, const LabRun&) {
         // The recording holds the short decimal text, not the longer digits of the nearest float,
         // and that text has to be accepted again by the replay below.
         EXPECT_NE(ReadText(s["rec"]).find("\nrule topSpeed 0.01\nrule mosquitoLife 0.01\n"),
                   std::string::npos);
         EXPECT_EQ(Replayed(s["rec"]), 0);
     }},
    {"8. /dev/full as the trace: stops early, names the file and why, the recording closed",
     [](Scratch& s) {
         // /dev/full opens without trouble and refuses what is written to it. The failure
         // therefore comes during the run, past the checks made before the first frame.
         return Args{"--headless", "--frames", kFrames, "--trace", "/dev/full", "--record", s["rec"]};
     },
     1, "cannot write the trace to /dev/full: No space left on device; the run stopped after frame",
     [](Scratch& s, const LabRun& run) {
         // Had the run gone on to its end, the summary would open with "frames 1000000 ". The
         // frame where it does stop is not fixed here, as it depends on when the buffered text is
         // written out.
         EXPECT_EQ(run.out.rfind("frames " + kFrames + " ", 0), std::string::npos)
             << "it played on: " << run.out;
         EXPECT_EQ(Replayed(s["rec"]), 0);
     }},
};

TEST(LabCli, NoRunLosesAFile) {
    for (const FileRow& row : kFileRows) {
        SCOPED_TRACE(row.finding);
        // A new Scratch for each row, so names such as "g" and "rec" can be used again without
        // meeting the files of the row before.
        Scratch scratch;
        // setUp has to come first: it makes the files, links and pipes that the arguments name,
        // and its own labs have finished before the one under test starts.
        Args args = row.setUp(scratch);
        LabRun run = RunRow(row, args, scratch);
        EXPECT_EQ(run.status, row.status) << row.finding << ":\n" << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << row.finding << ":\n" << run.err;
        // Rows without a check are done with the status and the message. Calling an empty
        // std::function would throw.
        if (row.check) {
            row.check(scratch, run);
        }
    }
}

}  // namespace
