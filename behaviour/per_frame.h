// per_frame.h -- a rate per second applied to one frame: the rate divided by the measured frame rate.
#pragma once

#include <cassert>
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
