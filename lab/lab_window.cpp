// lab_window.cpp -- the lab's window: GLUT and Dear ImGui in one window, the game's frame in the field at
// the left, the panel at the right.
//
// Index: the field (whether a frame is due, the rate rule); the game's input in the field; the panel (the
// fixed time controls, then the sections that scroll: time and rates, breakpoints, the machine, annotations,
// the selected mosquito, counts, figures, rules, events); the display pass; opening and running.
#include "lab/lab_window.h"

#include <GL/freeglut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "app/console.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/window.h"
#include "behaviour/commands.h"
#include "behaviour/gauges.h"
#include "gfx/draw.h"
#include "gfx/textures.h"
#include "inspect/lab_files.h"
#include "inspect/limits.h"
#include "inspect/machine_view.h"
#include "inspect/rule_text.h"
#include "inspect/session.h"
#include "lab/layout.h"
#include "lab/machine_panel.h"
#include "world/game_state.h"

LabView view;

namespace {

constexpr float kPickReach = 0.12f;  // world units from a mosquito within which a middle click picks it
constexpr int kStillPassMs = 8;      // With time stopped the window redraws about this often, not flat out

const char* recordPath = nullptr;

// The panel changes far more slowly than the field, and drawing its hundreds of small quads costs a
// software renderer as much as the game's frame: it is drawn anew about 30 times a second, and on every
// pass for a while after any input so that no click goes unseen, and copied into a texture that the passes
// in between show as one quad.
constexpr int64_t kPanelRefreshMs = 33;
constexpr int64_t kPanelAfterInputMs = 300;
struct PanelCache {
    GLuint texture = 0;
    bool valid = false;
    int64_t drawnMs = 0;
    int64_t inputMs = 0;  // The latest input event of any kind
};
PanelCache panel;

// ImGui 1.86 reads the mouse buttons as they stand when a panel pass begins, so a press and its release
// that both come between two passes (a quick click; xdotool's) would never be seen. A release whose press
// no pass has seen yet waits until one has.
constexpr int kMouseButtons = 8;
struct PanelClicks {
    bool pressUnseen[kMouseButtons] = {};
    bool releaseWaits[kMouseButtons] = {};
    int releaseX[kMouseButtons] = {};
    int releaseY[kMouseButtons] = {};
};
PanelClicks clicks;

int64_t NowMs() {
    return glutGet(GLUT_ELAPSED_TIME);
}

// --- The field -------------------------------------------------------------------------------------------

bool Stopped() {
    return lab.divergedAt != 0 ||
           (lab.replay != nullptr && lab.frame >= static_cast<int64_t>(lab.replay->frames.size()));
}

// The process ends as the game's does, at once, without the libraries' exit-time teardown: freeglut's would
// make requests about a window that may be gone, and run the close callback again. F3's lines go out first.
[[noreturn]] void Leave(int status) {
    FlushConsole();
    _exit(status);
}

// The recording's end line, the outputs flushed and closed; then the exit: 1 when a file could not be
// written (named, with the reason), as a signal would when one asked the lab to stop, else 0.
[[noreturn]] void FinishAndExit() {
    bool finished = FinishLab();
    CloseLabOutputs();
    std::string failure;
    if (!OutputsWritten(&failure)) {
        std::fprintf(stderr, "tavrel-lab: %s; the lab stopped after frame %" PRId64 "\n", failure.c_str(),
                     lab.frame);
        Leave(1);
    }
    if (!finished) {
        std::fprintf(stderr, "tavrel-lab: an output file could not be written in full\n");
        Leave(1);
    }
    if (StopSignal() != 0) {
        EndBySignal(StopSignal(), lab.frame);
    }
    Leave(0);
}

// A window destroyed from outside ends the lab as the window manager's close does. Xlib reports the loss in
// the middle of a pass, maybe of a frame, so it is only noted there; the lab finishes once the pass is over.
bool windowGone = false;
void NoteTheWindowGone() {
    windowGone = true;
}

// freeglut draws no pass in a window it has seen unmapped, and a destroyed window is unmapped first: with no
// pass for this long, the lab asks the server whether its window is still there (an iconified one is)
constexpr int64_t kUndrawnMs = 250;
int64_t lastPassMs = 0;
int64_t lastAskedMs = 0;

enum Due {
    DUE_NONE,
    DUE_RUN,   // Time runs
    DUE_STEP,  // A frame owed to a step control
};

// Whether this pass plays a frame: one owed to the step buttons, or, with time running, every pass at the
// newest frame at the measured rate, and at a fixed rate, in a replay or in the past (at the recorded
// rates) as often as the pace asks.
Due FrameDue() {
    // A recording holds no more frames than the longest run
    if (Stopped() || lab.frame >= kMostFrames) {
        return DUE_NONE;
    }
    if (TakeStep(&view.time)) {
        return DUE_STEP;
    }
    if (!view.time.running) {
        return DUE_NONE;
    }
    bool paced = lab.rate == RATE_FIXED || lab.replay != nullptr || InPast();
    if (!paced || view.asFastAsItGoes) {
        return DUE_RUN;
    }
    int32_t pace = lab.replay != nullptr || InPast() ? FrameFps(lab.frame + 1) : lab.fixedFps;
    double fps = std::max(pace, 1) * static_cast<double>(view.speed);
    return PacedFrameDue(&view.time, NowMs() / 1000.0, fps) ? DUE_RUN : DUE_NONE;
}

// Time stops, wherever it stood: the meter's clock with it
void Stop() {
    StopTime(&view.time);
}

void Run() {
    RunTime(&view.time, NowMs() / 1000.0);
}

// Plays the frame the pass owes under the rate rule; a breakpoint that holds after it stops time
void PlayDueFrame(Due due) {
    bool counts = MeterCounts(due == DUE_RUN, due == DUE_STEP);
    bool hit = false;
    if (TimelineFrame(kWindowDrawing, &hit) == FRAME_DIVERGED) {
        ReportDivergence();
    }
    // Like the recording, a file another program may read while the window runs: a row at a time
    if (lab.trace != nullptr) {
        std::fflush(lab.trace);
    }
    // A file that fails ends the lab at once, the others finished, so nothing plays that is not kept
    std::string failure;
    if (!OutputsWritten(&failure)) {
        FinishAndExit();
    }
    MeterAfterFrame(&view.time.meter, NowMs(), counts);
    if (hit) {
        Stop();
    }
    view.playedInSecond++;
}

// Frames played in each whole second of real time, for the panel
void CountSeconds() {
    int64_t now = NowMs();
    if (now - view.secondFrom >= 1000) {
        view.playedPerSecond = view.playedInSecond * 1000 / (now - view.secondFrom);
        view.playedInSecond = 0;
        view.secondFrom = now;
    }
}

// --- The game's input in the field -----------------------------------------------------------------------

bool InField(int x, int y) {
    return x >= 0 && y >= 0 && x < kFieldSide && y < kFieldSide;
}

// The game's own input through the lab, so that it is recorded and kept for the steps back, and what it
// asks of the window; in the past it may wait for the newest frame (the panel says so)
void PlayLabInput(const GameInput& input) {
    char lines[256] = "";
    ShowInputOutcome(TimelineInput(input, lines, sizeof lines), lines);
    view.turnedAway = InputsWaitForTheNewest();
}

void LabMouse(int button, int state, int x, int y) {
    panel.inputMs = NowMs();
    if (button < 0 || button >= kMouseButtons) {
        ImGui_ImplGLUT_MouseFunc(button, state, x, y);
        return;
    }
    if (state == GLUT_UP && clicks.pressUnseen[button]) {
        clicks.releaseWaits[button] = true;
        clicks.releaseX[button] = x;
        clicks.releaseY[button] = y;
    } else if (!clicks.releaseWaits[button]) {
        ImGui_ImplGLUT_MouseFunc(button, state, x, y);
        clicks.pressUnseen[button] = state == GLUT_DOWN;
    }
    if (state == GLUT_DOWN) {
        if (!InField(x, y) || ImGui::GetIO().WantCaptureMouse) {
            return;
        }
        view.fieldPress[button] = true;
        // The game does nothing on a middle press, so the lab takes it to pick a mosquito
        if (button == GLUT_MIDDLE_BUTTON) {
            view.inspected = MosquitoNear(PixelToWorld(x, y), kPickReach);
            view.inspectedGame = observer.games;
        }
        PlayLabInput(InputFromButton(button, state, x, y));
    } else if (view.fieldPress[button]) {
        // The game sees the release of every press it saw, wherever the pointer has gone
        view.fieldPress[button] = false;
        PlayLabInput(InputFromButton(button, state, x, y));
    }
}

void LabMotion(int x, int y) {
    ImGui_ImplGLUT_MotionFunc(x, y);
    panel.inputMs = NowMs();
    bool held = false;
    for (bool pressed : view.fieldPress) {
        held = held || pressed;
    }
    if (held) {
        PlayLabInput(InputFromMotion(x, y));
    }
}

void LabPassiveMotion(int x, int y) {
    ImGui_ImplGLUT_MotionFunc(x, y);
    panel.inputMs = NowMs();
}

void LabKeyboard(unsigned char key, int x, int y) {
    ImGui_ImplGLUT_KeyboardFunc(key, x, y);
    panel.inputMs = NowMs();
    GameInput input = InputFromKey(key, x, y);
    // Esc ends the lab's run, with its outputs finished, whatever the panel is doing
    if (input.control == KEY_ESC) {
        FinishAndExit();
    }
    if (!ImGui::GetIO().WantCaptureKeyboard) {
        PlayLabInput(input);
    }
}

void LabSpecial(int key, int x, int y) {
    ImGui_ImplGLUT_SpecialFunc(key, x, y);
    panel.inputMs = NowMs();
    if (!ImGui::GetIO().WantCaptureKeyboard) {
        PlayLabInput(InputFromSpecialKey(key, x, y));
    }
}

void LabReshape(int width, int height) {
    ImGui_ImplGLUT_ReshapeFunc(width, height);
    // The field is the game's window, 640 x 640, and the panel beside it has a fixed width
    if (width != kLabWidth || height != kLabHeight) {
        glutReshapeWindow(kLabWidth, kLabHeight);
    }
}

void LabIdle() {
    int64_t now = NowMs();
    if (now - lastPassMs >= kUndrawnMs && now - lastAskedMs >= kUndrawnMs) {
        lastAskedMs = now;
        AskAfterTheWindow();
    }
    // A stop signal or the window gone: the frame played, the files closed, then out
    if (StopSignal() != 0 || windowGone) {
        FinishAndExit();
    }
    if (!view.time.running && view.time.framesToStep == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kStillPassMs));
    }
    glutPostRedisplay();
}

// --- The panel -------------------------------------------------------------------------------------------

ImVec4 Rgba(Colour c, float alpha = 1.0f) {
    return ImVec4(c.r, c.g, c.b, alpha);
}

ImU32 Packed(Colour c) {
    return ImGui::ColorConvertFloat4ToU32(Rgba(c));
}

bool PlacedButton(const char* label, const ButtonPlace& place) {
    ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(place.x), static_cast<float>(place.y)));
    return ImGui::Button(label, ImVec2(static_cast<float>(place.width), static_cast<float>(place.height)));
}

// Text that wraps at the panel's edge rather than running past it
void Say(const char* format, ...) IM_FMTARGS(1);
void Say(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ImGui::TextWrapped("%s", text);
}

// The same, dimmed: what a control means
void Note(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// One short piece of a flowing line: beside the last piece when it fits, else on the next line
void Flow(bool first, ImVec4 colour, const char* text) {
    float width = ImGui::CalcTextSize(text).x;
    if (!first) {
        ImGui::SameLine();
        if (ImGui::GetCursorPosX() + width > ImGui::GetWindowContentRegionMax().x) {
            ImGui::NewLine();
        }
    }
    ImGui::TextColored(colour, "%s", text);
}

// How fast paced frames follow one another in real time: slow motion below 1
void PaceControls() {
    ImGui::SetNextItemWidth(150);
    ImGui::SliderFloat("x real time", &view.speed, 0.05f, 4.0f, "%.2f", ImGuiSliderFlags_Logarithmic);
    view.speed = std::clamp(view.speed, 0.01f, 100.0f);
    ImGui::Checkbox("as fast as it goes", &view.asFastAsItGoes);
}

void GoBack(int64_t frames) {
    Stop();
    GoToFrame(std::max<int64_t>(0, lab.frame - frames));
}

// The fixed top: where time stands, the controls at their fixed places, and why time stopped
void TimeControls() {
    if (InPast()) {
        ImGui::Text("frame %" PRId64 " of %" PRId64 "   %.2f s of game", lab.frame, timeline.head,
                    lab.gameSeconds);
    } else {
        ImGui::Text("frame %" PRId64 "   %.2f s of game", lab.frame, lab.gameSeconds);
    }
    if (PlacedButton("Run", kRunButton)) {
        Run();
    }
    if (PlacedButton("Pause", kPauseButton)) {
        Stop();
    }
    if (PlacedButton("1 frame", kStepButton)) {
        StepTime(&view.time, 1);
    }
    char label[32];
    std::snprintf(label, sizeof label, "%d frames", view.stepCount);
    if (PlacedButton(label, kStepsButton)) {
        StepTime(&view.time, view.stepCount);
    }
    if (PlacedButton("< 1 frame", kBackButton)) {
        GoBack(1);
    }
    std::snprintf(label, sizeof label, "< %d", view.stepCount);
    if (PlacedButton(label, kBacksButton)) {
        GoBack(view.stepCount);
    }
    if (PlacedButton("newest", kNewestButton)) {
        Stop();
        GoToFrame(timeline.head);
    }
    ImGui::SetCursorScreenPos(ImVec2(kNewestButton.x + kNewestButton.width + 6.0f, kBackRowY + 2.0f));
    ImGui::SetNextItemWidth(80);
    ImGui::InputInt("N", &view.stepCount);
    view.stepCount = std::clamp(view.stepCount, 1, kMostStepFrames);

    // Below them, two lines at most: the game's mode and where time stands, or why it stopped
    ImGui::SetCursorScreenPos(ImVec2(kFieldSide + 8.0f, kBackRowY + 28.0f));
    const char* mode = game.gameOver               ? "game over"
                       : game.victory              ? "victory"
                       : game.mode == MODE_PLAYING ? "playing"
                                                   : "paused (Enter plays)";
    if (lab.divergedAt != 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[MOSQUITO_ATTACK - 1]));
        Say("diverged at frame %" PRId64 ": world %016" PRIx64 ", file %016" PRIx64, lab.divergedAt,
            lab.checksum, lab.expected);
        ImGui::PopStyleColor();
    } else if (timeline.hit.frame != 0 && timeline.hit.frame == lab.frame && !view.time.running) {
        Say("breakpoint at frame %" PRId64 ": %s", timeline.hit.frame, timeline.hit.what);
    } else if (view.turnedAway && InPast()) {
        Say("%s; the lab writes files, so inputs wait for the newest frame (\"newest\")", mode);
    } else if (Stopped()) {
        Say("%s; the replay has ended: the same world at every frame", mode);
    } else if (InPast()) {
        Say("%s; in the past: Run plays again what was played, an input starts a new future here", mode);
    } else {
        Say("%s; %s", mode, view.time.running ? "time runs" : "time stopped");
    }
}

// The rule each frame's rate follows, as the panel states it
void RateRule() {
    if (lab.replay != nullptr) {
        Say("Each frame divides by the rate its recording gives; they are shown at that pace, scaled.");
        return;
    }
    if (lab.rate == RATE_FIXED) {
        Say("Each new frame divides by %d fps, shown at that pace, scaled. Frames of the past play again "
            "at the rates they had.",
            lab.fixedFps);
        return;
    }
    Say("While time runs at the newest frame, the rules divide by the game's meter, whose clock stands "
        "still while time is stopped. A stepped frame takes the rate last measured and is not counted, so "
        "Run goes on from that rate. Frames of the past play again at the rates they had.");
}

void TimeSection() {
    if (!ImGui::CollapsingHeader("Time and rates", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    if (lab.replay != nullptr) {
        Say("replaying %s: frame %" PRId64 " of %zu", lab.replayName, lab.frame, lab.replay->frames.size());
        Note("rates and inputs come from the file; yours are not applied");
        if (lab.replay->cutAtLine != 0) {
            char cut[80];
            std::snprintf(cut, sizeof cut, "cut short at line %" PRId64 ": it plays its whole frames",
                          lab.replay->cutAtLine);
            Note(cut);
        }
    } else {
        int rate = lab.rate == RATE_FIXED ? 1 : 0;
        ImGui::RadioButton("measured rate", &rate, 0);
        ImGui::SameLine();
        ImGui::RadioButton("fixed rate", &rate, 1);
        lab.rate = rate == 1 ? RATE_FIXED : RATE_MEASURED;
        if (lab.rate == RATE_FIXED) {
            ImGui::SetNextItemWidth(150);
            ImGui::SliderInt("fps the rules use", &lab.fixedFps, 1, 480);
            lab.fixedFps = std::clamp(lab.fixedFps, 1, kMostFps);
        }
    }
    if (lab.replay != nullptr || lab.rate == RATE_FIXED || InPast()) {
        PaceControls();
    }
    RateRule();
    Say("rules at %d fps; the window plays %" PRId64 " frames per second of real time", game.fps,
        view.playedPerSecond);
    if (recordPath != nullptr) {
        Say("recording to %s", recordPath);
    }
    if (lab.record.full || lab.frame >= kMostFrames) {
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[MOSQUITO_ATTACK - 1]));
        Say("the recording is full: no more frames or inputs");
        ImGui::PopStyleColor();
    }
}

void BreakpointSection() {
    if (!ImGui::CollapsingHeader("Breakpoints", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    Breakpoints& on = timeline.breaks;
    const char* states[kStates + 1] = {"every mosquito"};
    for (int s = 1; s <= kStates; s++) {
        states[s] = StateName(static_cast<int16_t>(s));
    }
    ImGui::Checkbox("a mosquito enters", &on.entersState);
    ImGui::SameLine();
    int state = on.state - 1;
    ImGui::SetNextItemWidth(80);
    ImGui::Combo("##enters", &state, states + 1, kStates);
    on.state = static_cast<int16_t>(std::clamp(state, 0, kStates - 1) + 1);
    ImGui::Indent();
    ImGui::Checkbox("only the selected one", &on.selectedOnly);
    ImGui::Unindent();
    ImGui::Checkbox("first birth", &on.birth);
    ImGui::SameLine();
    ImGui::Checkbox("bite", &on.bite);
    ImGui::SameLine();
    ImGui::Checkbox("kill", &on.kill);
    ImGui::SameLine();
    ImGui::Checkbox("every one", &on.everyOne);
    ImGui::Checkbox("the count of", &on.countCrosses);
    ImGui::SameLine();
    int counted = on.countState;
    ImGui::SetNextItemWidth(110);
    ImGui::Combo("##count", &counted, states, kStates + 1);
    on.countState = static_cast<int16_t>(std::clamp(counted, 0, kStates));
    ImGui::Indent();
    ImGui::SetNextItemWidth(100);
    ImGui::InputInt("crosses (either way)", &on.threshold);
    ImGui::Unindent();
    on.threshold = std::clamp(on.threshold, 0, 1000000);
    Note("Time stops after the frame of the event: the game's first birth, bite or kill, or with \"every "
         "one\" each of them.");
}

// The circles' switch says the radii of the rules in use.
struct RadiiText {
    char text[80];
};
RadiiText RadiiLabel(const Rules& rules) {
    RadiiText label = {};
    if (rules.biteRange == rules.sprayReach) {
        std::snprintf(label.text, sizeof label.text, "radii %g and %g", static_cast<double>(rules.detection),
                      static_cast<double>(rules.biteRange));
    } else {
        std::snprintf(label.text, sizeof label.text, "radii %g, %g and %g",
                      static_cast<double>(rules.detection), static_cast<double>(rules.biteRange),
                      static_cast<double>(rules.sprayReach));
    }
    return label;
}

void AnnotationSection() {
    if (!ImGui::CollapsingHeader("Annotations", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    AnnotationSwitches& on = view.show;
    ImGui::Checkbox("state rings", &on.rings);
    ImGui::SameLine(125);
    ImGui::Checkbox("state letters", &on.letters);
    ImGui::SameLine(250);
    ImGui::Checkbox("ids", &on.ids);
    ImGui::Checkbox("target lines", &on.targets);
    ImGui::SameLine(125);
    ImGui::Checkbox("trails", &on.trails);
    ImGui::SameLine(250);
    ImGui::Checkbox("lay links", &on.layLinks);
    ImGui::Checkbox(RadiiLabel(*lab.rules).text, &on.radii);
    ImGui::SameLine(165);
    ImGui::Checkbox("last steps", &on.steps);
    ImGui::SameLine(265);
    ImGui::Checkbox("goal", &on.goal);
    for (int s = 0; s < kStates; s++) {
        if (s > 0) {
            ImGui::SameLine();
        }
        int16_t state = static_cast<int16_t>(s + 1);
        ImGui::ColorButton(StateName(state), Rgba(kStateColours[s]), ImGuiColorEditFlags_NoTooltip,
                           ImVec2(12, 12));
        ImGui::SameLine();
        ImGui::Text("%c %s", StateLetter(state), StateName(state));
    }
    // The target line and the trail as the field draws them
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 at = ImGui::GetCursorScreenPos();
    float middle = at.y + ImGui::GetTextLineHeight() / 2;
    for (int s = 0; s < kStates; s++) {
        draw->AddLine(ImVec2(at.x + 4 * s, middle - 4 + 3 * s), ImVec2(at.x + 26 + 4 * s, middle - 4 + 3 * s),
                      ImGui::ColorConvertFloat4ToU32(Rgba(kStateColours[s], kTargetAlpha)));
    }
    ImGui::Dummy(ImVec2(40, ImGui::GetTextLineHeight()));
    ImGui::SameLine();
    ImGui::Text("target lines");
    ImGui::SameLine();
    at = ImGui::GetCursorScreenPos();
    for (int i = 0; i < 6; i++) {
        draw->AddLine(ImVec2(at.x + 5 * i, middle), ImVec2(at.x + 5 * i + 5, middle),
                      ImGui::ColorConvertFloat4ToU32(Rgba(kTrailColour, 0.8f * (i + 1) / 7)));
    }
    ImGui::Dummy(ImVec2(32, ImGui::GetTextLineHeight()));
    ImGui::SameLine();
    ImGui::Text("trail, %.1f s", static_cast<double>(kTrailPoints * kTrailSeconds));
    ImGui::TextColored(Rgba(kPullColour), "pull after the cap");
    ImGui::SameLine();
    ImGui::TextColored(Rgba(kPushColour), "push after it x%.0f", static_cast<double>(kPushGain));
    ImGui::SameLine();
    ImGui::TextDisabled("(%.2f s ahead)", static_cast<double>(kStepSeconds));
    ImGui::SameLine();
    ImGui::TextColored(Rgba(kGoalColour), "goal");
    if (game.mosquitos->count > kCrowdForLabels) {
        Say("over %d mosquitoes: the letter and id of the selected one only", kCrowdForLabels);
    }
}

// The counts of the last frames: one line per state and one for the total, newest at the right. One
// point per two pixels of width (the largest count of the frames it stands for), drawn as a polyline.
void HistoryPlot() {
    constexpr int kPoints = (kPanelWidth - 40) / 2;
    ImVec2 size(kPanelWidth - 40.0f, 90.0f);
    ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(20, 20, 24, 255));
    int64_t shown = std::min<int64_t>(observer.plotted, kPlotFrames);
    float top = 1.0f;
    for (int64_t i = 0; i < shown; i++) {
        top = std::max(top, observer.plot[kStates][(observer.plotted - 1 - i) % kPlotFrames]);
    }
    const Colour kTotal = {0.9f, 0.9f, 0.9f};
    int points = static_cast<int>(std::min<int64_t>(shown, kPoints));
    for (int series = 0; series <= kStates && points > 1; series++) {
        ImVec2 line[kPoints];
        for (int p = 0; p < points; p++) {
            // Point p stands for frames [from, to) of the kPlotFrames shown
            int64_t from = shown * p / points;
            int64_t to = std::max(from + 1, shown * (p + 1) / points);
            float value = 0.0f;
            for (int64_t i = from; i < to; i++) {
                value = std::max(value, observer.plot[series][(observer.plotted - shown + i) % kPlotFrames]);
            }
            float x = static_cast<float>(to) / kPlotFrames;
            line[p] = ImVec2(origin.x + size.x * x, origin.y + size.y - 2.0f - (size.y - 4.0f) * value / top);
        }
        draw->AddPolyline(line, points, Packed(series < kStates ? kStateColours[series] : kTotal), 0, 1.0f);
    }
    ImGui::Dummy(size);
    ImGui::TextDisabled("last %d frames; top %.0f mosquitoes", kPlotFrames, static_cast<double>(top));
}

void CountSection() {
    if (!ImGui::CollapsingHeader("Counts", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    for (int s = 0; s < kStates; s++) {
        char text[40];
        std::snprintf(text, sizeof text, "%s %d", StateName(static_cast<int16_t>(s + 1)), observer.counts[s]);
        Flow(s == 0, Rgba(kStateColours[s]), text);
    }
    char total[40];
    std::snprintf(total, sizeof total, "total %d", observer.total);
    Flow(false, ImGui::GetStyleColorVec4(ImGuiCol_Text), total);
    Say("births %" PRId64 "  bites %" PRId64 "  kills %" PRId64, observer.births, observer.bites,
        observer.kills);
    // A charge spent below empty reads empty, as on the gauge; the trace has the raw value
    ImGui::TextDisabled("life %.1f  spray %.1f, as the gauges show them",
                        static_cast<double>(GaugeShown(game.agentes->first->life)),
                        static_cast<double>(GaugeShown(game.agentes->first->spray)));
    HistoryPlot();
}

// The log's filter by kind, in the order the panel offers them
struct LogKind {
    const char* name;
    bool (*takes)(EventKind kind);
};
constexpr LogKind kLogKinds[] = {
    {"every kind", [](EventKind) { return true; }},
    {"state changes", [](EventKind k) { return k == EVENT_STATE; }},
    {"bites", [](EventKind k) { return k == EVENT_BITE; }},
    {"births", [](EventKind k) { return k == EVENT_BIRTH; }},
    {"kills", [](EventKind k) { return k == EVENT_KILL; }},
    {"refills", [](EventKind k) { return k == EVENT_REFILL; }},
    {"the game's ends and starts",
     [](EventKind k) { return k == EVENT_GAME_OVER || k == EVENT_VICTORY || k == EVENT_NEW_GAME; }},
};
constexpr int kLogKindCount = static_cast<int>(sizeof kLogKinds / sizeof kLogKinds[0]);

// The text of an event after its frame number, which the log shows in a column of its own
const char* AfterFrame(const char* text) {
    while (*text == ' ' || (*text >= '0' && *text <= '9')) {
        text++;
    }
    return text;
}

// The height of each log row, wrapped, worked out once per event: the log holds thousands, and the panel
// is built thirty times a second. An event is known by its values, as a step back and a new future may
// log another one at the same place.
struct LogRow {
    LabEvent event;
    float height = -1.0f;
};
LogRow logRows[kEventLog];
float logRowsWrap = 0.0f;

bool SameEvent(const LabEvent& a, const LabEvent& b) {
    return a.frame == b.frame && a.kind == b.kind && a.from == b.from && a.to == b.to && a.row == b.row &&
           a.mosquito == b.mosquito && a.other == b.other && a.value == b.value;
}

float RowHeight(int64_t index, const LabEvent& event, float wrap) {
    if (wrap != logRowsWrap) {
        for (LogRow& row : logRows) {
            row.height = -1.0f;
        }
        logRowsWrap = wrap;
    }
    LogRow& row = logRows[index % kEventLog];
    if (row.height < 0.0f || !SameEvent(row.event, event)) {
        char text[200];
        EventText(event, *lab.rules, text, sizeof text);
        row.event = event;
        row.height = ImGui::CalcTextSize(AfterFrame(text), nullptr, false, wrap).y;
    }
    return row.height;
}

void EventSection() {
    if (!ImGui::CollapsingHeader("Events", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    ImGui::Checkbox("follow", &view.followLog);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    view.logKind = std::clamp(view.logKind, 0, kLogKindCount - 1);
    if (ImGui::BeginCombo("##kind", kLogKinds[view.logKind].name)) {
        for (int k = 0; k < kLogKindCount; k++) {
            if (ImGui::Selectable(kLogKinds[k].name, k == view.logKind)) {
                view.logKind = k;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    char only[32];
    std::snprintf(only, sizeof only, view.inspected >= 0 ? "only #%d" : "only the selected", view.inspected);
    ImGui::Checkbox(only, &view.logSelectedOnly);
    Note("Click a frame number to go to that frame, the rest of a line to select its mosquito.");

    ImGui::BeginChild("log", ImVec2(0, static_cast<float>(kLogHeight)), true);
    float frameColumn = ImGui::CalcTextSize("000000").x + 4.0f;
    float wrap = ImGui::GetContentRegionAvail().x - frameColumn - ImGui::GetStyle().ItemSpacing.x;
    float spacing = ImGui::GetStyle().ItemSpacing.y;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float top = draw->GetClipRectMin().y;
    float bottom = draw->GetClipRectMax().y;
    // Rows out of sight are only their height, all of them in a row one gap of that height
    float skipped = 0.0f;
    int64_t first = std::max<int64_t>(0, observer.logged - kEventLog);
    for (int64_t index = first; index < observer.logged; index++) {
        const LabEvent* event = LoggedEvent(index);
        if (event == nullptr || !kLogKinds[view.logKind].takes(event->kind) ||
            (view.logSelectedOnly && event->mosquito != view.inspected)) {
            continue;
        }
        float height = RowHeight(index, *event, wrap);
        float y = ImGui::GetCursorScreenPos().y + skipped;
        if (y + height < top || y > bottom) {
            skipped += height + spacing;
            continue;
        }
        if (skipped > 0.0f) {
            ImGui::Dummy(ImVec2(1.0f, skipped - spacing));
            skipped = 0.0f;
        }
        char text[200];
        EventText(*event, *lab.rules, text, sizeof text);
        const char* rest = AfterFrame(text);
        ImGui::PushID(static_cast<int>(index % kEventLog));
        char frame[24];
        std::snprintf(frame, sizeof frame, "%6" PRId64, event->frame);
        if (ImGui::Selectable(frame, event->frame == lab.frame, 0, ImVec2(frameColumn, 0))) {
            Stop();
            GoToFrame(event->frame);
        }
        ImGui::SameLine();
        ImVec2 at = ImGui::GetCursorScreenPos();
        bool selected = event->mosquito >= 0 && event->mosquito == view.inspected;
        if (ImGui::Selectable("##line", selected, 0, ImVec2(wrap, height)) && event->mosquito >= 0) {
            view.inspected = event->mosquito;
            view.inspectedGame = observer.games;
        }
        ImVec4 colour = event->kind == EVENT_STATE ? Rgba(StateColour(event->to))
                                                   : ImGui::GetStyleColorVec4(ImGuiCol_Text);
        draw->AddText(nullptr, 0.0f, at, ImGui::ColorConvertFloat4ToU32(colour), rest, nullptr, wrap);
        ImGui::PopID();
    }
    if (skipped > 0.0f) {
        ImGui::Dummy(ImVec2(1.0f, skipped - spacing));
    }
    if (view.followLog) {
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
}

void InspectorSection() {
    if (!ImGui::CollapsingHeader("Selected mosquito", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    if (view.inspected < 0) {
        Say("Middle-click a mosquito in the field, or click a line of the log, to select it.");
        return;
    }
    const TrackedMosquito* t = FindTracked(view.inspected);
    if (t == nullptr) {
        Say("#%d is gone: killed, or a new game began", view.inspected);
        return;
    }
    const Mosquito& m = *t->who;
    ImGui::TextColored(Rgba(StateColour(m.state)), "#%d  %c %s", t->id, StateLetter(m.state),
                       StateName(m.state));
    ImGui::SameLine();
    if (t->parent >= 0) {
        Say("born at frame %" PRId64 " to #%d", t->bornFrame, t->parent);
    } else {
        Say("of the new game");
    }
    Say("at (%.4f, %.4f)  heading %.1f", static_cast<double>(m.x), static_cast<double>(m.y),
        static_cast<double>(m.angle));
    Say("target (%.4f, %.4f)  life %.1f", static_cast<double>(m.targetX), static_cast<double>(m.targetY),
        static_cast<double>(m.life));
    Say("bite %.2f  lay %.2f  cooldown %.2f  wings %.2f", static_cast<double>(m.biteTimer),
        static_cast<double>(m.layTimer), static_cast<double>(m.layCooldown), static_cast<double>(m.frame));
    if (m.poca != nullptr) {
        Say("puddle at (%.3f, %.3f)", static_cast<double>(m.poca->x), static_cast<double>(m.poca->y));
    }
    if (t->reported && t->report.stepped) {
        const StepReport& step = t->report.step;
        Say("last step %.5f%s: pull %.5f  push %.6f", static_cast<double>(Vec2Length(step.step)),
            step.capped ? " (capped)" : "", static_cast<double>(Vec2Length(step.pull)),
            static_cast<double>(Vec2Length(step.push)));
    }
    if (t->reported) {
        // Every way out of the state it was in, as its last update tested them
        for (int row = 0; row < kMosquitoRowCount; row++) {
            if (kMosquitoRows[row].from == t->report.from) {
                char line[240];
                RowCheckText(t->report, static_cast<MosquitoRowId>(row), *lab.rules, line, sizeof line);
                ImGui::TextWrapped("%s", line);
            }
        }
    }
    ImGui::TextUnformatted("states, latest first:");
    int32_t kept = std::min(t->changes, kHistory);
    for (int32_t i = 0; i < kept; i++) {
        const StateChange& change = t->history[(t->changes - 1 - i) % kHistory];
        char text[40];
        std::snprintf(text, sizeof text, "%s@%" PRId64, StateName(change.state), change.frame);
        Flow(false, Rgba(StateColour(change.state)), text);
    }
}

// Every rule of the record with the game's value beside it; a change applies from the next frame (and to
// every new game), is recorded, and is marked until the game's value comes back
void RulesSection() {
    if (!ImGui::CollapsingHeader("Rules")) {
        return;
    }
    bool fixed = lab.replay != nullptr;
    ImGui::TextWrapped(fixed ? "A replay plays by the rules its recording holds; they cannot be changed."
                             : "A changed rule applies from the next frame on, and to every new game; "
                               "changed rules are marked *. Hover a name for its meaning. In the past, a "
                               "change starts a new future from there, as an input does.");
    ImGui::BeginDisabled(fixed);
    if (ImGui::Button("Restore the game's rules")) {
        TimelineRestoreGameRules();
        view.turnedAway = InputsWaitForTheNewest();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("changes while running: %" PRId64, lab.ruleChanges);
    for (const RuleField& field : kRuleFields) {
        ImGui::PushID(field.name);
        double value = RuleValue(*lab.rules, field);
        ImGui::SetNextItemWidth(96);
        // ImGui keeps the text typed while the box is active; the rule changes once, when it is left
        if (field.type == RULE_INT) {
            int count = static_cast<int>(value);
            ImGui::InputInt("##value", &count, 0, 0);
            value = count;
        } else {
            ImGui::InputDouble("##value", &value, 0.0, 0.0, field.type == RULE_FLOAT ? "%.7g" : "%.10g");
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            double wanted = std::clamp(value, field.lowest, field.highest);
            bool taken = TimelineRuleChange(field, wanted);
            view.turnedAway = InputsWaitForTheNewest();
            // A change turned away for another reason than the past is said under the rules until the next
            view.ruleRefused =
                taken || view.turnedAway ? ""
                : RuleAccepts(field, wanted)
                    ? std::string(field.name) + " is unchanged: the recording holds no more rule changes"
                    : std::string(field.name) + " is unchanged: it takes " + RuleRangeText(field);
        }
        bool changed = RuleDiffers(*lab.rules, kGameRules, field);
        ImGui::SameLine();
        if (changed) {
            ImGui::TextColored(Rgba(kStateColours[MOSQUITO_FLEE - 1]), "%s *", field.name);
        } else {
            ImGui::TextUnformatted(field.name);
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s\n%s; the game's is %s", field.meaning, RuleRangeText(field).c_str(),
                              RuleValueText(kGameRules, field).c_str());
        }
        ImGui::SameLine();
        if (changed) {
            ImGui::TextDisabled("game %s", RuleValueText(kGameRules, field).c_str());
        } else {
            ImGui::TextDisabled("%s", field.unit);
        }
        ImGui::PopID();
    }
    ImGui::EndDisabled();
    if (!view.ruleRefused.empty()) {
        ImGui::TextColored(Rgba(kStateColours[MOSQUITO_ATTACK - 1]), "%s", view.ruleRefused.c_str());
    }
}

// The game's transitions from each state to each, and how long the mosquitoes stayed in each state
void FiguresSection() {
    if (!ImGui::CollapsingHeader("Figures of this game")) {
        return;
    }
    if (observer.figures.empty()) {
        return;
    }
    const GameFigures& figures = observer.figures.back();
    ImGui::TextWrapped("Transitions from the row's state to the column's, in game %zu of this run:",
                       observer.figures.size());
    if (ImGui::BeginTable("transitions", kStates + 1,
                          ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextDisabled("from \\ to");
        for (int to = 0; to < kStates; to++) {
            ImGui::TableNextColumn();
            ImGui::TextColored(Rgba(kStateColours[to]), "%s", StateName(static_cast<int16_t>(to + 1)));
        }
        for (int from = 0; from < kStates; from++) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(Rgba(kStateColours[from]), "%s", StateName(static_cast<int16_t>(from + 1)));
            for (int to = 0; to < kStates; to++) {
                ImGui::TableNextColumn();
                if (to == from) {
                    ImGui::TextDisabled("-");
                } else {
                    ImGui::Text("%" PRId64, figures.transitions[from][to]);
                }
            }
        }
        ImGui::EndTable();
    }
    ImGui::TextWrapped("Time in each state before leaving it, in seconds of game; bins 0, %g, %g, ... "
                       "doubling, %g and more:",
                       StayBinEdge(1), StayBinEdge(2), StayBinEdge(kStayBins - 1));
    for (int s = 0; s < kStates; s++) {
        float bins[kStayBins];
        for (int bin = 0; bin < kStayBins; bin++) {
            bins[bin] = static_cast<float>(figures.stayBins[s][bin]);
        }
        double mean = 0.0;
        char overlay[64];
        if (MeanStay(figures, s + 1, &mean)) {
            std::snprintf(overlay, sizeof overlay, "%" PRId64 " stays, mean %.2f s", figures.stays[s], mean);
        } else {
            std::snprintf(overlay, sizeof overlay, "no stay ended yet");
        }
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, Rgba(kStateColours[s]));
        ImGui::PlotHistogram(StateName(static_cast<int16_t>(s + 1)), bins, kStayBins, 0, overlay, 0.0f,
                             FLT_MAX, ImVec2(kPanelWidth - 90.0f, 34.0f));
        ImGui::PopStyleColor();
    }
}

void BuildPanel() {
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(kFieldSide), 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(kLabHeight)));
    // The time controls stay put; the sections below them scroll
    ImGui::Begin("Tavrel lab", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    TimeControls();
    ImGui::SetCursorScreenPos(ImVec2(kFieldSide + 8.0f, static_cast<float>(kSectionsY)));
    ImGui::BeginChild("sections", ImVec2(0, 0), false);
    TimeSection();
    BreakpointSection();
    MachineSection(view.inspected, *lab.rules, NowMs());
    AnnotationSection();
    InspectorSection();
    CountSection();
    FiguresSection();
    RulesSection();
    EventSection();
    ImGui::EndChild();
    ImGui::End();
}

// The panel's pixels from the back buffer, into the cache
void KeepPanel() {
    if (panel.texture == 0) {
        glGenTextures(1, &panel.texture);
        glBindTexture(GL_TEXTURE_2D, panel.texture);
        // RGB: the copy is opaque whatever alpha the framebuffer holds, so the game's blending shows it as is
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kPanelWidth, kLabHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, panel.texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFieldSide, 0, kPanelWidth, kLabHeight);
    glBindTexture(GL_TEXTURE_2D, 0);
    panel.valid = true;
}

// The cached panel as one quad over its own viewport; the next pass sets the game's camera again
void ShowKeptPanel() {
    glViewport(kFieldSide, 0, kPanelWidth, kLabHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, panel.texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// --- The display pass ------------------------------------------------------------------------------------

void LabDisplay() {
    int64_t now = NowMs();
    bool panelPass =
        !panel.valid || now - panel.drawnMs >= kPanelRefreshMs || now - panel.inputMs < kPanelAfterInputMs;
    if (panelPass) {
        ImGui_ImplOpenGL2_NewFrame();
        // In 1.86 this starts ImGui's frame itself
        ImGui_ImplGLUT_NewFrame();
        BuildPanel();
        ImGui::Render();
        // This pass has seen every press so far; the releases that waited for it come to the next
        for (int b = 0; b < kMouseButtons; b++) {
            clicks.pressUnseen[b] = false;
            if (clicks.releaseWaits[b]) {
                clicks.releaseWaits[b] = false;
                ImGui_ImplGLUT_MouseFunc(b, GLUT_UP, clicks.releaseX[b], clicks.releaseY[b]);
                panel.inputMs = now;
            }
        }
        panel.drawnMs = now;
    }
    // Ids start again in a new game: a pick does not carry over to another mosquito
    if (view.inspectedGame != observer.games) {
        view.inspected = -1;
    }
    timeline.selected = view.inspected;
    FollowMosquito(view.inspected);

    glViewport(0, 0, kLabWidth, kLabHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The game's camera on its own 640 x 640 viewport, and the render state its drawing relies on, which the
    // panel's drawing of the last pass may have left otherwise
    Reshape(kFieldSide, kFieldSide);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Due due = FrameDue();
    if (due != DUE_NONE) {
        PlayDueFrame(due);
    } else {
        // Time stands still: the world as the last frame left it, with no rule applied
        DrawWorld(kWindowDrawing, *lab.rules);
    }
    CountSeconds();
    if (Stopped()) {
        EndReplay();
    }
    DrawAnnotations(view.show, view.inspected, *lab.rules);

    if (panelPass) {
        glViewport(0, 0, kLabWidth, kLabHeight);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        KeepPanel();
    } else {
        ShowKeptPanel();
    }
    glutSwapBuffers();
    lastPassMs = NowMs();
    if (windowGone) {
        FinishAndExit();
    }
}

// --- Opening and running ---------------------------------------------------------------------------------

void OpenLabWindow(int* argc, char** argv, const LabOptions& options, const Recording* replay) {
    // The console never stops the lab's window either, whatever became of standard output
    GuardConsole();
    OpenGameWindow(argc, argv, "Tavrel FSM Demo lab");
    EndWithTheWindow(NoteTheWindowGone);
    glutPositionWindow(kLabX, kLabY);
    glutReshapeWindow(kLabWidth, kLabHeight);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // No imgui.ini beside the game: the panel's layout is fixed
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();
    // The backend learns the size from reshape events only; a pass before the first of them must not see -1
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(kLabWidth), static_cast<float>(kLabHeight));

    glutDisplayFunc(LabDisplay);
    glutIdleFunc(LabIdle);
    glutReshapeFunc(LabReshape);
    glutKeyboardFunc(LabKeyboard);
    glutKeyboardUpFunc([](unsigned char key, int x, int y) {
        ImGui_ImplGLUT_KeyboardUpFunc(key, x, y);
        panel.inputMs = NowMs();
    });
    glutSpecialFunc(LabSpecial);
    glutSpecialUpFunc([](int key, int x, int y) {
        ImGui_ImplGLUT_SpecialUpFunc(key, x, y);
        panel.inputMs = NowMs();
    });
    glutMouseFunc(LabMouse);
    glutMotionFunc(LabMotion);
    glutPassiveMotionFunc(LabPassiveMotion);
    glutMouseWheelFunc([](int wheel, int direction, int x, int y) {
        ImGui_ImplGLUT_MouseWheelFunc(wheel, direction, x, y);
        panel.inputMs = NowMs();
    });
    glutCloseFunc(FinishAndExit);

    // The pictures and the render state, as the game's start-up sets them; then the lab's own world
    InitGame();
    lab.replay = replay;
    lab.rules = &options.rules;
    lab.replayName = options.replay != nullptr ? options.replay : "";
    lab.rate = options.fps > 0 ? RATE_FIXED : RATE_MEASURED;
    lab.fixedFps = options.fps > 0 ? options.fps : kDefaultFps;
    StartLab(options.seed >= 0 ? static_cast<uint32_t>(options.seed) : kDefaultSeed);
    StartTimeline();
    if (lab.record.file != nullptr) {
        lab.record.flushEachFrame = true;
        recordPath = options.record;
    }
    StartLabOutputs();
    RestartPace(&view.time, NowMs() / 1000.0);
    view.secondFrom = NowMs();
    lastPassMs = NowMs();
}

void RunLabWindow(int* argc, char** argv, const LabOptions& options, const Recording* replay) {
    OpenLabWindow(argc, argv, options, replay);
    glutMainLoop();
    FinishAndExit();
}
