// compare.h -- two runs held side by side, fed a frame at a time in any interleaving: the first frame whose
// worlds differ, the first decision of the machine where the runs part (the mosquito, the row, each side's
// tested value, bound and margin), and each run's figures, in words for a person and in JSON for a program.
//
// A change to steering moves the worlds apart before any row decides otherwise, and a rule changed by a hair
// flips a decision in the very frame the worlds part, so both are found and the report says which came
// first. Decisions are compared mosquito by mosquito in list order (which is the order of their ids: a
// newborn joins at the tail), and row by row in the order the update tests them; a row differs when one side
// tested it and the other did not, or when it held on one side only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "behaviour/mosquito_fsm.h"
#include "study/game_figures.h"
#include "study/limits.h"
#include "study/observer.h"
#include "study/players.h"
#include "study/record.h"
#include "study/session.h"
#include "study/stop_conditions.h"
#include "world/rules.h"

enum CompareSide : uint8_t {
    SIDE_A,
    SIDE_B,
};
constexpr int kCompareSides = 2;

// One mosquito's update in one frame, as a side's observer saw it: the rows of the state it began in.
struct ComparedUpdate {
    int32_t mosquito = -1;  // Its id
    int16_t from = 0, to = 0;
    uint32_t firstCheck = 0;  // Its rows' checks: checks[firstCheck] onward, one per row of `from`
};

// A side's frame, kept until the other side has played it too.
struct ComparedFrame {
    int64_t frame = 0;
    uint64_t checksum = 0;
    uint32_t firstUpdate = 0, updates = 0;  // updates[firstUpdate] onward
};

// Frames of one side, in the order played: reused from frame to frame, so that two runs played in step
// (a twin run) keep one frame and allocate nothing once they have started.
struct ComparedFrames {
    std::vector<ComparedFrame> frames;
    std::vector<ComparedUpdate> updates;
    std::vector<RowCheck> checks;
    size_t head = 0;  // The oldest frame not yet met
    void Clear() {
        frames.clear();
        updates.clear();
        checks.clear();
        head = 0;
    }
};

// One side of the first decision where the runs part.
struct DecisionSide {
    bool updated = false;  // The mosquito was updated in this side's frame
    int16_t from = 0, to = 0;
    RowCheck check;  // The row's test: its value, its bound, whether it was tested and held
    float Margin() const { return check.value - check.bound; }
};

struct FirstDecision {
    bool found = false;
    int64_t frame = 0;
    int32_t mosquito = -1;
    // The row whose outcome differed; ROW_NONE when the mosquito was updated on one side only, or began the
    // frame in another state on each
    MosquitoRowId row = ROW_NONE;
    DecisionSide sides[kCompareSides];
};

// What one run came to, taken once it has played its last frame: its outcome as the session tells it
// (study/session.h) and its observer's counts and figures.
struct ComparedRunEnd {
    bool ended = false;
    int64_t frames = 0;                    // Frames it played
    bool ceiling = false;                  // Its crowd met the ceiling (study/limits.h) at its last frame
    LabOutcome outcome = {"playing", {}};  // How its game ended, and when
    std::string outcomeJson;               // ... with its counts, as the run's summary has it (OutcomeJson)
    int64_t births = 0, bites = 0, kills = 0;
    int32_t peak = 0;     // The largest crowd
    GameFigures figures;  // Its games' figures together (study/game_figures.h)
};

struct Comparison {
    // Found so far
    bool worldsParted = false;
    int64_t worldsPartAt = 0;  // The first frame after which the worlds differ (0: the starts differ)
    uint64_t checksums[kCompareSides] = {};  // ... and the two worlds' checksums then
    FirstDecision decision;
    int64_t compared = 0;  // Frames both sides have played
    ComparedRunEnd ends[kCompareSides];

    // The side ahead and its frames not yet met; the scratch of the frame being met
    CompareSide ahead = SIDE_A;
    ComparedFrames waiting;
    ComparedFrames meeting;
};

// A new comparison: nothing found, nothing waiting (the vectors keep their room).
void StartComparison(Comparison* comparison);

// The world `side` had before its first frame (frame 0, the start; or the frame a twin run forks at): the
// worlds part there when the other side's start differs.
void CompareStart(Comparison* comparison, CompareSide side, int64_t frame, uint64_t checksum);

// After `side` played frame `frame`, whose world has `checksum`: every update `seen` watched in that frame
// (study/observer.h), those of the mosquitoes the spray killed in it included. Frames of one side come in
// order; the other side may be ahead or behind by any number of frames.
void CompareFrame(Comparison* comparison, CompareSide side, int64_t frame, uint64_t checksum,
                  const Observer& seen);

// `side` has played its last frame (or stands where its report is asked): its figures, counts and outcome
// from the observer that watched it and the session that played it (the lab's, or a twin's other future).
void EndComparedSide(Comparison* comparison, CompareSide side, const Observer& seen,
                     const LabSession& session = lab);

// Which came first: "worlds" (the worlds parted before any decision did), "decision" (a decision parted
// them in the same frame, or came with no world apart), "none".
const char* FirstToPart(const Comparison& comparison);

// --- Runs played to be compared ----------------------------------------------------------------------------

// A run's counts after one frame, for a plot of both runs.
struct FrameCounts {
    double seconds = 0.0;  // The game's clock
    int32_t states[kStates] = {};
    int32_t total = 0;
};

// One run of a comparison: a recording replayed, or a seed played by rules and a scripted player.
struct ComparedRun {
    const Recording* replay = nullptr;  // When set, its seed, rules, inputs and rates
    const char* replayName = "";
    const Rules* rules = &kGameRules;
    uint32_t seed = kDefaultSeed;
    PlayerKind player = PLAYER_IDLE;
    int64_t frames = 0;  // A replay plays at most its own
    int32_t fps = kDefaultFps;
    const StopConditions* stop = nullptr;        // When given, what ends the run before its frames
    std::vector<FrameCounts>* counts = nullptr;  // When given, a row per frame played
};

// Plays `run` through the lab's session from a fresh start (the observer and the machine's view emptied, the
// session's outputs kept), each frame fed to `side`, until its frames or a stop condition, then ends the
// side. False, with the reason, when a replay no longer leads to its recording's worlds, or the crowd met its
// ceiling (the frame it stopped at is the side's last).
bool PlayComparedRun(Comparison* comparison, CompareSide side, const ComparedRun& run, std::string* error);

// --- The report --------------------------------------------------------------------------------------------

// What each side is, in a person's words ("docs/a.rec", "detection=0.5"), and the rules it played by.
struct CompareLabels {
    std::string names[kCompareSides];
    const Rules* rules[kCompareSides] = {&kGameRules, &kGameRules};
};

// The comparison for a person, a paragraph: where the worlds part, the first decision with both sides'
// value, bound and margin (or, for a side whose rules switch the row off, "switched off"), how each game
// ended, and the transitions that differ.
std::string CompareText(const Comparison& comparison, const CompareLabels& labels);

// The same as one JSON object, every real number the shortest decimal that reads back as the very value:
//   {"frames":N,"worlds_part":{"frame":F,"checksums":["HEX","HEX"]} or null,
//    "decision":{"frame":F,"mosquito":ID,"row":"NAME" or null,"sides":[SIDE,SIDE]} or null,
//    "first":"worlds"|"decision"|"none","runs":[RUN,RUN],"transitions":[[from,to,a,b],...]}
// with SIDE {"updated":B,"from":"STATE","to":"STATE","tested":B,"held":B,"off":B,"value":V,"bound":V,
// "margin":V}, "off" true where that side's rules switch the row off,
// and RUN {"frames":N,"crowd_ceiling":B,"outcome":OUTCOME,"transitions":{"wander_to_attack":N,...}}, OUTCOME
// as the run's summary has it (OutcomeJson, study/session.h); "transitions" lists the
// moves whose counts differ, [from, to, A's count, B's].
std::string CompareJson(const Comparison& comparison);

// `text` as a JSON string, quotes included.
std::string JsonText(const std::string& text);
