// time_control.h -- how the lab's window and the page move time: run, stop, step N frames, the pace of a
// fixed rate or a replay with its lag rule, and the clock the measured rate's meter reads. Free of GL and
// of any clock: each call is handed the real time by its caller.
#pragma once

#include <cstdint>

// A paced run that falls further behind than this restarts its pace from now: a machine too slow for the
// rate does not catch up in a burst.
constexpr double kMostPaceLag = 0.25;  // seconds

// The measured rate's rule. The game's meter divides the frames it counts by the time its clock shows; this
// clock is real time that stands still whenever time is not running at the newest frame. Only a frame
// played with time running at the newest frame at the measured rate counts; a stepped frame, one of the
// past or of a replay, counts for nothing and plays at the rate that stood (the last one measured while
// running, or the one recorded), so running again after a pause goes on from that rate.
struct RateMeter {
    int64_t clockMs = 0;  // What the meter reads as the game's elapsed time
    int64_t lastMs = -1;  // Real time of the last frame that counted, -1 after anything else
};

struct TimeControl {
    bool running = true;       // Time runs; stopped, frames play only when stepped
    int64_t framesToStep = 0;  // Frames the step controls still owe
    double nextDue = 0.0;      // Real time in seconds at which the next paced frame is due
    RateMeter meter;
};

// Time runs again from `nowSeconds`, its pace with it; running already, nothing changes.
void RunTime(TimeControl* time, double nowSeconds);
// Time stops wherever it stood: the steps owed are dropped, and the meter's clock stops too.
void StopTime(TimeControl* time);
// Time stops and `frames` more are owed, to play as fast as the caller goes.
void StepTime(TimeControl* time, int64_t frames);
// The pace starts again from `nowSeconds`, as after a change of rate.
void RestartPace(TimeControl* time, double nowSeconds);
// Whether a frame owed to the step controls is due; it is then taken.
bool TakeStep(TimeControl* time);
// With time running at a paced rate of `framesPerSecond`: whether a frame has come due by `nowSeconds`, the
// next then due one period later. Called again at the same moment, it says how many have come due.
bool PacedFrameDue(TimeControl* time, double nowSeconds, double framesPerSecond);

// After each frame played, with the real time in milliseconds and whether the frame counted for the meter:
// the meter's clock, handed to the game's meter (UpdateFps) when it did.
void MeterAfterFrame(RateMeter* meter, int64_t realMs, bool counts);
// Time stopped: the real time until the next frame that counts is not the meter's.
void MeterStop(RateMeter* meter);
