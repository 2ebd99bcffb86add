// exercise.h -- checked exercises: a task file (the task in words, what the student hands in, the runs that
// check it and the conditions they must meet) and an answer file, both read whole before anything runs.
//
// The task file, exercises/NAME.task. One item a line, words apart at spaces; a '#' at the start of a line
// or after a space starts a comment to the end of its line, but for "#3" (a digit after it), a mosquito as
// the lab names it; blank lines are ignored. Answer files read their comments the same way.
//
//   title WORDS                  the exercise's name, once
//   task WORDS                   the task in words; one line or several, read as one text
//   hand-in rules [MOST]         the answer may set rules (`name = value`), at most MOST of them
//   hand-in rows [MOST]          ... may switch rows of the machine (`row.NAME = off`), at most MOST
//   hand-in interventions [MOST] ... may hold intervention lines (`FRAME force ID STATE`, ...)
//   hand-in predict NAME KIND    ... must predict NAME: a number, a state or a row
//   hand-in why                  ... must say why, in words (`why WORDS`), which no run checks
//   hand-in recording            ... must name a recording (`recording PATH`, from the answer's directory)
//                                of a game played by the task's rules, which the `replay` checks play
//   check WORDS                  a checking run begins, named in the report; the lines after it are its own:
//     player idle|hunter|camper  its player (default idle)
//     frames N                   its most frames (required)
//     stop WORDS                 what ends it early, in --stop's words (victory, game-over, time S, ...)
//     seeds S...                 seeds shown to the student, named in the report
//     hidden S...                seeds kept back: the report says "hidden seed 1", never the number
//     need N                     how many of its seeds must pass (default: every one)
//     rule NAME = VALUE          its world, over the answer's rules (a row's switch too: row.NAME = off);
//                                VALUE may be `answer NAME [+|- D]`, the answer's predicted number
//     compare                    it is held against the same run by the game's own rules (diverges-*)
//     replay                     its run is the answer's recording, its seed and inputs (no seeds line)
//     pass FIGURE OP VALUE       a condition every passing seed meets; several are all needed
//
// A condition's FIGURE is one of: outcome (victory, game-over, playing); frames, outcome-frame,
// outcome-seconds, kills, bites, births, peak, mosquitoes (at the end), seed (the run's: a replayed
// recording's own); `taken ROW` (how many state changes
// that row of the machine made); `state ID at F` (mosquito #ID's state after frame F); `row-into ID at F` and
// `frame-into ID at F` (the row and frame of its last state change at or before frame F); diverges-frame,
// diverges-mosquito, diverges-row (the first decision where the run parts from the compared one). OP is one
// of < <= > >= = !=; VALUE a number, a state, a row, an outcome or `answer NAME`, the answer's prediction.
//
// The answer file holds the lines the task takes: `name = value` rules and `row.NAME = off` switches (as a
// rules file has them),
// intervention lines (as --interventions reads them), `predict NAME VALUE`, `why WORDS` and `recording PATH`;
// anything else, or a kind the task does not take, is refused at its line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "behaviour/mosquito_rows.h"
#include "study/intervention_script.h"
#include "study/players.h"
#include "study/record.h"
#include "study/stop_conditions.h"
#include "world/rules.h"

enum PredictionKind : uint8_t {
    PREDICT_NUMBER,
    PREDICT_STATE,
    PREDICT_ROW,
};

struct PredictionSlot {
    std::string name;
    PredictionKind kind = PREDICT_NUMBER;
};

// A value in a condition or a rule: written in the task, or the answer's prediction NAME (plus `offset`).
struct ExerciseValue {
    std::string answer;  // Empty: `number` or `word` as written
    double number = 0.0;
    double offset = 0.0;
    bool isWord = false;
    std::string word;  // A state, a row or an outcome
};

enum ConditionFigure : uint8_t {
    FIGURE_OUTCOME,
    FIGURE_FRAMES,
    FIGURE_OUTCOME_FRAME,
    FIGURE_OUTCOME_SECONDS,
    FIGURE_KILLS,
    FIGURE_BITES,
    FIGURE_BIRTHS,
    FIGURE_PEAK,
    FIGURE_MOSQUITOES,
    FIGURE_SEED,
    FIGURE_TAKEN,
    FIGURE_STATE,
    FIGURE_ROW_INTO,
    FIGURE_FRAME_INTO,
    FIGURE_DIVERGES_FRAME,
    FIGURE_DIVERGES_MOSQUITO,
    FIGURE_DIVERGES_ROW,
};

enum ConditionOp : uint8_t { OP_LESS, OP_AT_MOST, OP_MORE, OP_AT_LEAST, OP_EQUAL, OP_NOT_EQUAL };

struct ExerciseCondition {
    int64_t line = 0;
    std::string text;  // As the task wrote it, after `pass`
    ConditionFigure figure = FIGURE_OUTCOME;
    MosquitoRowId row = ROW_NONE;  // taken ROW
    int32_t mosquito = -1;         // state / row-into / frame-into ID
    int64_t at = 0;                // ... at F
    ConditionOp op = OP_EQUAL;
    ExerciseValue value;
};

struct CheckRule {
    const RuleField* field = nullptr;
    ExerciseValue value;
};

struct ExerciseCheck {
    std::string name;
    int64_t line = 0;
    PlayerKind player = PLAYER_IDLE;
    int64_t frames = 0;
    StopConditions stop;
    std::vector<uint32_t> seeds, hidden;
    int32_t need = -1;  // -1: every seed
    std::vector<CheckRule> rules;
    bool compare = false;
    bool replay = false;  // Its run is the answer's recording, replayed: no seeds, no player of its own
    std::vector<ExerciseCondition> conditions;
};

struct Exercise {
    std::string name;  // The file's
    std::string title;
    std::string text;
    bool takesRules = false;
    int32_t mostRules = -1;  // -1: any number
    bool takesRows = false;  // Row switches, `row.NAME = off`
    int32_t mostRows = -1;
    bool takesInterventions = false;
    int32_t mostInterventions = -1;  // -1: any number
    bool takesWhy = false;
    bool takesRecording = false;
    std::vector<PredictionSlot> predictions;
    std::vector<ExerciseCheck> checks;
};

struct ExerciseAnswer {
    std::string name;
    Rules rules;                              // The game's, but for the answer's rules
    std::vector<const RuleField*> ruleNames;  // Those it set
    InterventionScript script;
    std::vector<std::string> predicted;  // One per slot of the exercise, as written
    std::string why;
    std::string recordingPath;  // As found from the answer's directory
    Recording recording;        // Read whole with the answer
};

// Reads a task file or an answer file (for `exercise`) whole; false with "FILE:LINE: reason" (or
// "FILE: reason" for what the whole file lacks).
bool ReadExercise(const char* path, Exercise* exercise, std::string* error);
bool ParseExercise(const std::string& text, const char* name, Exercise* exercise, std::string* error);
bool ReadExerciseAnswer(const char* path, const Exercise& exercise, ExerciseAnswer* answer,
                        std::string* error);
bool ParseExerciseAnswer(const std::string& text, const char* name, const Exercise& exercise,
                         ExerciseAnswer* answer, std::string* error);

// What a condition's value is for an answer: a number, or a word (isWord).
ExerciseValue ResolveValue(const ExerciseValue& value, const Exercise& exercise,
                           const ExerciseAnswer& answer);

// The rules a check's run plays by: the game's, then the answer's rules and switches, then the check's own
// `rule` lines (which no answer may set).
Rules CheckRules(const ExerciseCheck& check, const Exercise& exercise, const ExerciseAnswer& answer);
