// per_frame.h -- a rate per second applied to one frame: the rate divided by the measured frame rate, and
// the looping animation counters that advance by such a rate.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>

// The frame-rate meter keeps its previous figure rather than measure 0, and a new game with nothing measured
// yet sets 10, so fps is at least 1 whenever a frame runs. The quotient is taken in the precision of the
// rate.
inline float PerFrame(float ratePerSecond, int32_t fps) {
    assert(fps >= 1 && "fps below 1: a rate per second would divide by zero");
    return ratePerSecond / static_cast<float>(fps);
}

inline double PerFrame(double ratePerSecond, int32_t fps) {
    assert(fps >= 1 && "fps below 1: a rate per second would divide by zero");
    return ratePerSecond / static_cast<double>(fps);
}

// A looping counter within [first, end), advanced by `ratePerSecond` for one frame. One subtraction of the
// cycle wraps it as usual; only when a single increment exceeds the whole cycle (a frame rate below the rate
// over the cycle's length: rules.walkRate or rules.wingRate at a handful of frames a second) is it still
// past the end after that, and the remainder brings it back without touching the usual case.
inline float AdvanceCycle(float counter, float ratePerSecond, int32_t fps, float first, float end) {
    const float length = end - first;
    counter = counter + PerFrame(ratePerSecond, fps);
    if (counter >= end) {
        counter = counter - length;
    }
    if (counter >= end) {
        counter = first + std::fmod(counter - first, length);
    }
    return counter;
}
