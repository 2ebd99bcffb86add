// lab_timeline_test.cpp -- time in the lab: a step back gives the world that was there to the bit (and
// with it the observer and the random source), forward again gives the same frames; a breakpoint stops on
// the frame of its event; every frame's rate follows the rule, also around a pause and its steps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "study/checksum.h"
#include "study/timeline.h"
#include "tests/lab/lab_fixture.h"

namespace {

constexpr int32_t kSelected = 17;  // In seed 4's game, the hunter's, not the first mosquito to bite

class LabTimeline : public LabTest {
  protected:
    void TearDown() override {
        timeline = Timeline{};
        LabTest::TearDown();
    }
};

// What the observer had seen after a frame, as the window shows it
struct Seen {
    uint64_t checksum;
    int64_t logged;
    LabEvent newest;
    std::vector<int32_t> ids;
    int32_t counts[kStates];
    // The machine's diagram: each row's traffic in the game and in the last second of game time
    int64_t taken[kMosquitoRowCount];
    int64_t lastSecond[kMosquitoRowCount];
};

Seen SeenNow() {
    Seen seen{WorldChecksum(), observer.logged, {}, {}, {}, {}, {}};
    if (const LabEvent* e = LoggedEvent(observer.logged - 1)) {
        seen.newest = *e;
    }
    for (const TrackedMosquito& t : observer.tracked) {
        seen.ids.push_back(t.id);
    }
    std::copy(observer.counts, observer.counts + kStates, seen.counts);
    for (int r = 0; r < kMosquitoRowCount; r++) {
        seen.taken[r] = machineView.edges[r].game;
        seen.lastSecond[r] = machineView.edges[r].lastSecond;
    }
    return seen;
}

void ExpectSame(const Seen& now, const Seen& then, int64_t frame) {
    EXPECT_EQ(now.checksum, then.checksum) << "the world at frame " << frame;
    EXPECT_EQ(now.logged, then.logged) << "events at frame " << frame;
    EXPECT_EQ(now.newest.frame, then.newest.frame) << "the newest event at frame " << frame;
    EXPECT_EQ(now.newest.kind, then.newest.kind) << "the newest event at frame " << frame;
    EXPECT_EQ(now.newest.mosquito, then.newest.mosquito) << "the newest event at frame " << frame;
    EXPECT_EQ(now.ids, then.ids) << "the ids at frame " << frame;
    EXPECT_TRUE(std::equal(now.counts, now.counts + kStates, then.counts)) << "counts at frame " << frame;
    EXPECT_TRUE(std::equal(now.taken, now.taken + kMosquitoRowCount, then.taken))
        << "the diagram's traffic in the game at frame " << frame;
    EXPECT_TRUE(std::equal(now.lastSecond, now.lastSecond + kMosquitoRowCount, then.lastSecond))
        << "the diagram's traffic in the last second at frame " << frame;
}

// A game from `seed` through the timeline at 60 fps, `kind` playing, with `extra` mosquitoes more
struct TimedGame {
    Player player;
    std::vector<Seen> seen;  // seen[f]: after frame f

    TimedGame(uint32_t seed, PlayerKind kind, int extra) {
        lab.rate = RATE_FIXED;
        lab.fixedFps = 60;
        StartLab(seed);
        SpawnMosquitos(game.mosquitos, extra, lab.rules->mosquitoLife);
        StartTimeline();
        player.kind = kind;
        seen.push_back(SeenNow());
    }
    void Play(int frames) {
        for (int f = 0; f < frames; f++) {
            PlayerAct(&player);
            ASSERT_EQ(TimelineFrame(kNoDrawing), FRAME_PLAYED);
            if (lab.frame < static_cast<int64_t>(seen.size())) {
                seen[static_cast<size_t>(lab.frame)] = SeenNow();
            } else {
                seen.push_back(SeenNow());
            }
        }
    }
};

// The checksums of every frame of the same game played straight through, never stepped back
std::vector<uint64_t> Straight(uint32_t seed, PlayerKind kind, int extra, int frames) {
    lab.rate = RATE_FIXED;
    lab.fixedFps = 60;
    StartLab(seed);
    SpawnMosquitos(game.mosquitos, extra, lab.rules->mosquitoLife);
    std::vector<uint64_t> sums{WorldChecksum()};
    Player player;
    player.kind = kind;
    for (int f = 0; f < frames; f++) {
        PlayerAct(&player);
        PlayLabFrame(kNoDrawing);
        sums.push_back(WorldChecksum());
    }
    ResetLab();
    return sums;
}

// Back N from the newest frame, forward N again, then on: every world the one that was there, and the game
// after it the one played straight through (so the random source came back with the world)
TEST_F(LabTimeline, StepBackNThenForwardNGivesTheSameWorlds) {
    struct Case {
        uint32_t seed;
        PlayerKind kind;
        int extra, frames, back, after;
    };
    const Case cases[] = {
        {5, PLAYER_HUNTER, 0, 1200, 1, 300},     // Spraying, kills, refills, births
        {5, PLAYER_HUNTER, 0, 1200, 100, 300},   // Across several keyframes
        {7, PLAYER_CAMPER, 60, 900, 37, 200},    // A crowd laying and dying
        {3, PLAYER_IDLE, 0, 2000, 1999, 100},    // Back to the very start
        {11, PLAYER_HUNTER, 200, 400, 64, 100},  // Onto a keyframe
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", player " << c.kind << ", back " << c.back);
        std::vector<uint64_t> straight = Straight(c.seed, c.kind, c.extra, c.frames + c.after);
        TimedGame run(c.seed, c.kind, c.extra);
        run.Play(c.frames);
        int64_t to = c.frames - c.back;
        ASSERT_TRUE(GoToFrame(to));
        EXPECT_EQ(lab.frame, to);
        EXPECT_TRUE(InPast());
        ExpectSame(SeenNow(), run.seen[static_cast<size_t>(to)], to);
        EXPECT_EQ(WorldChecksum(), straight[static_cast<size_t>(to)]);
        if (to > 0) {
            EXPECT_EQ(WorldChecksum(), timeline.history.frames[static_cast<size_t>(to - 1)].checksum)
                << "the checksum recorded at that frame";
        }
        for (int f = 0; f < c.back; f++) {
            ASSERT_EQ(TimelineFrame(kNoDrawing), FRAME_PLAYED);
            ExpectSame(SeenNow(), run.seen[static_cast<size_t>(lab.frame)], lab.frame);
        }
        EXPECT_FALSE(InPast());
        run.Play(c.after);
        for (int64_t f = 0; f <= c.frames + c.after; f += 50) {
            EXPECT_EQ(run.seen[static_cast<size_t>(f)].checksum, straight[static_cast<size_t>(f)])
                << "frame " << f;
        }
        EXPECT_EQ(run.seen.back().checksum, straight.back());
        ResetLab();
        timeline = Timeline{};
    }
}

// One frame back, over and over, then a jump to an event's frame: each the world of that frame
TEST_F(LabTimeline, OneFrameBackAtATimeAndJumpsToEvents) {
    TimedGame run(9, PLAYER_HUNTER, 0);
    run.Play(700);
    for (int64_t f = 699; f >= 640; f--) {
        ASSERT_TRUE(GoToFrame(f));
        ExpectSame(SeenNow(), run.seen[static_cast<size_t>(f)], f);
    }
    ASSERT_TRUE(GoToFrame(700));
    std::vector<int64_t> eventFrames;
    for (int64_t i = 0; i < observer.logged; i += observer.logged / 12 + 1) {
        eventFrames.push_back(LoggedEvent(i)->frame);
    }
    ASSERT_GT(eventFrames.size(), 3u);
    for (int64_t frame : eventFrames) {
        ASSERT_TRUE(GoToFrame(frame));
        ExpectSame(SeenNow(), run.seen[static_cast<size_t>(frame)], frame);
    }
    ASSERT_TRUE(GoToFrame(700));
    ExpectSame(SeenNow(), run.seen[700], 700);
    EXPECT_FALSE(InPast());
}

// The events' outcome line after `frames` frames of the game played straight through, never stepped back
std::string StraightOutcome(uint32_t seed, PlayerKind kind, const Rules& rules, int64_t frames) {
    lab.rules = &rules;
    lab.rate = RATE_FIXED;
    lab.fixedFps = 60;
    StartLab(seed);
    Player player;
    player.kind = kind;
    while (lab.frame < frames) {
        PlayerAct(&player);
        PlayLabFrame(kNoDrawing);
    }
    char line[512];
    OutcomeJson(line, sizeof line, true);
    ResetLab();
    return line;
}

// A step back takes the run's counts, its largest crowd and its game's end back with the world: the outcome
// line at any frame reached by stepping is that of a fresh run to it, before and after the game ended
TEST_F(LabTimeline, TheOutcomeAfterAStepBackIsThatOfAFreshRun) {
    static Rules crowded = kGameRules;
    crowded.mosquitoesAtStart = 14;
    struct Case {
        const char* what;
        uint32_t seed;
        PlayerKind kind;
        const Rules* rules;
        int64_t played;
        std::vector<int64_t> stops;  // The frames gone to, in turn
    };
    // The hunter wins at frame 3995; the idle player in twice the game's crowd is bitten to death at 1837
    const Case cases[] = {
        {"a victory stepped back over",
         kDefaultSeed,
         PLAYER_HUNTER,
         &kGameRules,
         4300,
         {3994, 3995, 2000, 4300}},
        {"a game over stepped back over", 5, PLAYER_IDLE, &crowded, 2400, {1836, 1837, 700, 2100, 2400}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> straight;
        for (int64_t frame : c.stops) {
            straight.push_back(StraightOutcome(c.seed, c.kind, *c.rules, frame));
        }
        lab.rules = c.rules;
        TimedGame run(c.seed, c.kind, 0);
        run.Play(static_cast<int>(c.played));
        for (size_t i = 0; i < c.stops.size(); i++) {
            ASSERT_TRUE(GoToFrame(c.stops[i])) << c.what;
            char line[512];
            OutcomeJson(line, sizeof line, true);
            EXPECT_EQ(std::string(line), straight[i]) << c.what << ", at frame " << c.stops[i];
        }
        timeline = Timeline{};
        ResetLab();
    }
}

// An input in the past starts a new future there, which steps back as truly as the first; while the lab
// writes a file, whose frames cannot be taken back, it waits for the newest frame
TEST_F(LabTimeline, AnInputInThePastForksUnlessFilesAreWritten) {
    TimedGame run(4, PLAYER_IDLE, 0);
    run.Play(300);
    ASSERT_TRUE(GoToFrame(200));
    EXPECT_FALSE(InputsWaitForTheNewest());
    TimelineInput(PressInput(BUTTON_LEFT, 100, 500));
    EXPECT_FALSE(InPast());
    EXPECT_EQ(timeline.head, 200);
    EXPECT_EQ(timeline.history.frames.size(), 200u);
    run.Play(150);
    EXPECT_NE(run.seen[350].checksum, 0u);
    ASSERT_TRUE(GoToFrame(260));
    ExpectSame(SeenNow(), run.seen[260], 260);
    ASSERT_TRUE(GoToFrame(350));
    ExpectSame(SeenNow(), run.seen[350], 350);

    lab.trace = std::tmpfile();
    ASSERT_TRUE(GoToFrame(300));
    EXPECT_TRUE(InputsWaitForTheNewest());
    uint64_t before = WorldChecksum();
    TimelineInput(KeyInput(KEY_ENTER));
    EXPECT_EQ(WorldChecksum(), before) << "an input in the past applied while a file is written";
    EXPECT_EQ(timeline.head, 350) << "an input turned away dropped the future anyway";
    ASSERT_TRUE(GoToFrame(350));
    EXPECT_FALSE(InputsWaitForTheNewest());
    TimelineInput(KeyInput(KEY_ENTER));
    EXPECT_NE(WorldChecksum(), before);
}

// A recording being written ends whole where the window stands, also in the past: its end line is its
// newest frame's, and it replays
TEST_F(LabTimeline, ARecordingEndedInThePastHoldsItsNewestFrames) {
    FILE* file = std::tmpfile();
    lab.record.file = file;
    TimedGame run(4, PLAYER_IDLE, 0);
    StartRecord(&lab.record, file, lab.seed, *lab.rules);
    run.Play(120);
    ASSERT_TRUE(GoToFrame(80));
    // FinishRecord closes the file, so its text is taken from a copy of its descriptor
    int copy = dup(fileno(file));
    ASSERT_TRUE(FinishLab());
    FILE* written = fdopen(copy, "r");
    ASSERT_NE(written, nullptr);
    std::string text = ReadAll(written);
    std::fclose(written);
    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, "ended-in-the-past", &recording, &error)) << error;
    EXPECT_EQ(recording.frames.size(), 120u);
    EXPECT_EQ(recording.frames.back().checksum, run.seen[120].checksum);
}

// Inputs given at the newest frame, before its next frame: back and forward again, they stand as given
TEST_F(LabTimeline, InputsAtTheNewestFrameComeBackWithIt) {
    TimedGame run(6, PLAYER_IDLE, 0);
    run.Play(100);
    TimelineInput(KeyInput(KEY_ENTER));
    TimelineInput(PressInput(BUTTON_LEFT, 600, 40));
    uint64_t given = WorldChecksum();
    ASSERT_NE(given, run.seen[100].checksum);
    ASSERT_TRUE(GoToFrame(40));
    ASSERT_TRUE(GoToFrame(100));
    EXPECT_EQ(WorldChecksum(), given);
}

// The frame each breakpoint stops on, against the frame of its event in the same game played through
TEST_F(LabTimeline, ABreakpointStopsOnTheFrameOfItsEvent) {
    struct Case {
        const char* what;
        void (*arm)(Breakpoints*);
        bool (*is)(const LabEvent&);  // The event it stops for; null: the counts
    };
    const Case cases[] = {
        {"a mosquito enters attack",
         [](Breakpoints* b) { b->entersState = true, b->state = MOSQUITO_ATTACK; },
         [](const LabEvent& e) { return e.kind == EVENT_STATE && e.to == MOSQUITO_ATTACK; }},
        {"the selected one enters flee (not the first to flee)",
         [](Breakpoints* b) { b->entersState = true, b->state = MOSQUITO_FLEE, b->selectedOnly = true; },
         [](const LabEvent& e) {
             return e.kind == EVENT_STATE && e.to == MOSQUITO_FLEE && e.mosquito == kSelected;
         }},
        {"the first birth", [](Breakpoints* b) { b->birth = true; },
         [](const LabEvent& e) { return e.kind == EVENT_BIRTH; }},
        {"the first bite", [](Breakpoints* b) { b->bite = true; },
         [](const LabEvent& e) { return e.kind == EVENT_BITE; }},
        {"the first kill", [](Breakpoints* b) { b->kill = true; },
         [](const LabEvent& e) { return e.kind == EVENT_KILL; }},
        {"lay count reaches 2",
         [](Breakpoints* b) { b->countCrosses = true, b->countState = MOSQUITO_LAY, b->threshold = 2; },
         nullptr},
    };
    constexpr int kFrames = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The game through, breakpoints off: where each event first happens
        TimedGame through(4, PLAYER_HUNTER, 0);
        int64_t expected = 0;
        int64_t firstFlee = 0;
        for (int f = 0; f < kFrames && expected == 0; f++) {
            int64_t from = observer.logged;
            through.Play(1);
            for (int64_t i = from; i < observer.logged; i++) {
                if (firstFlee == 0 && LoggedEvent(i)->kind == EVENT_STATE &&
                    LoggedEvent(i)->to == MOSQUITO_FLEE) {
                    firstFlee = lab.frame;
                }
            }
            for (int64_t i = from; i < observer.logged && c.is != nullptr; i++) {
                if (expected == 0 && c.is(*LoggedEvent(i))) {
                    expected = lab.frame;
                }
            }
            if (c.is == nullptr && expected == 0 && observer.counts[MOSQUITO_LAY - 1] >= 2) {
                expected = lab.frame;
            }
        }
        ASSERT_GT(expected, 1) << "the game never had the event";
        if (c.arm == cases[1].arm) {
            ASSERT_GT(expected, firstFlee) << "the selected mosquito was the first to flee: it tells nothing";
        }
        ResetLab();
        timeline = Timeline{};

        TimedGame run(4, PLAYER_HUNTER, 0);
        c.arm(&timeline.breaks);
        timeline.selected = kSelected;
        bool stopped = false;
        for (int f = 0; f < kFrames && !stopped; f++) {
            PlayerAct(&run.player);
            ASSERT_EQ(TimelineFrame(kNoDrawing, &stopped), FRAME_PLAYED);
        }
        EXPECT_TRUE(stopped);
        EXPECT_EQ(lab.frame, expected);
        EXPECT_EQ(timeline.hit.frame, expected);
        EXPECT_NE(timeline.hit.what[0], '\0');

        // Back before it: going there stops nothing, and playing the past again stops on it again
        ASSERT_TRUE(GoToFrame(expected - 1));
        ASSERT_EQ(TimelineFrame(kNoDrawing, &stopped), FRAME_PLAYED);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(lab.frame, expected);
        ResetLab();
        timeline = Timeline{};
    }
}

// --break's words each switch on their breakpoint and leave the others as they were; anything else is
// turned away with what the option takes
TEST(LabBreakWords, EachWordSwitchesOnItsBreakpoint) {
    struct Case {
        const char* word;
        bool (*holds)(const Breakpoints&);
    };
    const Case cases[] = {
        {"birth", [](const Breakpoints& b) { return b.birth && !b.bite && !b.kill && !b.everyOne; }},
        {"bite", [](const Breakpoints& b) { return b.bite && !b.birth; }},
        {"kill", [](const Breakpoints& b) { return b.kill && !b.bite; }},
        {"every", [](const Breakpoints& b) { return b.everyOne && !b.birth && !AnyBreakpoint(b); }},
        {"enters=lay", [](const Breakpoints& b) { return b.entersState && b.state == MOSQUITO_LAY; }},
        {"enters=wander", [](const Breakpoints& b) { return b.entersState && b.state == MOSQUITO_WANDER; }},
        {"count=all:0",
         [](const Breakpoints& b) { return b.countCrosses && b.countState == 0 && b.threshold == 0; }},
        {"count=attack:1000000",
         [](const Breakpoints& b) {
             return b.countCrosses && b.countState == MOSQUITO_ATTACK && b.threshold == 1000000;
         }},
    };
    for (const Case& c : cases) {
        Breakpoints on;
        std::string error;
        EXPECT_TRUE(ParseBreakpoint(c.word, &on, &error)) << c.word << ": " << error;
        EXPECT_TRUE(c.holds(on)) << c.word;
    }
    for (const char* bad :
         {"", "bites", "enters=", "enters=all", "enters=fly", "count=lay", "count=lay:", "count=lay:-1",
          "count=lay:1000001", "count=lay:2x", "count=:3", "Bite", "bite "}) {
        Breakpoints on;
        std::string error;
        EXPECT_FALSE(ParseBreakpoint(bad, &on, &error)) << bad;
        EXPECT_FALSE(AnyBreakpoint(on)) << bad;
        EXPECT_NE(error.find("--break takes birth, bite, kill, every"), std::string::npos)
            << bad << ": " << error;
    }
}

// The game's first birth stops time once; asked for every birth, each one does
TEST_F(LabTimeline, TheGamesFirstStopsOnceEveryOneStopsEach) {
    TimedGame run(4, PLAYER_IDLE, 0);
    timeline.breaks.birth = true;
    int stops = 0;
    int64_t births = 0;
    for (int f = 0; f < 2500; f++) {
        PlayerAct(&run.player);
        bool stopped = false;
        int64_t before = observer.births;
        TimelineFrame(kNoDrawing, &stopped);
        births += observer.births - before;
        stops += stopped ? 1 : 0;
        if (f == 1200) {
            timeline.breaks.everyOne = true;
            births = 0;
            stops = 0;
        }
    }
    ASSERT_GT(births, 2) << "too few births to tell";
    EXPECT_GE(stops, 1);
    EXPECT_LE(stops, births);
    int64_t firstFrame = 0;
    for (int64_t i = 0; i < observer.logged && firstFrame == 0; i++) {
        const LabEvent* e = LoggedEvent(i);
        firstFrame = e != nullptr && e->kind == EVENT_BIRTH ? e->frame : 0;
    }
    ASSERT_LT(firstFrame, 1200) << "the first birth came after the switch";
}

// The rule each frame's rate follows, at the measured rate: frames that run count for the meter on a clock
// that stands still while time is stopped; stepped frames play at the rate last measured and count for
// nothing, so running again goes on from that rate (it once went on at 1 fps, after three steps)
TEST_F(LabTimeline, StepsAndPausesDoNotDistortTheMeasuredRate) {
    StartLab(2);
    StartTimeline();
    lab.rate = RATE_MEASURED;
    TimelineInput(KeyInput(KEY_ENTER));
    RateMeter meter;
    int64_t now = 0;
    auto frame = [&](bool running, bool stepped, int64_t passMs) {
        now += passMs;
        bool counts = MeterCounts(running, stepped);
        ASSERT_EQ(TimelineFrame(kNoDrawing), FRAME_PLAYED);
        MeterAfterFrame(&meter, now, counts);
    };
    for (int f = 0; f < 750; f++) {  // 3 s at 250 frames a second
        frame(true, false, 4);
    }
    ASSERT_EQ(game.fps, 250);
    int64_t paused = lab.frame;
    MeterStop(&meter);
    for (int step = 0; step < 3; step++) {  // "1 frame", a second apart
        frame(false, true, 1000);
    }
    for (int f = 0; f < 600; f++) {  // Run again
        frame(true, false, 4);
    }
    for (int64_t f = paused + 1; f <= lab.frame; f++) {
        ASSERT_EQ(FrameFps(f), 250) << "frame " << f << " (the pause ended at frame " << paused << ")";
    }
    // Back and forward: the past plays at the rates it was played at, and the newest frame's rate stands
    ASSERT_TRUE(GoToFrame(5));
    EXPECT_EQ(game.fps, FrameFps(5));
    EXPECT_FALSE(MeterCounts(true, false)) << "a frame of the past counted for the meter";
    ASSERT_TRUE(GoToFrame(timeline.head));
    EXPECT_EQ(game.fps, 250);
    EXPECT_TRUE(MeterCounts(true, false));
    EXPECT_FALSE(MeterCounts(true, true));
    lab.rate = RATE_FIXED;
    EXPECT_FALSE(MeterCounts(true, false)) << "at a fixed rate the meter decides nothing";
}

}  // namespace
