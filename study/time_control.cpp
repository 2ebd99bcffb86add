// time_control.cpp -- run, stop, steps, the pace and the meter's clock, for the lab's window and the page.
#include "study/time_control.h"

#include "world/game_state.h"

// Holds the state that decides when a frame plays, with the time handed in by the caller. TakeStep
// and PacedFrameDue each use up what they grant, and MeterAfterFrame then moves the meter's clock.
void RunTime(TimeControl* time, double nowSeconds) {
    if (!time->running) {
        time->running = true;
        time->nextDue = nowSeconds;
    }
}

void StopTime(TimeControl* time) {
    time->running = false;
    time->framesToStep = 0;
    MeterStop(&time->meter);
}

void StepTime(TimeControl* time, int64_t frames) {
    // This clears the steps owed, so the new count has to be set after it.
    StopTime(time);
    time->framesToStep = frames > 0 ? frames : 0;
}

void RestartPace(TimeControl* time, double nowSeconds) {
    time->nextDue = nowSeconds;
}

bool TakeStep(TimeControl* time) {
    if (time->framesToStep <= 0) {
        return false;
    }
    time->framesToStep--;
    return true;
}

bool PacedFrameDue(TimeControl* time, double nowSeconds, double framesPerSecond) {
    double period = 1.0 / framesPerSecond;
    // After the reset a single frame is due, and the next one a full period from now.
    if (nowSeconds - time->nextDue > kMostPaceLag) {
        time->nextDue = nowSeconds;
    }
    if (nowSeconds < time->nextDue) {
        return false;
    }
    time->nextDue += period;
    return true;
}

void MeterAfterFrame(RateMeter* meter, int64_t realMs, bool counts) {
    // Forgetting the last time leaves the gap out: frames counted at 1000 and 1016 add 16, and
    // after an uncounted one, a frame at 5000 adds nothing.
    if (!counts) {
        meter->lastMs = -1;
        return;
    }
    if (meter->lastMs >= 0) {
        meter->clockMs += realMs - meter->lastMs;
    }
    meter->lastMs = realMs;
    UpdateFps(static_cast<int32_t>(meter->clockMs));
}

void MeterStop(RateMeter* meter) {
    meter->lastMs = -1;
}
