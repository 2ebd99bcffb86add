// lab_window_test.cpp -- the lab's window in a private X server, driven by real key and mouse events: its
// step control advances exactly one frame and does not distort the measured rate, a game played in it,
// recorded, replays headless to the same world at every frame (also one played by a rules file), and the
// panel's last section, the event log, is reached by scrolling and selects the mosquito of a line clicked;
// made larger, the window keeps the field, the diagram, the selected mosquito and the log in view together,
// and at its smallest every text of every section fits its space;
// every way a session ends, its window destroyed from outside among them, leaves its files whole; a twin
// run forked by its control (also after a step back) draws the other future faintly (in a wide window as a
// field of its own), switches, and saves both futures as recordings that replay headless to their checksums,
// also forked with the selected mosquito removed;
// a click in the rules panel switches a row of the machine off, and the recording replays with it off.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lab/annotations.h"
#include "lab/layout.h"
#include "study/observer.h"
#include "study/record.h"
#include "study/session.h"
#include "tests/e2e/game_process.h"
#include "tests/lab/lab_process.h"
#include "tests/support/scratch.h"
#include "world/game_state.h"

namespace {

// Polls until the recording holds `wanted` frames or more; the count last seen.
int WaitForFrames(const std::string& path, int wanted, double seconds = 5) {
    int frames = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        frames = FramesRecorded(path);
        if (frames >= wanted) {
            break;
        }
        Pause(0.02);
    }
    return frames;
}

// A press and a release a tenth of a second apart: the panel sees the button held for a few passes
void Click(unsigned long window, int x, int y, int button = 1) {
    Xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
    Pause(0.1);
    Xdo("mousedown " + std::to_string(button));
    Pause(0.1);
    Xdo("mouseup " + std::to_string(button));
    Pause(0.1);
}

// Polls until the window is `width` x `height`, for five seconds at most; whether it came to be
bool WaitForSize(unsigned long window, int width, int height) {
    int w = 0, h = 0;
    for (int tries = 0; tries < 100 && (w != width || h != height); tries++) {
        Pause(0.05);
        WindowSize(window, &w, &h);
    }
    return w == width && h == height;
}

void ClickButton(unsigned long window, const ButtonPlace& place) {
    Click(window, place.centreX(), place.centreY());
}

TEST(LabWindow, StepControlAdvancesExactlyOneFrame) {
    std::string record = TempFile("rec");
    LabWindowProcess lab;
    ASSERT_TRUE(lab.Start({"--seed", "5", "--fps", "60", "--record", record}));
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    ASSERT_GT(WaitForFrames(record, 5), 4) << "time does not run at first";
    ClickButton(lab.window, kStopButton);
    Pause(0.3);
    int stopped = FramesRecorded(record);
    Pause(0.6);
    ASSERT_EQ(FramesRecorded(record), stopped) << "frames ran with time stopped";

    for (int step = 1; step <= 3; step++) {
        ClickButton(lab.window, kStepButton);
        EXPECT_EQ(WaitForFrames(record, stopped + step), stopped + step);
        Pause(0.4);
        EXPECT_EQ(FramesRecorded(record), stopped + step) << "one click of '1 frame' ran more than one";
    }
    // The N-frames control: N is 10 until changed
    ClickButton(lab.window, kStepsButton);
    EXPECT_EQ(WaitForFrames(record, stopped + 13), stopped + 13);
    Pause(0.4);
    EXPECT_EQ(FramesRecorded(record), stopped + 13);

    ClickButton(lab.window, kRunButton);
    EXPECT_GT(WaitForFrames(record, stopped + 30), stopped + 29) << "Run did not start time again";
    Xdo("key Escape");
    EXPECT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(record.c_str(), &recording, &error)) << error;
    std::remove(record.c_str());
}

// At the measured rate, "Stop time", "1 frame" three times with time between them, and "Run time": the
// stepped frames and those after them keep the rate measured before time stopped (once they went on at 1 fps)
TEST(LabWindow, StepsAtTheMeasuredRateKeepTheRateMeasuredBefore) {
    std::string record = TempFile("rec");
    LabWindowProcess lab;
    ASSERT_TRUE(lab.Start({"--seed", "3", "--record", record}));
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
    Pause(2.5);  // Two measurements at least
    ClickButton(lab.window, kStopButton);
    Pause(0.3);
    int stopped = FramesRecorded(record);
    for (int step = 1; step <= 3; step++) {
        Pause(0.6);
        ClickButton(lab.window, kStepButton);
        ASSERT_EQ(WaitForFrames(record, stopped + step), stopped + step);
    }
    Pause(0.6);
    ClickButton(lab.window, kRunButton);
    Pause(1.5);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    Recording recording;
    std::string error;
    ASSERT_TRUE(ReadRecording(record.c_str(), &recording, &error)) << error;
    ASSERT_GT(recording.frames.size(), static_cast<size_t>(stopped + 20));
    auto fps = [&](int frame) { return recording.frames[static_cast<size_t>(frame - 1)].fps; };
    // Before time stopped: the rates the meter measured while it ran
    std::vector<int> before;
    for (int f = 2; f <= stopped; f++) {
        if (fps(f) != fps(f - 1)) {
            before.push_back(fps(f));
        }
    }
    ASSERT_FALSE(before.empty()) << "no measurement before time stopped";
    int measured = fps(stopped + 1);
    EXPECT_TRUE(measured == fps(stopped) || measured == before.back())
        << "the first step's rate " << measured;
    EXPECT_EQ(fps(stopped + 2), measured) << "a step changed the rate";
    EXPECT_EQ(fps(stopped + 3), measured) << "a step changed the rate";
    EXPECT_EQ(fps(stopped + 4), measured) << "Run did not go on from the rate that stood";
    std::sort(before.begin(), before.end());
    int typical = before[before.size() / 2];
    for (size_t f = static_cast<size_t>(stopped) + 4; f <= recording.frames.size(); f++) {
        ASSERT_GT(fps(static_cast<int>(f)) * 4, typical)
            << "frame " << f << " after Run: " << fps(static_cast<int>(f))
            << " fps, where the meter measured about " << typical;
    }
    std::remove(record.c_str());
}

// The whole frames of a recording being written
int RecordedFrames(const std::string& text) {
    int frames = 0;
    for (size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1)) {
        frames++;
    }
    return frames;
}

// The world after the frames of a recording being written (its end line not yet there), played here
void PlayRecordedSoFar(const std::string& path) {
    std::string text = ReadText(path);
    text = text.substr(0, text.rfind('\n') + 1);
    int frames = RecordedFrames(text);
    text += "end " + std::to_string(frames) + "\n";
    static Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, path.c_str(), &recording, &error)) << error;
    lab.replay = &recording;
    // A recording starts from a process's first game
    FreshGameVariables();
    StartLab(0);
    for (int f = 0; f < frames; f++) {
        ASSERT_EQ(PlayLabFrame(kNoDrawing), FRAME_PLAYED);
    }
}

// The mosquito of the newest event of the recording so far, in the world played to there; null, and the
// test failed, when there is none
const TrackedMosquito* NewestEventsMosquito(const std::string& record) {
    PlayRecordedSoFar(record);
    const LabEvent* newest = LoggedEvent(observer.logged - 1);
    if (newest == nullptr || newest->mosquito < 0) {
        ADD_FAILURE() << "no event of a mosquito in the game yet";
        return nullptr;
    }
    const TrackedMosquito* t = FindTracked(newest->mosquito);
    if (t == nullptr) {
        ADD_FAILURE() << "#" << newest->mosquito << " is not tracked";
    }
    return t;
}

// Enter, then enough frames for a log longer than its section, however fast a loaded machine plays them;
// then the lab's time stopped
void PlayThenStopTime(unsigned long window, const std::string& record) {
    Xdo("mousemove --window " + std::to_string(window) + " 320 300");
    Pause(0.3);
    Xdo("key Return");
    for (int tries = 0; tries < 300 && RecordedFrames(ReadText(record)) < 180; tries++) {
        Pause(0.1);
    }
    ClickButton(window, kStopButton);
}

// Points of the field on the middle of the selection's white ring around world point (x, y) that show white
int SelectionRingShowing(unsigned long window, float x, float y) {
    int white = 0;
    for (int i = 0; i < 16; i++) {
        double a = 6.2831853 * i / 16.0;
        double r = kRingOuter + 0.03 * 0.6;
        int px = 0;
        int py = 0;
        WorldToPixel(x + r * std::cos(a), y + r * std::sin(a), 0.0, &px, &py);
        Rgb c = PixelAt(window, px, py);
        white += c.r > 225 && c.g > 225 && c.b > 225 ? 1 : 0;
    }
    return white;
}

// A window just opened, at its own first size, made `width` x `height`; whether it took that size
bool ResizeOpened(unsigned long window, int width, int height) {
    WaitForSize(window, kLabWidth, kLabHeight);
    if (width != kLabWidth || height != kLabHeight) {
        Xdo("windowsize " + std::to_string(window) + " " + std::to_string(width) + " " +
            std::to_string(height));
    }
    return WaitForSize(window, width, height);
}

// A middle click on the mosquito in the field, which the game leaves to the lab to select it; how many
// points of its selection ring then show, after a few tries
int MiddleClickSelects(unsigned long window, const Mosquito& m) {
    int px = 0, py = 0;
    WorldToPixel(m.x, m.y, 0.0, &px, &py);
    Click(window, px, py, 2);
    int showing = 0;
    for (int tries = 0; tries < 40 && showing < 12; tries++) {
        Pause(0.1);
        showing = SelectionRingShowing(window, m.x, m.y);
    }
    return showing;
}

// The sections scroll under the fixed time controls down to the last, the event log; a click on its newest
// line selects that line's mosquito, which the field then rings in white
TEST(LabWindow, TheLogIsReachedByScrollingAndALineSelectsItsMosquito) {
    std::string record = TempFile("rec");
    LabWindowProcess window;
    ASSERT_TRUE(window.Start({"--seed", "4", "--fps", "60", "--record", record}));
    ASSERT_TRUE(window.WaitForWindow()) << window.Stderr();
    std::string w = std::to_string(window.window);
    PlayThenStopTime(window.window, record);
    Pause(0.5);
    Xdo("mousemove --window " + w + " " + std::to_string(kFieldSide + 120) + " " +
        std::to_string(kSectionsY + 20));
    Xdo("click --repeat 60 --delay 15 5");
    // A loaded machine may draw the panel's passes far apart: the sections have scrolled as far as they go
    // once the log's foot has looked the same for a second and a half (time stands still, so nothing else
    // moves there)
    std::vector<int> before;
    for (int tries = 0, same = 0; tries < 80 && same < 6; tries++) {
        Pause(0.25);
        std::vector<int> foot;
        for (int y = kLabHeight - 120; y < kLabHeight - 4; y += 3) {
            Rgb c = PixelAt(window.window, kFieldSide + 140, y);
            foot.push_back((c.r << 16) | (c.g << 8) | c.b);
        }
        same = foot == before ? same + 1 : 0;
        before = foot;
    }

    const TrackedMosquito* t = NewestEventsMosquito(record);
    ASSERT_NE(t, nullptr);
    float x = t->who->x;
    float y = t->who->y;
    EXPECT_LE(SelectionRingShowing(window.window, x, y), 4) << "selected before the click";

    // The log ends at the window's foot, inside the panel's padding and its own; its newest line above that,
    // the text right of the frame number's column
    Click(window.window, kFieldSide + 140, kLabHeight - 16 - 6);
    // A loaded machine may take a while to draw the next pass
    int showing = 0;
    for (int tries = 0; tries < 40 && showing < 12; tries++) {
        Pause(0.1);
        showing = SelectionRingShowing(window.window, x, y);
    }
    EXPECT_GE(showing, 12) << "#" << t->id << " at (" << x << ", " << y << ") is not selected";
    Xdo("key Escape");
    EXPECT_EQ(window.WaitForExit(), 0) << window.Stderr();
    std::remove(record.c_str());
}

// The recording read from `record` replays headless to the world of its last frame
void ExpectReplaysHeadless(const std::string& record, const Recording& recording) {
    LabRun replay = RunLab({"--headless", "--replay", record});
    EXPECT_EQ(replay.status, 0) << replay.err;
    char last[64];
    std::snprintf(last, sizeof last, "frames %zu checksum %016llx ", recording.frames.size(),
                  static_cast<unsigned long long>(recording.frames.back().checksum));
    EXPECT_EQ(replay.out.rfind(last, 0), 0u) << replay.out << " against " << last;
}

// The field's mouse and keys as a player uses them: Enter, a goal, a drag, the spray held, F3, Space and
// Enter again; then the recording replayed without a window must meet every frame's checksum
TEST(LabWindow, AGamePlayedInTheWindowReplaysHeadlessToTheSameWorld) {
    std::string record = TempFile("rec");
    LabWindowProcess lab;
    ASSERT_TRUE(lab.Start({"--seed", "9", "--fps", "60", "--record", record}));
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    std::string w = std::to_string(lab.window);
    // Keys go to the window under the pointer when there is no window manager
    Xdo("mousemove --window " + w + " 320 300");
    Pause(0.3);
    Xdo("key Return");
    Pause(0.4);
    Click(lab.window, 520, 180);
    Pause(0.6);
    Xdo("mousemove --window " + w + " 200 420");
    Pause(0.1);
    Xdo("mousedown 1");
    for (int i = 1; i <= 5; i++) {
        Xdo("mousemove --window " + w + " " + std::to_string(200 + 20 * i) + " " +
            std::to_string(420 + 10 * i));
        Pause(0.05);
    }
    Xdo("mouseup 1");
    Pause(0.3);
    Xdo("mousedown 3");
    Pause(0.6);
    Xdo("mouseup 3");
    Xdo("key F3");
    Pause(0.3);
    Xdo("key space");
    Pause(0.3);
    Xdo("key Return");
    Pause(0.5);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    // F3's lines, as the game prints them
    EXPECT_NE(lab.Stdout().find("FPS: 60\n"), std::string::npos) << lab.Stdout();

    Recording recording;
    std::string error;
    ASSERT_TRUE(ReadRecording(record.c_str(), &recording, &error)) << error;
    std::set<std::string> used;
    for (const GameInput& input : recording.inputs) {
        used.insert(CommandName(input));
    }
    for (int c = 0; c < kCommandCount; c++) {
        EXPECT_EQ(used.count(CommandNameAt(c)), 1u) << CommandNameAt(c) << " never reached the recording";
    }
    ASSERT_GT(recording.frames.size(), 60u);

    ExpectReplaysHeadless(record, recording);
    std::remove(record.c_str());
}

// A replay in the window, paced at its recorded rate, meets a hand-edited frame and stops there
// The window plays by a rules file, records it and writes the summary as it closes: the recording replays
// headless, without the file, to the same world, and the summary reads back
TEST(LabWindow, AGameByARulesFileRecordedInTheWindowReplaysHeadless) {
    std::string rules = TempFile("rules");
    std::string record = TempFile("rec");
    std::string summary = TempFile("json");
    std::ofstream(rules) << "detection = 0.9\nmosquitoesAtStart = 12\n";
    LabWindowProcess lab;
    ASSERT_TRUE(lab.Start(
        {"--seed", "3", "--fps", "60", "--rules", rules, "--record", record, "--summary", summary}));
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
    Pause(0.2);
    Xdo("key Return");
    ASSERT_GT(WaitForFrames(record, 90), 89);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    EXPECT_NE(ReadText(record).find("\nrule detection 0.9\nrule mosquitoesAtStart 12\n"), std::string::npos);
    LabRun replay = RunLab({"--headless", "--replay", record});
    EXPECT_EQ(replay.status, 0) << replay.err;
    std::string text = ReadText(summary);
    EXPECT_EQ(text.rfind("{\n  \"seed\": 3,", 0), 0u) << text;
    EXPECT_NE(text.find("\"detection\": 0.9,"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "}\n") << "the summary was not written whole";
    for (const std::string& path : {rules, record, summary}) {
        std::remove(path.c_str());
    }
}

TEST(LabWindow, AReplayInTheWindowIsCheckedFrameByFrame) {
    std::string record = TempFile("rec");
    ASSERT_EQ(RunLab({"--headless", "--frames", "200", "--player", "hunter", "--record", record}).status, 0);
    std::string text = WithChecksumEdited(ReadText(record), 90);
    ASSERT_NE(text, "");
    std::ofstream(record, std::ios::binary) << text;

    LabWindowProcess lab;
    ASSERT_TRUE(lab.Start({"--replay", record}));
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    std::string said;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (said.find("diverges") == std::string::npos && std::chrono::steady_clock::now() < end) {
        Pause(0.1);
        said = lab.Stderr();
    }
    EXPECT_NE(said.find(record + ": the replay diverges at frame 90:"), std::string::npos) << said;
    Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
    Pause(0.2);
    Xdo("key Escape");
    EXPECT_EQ(lab.WaitForExit(), 0);
    std::remove(record.c_str());
}

// Waits until time has stood still for a while; the frames recorded then.
int FramesOnceStill(const std::string& path) {
    Pause(0.3);
    int frames = FramesRecorded(path);
    Pause(0.6);
    EXPECT_EQ(FramesRecorded(path), frames) << "frames ran with time stopped";
    return frames;
}

// A lab recording at 60 frames a second, time running.
void StartRecordingLab(LabWindowProcess* lab, const std::string& record) {
    ASSERT_TRUE(lab->Start({"--seed", "5", "--fps", "60", "--record", record}));
    ASSERT_TRUE(lab->WaitForWindow()) << lab->Stderr();
    ASSERT_GT(WaitForFrames(record, 5), 4);
}

// xdotool's own click: press and release a few milliseconds apart, between two passes of the panel
void QuickClick(unsigned long window, const ButtonPlace& place) {
    Xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(place.centreX()) + " " +
        std::to_string(place.centreY()));
    Pause(0.2);
    Xdo("click 1");
}

TEST(LabWindow, TheQuickestClickOnTheTimeControlsLands) {
    std::string record = TempFile("rec");
    LabWindowProcess lab;
    StartRecordingLab(&lab, record);
    QuickClick(lab.window, kStopButton);
    int stopped = FramesOnceStill(record);
    QuickClick(lab.window, kStepButton);
    EXPECT_EQ(WaitForFrames(record, stopped + 1), stopped + 1) << "a quick click on '1 frame' was lost";
    Xdo("key Escape");
    EXPECT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    std::remove(record.c_str());
}

// The wheel over the panel scrolls its sections, never the time controls the layout puts at fixed places
TEST(LabWindow, TheWheelLeavesTheTimeControlsInPlace) {
    std::string record = TempFile("rec");
    LabWindowProcess lab;
    StartRecordingLab(&lab, record);
    Xdo("mousemove --window " + std::to_string(lab.window) + " 800 160");
    Pause(0.2);
    Xdo("click --repeat 10 --delay 30 5");
    Pause(0.3);
    ClickButton(lab.window, kStopButton);
    int stopped = FramesOnceStill(record);
    ClickButton(lab.window, kStepButton);
    EXPECT_EQ(WaitForFrames(record, stopped + 1), stopped + 1)
        << "'1 frame' was not where the layout puts it";
    Pause(0.4);
    ClickButton(lab.window, kRunButton);
    EXPECT_GT(WaitForFrames(record, stopped + 10), stopped + 9) << "Run was not where the layout puts it";
    Xdo("key Escape");
    EXPECT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    std::remove(record.c_str());
}

// The window's pixels, read at once: a pixel at a time is a round trip to the server each
struct WindowShot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};

WindowShot Shoot(unsigned long window) {
    WindowShot shot;
    WindowSize(window, &shot.width, &shot.height);
    XImage* image = XGetImage(TestDisplay(), window, 0, 0, static_cast<unsigned>(shot.width),
                              static_cast<unsigned>(shot.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return WindowShot{};
    }
    for (int y = 0; y < shot.height; y++) {
        for (int x = 0; x < shot.width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels.push_back(Rgb{static_cast<int>((pixel >> 16) & 0xFF),
                                      static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF)});
        }
    }
    XDestroyImage(image);
    return shot;
}

// Pixels of the box in the colour `c` (as the panel packs it into bytes)
int PixelsOf(const WindowShot& shot, const Box& box, Colour c) {
    int r = static_cast<int>(c.r * 255.0f + 0.5f), g = static_cast<int>(c.g * 255.0f + 0.5f),
        b = static_cast<int>(c.b * 255.0f + 0.5f);
    int found = 0;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, shot.height); y++) {
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, shot.width); x++) {
            const Rgb& p = shot.pixels[static_cast<size_t>(y * shot.width + x)];
            found += std::abs(p.r - r) <= 6 && std::abs(p.g - g) <= 6 && std::abs(p.b - b) <= 6 ? 1 : 0;
        }
    }
    return found;
}

// Made larger, the window keeps its size and shows at once what a student watches together: the field at
// 1:1, where a middle click selects the mosquito of the newest event and rings it, the diagram with its four
// states, the selected mosquito's read-out (its line in the colour of its state) and the event log
TEST(LabWindow, AtWideSizesTheFieldDiagramSelectedOneAndLogAreInViewTogether) {
    struct Size {
        int width, height;
    };
    for (Size size : {Size{1280, 720}, Size{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::string record = TempFile("rec");
        LabWindowProcess lab;
        ASSERT_TRUE(lab.Start({"--seed", "4", "--fps", "60", "--record", record}));
        ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
        // The lab's own first size first, so that it does not undo the one asked for here
        ResizeOpened(lab.window, size.width, size.height);
        Pause(0.5);
        int width = 0, height = 0;
        WindowSize(lab.window, &width, &height);
        ASSERT_EQ(width, size.width) << "the window did not keep its new size";
        ASSERT_EQ(height, size.height) << "the window did not keep its new size";
        LabLayout layout = LayOutLab(size.width, size.height);
        ASSERT_TRUE(layout.pinned);

        PlayThenStopTime(lab.window, record);
        FramesOnceStill(record);
        const TrackedMosquito* t = NewestEventsMosquito(record);
        ASSERT_NE(t, nullptr);
        Colour stateColour = StateColour(t->who->state);
        int before = PixelsOf(Shoot(lab.window), layout.selected, stateColour);

        // A middle click on it in the field, which the game leaves to the lab
        EXPECT_GE(MiddleClickSelects(lab.window, *t->who), 12)
            << "#" << t->id << " is not ringed in the field at 1:1";
        WindowShot shot = Shoot(lab.window);
        ASSERT_FALSE(shot.pixels.empty());
        for (int s = 0; s < kStates; s++) {
            EXPECT_GT(PixelsOf(shot, layout.machine, kStateColours[s]), 100)
                << "the diagram's " << StateName(static_cast<int16_t>(s + 1)) << " box is not in view";
        }
        EXPECT_GT(PixelsOf(shot, layout.selected, stateColour), before + 5)
            << "the read-out of #" << t->id << " is not in view";
        int logged = 0;
        for (int s = 0; s < kStates; s++) {
            logged += PixelsOf(shot, layout.log, kStateColours[s]);
        }
        EXPECT_GT(logged, 50) << "no state change in view in the log";
        Xdo("key Escape");
        EXPECT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
        std::remove(record.c_str());
    }
}

// The lab from seed 4 at 60 fps, recording into `record` (and the options `more`), with its fit check on
// (every section open, any text wider than its space told), its window brought to `width` x `height` once it
// stands at its opening size; whether it came to that
bool StartFitChecked(LabWindowProcess* lab, const std::string& record, int width, int height,
                     const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--seed", "4", "--fps", "60", "--record", record};
    args.insert(args.end(), more.begin(), more.end());
    setenv("TAVREL_LAB_CHECK_FIT", "1", 1);
    bool started = lab->Start(args);
    unsetenv("TAVREL_LAB_CHECK_FIT");
    if (!started || !lab->WaitForWindow()) {
        ADD_FAILURE() << "the lab did not open its window: " << lab->Stderr();
        return false;
    }
    WaitForSize(lab->window, kLabWidth, kLabHeight);
    if (width != kLabWidth || height != kLabHeight) {
        Xdo("windowsize " + std::to_string(lab->window) + " " + std::to_string(width) + " " +
            std::to_string(height));
    }
    bool sized = WaitForSize(lab->window, width, height);
    EXPECT_TRUE(sized) << "the window did not take its size";
    return sized;
}

// At the smallest size, every section open (the lab's fit check opens them) and a mosquito selected, no
// text is wider than the space the panel gives it, nor at a wide size in the pinned column's boxes: the
// lab measures each item against its space and tells any wider one on standard error, then ends with
// status 1
TEST(LabWindow, AtTheSmallestAndAWideSizeEveryTextFitsItsSpace) {
    struct Size {
        int width, height;
    };
    for (Size size : {Size{kLabWidth, kLabHeight}, Size{1280, 720}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::string record = TempFile("rec");
        ScratchDir twins("twins");
        LabWindowProcess lab;
        ASSERT_TRUE(StartFitChecked(&lab, record, size.width, size.height,
                                    {"--fork", "detection=1.2", "--twins", twins.path}));
        PlayThenStopTime(lab.window, record);
        FramesOnceStill(record);
        // A twin run too, both futures saved; the recording's run live again, so that its mosquito is picked
        ClickButton(lab.window, kForkButton);
        ClickButton(lab.window, kSwitchButton);
        ClickButton(lab.window, kSaveTwinButton);
        const TrackedMosquito* t = NewestEventsMosquito(record);
        ASSERT_NE(t, nullptr);
        int px = 0, py = 0;
        WorldToPixel(t->who->x, t->who->y, 0.0, &px, &py);
        Click(lab.window, px, py, 2);
        // A few passes of the panel with the selection's read-out, the figures and the log all drawn
        Pause(1.0);
        Xdo("key Escape");
        EXPECT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
        EXPECT_EQ(lab.Stderr().find("wider than its space"), std::string::npos) << lab.Stderr();
        EXPECT_TRUE(Exists(twins.File("twin-1-B.rec"))) << "the twin run's controls were not reached";
        std::remove(record.c_str());
    }
}

// A click on a row's box in the rules panel switches the row off: it is marked, the recording says so before
// the next frame, and the game played on with the row off replays headless to its checksum. The box is the
// section's last, at the scrolled column's foot, and found there by its tick's colour.
TEST(LabWindow, AClickInTheRulesPanelSwitchesARowOff) {
    constexpr int kWidth = 1400, kHeight = 800;
    std::string record = TempFile("rec");
    LabWindowProcess lab;
    // The fit check opens every section, the rules among them
    ASSERT_TRUE(StartFitChecked(&lab, record, kWidth, kHeight));
    std::string w = std::to_string(lab.window);
    LabLayout layout = LayOutLab(kWidth, kHeight);
    ASSERT_TRUE(layout.pinned) << "the rules are not the scrolling column's last section";
    PlayThenStopTime(lab.window, record);
    int stopped = FramesOnceStill(record);
    Xdo("mousemove --window " + w + " " + std::to_string(layout.panelX + 120) + " " +
        std::to_string(kSectionsY + 20));
    Xdo("click --repeat 80 --delay 15 5");
    // The tick of the last box (row.lay-lays), in the foot of the column once it has scrolled as far as it
    // goes
    const Box foot{layout.panelX, kHeight - 44, 44, 44};
    const Colour tick{66 / 255.0f, 150 / 255.0f, 250 / 255.0f};
    int ticked = 0;
    for (int tries = 0, same = 0, before = -1; tries < 80 && same < 6; tries++) {
        Pause(0.25);
        ticked = PixelsOf(Shoot(lab.window), foot, tick);
        same = ticked == before ? same + 1 : 0;
        before = ticked;
    }
    ASSERT_GT(ticked, 10) << "no ticked box at the foot of the rules";
    // The lowest tick's pixels: those within a box's height above the lowest of all
    WindowShot shot = Shoot(lab.window);
    std::vector<std::pair<int, int>> ticks;
    int lowest = 0;
    for (int y = foot.y; y < foot.y + foot.height; y++) {
        for (int x = foot.x; x < foot.x + foot.width; x++) {
            const Rgb& p = shot.pixels[static_cast<size_t>(y * shot.width + x)];
            if (std::abs(p.r - 66) <= 6 && std::abs(p.g - 150) <= 6 && std::abs(p.b - 250) <= 6) {
                ticks.emplace_back(x, y);
                lowest = y;
            }
        }
    }
    int sumX = 0, sumY = 0, count = 0;
    for (auto [x, y] : ticks) {
        if (y > lowest - 14) {
            sumX += x;
            sumY += y;
            count++;
        }
    }
    ASSERT_GT(count, 0);
    // Switched off, the row's name is marked in the colour of a changed rule
    const Box column{layout.panelX, kSectionsY, kPanelWidth, kHeight - kSectionsY};
    int marked = PixelsOf(shot, column, kStateColours[MOSQUITO_FLEE - 1]);
    Click(lab.window, sumX / count, sumY / count);
    // Its words for what the machine then does are new lines under it: the column scrolled to its foot again
    Xdo("click --repeat 20 --delay 15 5");
    int now = marked;
    for (int tries = 0; tries < 40 && now < marked + 20; tries++) {
        Pause(0.1);
        now = PixelsOf(Shoot(lab.window), column, kStateColours[MOSQUITO_FLEE - 1]);
    }
    EXPECT_GE(now, marked + 20) << "the row is not marked off";
    for (int i = 0; i < 3; i++) {
        ClickButton(lab.window, kStepButton);
    }
    ASSERT_GE(WaitForFrames(record, stopped + 3), stopped + 3);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();

    std::string text = ReadText(record);
    std::string line = "\nr " + std::to_string(stopped + 1) + " row.lay-lays off\n";
    size_t at = text.find(" row.");
    EXPECT_NE(text.find(line), std::string::npos)
        << "no" << line << "in the recording, but "
        << (at == std::string::npos ? "none" : text.substr(at - 8, 40));
    Recording recording;
    std::string error;
    ASSERT_TRUE(ReadRecording(record.c_str(), &recording, &error)) << error;
    ExpectReplaysHeadless(record, recording);
    std::remove(record.c_str());
}

struct WindowEnd {
    const char* how;
    std::function<void(LabWindowProcess*)> end;
    int status;
};

// A session with what used to make its recording unplayable: F3 with the pointer over the panel, and
// clicks and keys while time is stopped, last of all; ended every way a session ends, it replays headless
TEST(LabWindow, EverySessionsRecordingReplays) {
    const WindowEnd ends[] = {
        {"Esc", [](LabWindowProcess*) { Xdo("key Escape"); }, 0},
        {"the window's close", [](LabWindowProcess* lab) { AskTheWindowToClose(lab->window); }, 0},
        {"xdotool windowclose",
         [](LabWindowProcess* lab) { Xdo("windowclose " + std::to_string(lab->window)); }, 0},
        {"SIGINT", [](LabWindowProcess* lab) { kill(lab->pid, SIGINT); }, 128 + SIGINT},
        {"SIGTERM", [](LabWindowProcess* lab) { kill(lab->pid, SIGTERM); }, 128 + SIGTERM},
        {"SIGHUP", [](LabWindowProcess* lab) { kill(lab->pid, SIGHUP); }, 128 + SIGHUP},
    };
    for (const WindowEnd& end : ends) {
        SCOPED_TRACE(end.how);
        std::string record = TempFile("rec");
        LabWindowProcess lab;
        ASSERT_TRUE(lab.Start({"--seed", "3", "--fps", "60", "--record", record}));
        ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
        std::string w = std::to_string(lab.window);
        Xdo("mousemove --window " + w + " 320 300");
        Pause(0.3);
        Xdo("key Return");
        ASSERT_GT(WaitForFrames(record, 10), 9);
        Xdo("mousemove --window " + w + " 800 500");
        Pause(0.1);
        Xdo("key F3");
        ClickButton(lab.window, kStopButton);
        FramesOnceStill(record);
        Click(lab.window, 200, 200);
        Click(lab.window, 420, 380, 3);
        Xdo("key Return");
        Xdo("mousemove --window " + w + " 700 100");
        Pause(0.1);
        Xdo("key F3");
        Pause(0.3);
        end.end(&lab);
        EXPECT_EQ(lab.WaitForExit(), end.status) << lab.Stderr();
        Recording recording;
        std::string error;
        EXPECT_TRUE(ReadRecording(record.c_str(), &recording, &error)) << error;
        EXPECT_EQ(recording.cutAtLine, 0) << "no end line";
        EXPECT_GT(recording.inputsAfterLastFrame, 4u) << "the inputs made while time stood still are missing";
        LabRun replay = RunLab({"--headless", "--replay", record});
        EXPECT_EQ(replay.status, 0) << replay.err;
        std::remove(record.c_str());
    }
}

// A window destroyed by another client (xdotool windowclose) ends the lab as its close does: status 0,
// nothing said, and every file finished, the same as a headless replay of the recording writes them. With
// time running Xlib reports the loss in the middle of a pass; with time stopped freeglut draws no more
// passes, and only the lab's own question finds the window gone.
TEST(LabWindow, AWindowDestroyedFromOutsideEndsTheLabAsItsCloseDoes) {
    struct Case {
        const char* when;
        bool stopTime;
    };
    const Case cases[] = {{"time running", false}, {"time stopped", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        std::string record = TempFile("rec"), trace = TempFile("csv"), events = TempFile("jsonl"),
                    summary = TempFile("json");
        LabWindowProcess lab;
        ASSERT_TRUE(lab.Start({"--seed", "6", "--fps", "60", "--record", record, "--trace", trace, "--events",
                               events, "--summary", summary}));
        ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
        Xdo("mousemove --window " + std::to_string(lab.window) + " 320 300");
        Pause(0.2);
        Xdo("key Return");
        ASSERT_GT(WaitForFrames(record, 60), 59);
        if (c.stopTime) {
            ClickButton(lab.window, kStopButton);
            FramesOnceStill(record);
        }
        Xdo("windowclose " + std::to_string(lab.window));
        EXPECT_EQ(lab.WaitForExit(), 0) << "the lab outlived its window";
        EXPECT_EQ(lab.Stderr(), "") << "no raw X error lines";

        Recording recording;
        std::string error;
        ASSERT_TRUE(ReadRecording(record.c_str(), &recording, &error)) << error;
        EXPECT_EQ(recording.cutAtLine, 0) << "no end line";
        std::string replayTrace = TempFile("csv"), replayEvents = TempFile("jsonl"),
                    replaySummary = TempFile("json");
        LabRun replay = RunLab({"--headless", "--replay", record, "--trace", replayTrace, "--events",
                                replayEvents, "--summary", replaySummary});
        EXPECT_EQ(replay.status, 0) << replay.err;
        char last[64];
        std::snprintf(last, sizeof last, "frames %zu checksum %016llx ", recording.frames.size(),
                      static_cast<unsigned long long>(recording.frames.back().checksum));
        EXPECT_EQ(replay.out.rfind(last, 0), 0u) << replay.out << " against " << last;
        // The last row is the last frame's, whole
        std::string rows = ReadText(trace);
        size_t lastRow = rows.size() < 2 ? 0 : rows.rfind('\n', rows.size() - 2) + 1;
        EXPECT_EQ(rows.substr(lastRow, rows.find(',', lastRow) - lastRow),
                  std::to_string(recording.frames.size()))
            << "the trace's last row: " << rows.substr(lastRow);
        EXPECT_EQ(rows, ReadText(replayTrace));
        EXPECT_EQ(ReadText(events), ReadText(replayEvents));
        std::string text = ReadText(summary);
        EXPECT_EQ(text, ReadText(replaySummary));
        EXPECT_TRUE(text.size() > 2 && text.compare(text.size() - 2, 2, "}\n") == 0)
            << "the summary was not written whole";
        for (const std::string& path :
             {record, trace, events, summary, replayTrace, replayEvents, replaySummary}) {
            std::remove(path.c_str());
        }
    }
}

// --- Twin runs
// -----------------------------------------------------------------------------------------------

// A recording saved by the window, read whole; the test fails when it does not read
Recording ReadSaved(const std::string& path) {
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(path.c_str(), &recording, &error)) << error;
    return recording;
}

// Polls until Save both has written the two files of its n-th save in `dir`; their paths
std::vector<std::string> WaitForSavedTwins(const ScratchDir& dir, int n) {
    std::vector<std::string> paths = {dir.File("twin-" + std::to_string(n) + "-A.rec"),
                                      dir.File("twin-" + std::to_string(n) + "-B.rec")};
    for (int tries = 0; tries < 100 && !(Exists(paths[0]) && Exists(paths[1])); tries++) {
        Pause(0.05);
    }
    // Written whole in one pass: the end line is there once the pass is over
    Pause(0.3);
    return paths;
}

// That a saved recording replays headless, without a window, to the checksum of its last frame
void ExpectReplaysToItsChecksum(const std::string& path) {
    Recording recording = ReadSaved(path);
    ASSERT_FALSE(recording.frames.empty()) << path;
    LabRun replay = RunLab({"--headless", "--replay", path});
    EXPECT_EQ(replay.status, 0) << path << ": " << replay.err;
    char last[64];
    std::snprintf(last, sizeof last, "frames %zu checksum %016llx ", recording.frames.size(),
                  static_cast<unsigned long long>(recording.frames.back().checksum));
    EXPECT_EQ(replay.out.rfind(last, 0), 0u) << path << ": " << replay.out << " against " << last;
}

// Whether the first `frames` frames of two recordings are the same frames, rate and world
bool SameFrames(const Recording& a, const Recording& b, size_t frames) {
    if (a.frames.size() < frames || b.frames.size() < frames) {
        return false;
    }
    for (size_t i = 0; i < frames; i++) {
        if (a.frames[i].fps != b.frames[i].fps || a.frames[i].checksum != b.frames[i].checksum) {
            return false;
        }
    }
    return true;
}

// The world a whole recording leaves, played in this process: its mosquitoes' and agent's places
struct Places {
    std::vector<Vec2> mosquitoes;
    std::vector<int16_t> states;
    Vec2 agent = {0.0f, 0.0f};
};
Places PlacesAfter(const std::string& path) {
    static Recording recording;
    recording = ReadSaved(path);
    lab.replay = &recording;
    GameState fresh;
    fresh.agentes = game.agentes;
    fresh.pocas = game.pocas;
    fresh.mosquitos = game.mosquitos;
    game = fresh;
    StartLab(0);
    while (PlayLabFrame(kNoDrawing) == FRAME_PLAYED) {
    }
    Places places;
    for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        places.mosquitoes.push_back(Vec2{m->x, m->y});
        places.states.push_back(m->state);
    }
    places.agent = Vec2{game.agentes->first->x, game.agentes->first->y};
    lab.replay = nullptr;
    return places;
}

// Points of the shot on a circle of `radius` around world point p in a field `dx` pixels right of the
// window's left edge that `shows` says are of the ring looked for
int RingShowing(const WindowShot& shot, Vec2 p, float radius, int dx,
                bool (*shows)(const Rgb& c, Colour ring), Colour ring) {
    int found = 0;
    for (int i = 0; i < 24; i++) {
        double a = 6.2831853 * i / 24.0;
        int px = 0, py = 0;
        WorldToPixel(p.x + radius * std::cos(a), p.y + radius * std::sin(a), 0.0, &px, &py);
        px += dx;
        if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) {
            continue;
        }
        found += shows(shot.pixels[static_cast<size_t>(py * shot.width + px)], ring) ? 1 : 0;
    }
    return found;
}

// A twin's lilac ring: its colour, or that colour over the field
int TwinRingShowing(const WindowShot& shot, Vec2 p) {
    return RingShowing(
        shot, p, kTwinRing * (1.0f + kRingHole) / 2.0f, 0,
        [](const Rgb& c, Colour) { return c.b - c.g > 40 && c.r - c.g > 10; }, kTwinColour);
}

// The mosquitoes of `of` that stand clear of every mosquito and the agent of `clear`, and of the field's edge
std::vector<Vec2> StandingAlone(const Places& of, const Places& clear) {
    std::vector<Vec2> alone;
    for (Vec2 p : of.mosquitoes) {
        bool near = Distance(p.x, p.y, clear.agent.x, clear.agent.y) < 0.45f || std::fabs(p.x) > 1.85f ||
                    std::fabs(p.y) > 1.85f;
        for (Vec2 q : clear.mosquitoes) {
            near = near || Distance(p.x, p.y, q.x, q.y) < 0.25f;
        }
        if (!near) {
            alone.push_back(p);
        }
    }
    return alone;
}

// A control of the panel's column where the layout puts the column
ButtonPlace InColumn(const ButtonPlace& place, const LabLayout& layout) {
    return ButtonPlace{place.x + layout.panelX - kFieldSide, place.y, place.width, place.height};
}

// Time run until the lab's recording holds `frames` frames, then stopped and both futures saved as the
// `n`-th save, the panel's column where `layout` puts it; the frames recorded then, and the saved paths
int RunStopAndSave(const LabWindowProcess& lab, const ScratchDir& dir, int frames, int n,
                   std::vector<std::string>* saved, const LabLayout& layout = LabLayout{}) {
    std::string record = dir.File("lab.rec");
    ClickButton(lab.window, InColumn(kRunButton, layout));
    EXPECT_GE(WaitForFrames(record, frames, 30), frames);
    ClickButton(lab.window, InColumn(kStopButton, layout));
    int stopped = FramesOnceStill(record);
    ClickButton(lab.window, InColumn(kSaveTwinButton, layout));
    *saved = WaitForSavedTwins(dir, n);
    return stopped;
}

// A lab for a twin run, recording to dir/lab.rec: seed `seed`, Fork changing `fork`, Save both writing into
// `dir`; its window at `width` x `height`, the game playing (Enter in the field) with the agent walking to
// the field's pixel `goal`, until the recording holds `frames` frames
struct Pixel {
    int x, y;
};
void StartTwinLab(LabWindowProcess* lab, const char* seed, const char* fork, const ScratchDir& dir,
                  Pixel goal, int frames, int width = kLabWidth, int height = kLabHeight) {
    ASSERT_TRUE(lab->Start({"--seed", seed, "--fps", "60", "--fork", fork, "--twins", dir.path, "--record",
                            dir.File("lab.rec")}));
    ASSERT_TRUE(lab->WaitForWindow()) << lab->Stderr();
    if (width != kLabWidth || height != kLabHeight) {
        WaitForSize(lab->window, kLabWidth, kLabHeight);
        Xdo("windowsize " + std::to_string(lab->window) + " " + std::to_string(width) + " " +
            std::to_string(height));
        ASSERT_TRUE(WaitForSize(lab->window, width, height));
    }
    Xdo("mousemove --window " + std::to_string(lab->window) + " 320 300");
    Pause(0.3);
    Xdo("key Return");
    Click(lab->window, goal.x, goal.y);
    ASSERT_GE(WaitForFrames(dir.File("lab.rec"), frames, 30), frames);
}

// Forked by its control with a rule changed: both futures play, the other one drawn faintly where its
// mosquitoes are (and not where only the live one's are); both saved replay headless to their checksums, A
// being the lab's own recording frame for frame and B parting from it after the fork; switched, both go on
// and saved again extend what was saved
TEST(LabWindow, ATwinRunForkedByItsControlsDrawsSavesAndSwitchesBothFutures) {
    ScratchDir dir("twins");
    std::string record = dir.File("lab.rec");
    LabWindowProcess lab;
    ASSERT_NO_FATAL_FAILURE(StartTwinLab(&lab, "3", "detection=1.2", dir, Pixel{470, 200}, 90));
    // The fork comes after these frames, at the click
    int forked = FramesRecorded(record);
    ClickButton(lab.window, kForkButton);
    std::vector<std::string> first;
    int stopped = RunStopAndSave(lab, dir, forked + 150, 1, &first);
    WindowShot shot = Shoot(lab.window);
    for (const std::string& path : first) {
        ExpectReplaysToItsChecksum(path);
    }
    Recording a = ReadSaved(first[0]), b = ReadSaved(first[1]);
    ASSERT_EQ(a.frames.size(), static_cast<size_t>(stopped));
    ASSERT_EQ(b.frames.size(), a.frames.size());
    size_t parts = 0;
    while (parts < a.frames.size() && a.frames[parts].checksum == b.frames[parts].checksum) {
        parts++;
    }
    EXPECT_GE(parts, static_cast<size_t>(forked)) << "B parted from A before the fork";
    EXPECT_LT(parts, a.frames.size()) << "the rule changed at the fork changed nothing";

    // B is live, A the twin drawn faintly: ringed where A's mosquitoes stand alone, never where B's do
    Places placesA = PlacesAfter(first[0]);
    Places placesB = PlacesAfter(first[1]);
    std::vector<Vec2> onlyA = StandingAlone(placesA, placesB);
    std::vector<Vec2> onlyB = StandingAlone(placesB, placesA);
    ASSERT_FALSE(onlyA.empty()) << "no mosquito of A stands apart from B's to look at";
    for (Vec2 p : onlyA) {
        EXPECT_GE(TwinRingShowing(shot, p), 10)
            << "A's mosquito at " << p.x << ", " << p.y << " is not drawn";
    }
    for (Vec2 p : onlyB) {
        EXPECT_LE(TwinRingShowing(shot, p), 3)
            << "B's own mosquito at " << p.x << ", " << p.y << " is ringed";
    }

    // A becomes live and both go on; the lab's recording goes on with A
    ClickButton(lab.window, kSwitchButton);
    std::vector<std::string> second;
    int again = RunStopAndSave(lab, dir, stopped + 60, 2, &second);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    Recording a2 = ReadSaved(second[0]), b2 = ReadSaved(second[1]);
    EXPECT_EQ(a2.frames.size(), static_cast<size_t>(again));
    EXPECT_EQ(b2.frames.size(), a2.frames.size());
    EXPECT_TRUE(SameFrames(a2, a, a.frames.size())) << "A after the switch is not the A saved before";
    EXPECT_TRUE(SameFrames(b2, b, b.frames.size())) << "B after the switch is not the B saved before";
    EXPECT_TRUE(SameFrames(a2, ReadSaved(record), a2.frames.size())) << "A is not the lab's own recording";
    for (const std::string& path : second) {
        ExpectReplaysToItsChecksum(path);
    }
}

// Forked after stepping back, the old future is the twin: A holds every frame played before the step back
// and goes on from there, B leaves A at the fork's frame; both replay headless to their checksums
TEST(LabWindow, ForkingAfterAStepBackKeepsTheOldFutureAsTheTwin) {
    ScratchDir dir("twins");
    std::string record = dir.File("lab.rec");
    LabWindowProcess lab;
    ASSERT_NO_FATAL_FAILURE(StartTwinLab(&lab, "5", "topSpeed=0.8", dir, Pixel{200, 450}, 150));
    ClickButton(lab.window, kStopButton);
    int newest = FramesOnceStill(record);
    for (int i = 0; i < 3; i++) {
        ClickButton(lab.window, kBacksButton);
    }
    ClickButton(lab.window, kForkButton);
    std::vector<std::string> saved;
    int stopped = RunStopAndSave(lab, dir, newest + 30, 1, &saved);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    Recording a = ReadSaved(saved[0]), b = ReadSaved(saved[1]);
    EXPECT_EQ(a.frames.size(), static_cast<size_t>(stopped));
    EXPECT_EQ(b.frames.size(), a.frames.size());
    EXPECT_TRUE(SameFrames(a, ReadSaved(record), a.frames.size())) << "A is not the future played first";
    size_t forkedAt = static_cast<size_t>(newest - 30);
    EXPECT_TRUE(SameFrames(a, b, forkedAt)) << "B is not A up to the fork";
    ASSERT_GT(b.frames.size(), forkedAt);
    EXPECT_NE(a.frames[forkedAt].checksum, b.frames[forkedAt].checksum)
        << "every step slower from the fork on left the next frame's world as it was";
    for (const std::string& path : saved) {
        ExpectReplaysToItsChecksum(path);
    }
}

// In a window wide enough, the other future is a field of its own at 1:1 right of the live one's, with its
// state rings where its mosquitoes are, and the panel beside both; the faint rings are left out then
TEST(LabWindow, InAWideWindowTheTwinIsAFieldOfItsOwnAtOneToOne) {
    ScratchDir dir("twins");
    std::string record = dir.File("lab.rec");
    LabWindowProcess lab;
    ASSERT_NO_FATAL_FAILURE(StartTwinLab(&lab, "3", "detection=1.2", dir, Pixel{470, 200}, 90, 1920, 1080));
    LabLayout one = LayOutLab(1920, 1080), two = LayOutLab(1920, 1080, true);
    ASSERT_TRUE(two.twinField && two.pinned);
    ClickButton(lab.window, InColumn(kForkButton, one));
    int forked = FramesRecorded(record);
    std::vector<std::string> saved;
    RunStopAndSave(lab, dir, forked + 120, 1, &saved, two);
    WindowShot shot = Shoot(lab.window);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();
    ASSERT_TRUE(Exists(saved[1])) << "Save both was not where the wide layout puts it";

    Places placesA = PlacesAfter(saved[0]);
    Places placesB = PlacesAfter(saved[1]);
    int ringed = 0;
    for (size_t i = 0; i < placesA.mosquitoes.size(); i++) {
        Vec2 p = placesA.mosquitoes[i];
        if (std::fabs(p.x) > 1.85f || std::fabs(p.y) > 1.85f) {
            continue;
        }
        int shows = RingShowing(
            shot, p, (kRingInner + kRingOuter) / 2.0f, kFieldSide,
            [](const Rgb& c, Colour ring) {
                return std::abs(c.r - static_cast<int>(ring.r * 255.0f)) <= 30 &&
                       std::abs(c.g - static_cast<int>(ring.g * 255.0f)) <= 30 &&
                       std::abs(c.b - static_cast<int>(ring.b * 255.0f)) <= 30;
            },
            StateColour(placesA.states[i]));
        EXPECT_GE(shows, 8) << "A's mosquito at " << p.x << ", " << p.y << " has no ring in its field";
        ringed++;
    }
    EXPECT_GT(ringed, 3);
    for (Vec2 p : StandingAlone(placesA, placesB)) {
        EXPECT_LE(TwinRingShowing(shot, p), 3) << "A is drawn faintly over B's field too";
    }
}

// Forked with the selected mosquito removed: --fork names a mosquito the game never has, a middle click
// selects one, and the Fork control removes that one in B only, where B's saved recording holds it as its x
// line at the fork; both futures replay headless to their checksums and part at the fork
TEST(LabWindow, AForkRemovesTheSelectedMosquitoInBOnly) {
    ScratchDir dir("twins");
    std::string record = dir.File("lab.rec");
    LabWindowProcess lab;
    // At the smallest size, each of the section's texts and controls measured against its space
    ASSERT_TRUE(StartFitChecked(&lab, record, kLabWidth, kLabHeight,
                                {"--fork", "remove 100000", "--twins", dir.path}));
    PlayThenStopTime(lab.window, record);
    int forked = FramesOnceStill(record);
    const TrackedMosquito* t = NewestEventsMosquito(record);
    ASSERT_NE(t, nullptr);
    int32_t id = t->id;
    ASSERT_GE(MiddleClickSelects(lab.window, *t->who), 12) << "#" << id << " was not selected";
    ClickButton(lab.window, kForkButton);
    std::vector<std::string> saved;
    RunStopAndSave(lab, dir, forked + 60, 1, &saved);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();

    Recording a = ReadSaved(saved[0]), b = ReadSaved(saved[1]);
    EXPECT_TRUE(a.interventions.empty()) << "A was changed too";
    ASSERT_EQ(b.interventions.size(), 1u) << "B holds no intervention: the fork took the --fork mosquito";
    EXPECT_EQ(b.interventions[0].frame, forked + 1);
    EXPECT_EQ(b.interventions[0].what.kind, INTERVENE_REMOVE);
    EXPECT_EQ(b.interventions[0].what.mosquito, id);
    ASSERT_GT(b.frames.size(), static_cast<size_t>(forked));
    EXPECT_TRUE(SameFrames(a, b, static_cast<size_t>(forked))) << "B is not A up to the fork";
    EXPECT_NE(a.frames[static_cast<size_t>(forked)].checksum, b.frames[static_cast<size_t>(forked)].checksum)
        << "the removal left B's next world as A's";
    for (const std::string& path : saved) {
        ExpectReplaysToItsChecksum(path);
    }
}

// The script that gives a recording's game headless: its inputs and interventions at their frames, and the
// idle player's own inputs skipped at every frame, so that nothing else plays
std::string ScriptOf(const std::string& recording, int frames) {
    std::vector<std::string> lines(static_cast<size_t>(frames) + 1);
    for (int f = 1; f <= frames; f++) {
        lines[static_cast<size_t>(f)] = std::to_string(f) + " skip\n";
    }
    size_t at = 0;
    for (size_t end; (end = recording.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = recording.substr(at, end - at);
        if (line.rfind("i ", 0) == 0 || line.rfind("x ", 0) == 0) {
            size_t space = line.find(' ', 2);
            int frame = std::stoi(line.substr(2, space - 2));
            if (frame >= 1 && frame <= frames) {
                lines[static_cast<size_t>(frame)] +=
                    line.substr(2, space - 2) + (line[0] == 'i' ? " input" : "") + line.substr(space) + "\n";
            }
        }
    }
    std::string script;
    for (const std::string& frame : lines) {
        script += frame;
    }
    return script;
}

// The interventions by real clicks at a wide size: the selected mosquito forced into another state and
// removed with its box's buttons, a mosquito added and the agent put down by left clicks in the field armed
// for them. The recording holds each where it was made, and the same interventions from a script give the
// same world, frame for frame, as the window
TEST(LabWindow, InterventionsByClicksGiveTheWorldTheirScriptGives) {
    std::string record = TempFile("rec");
    LabWindowProcess lab;
    ASSERT_TRUE(lab.Start({"--seed", "4", "--fps", "60", "--record", record}));
    ASSERT_TRUE(lab.WaitForWindow()) << lab.Stderr();
    ASSERT_TRUE(ResizeOpened(lab.window, 1280, 720));
    Pause(0.5);
    LabLayout layout = LayOutLab(1280, 720);
    ASSERT_TRUE(layout.pinned);
    auto hand = [&](int row, int column) {
        ClickButton(lab.window, HandButton(layout.selected.x, layout.selected.y, row, column));
    };
    auto step = [&](int frames) {
        int before = FramesRecorded(record);
        ClickButton(lab.window, kStepButton);
        ASSERT_EQ(WaitForFrames(record, before + frames), before + frames);
    };

    PlayThenStopTime(lab.window, record);
    FramesOnceStill(record);
    const TrackedMosquito* t = NewestEventsMosquito(record);
    ASSERT_NE(t, nullptr);
    int32_t id = t->id;
    int16_t into = t->who->state == MOSQUITO_LAY ? MOSQUITO_FLEE : MOSQUITO_LAY;
    ASSERT_GE(MiddleClickSelects(lab.window, *t->who), 12) << "#" << id << " was not selected";

    int forced = FramesRecorded(record) + 1;
    hand(0, into - MOSQUITO_WANDER);
    step(1);
    hand(1, 1);
    Click(lab.window, 100, 540);
    hand(1, 2);
    Click(lab.window, 600, 100);
    step(1);
    hand(1, 0);
    step(1);
    Xdo("key Escape");
    ASSERT_EQ(lab.WaitForExit(), 0) << lab.Stderr();

    std::string text = ReadText(record);
    std::string frame = std::to_string(forced);
    std::string next = std::to_string(forced + 1);
    std::string last = std::to_string(forced + 2);
    EXPECT_NE(text.find("\nx " + frame + " force " + std::to_string(id) + " " + StateName(into) + "\n"),
              std::string::npos)
        << text.substr(text.size() > 800 ? text.size() - 800 : 0);
    EXPECT_NE(text.find("\nx " + next + " add 100 540\nx " + next + " agent 600 100\n"), std::string::npos);
    EXPECT_NE(text.find("\nx " + last + " remove " + std::to_string(id) + "\n"), std::string::npos);
    EXPECT_EQ(text.find("PressLeft 100 540"), std::string::npos)
        << "the armed field's click reached the game";

    int frames = RecordedFrames(text);
    std::string script = TempFile("txt");
    std::ofstream(script) << ScriptOf(text, frames);
    LabRun run = RunLab({"--headless", "--seed", "4", "--fps", "60", "--frames", std::to_string(frames),
                         "--interventions", script});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string sum = text.substr(text.rfind("\nf " + std::to_string(frames) + " 60 ") + 1);
    sum = sum.substr(sum.find(' ', sum.find(' ', 2) + 1) + 1, 16);
    EXPECT_NE(run.out.find("checksum " + sum + " "), std::string::npos)
        << "the window's world " << sum << ", the script's: " << run.out;
    std::remove(script.c_str());
    std::remove(record.c_str());
}

}  // namespace
