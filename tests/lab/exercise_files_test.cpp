// exercise_files_test.cpp -- task and answer files refused at the line that is wrong, with the reason, and
// a whole one read into the checks, predictions and rules its words name.
#include <gtest/gtest.h>

#include <string>

#include "study/exercise.h"

namespace {

// A task every answer case is read against: two predictions, one rule, interventions, a why
const char* const kTask = "title A task\n"
                          "task Words.\n"
                          "hand-in predict radius number\n"
                          "hand-in predict where state\n"
                          "hand-in rules 1\n"
                          "hand-in interventions 2\n"
                          "hand-in why\n"
                          "check the run\n"
                          "player hunter\n"
                          "frames 600\n"
                          "rule detection = answer radius + 0.1\n"
                          "rule mosquitoesAtStart = 9\n"
                          "rule row.attack-bites = off\n"
                          "seeds 3\n"
                          "hidden 7 8\n"
                          "need 2\n"
                          "pass state 0 at 300 = answer where\n"
                          "pass peak <= 12\n";

// The answer is parsed against the exercise just read, and CheckRules then merges the two for one
// check. The size checks are ASSERTs because the lines after them index into the vectors, and a
// short vector would be read past its end.
TEST(ExerciseFiles, AWholeTaskAndAnswerReadIntoTheirChecksAndRules) {
    Exercise exercise;
    std::string error;
    ASSERT_TRUE(ParseExercise(kTask, "t.task", &exercise, &error)) << error;
    ASSERT_EQ(exercise.checks.size(), 1u);
    const ExerciseCheck& check = exercise.checks[0];
    EXPECT_EQ(check.player, PLAYER_HUNTER);
    EXPECT_EQ(check.frames, 600);
    EXPECT_EQ(check.hidden, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(check.need, 2);
    ASSERT_EQ(check.conditions.size(), 2u);
    // `pass state 0 at 300 = answer where` is kept as a figure, a frame and a value that still
    // points at the prediction. The word itself is known once an answer is there to resolve it.
    EXPECT_EQ(check.conditions[0].figure, FIGURE_STATE);
    EXPECT_EQ(check.conditions[0].at, 300);
    EXPECT_EQ(check.conditions[1].op, OP_AT_MOST);

    ExerciseAnswer answer;
    // This answer stays within what the task hands out: both predictions, its one rule, one of its
    // two interventions, and the why. It may set biteTime because the task's check leaves that
    // rule alone.
    ASSERT_TRUE(ParseExerciseAnswer("predict radius 0.5\npredict where flee\nbiteTime = 12\n120 force 0 lay\n"
                                    "why because\n",
                                    "a.answer", exercise, &answer, &error))
        << error;
    // Three sources meet here: the prediction inside the task's sum (0.5 + 0.1 = 0.6), a plain
    // task rule and the answer's own rule. The float results are compared with a tolerance, as 0.1
    // and 0.6 have no exact binary form.
    Rules rules = CheckRules(check, exercise, answer);
    EXPECT_FLOAT_EQ(rules.detection, 0.6f);  // the prediction, plus the task's 0.1
    EXPECT_EQ(rules.mosquitoesAtStart, 9);   // the task's world
    EXPECT_FLOAT_EQ(rules.biteTime, 12.0f);  // the answer's rule
    EXPECT_EQ(answer.script.lines.size(), 1u);
    EXPECT_EQ(ResolveValue(check.conditions[0].value, exercise, answer).word, "flee");
    // A comment after a space, but "#0" is a mosquito's name in the words
    ASSERT_TRUE(ParseExerciseAnswer("predict radius 0.5 # mine\npredict where flee\nwhy #0 bit # not this\n",
                                    "a.answer", exercise, &answer, &error))
        << error;
    // Both hashes follow a space, so what comes after them decides: "#0" stays in the words, while
    // "# " drops the rest of the line and the blank before it.
    EXPECT_EQ(answer.why, "#0 bit");
}

// Serves both the task and the answer table. The error text starts at the colon after the file
// name and is matched as a prefix, so an entry may stop early where bounds or system wording would
// follow, as ":19: detection=9: " does.
struct BadFile {
    const char* what;
    const char* text;
    const char* error;  // The whole reason, after the file's name
};

// Each after the first lines of kTask, whose line 18 is its last: the bad line is line 19 unless said
const BadFile kBadTasks[] = {
    {"an unknown line", "colour red\n", ":19: 'colour' is no line of a task file"},
    {"a figure no condition tests", "pass speed > 3\n", ":19: 'speed' is no figure a condition tests"},
    {"a condition without its comparison", "pass peak 12\n",
     ":19: a comparison (< <= > >= = !=) is missing after the figure"},
    {"a word compared by size", "pass outcome < victory\n",
     ":19: 'outcome' is a word: it takes = or != only"},
    {"an outcome that is none", "pass outcome = won\n",
     ":19: 'won' is no outcome: victory, game-over or playing"},
    {"a state that is none", "pass state 0 at 10 = sleep\n",
     ":19: 'sleep' is no state: wander, attack, flee or lay"},
    {"a row that is none", "pass taken wander-sleeps = 0\n", ":19: 'taken' needs a row of the machine"},
    {"a prediction never handed in", "pass kills = answer count\n",
     ":19: no 'hand-in predict count' line before this one"},
    {"a prediction of another kind", "pass kills = answer where\n",
     ":19: the prediction where is not of the kind this compares"},
    {"a seed past the range", "seeds 4294967296\n", ":19: '4294967296' is no seed (0 to 4294967295)"},
    {"a rule out of bounds", "rule detection = 9\n", ":19: detection=9: "},
    {"a switch that is none", "rule row.lay-waits = off\n", ":19: 'row.lay-waits' is no switch"},
    {"a stop in no known words", "stop sunset\n", ":19: stop: "},
    {"frames of zero", "frames 0\n", ":19: 'frames' takes a whole number from 1 to "},
    {"a hand-in after a check", "hand-in why\n", ":19: 'hand-in' lines come before the first check"},
    {"a diverging condition without its comparison", "pass diverges-frame = 3\n",
     ":19: a diverges-* condition needs the check's 'compare' line"},
    {"a check that needs more seeds than it has",
     "check another\nframes 10\nseeds 1\nneed 2\npass peak > 0\n",
     ":19: the check 'another' needs more seeds to pass than it has"},
    {"a check without a condition", "check another\nframes 10\nseeds 1\n",
     ":19: the check 'another' needs its 'frames', a seed and a 'pass' condition"},
};

TEST(ExerciseFiles, ABadTaskIsToldAtItsLine) {
    for (const BadFile& bad : kBadTasks) {
        SCOPED_TRACE(bad.what);
        Exercise exercise;
        // A marker set beforehand: a refused parse must leave the caller's exercise as it was, not
        // half filled with the lines that came before the bad one.
        exercise.title = "untouched";
        std::string error;
        EXPECT_FALSE(ParseExercise(std::string(kTask) + bad.text, "t.task", &exercise, &error));
        // rfind with position 0 can match at the start alone, so this is a "starts with" test that
        // ties the file name, the line and the reason together.
        EXPECT_EQ(error.rfind(std::string("t.task") + bad.error, 0), 0u) << error;
        EXPECT_EQ(exercise.title, "untouched");
    }
    Exercise exercise;
    std::string error;
    // What the file lacks as a whole belongs to no line, so the message goes straight from the
    // file name to the reason. Both of these are compared in full.
    EXPECT_FALSE(ParseExercise("title T\ntask Words.\n", "t.task", &exercise, &error));
    EXPECT_EQ(error, "t.task: a task file needs at least one 'check'");
    EXPECT_FALSE(ParseExercise("check c\nframes 5\nseeds 1\npass peak > 0\n", "t.task", &exercise, &error));
    EXPECT_EQ(error, "t.task: a task file needs its 'title' and its 'task' in words");
}

const char* const kGoodStart = "predict radius 0.5\npredict where flee\nwhy because\n";

const BadFile kBadAnswers[] = {
    {"an unknown line", "hello there\n", ":4: 'hello' is no line of an answer"},
    {"a prediction the task does not ask", "predict speed 3\n", ":4: this task asks for no prediction speed"},
    {"a prediction twice", "predict radius 0.7\n", ":4: radius predicted twice, first on line 1"},
    {"a rule the task fixes", "mosquitoesAtStart = 3\n",
     ":4: mosquitoesAtStart is the task's own: its check 'the run' sets it"},
    {"a second rule past the task's one", "biteTime = 12\nbite = 4\n", ":5: this task takes at most 1 rule"},
    {"a rule out of its bounds", "biteTime = -1\n", ":4: biteTime=-1: "},
    {"a row switch where the task takes rules alone", "row.lay-lays = off\n",
     ":4: this task takes no row switches"},
    {"an intervention that is malformed", "120 force zero lay\n", ":4: "},
    {"interventions past the task's two", "10 remove 1\n20 remove 2\n30 remove 3\n",
     ":6: this task takes at most 2 interventions"},
    {"an intervention past the checks' frames", "601 remove 1\n",
     ":4: frame 601 is past the checks' 600 frames"},
};

// One exercise, parsed once, serves the whole table, while each case gets a fresh answer. Below
// the table, one answer object is reused for the parses that follow.
TEST(ExerciseFiles, ABadAnswerIsToldAtItsLine) {
    Exercise exercise;
    std::string error;
    ASSERT_TRUE(ParseExercise(kTask, "t.task", &exercise, &error)) << error;
    for (const BadFile& bad : kBadAnswers) {
        SCOPED_TRACE(bad.what);
        ExerciseAnswer answer;
        EXPECT_FALSE(
            ParseExerciseAnswer(std::string(kGoodStart) + bad.text, "a.answer", exercise, &answer, &error));
        EXPECT_EQ(error.rfind(std::string("a.answer") + bad.error, 0), 0u) << error;
    }
    // A prediction whose rule would leave its bounds, at its own line
    ExerciseAnswer answer;
    // The prediction is a fair number alone, but the task adds 0.1 to it: 3.95 + 0.1 = 4.05, past
    // detection's upper bound of 4. It stands last here to show that the error names the
    // prediction's line, 3.
    EXPECT_FALSE(ParseExerciseAnswer("why w\npredict where flee\npredict radius 3.95\n", "a.answer", exercise,
                                     &answer, &error));
    EXPECT_EQ(error.rfind("a.answer:3: the check 'the run' sets detection to 4.05, out of its bounds", 0), 0u)
        << error;
    // This file also lacks a prediction and the why, yet the bad word is what gets reported: a
    // wrong line comes before anything missing from the whole.
    EXPECT_FALSE(ParseExerciseAnswer("predict where asleep\n", "a.answer", exercise, &answer, &error));
    EXPECT_EQ(error, "a.answer:1: 'asleep' is no state: wander, attack, flee or lay");
    // What the whole file lacks, named without a line
    EXPECT_FALSE(ParseExerciseAnswer("predict radius 0.5\nwhy w\n", "a.answer", exercise, &answer, &error));
    EXPECT_EQ(error, "a.answer: the task asks you to predict where: add 'predict where VALUE'");
    EXPECT_FALSE(ParseExerciseAnswer("predict radius 0.5\npredict where lay\n", "a.answer", exercise, &answer,
                                     &error));
    EXPECT_EQ(error, "a.answer: the task asks why: add 'why WORDS'");
    Exercise noRules;
    // A task without a single hand-in line, so both rules and interventions are refused outright
    // instead of being counted against a limit.
    ASSERT_TRUE(ParseExercise("title T\ntask W\ncheck c\nframes 5\nseeds 1\npass peak > 0\n", "n.task",
                              &noRules, &error));
    EXPECT_FALSE(ParseExerciseAnswer("# mine\ndetection = 0.5\n", "a.answer", noRules, &answer, &error));
    EXPECT_EQ(error, "a.answer:2: this task takes no rules");
    EXPECT_FALSE(ParseExerciseAnswer("\n\n5 remove 1\n", "a.answer", noRules, &answer, &error));
    EXPECT_EQ(error, "a.answer:3: this task takes no interventions");
    // Row switches, counted apart from rules
    Exercise rows;
    // Allows one row switch and grants no rules, so the two allowances can be told apart: the same
    // task takes row.lay-lays and refuses detection.
    ASSERT_TRUE(ParseExercise("title T\ntask W\nhand-in rows 1\ncheck c\nframes 5\nseeds 1\npass peak > 0\n",
                              "r.task", &rows, &error));
    EXPECT_TRUE(ParseExerciseAnswer("row.lay-lays = off\n", "a.answer", rows, &answer, &error)) << error;
    // Accepting the line is not enough: the switch has to arrive in the rules that the check will
    // play by.
    EXPECT_TRUE(RowOff(ROW_LAY_LAYS, CheckRules(rows.checks[0], rows, answer)));
    EXPECT_FALSE(ParseExerciseAnswer("row.lay-lays = off\nrow.attack-bites = off\n", "a.answer", rows,
                                     &answer, &error));
    EXPECT_EQ(error, "a.answer:2: this task takes at most 1 row switch");
    EXPECT_FALSE(ParseExerciseAnswer("detection = 0.5\n", "a.answer", rows, &answer, &error));
    EXPECT_EQ(error, "a.answer:1: this task takes no rules");
    // A recording handed in: read with the answer, from the answer's folder, by the task's rules alone
    Exercise played;
    // With `replay` the check takes its game from the recording, so it parses without the seed
    // that the other checks give.
    ASSERT_TRUE(
        ParseExercise("title T\ntask W\nhand-in recording\ncheck c\nreplay\nframes 5\npass peak > 0\n",
                      "p.task", &played, &error))
        << error;
    EXPECT_FALSE(ParseExerciseAnswer("", "a.answer", played, &answer, &error));
    EXPECT_EQ(error, "a.answer: the task asks for a recording: add 'recording PATH'");
    EXPECT_FALSE(ParseExerciseAnswer("\nrecording missing.rec\n", "dir/a.answer", played, &answer, &error));
    EXPECT_EQ(error.rfind("dir/a.answer:2: dir/missing.rec: cannot be read: ", 0), 0u) << error;
    EXPECT_FALSE(ParseExercise("title T\ntask W\ncheck c\nreplay\nframes 5\npass peak > 0\n", "p.task",
                               &played, &error));
    EXPECT_EQ(error, "p.task:4: 'replay' plays the answer's recording: 'hand-in recording' first");
}

}  // namespace
