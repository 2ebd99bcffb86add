// lab_script_test.cpp -- the real tavrel-lab's headless runs with a script of interventions: each kind,
// applied from the script, is recorded and the recording replays to the same trace, events and world; a
// script's bad line is told as FILE:LINE: reason, also one that only the world it meets refuses, with
// nothing written; and the option goes with new headless runs alone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/lab/lab_process.h"

namespace {

using Args = std::vector<std::string>;

using Files = ScratchFiles;

// The scripts below lean on these values. The 600 frames make 601 the first frame refused in
// kBadScripts, and the ids and states named in kCases belong to the game this seed and player
// produce, so a change here means checking both tables again.
const Args kRun = {"--headless", "--frames", "600", "--seed", "3", "--player", "hunter"};

// Takes args by value, so kRun stays as it is and each run starts from the same base with its own
// options appended.
Args With(Args args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The summary line up to its real time: the frames and the world they left
std::string World(const LabRun& run) {
    // The real time differs from run to run, so it is cut off before two runs are compared.
    // Without the marker, find gives npos and the whole output is returned.
    return run.out.substr(0, run.out.find(" run-seconds"));
}

struct ScriptCase {
    const char* what;
    const char* script;
    const char*
        recorded;       // A line the run's recording holds; for a skip, one the plain run's holds and its not
    const char* event;  // Words of the events file, or ""
};

// The leading newline in the recorded text ties a match to the start of a line: interventions
// stand as x lines, inputs as i lines. The skip case ends in a space instead of a newline, so it
// matches whatever input frame 145 has, but not one of frame 1450.
const ScriptCase kCases[] = {
    {"a force into wander", "100 force 3 wander\n", "\nx 100 force 3 wander\n",
     "\"what\":\"force\",\"mosquito\":3,\"from\":\"attack\""},
    {"a force into attack", "# a chase begun by hand\n100 force 2 attack\n", "\nx 100 force 2 attack\n",
     "\"to\":\"attack\""},
    {"a force out of lay into flee", "100 force 0 flee\n", "\nx 100 force 0 flee\n",
     "\"from\":\"lay\",\"to\":\"flee\""},
    {"a force into lay", "100 force 2 lay\n", "\nx 100 force 2 lay\n", "\"to\":\"lay\""},
    {"a removal", "150 remove 2\n", "\nx 150 remove 2\n",
     "{\"frame\":150,\"event\":\"intervention\",\"what\":\"remove\",\"mosquito\":2}"},
    {"an addition", "150 add 320 200  # at the top of the field\n", "\nx 150 add 320 200\n",
     "\"what\":\"add\",\"mosquito\":"},
    {"the agent moved", "150 agent 100 500\n", "\nx 150 agent 100 500\n",
     "\"what\":\"agent\",\"px\":100,\"py\":500"},
    {"an input inserted", "150 input PressLeft 600 600\n", "\ni 150 PressLeft 600 600\n", ""},
    {"the player's inputs skipped", "145 skip\n", "\ni 145 ", ""},
    // Space's new game numbers its mosquitoes from 0 again, and an id names one of the new game
    {"a new game's id", "200 input StartNewGame\n201 remove 0\n201 force 1 flee\n", "\ni 200 StartNewGame\n",
     "{\"frame\":201,\"event\":\"intervention\",\"what\":\"remove\",\"mosquito\":0}"},
};

// One plain run serves as the baseline. Each case then runs the same game with its script, checks
// what was written, and replays from the recording to compare the two runs' outputs.
TEST(LabScript, EachInterventionIsRecordedAndItsRecordingReplaysBitForBit) {
    Files files;
    std::string plainRecord = files.Make("rec");
    LabRun plain = RunLab(With(kRun, {"--record", plainRecord}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string plainText = ReadText(plainRecord);
    for (const ScriptCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string script = files.Write("txt", c.script);
        std::string record = files.Make("rec");
        std::string trace = files.Make("csv");
        std::string events = files.Make("jsonl");
        LabRun run = RunLab(With(
            kRun, {"--interventions", script, "--record", record, "--trace", trace, "--events", events}));
        // An ASSERT leaves the whole test, so a run that fails here also keeps the later cases
        // from being tried.
        ASSERT_EQ(run.status, 0) << run.err;
        // Shows that the script really acted on the game: a run that recorded the line without
        // applying it would end in the plain run's world.
        EXPECT_NE(World(run), World(plain)) << "the world is the plain run's: " << run.out;
        std::string text = ReadText(record);
        // With position 0, rfind matches only at the very start, so this tests a prefix.
        EXPECT_EQ(text.rfind("tavrel-lab record 3\n", 0), 0u);
        // The label picks the check: a case with "skip" in its name expects its line to be absent
        // from the recording, the others expect it present. Rewording a label can turn its check
        // round.
        if (std::string(c.what).find("skip") != std::string::npos) {
            // Absence proves something only if the unscripted run did have an input at that frame.
            EXPECT_NE(plainText.find(c.recorded), std::string::npos) << "the plain run has no input to skip";
            EXPECT_EQ(text.find(c.recorded), std::string::npos) << "the skipped inputs were recorded";
        } else {
            EXPECT_NE(text.find(c.recorded), std::string::npos) << "not recorded";
        }
        EXPECT_NE(ReadText(events).find(c.event), std::string::npos) << ReadText(events).substr(0, 2000);

        std::string replayTrace = files.Make("csv");
        std::string replayEvents = files.Make("jsonl");
        // The replay gets no script, seed, player or frame count, so the interventions have to
        // come back out of the recording itself.
        LabRun replay =
            RunLab({"--headless", "--replay", record, "--trace", replayTrace, "--events", replayEvents});
        ASSERT_EQ(replay.status, 0) << replay.err;
        EXPECT_EQ(World(replay), World(run));
        EXPECT_EQ(ReadText(replayTrace), ReadText(trace));
        EXPECT_EQ(ReadText(replayEvents), ReadText(events));
    }
}

struct BadScript {
    const char* what;
    // A std::string, because one case holds a zero byte at which a plain C string would end. Its
    // length of 13 is 11 characters of "10 remove 3", the zero and the newline.
    std::string text;
    // Counted from 1, comment lines included: in "# first\n10\n" the bad line is 2.
    int line;
    const char* reason;
};

const BadScript kBadScripts[] = {
    {"an unknown word", "10 swat 3\n", 1,
     "unknown 'swat': a line does force, remove, add, agent, input or skip"},
    {"no frame", "remove 3\n", 1, "a line is 'FRAME WHAT ...'"},
    {"frame 0", "0 remove 3\n", 1, "FRAME a whole number from 1 to"},
    {"a frame past the longest run", "100000001 remove 3\n", 1, "FRAME a whole number from 1 to"},
    {"a frame past the run's", "100 remove 3\n601 remove 4\n", 2, "frame 601 is past the run's 600 frames"},
    {"a frame alone", "# first\n10\n", 2, "a line is 'FRAME WHAT ...'"},
    {"frames out of order", "20 remove 3\n10 remove 4\n", 2, "the lines go in the order of their frames"},
    {"a state outside the machine", "10 force 3 hide\n", 1, "wander, attack, flee or lay"},
    {"an id that is no number", "10 remove three\n", 1, "an id is a whole number"},
    {"a removal with a word too many", "10 remove 3 4\n", 1, "'remove ID'"},
    {"an addition outside the field", "10 add 320 640\n", 1, "from 0 to 639"},
    {"an agent without its pixel", "10 agent 320\n", 1, "'agent PX PY'"},
    {"an unknown input", "10 input Jump\n", 1, "unknown command 'Jump'"},
    {"a press outside the field", "10 input PressLeft -1 5\n", 1, "outside the 640 x 640 field"},
    {"two skips of one frame", "10 skip\n10 skip\n", 2, "a second skip before frame 10"},
    {"a skip with a word more", "10 skip 2\n", 1, "'FRAME skip'"},
    {"a line far too long", "# " + std::string(300, 'x') + "\n", 1, "longer than"},
    {"a binary zero", std::string("10 remove 3\0\n", 13), 1, "NUL"},
    // Only the world the run meets refuses these, before any file is written
    {"an id no mosquito has", "# none so far\n100 remove 9999\n", 2,
     "before frame 100: there is no mosquito #9999"},
    {"a mosquito removed before", "50 remove 2\n60 force 2 flee\n", 2,
     "before frame 60: there is no mosquito #2"},
};

// The expected line number is built into the start of the message, so a right reason told for the
// wrong line fails too.
TEST(LabScript, ABadLineIsToldWithFileLineAndReasonAndNothingIsWritten) {
    for (const BadScript& bad : kBadScripts) {
        SCOPED_TRACE(bad.what);
        Files files;
        std::string script = files.Write("txt", bad.text);
        // The Exists checks below need a path at which nothing stands before the run.
        std::string record = files.Make("rec");
        std::string trace = files.Make("csv");
        LabRun run = RunLab(With(kRun, {"--interventions", script, "--record", record, "--trace", trace}));
        EXPECT_EQ(run.status, 1) << run.err;
        std::string where = "tavrel-lab: " + script + ":" + std::to_string(bad.line) + ": ";
        EXPECT_EQ(run.err.rfind(where, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(bad.reason), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(record)) << "a refused script wrote a recording";
        EXPECT_FALSE(Exists(trace)) << "a refused script wrote a trace";
        EXPECT_EQ(run.out, "");
    }
}

TEST(LabScript, TheScriptGoesWithANewHeadlessRunAlone) {
    Files files;
    // A well-formed script, so that the refusals below can come only from the options it is
    // combined with.
    std::string script = files.Write("txt", "10 remove 1\n");
    std::string record = files.Make("rec");
    // Makes a real recording first, so the replay case is not refused merely for lacking one.
    ASSERT_EQ(RunLab({"--headless", "--frames", "20", "--record", record}).status, 0);
    struct Case {
        Args args;
        const char* reason;
    };
    const Case cases[] = {
        {{"--interventions", script}, "--interventions needs --headless"},
        {{"--headless", "--replay", record, "--interventions", script}, "not with --replay or --sweep-run"},
    };
    for (const Case& c : cases) {
        LabRun run = RunLab(c.args);
        // Options that do not go together end with status 2, while a script that is bad or cannot
        // be read ends with 1.
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    LabRun missing = RunLab(With(kRun, {"--interventions", script + ".gone"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(".gone: cannot be read"), std::string::npos) << missing.err;
}

}  // namespace
