// time_control_test.cpp -- the time controls the lab's window and the page share: a paced rate plays its
// frames on the real clock's grid and never catches up in a burst after a stall, steps stop time and are
// owed one by one, running again after a pause paces from then.
#include <gtest/gtest.h>

#include "study/time_control.h"

namespace {

// Frames due when the caller looks every `passMs` for `seconds` at `fps`, as the lab's window does (at most
// one frame a pass) or as the page does (every frame due at once)
int64_t FramesPlayed(TimeControl* time, double fps, double from, double seconds, double passMs, bool allDue) {
    int64_t played = 0;
    for (double now = from; now < from + seconds; now += passMs / 1000.0) {
        while (PacedFrameDue(time, now, fps)) {
            played++;
            if (!allDue) {
                break;
            }
        }
    }
    return played;
}

TEST(TimeControl, APacedRateKeepsToTheRealClock) {
    struct Case {
        double fps, passMs;
        bool allDue;
    } cases[] = {{60, 1, false}, {60, 16.7, true}, {1000, 16.7, true}, {25, 4, false}, {240, 33, true}};
    for (const Case& c : cases) {
        TimeControl time;
        RestartPace(&time, 10.0);
        int64_t played = FramesPlayed(&time, c.fps, 10.0, 3.0, c.passMs, c.allDue);
        EXPECT_NEAR(played, 3.0 * c.fps, 1.0 + c.fps * c.passMs / 1000.0)
            << c.fps << " fps, a pass every " << c.passMs << " ms";
    }
}

// A machine that stalls (a second without a pass) goes on at the rate from then, not with the second's
// frames in one burst; a lag within kMostPaceLag is still made up
TEST(TimeControl, AStallRestartsThePaceAndASmallLagIsMadeUp) {
    TimeControl time;
    RestartPace(&time, 0.0);
    ASSERT_EQ(FramesPlayed(&time, 100, 0.0, 1.0, 1, true), 100);
    int64_t afterStall = 0;
    while (PacedFrameDue(&time, 2.0, 100)) {
        afterStall++;
    }
    EXPECT_EQ(afterStall, 1) << "a stalled second came due at once";
    int64_t afterLag = 0;
    while (PacedFrameDue(&time, 2.205, 100)) {
        afterLag++;
    }
    EXPECT_EQ(afterLag, 20) << "0.2 s behind, within the lag allowed, then half a period early";
}

TEST(TimeControl, StepsStopTimeAndRunningAgainPacesFromThen) {
    TimeControl time;
    RestartPace(&time, 0.0);
    StepTime(&time, 3);
    EXPECT_FALSE(time.running);
    int taken = 0;
    while (TakeStep(&time)) {
        taken++;
    }
    EXPECT_EQ(taken, 3);
    StepTime(&time, -5);
    EXPECT_FALSE(TakeStep(&time)) << "a negative count owes nothing";
    StepTime(&time, 10);
    StopTime(&time);
    EXPECT_FALSE(TakeStep(&time)) << "a stop drops the steps still owed";
    // Stopped for a minute: running again starts the pace there, with no minute of frames owed
    RunTime(&time, 60.0);
    EXPECT_TRUE(time.running);
    EXPECT_EQ(FramesPlayed(&time, 50, 60.0, 0.5, 1, true), 25);
    // Already running, Run changes nothing: the pace goes on
    double due = time.nextDue;
    RunTime(&time, 61.0);
    EXPECT_EQ(time.nextDue, due);
}

}  // namespace
