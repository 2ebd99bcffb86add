// since.h -- "back to when this began": from the selected mosquito, the frame it entered its state, or the
// last frame before this one where a chosen row held, or where a count or one of its margins crossed a
// value, found over the recorded past (the timeline's keyframes, bit for bit) and gone to.
#pragma once

#include <cstdint>

#include "behaviour/mosquito_rows.h"

enum SinceKind : uint8_t {
    SINCE_ENTERED,         // The frame the mosquito entered the state it is in
    SINCE_ROW_HELD,        // The last frame before this one in which its update took `row` (it held)
    SINCE_COUNT_CROSSED,   // ... after which the count in `countState` (0: every mosquito) crossed `value`
    SINCE_MARGIN_CROSSED,  // ... in which `row`'s margin (value - bound) crossed `value` since the update
                           // before
};

struct SinceAsk {
    SinceKind kind = SINCE_ENTERED;
    int32_t mosquito = -1;  // By the observer's id, in the game being played
    MosquitoRowId row = ROW_NONE;
    int16_t countState = 0;
    float value = 0.0f;
};

struct SinceFound {
    int64_t frame = 0;  // Where the lab went; 0 when nothing was found (the lab stays where it stood)
    char said[200] = "";
};

// Looks back as `ask` says from the frame the lab stands at, and goes there.
SinceFound GoBackSince(const SinceAsk& ask);
