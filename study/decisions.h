// decisions.h -- a decision's history: for the selected mosquito, what each row of the state it was in
// tested, frame by frame over its whole life (its value and the rule's bound), so that each way out of its
// state can be drawn as its margin against time, its near misses marked.
//
// What is kept is bounded (kDecisionSamples, study/limits.h) and nothing is allocated per frame: a full
// history drops every other frame it holds and keeps every other frame from then on, so a long life is kept
// whole at a coarser spacing.
#pragma once

#include <cstdint>

#include "behaviour/mosquito_rows.h"
#include "study/limits.h"

constexpr int kRowsPerState = 4;  // The most rows one state has (wander's)
// A way out that was tested and did not hold, within this share of its bound, is a near miss
constexpr float kNearMissShare = 0.1f;

// One frame of the mosquito's life: the state its update began in and each of that state's rows, in the
// machine's order, as the update tested it (or would have, for a row an earlier one cut short).
struct DecisionSample {
    int64_t frame = 0;
    int16_t from = 0;
    MosquitoRowId took = ROW_NONE;
    uint8_t tested = 0, held = 0;  // One bit per row of the state
    float value[kRowsPerState] = {};
    float bound[kRowsPerState] = {};
};

struct DecisionHistory {
    int32_t mosquito = -1;  // The observer's id, in game `games`
    int64_t games = -1;
    int64_t spacing = 1;  // Frames between two kept ones, at least
    int32_t count = 0;
    DecisionSample samples[kDecisionSamples];
};

extern DecisionHistory decisions;

// Follows `id` (or nothing, -1): a mosquito other than the one followed, or the same one in another game,
// has its whole life so far gathered from the recorded past (study/timeline.h), from its first frame to the
// newest, and the lab is taken back to the frame it stood at. Nothing happens for the one followed already.
void FollowDecisions(int32_t id);
// After each frame played forward: that frame's update, when it is new to the history. A new future forked
// in the past drops what the history held of the old one first.
void NoteDecisions();

// Where row `row`'s test stands in one kept frame: whether the frame tested the row's state at all, and
// then its value, bound and margin (value - bound), as the why-not read-out says them.
struct DecisionPoint {
    bool in = false;
    bool tested = false, held = false;
    int64_t frame = 0;
    float value = 0.0f, bound = 0.0f, margin = 0.0f;
};
DecisionPoint PointOf(const DecisionHistory& h, int32_t sample, MosquitoRowId row);
// The near misses of a way out with a bound: of each run of kept frames in which it was tested, did not hold
// and came within kNearMissShare of its bound, the closest; their samples into `marks`, at most `most`.
int32_t NearMisses(const DecisionHistory& h, MosquitoRowId row, int32_t* marks, int32_t most);

// The kept frame nearest to `frame`, or -1 with none.
int32_t SampleNear(const DecisionHistory& h, int64_t frame);
