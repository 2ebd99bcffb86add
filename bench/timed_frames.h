// timed_frames.h -- how long a window probe times its frames: a count ("3000"), or a time ("1.5s"), as many
// whole frames as fit in it, so that a probe takes as long on a loaded machine as on a quiet one.
#pragma once

#include <GL/gl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

struct FrameBudget {
    int frames;      // Frames to time, when no time is given
    double seconds;  // Time to fill with frames; 0 when a count is given
};

inline FrameBudget ParseFrameBudget(const char* text, int fallback) {
    FrameBudget budget = {fallback, 0.0};
    if (text == nullptr) {
        return budget;
    }
    size_t length = std::strlen(text);
    if (length > 1 && text[length - 1] == 's') {
        budget.seconds = std::atof(text);
        budget.frames = 0;
        if (!(budget.seconds > 0.0 && budget.seconds < 3600.0)) {
            budget = {fallback, 0.0};
        }
        return budget;
    }
    int frames = std::atoi(text);
    budget.frames = frames > 0 ? frames : fallback;
    return budget;
}

// The frames before the timed ones, which meet the pictures and caches first: 30, or for a time budget,
// as many of those as fit in a third of it, so a crowd's slow frames do not warm up for longer than they
// time.
template <typename Frame> void WarmUp(FrameBudget budget, Frame frame) {
    using Clock = std::chrono::steady_clock;
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(budget.seconds / 3.0));
    for (int i = 0; i < 30 && (budget.seconds == 0.0 || Clock::now() < until); i++) {
        frame();
    }
}

// Runs frame() as the budget says, then waits for the GL to finish; the frames per second, and in *done the
// frames timed.
template <typename Frame> double TimeFrames(FrameBudget budget, Frame frame, int* done) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    auto until =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget.seconds));
    int frames = 0;
    while (budget.seconds > 0.0 ? Clock::now() < until : frames < budget.frames) {
        frame();
        frames++;
    }
    glFinish();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *done = frames;
    return frames / seconds;
}
