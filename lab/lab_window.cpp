// lab_window.cpp -- the lab's window: GLUT and Dear ImGui in one window, the game's frame in the field at
// the left, the panel at the right.
//
// Index: the field (whether a frame is due, the rate rule, the exit); the game's input in the field; the
// panel (the fixed time controls, then the sections that scroll, each group in a file of its own:
// sweep_panel.cpp, time_panel.cpp, machine_panel.cpp, game_panel.cpp, mosquito_panel.cpp, rules_panel.cpp);
// the display pass (the panel kept between its passes by panel_cache.cpp); opening and running.
#include "lab/lab_window.h"

#include <GL/freeglut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "app/console.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/window.h"
#include "behaviour/commands.h"
#include "gfx/draw.h"
#include "gfx/textures.h"
#include "lab/headless.h"
#include "lab/layout.h"
#include "lab/machine_panel.h"
#include "lab/panel.h"
#include "lab/panel_cache.h"
#include "lab/sweep_panel.h"
#include "lab/tour.h"
#include "lab/user_dir.h"
#include "study/decisions.h"
#include "study/lab_files.h"
#include "study/limits.h"
#include "study/machine_view.h"
#include "study/rule_text.h"
#include "study/session.h"
#include "world/game_state.h"

LabView view;

namespace {

constexpr int kStillPassMs = 8;  // With time stopped the window redraws about this often, not flat out

const char* recordPath = nullptr;

// Where the window puts the field and the panel at its present size
LabLayout layout;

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
    return lab.divergedAt != 0 || lab.ceilingAt != 0 ||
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
    // The other future of a twin run may hold the lab's files too
    bool finished = FinishTwin();
    finished = FinishLab() && finished;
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
    // The window test's fit check fails the run once anything was wider than its space
    Leave(FitFailures() > 0 ? 1 : 0);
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

// The other future's field at 1:1 right of the live one's, drawn as the live one is when time stands still:
// the world as its last frame left it, and its annotations
void DrawTwinField() {
    glViewport(kFieldSide, layout.height - kFieldSide, kFieldSide, kFieldSide);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    WithOtherRun([] {
        DrawWorld(kWindowDrawing, *lab.rules);
        DrawAnnotations(view.show, view.inspected, *lab.rules);
    });
}

// Plays the frame the pass owes under the rate rule; a breakpoint that holds after it stops time
void PlayDueFrame(Due due) {
    bool counts = MeterCounts(due == DUE_RUN, due == DUE_STEP);
    bool hit = false;
    FrameResult result = TwinFrame(kWindowDrawing, &hit);
    NoteDecisions();
    if (result == FRAME_DIVERGED) {
        ReportDivergence();
    }
    if (result == FRAME_CEILING) {
        ReportCeiling();
        hit = true;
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
    return x >= 0 && y >= 0 && x < layout.fieldSide && y < layout.fieldSide;
}

// A window pixel as the game's window would have it: the same at 1:1, else by the field's shown size
int GamePixel(int p) {
    return p * kFieldSide / layout.fieldSide;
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
        // An armed field takes one left click for the intervention, which the game never sees
        if (button == GLUT_LEFT_BUTTON && view.fieldMode != LabView::FIELD_GAME) {
            Intervention intervention;
            intervention.kind = view.fieldMode == LabView::FIELD_ADD ? INTERVENE_ADD : INTERVENE_MOVE_AGENT;
            intervention.px = GamePixel(x);
            intervention.py = GamePixel(y);
            view.fieldMode = LabView::FIELD_GAME;
            InterveneByHand(intervention);
            return;
        }
        view.fieldPress[button] = true;
        // The game does nothing on a middle press, so the lab takes it to pick a mosquito
        if (button == GLUT_MIDDLE_BUTTON) {
            view.inspected = MosquitoNear(PixelToWorld(GamePixel(x), GamePixel(y)), kPickReach);
            view.inspectedGame = observer.games;
        }
        PlayLabInput(InputFromButton(button, state, GamePixel(x), GamePixel(y)));
    } else if (view.fieldPress[button]) {
        // The game sees the release of every press it saw, wherever the pointer has gone
        view.fieldPress[button] = false;
        PlayLabInput(InputFromButton(button, state, GamePixel(x), GamePixel(y)));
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
        PlayLabInput(InputFromMotion(GamePixel(x), GamePixel(y)));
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
    // Any size down to the smallest, where the field is the game's window at 1:1 and the panel one column
    if (width < kLabWidth || height < kLabHeight) {
        glutReshapeWindow(std::max(width, kLabWidth), std::max(height, kLabHeight));
    }
    layout = LayOutLab(width, height, twin.on);
    panel.valid = false;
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

// A control at its fixed place in the panel's column, wherever the column stands
bool PlacedButton(const char* label, const ButtonPlace& place) {
    ImGui::SetCursorScreenPos(
        ImVec2(static_cast<float>(place.x + layout.panelX - kFieldSide), static_cast<float>(place.y)));
    return ImGui::Button(label, ImVec2(static_cast<float>(place.width), static_cast<float>(place.height)));
}

void GoBack(int64_t frames) {
    Stop();
    TwinGoToFrame(std::max<int64_t>(0, lab.frame - frames));
}

// A twin run's row: fork here, switch which future is live, save both, drop the other
void TwinControls() {
    if (PlacedButton("Fork", kForkButton)) {
        ForkTwin(view.forkChange);
    }
    ImGui::BeginDisabled(!twin.on);
    char label[40];
    std::snprintf(label, sizeof label, "Show %c###switch", twin.on ? twin.otherName : 'A');
    if (PlacedButton(label, kSwitchButton)) {
        SwitchTwin();
    }
    if (PlacedButton("Save both", kSaveTwinButton)) {
        SaveTwinRecordings(view.twinsDir.c_str());
    }
    if (PlacedButton("Drop twin", kDropTwinButton)) {
        DropTwin();
    }
    ImGui::EndDisabled();
}

// The fixed top: where time stands, the controls at their fixed places, and why time stopped
void TimeControls() {
    if (InPast()) {
        ImGui::Text("frame %" PRId64 " of %" PRId64 "   %.2f s of game", lab.frame, timeline.head,
                    lab.gameSeconds);
    } else {
        ImGui::Text("frame %" PRId64 "   %.2f s of game", lab.frame, lab.gameSeconds);
    }
    if (PlacedButton("Run time", kRunButton)) {
        Run();
    }
    if (PlacedButton("Stop time", kStopButton)) {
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
        TwinGoToFrame(timeline.head);
    }
    TwinControls();
    if (PlacedButton("tour", kTourButton)) {
        view.tourStep = 0;
    }
    ImGui::SetCursorScreenPos(
        ImVec2(static_cast<float>(kNewestButton.x + kNewestButton.width + 6 + layout.panelX - kFieldSide),
               kBackRowY + 2.0f));
    ImGui::SetNextItemWidth(80);
    ImGui::InputInt("N", &view.stepCount);
    view.stepCount = std::clamp(view.stepCount, 1, kMostStepFrames);

    // Below them, two lines at most: what the game does and where the lab's time stands, or why it stopped.
    // The game's pause (Enter) and the lab's stopped time are two things, and named apart.
    ImGui::SetCursorScreenPos(ImVec2(layout.panelX + 8.0f, kBackRowY + 28.0f));
    const char* mode = game.gameOver               ? "the game is over (Space: a new one)"
                       : game.victory              ? "victory (Space: a new game)"
                       : game.mode == MODE_PLAYING ? "the game plays (Enter pauses it)"
                                                   : "the game waits for Enter";
    if (lab.divergedAt != 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[MOSQUITO_ATTACK - 1]));
        Say("diverged at frame %" PRId64 ": world %016" PRIx64 ", file %016" PRIx64, lab.divergedAt,
            lab.checksum, lab.expected);
        ImGui::PopStyleColor();
    } else if (lab.ceilingAt != 0) {
        // Said as a divergence is: time cannot run on from here
        char text[256];
        CeilingText(text, sizeof text);
        ImGui::PushStyleColor(ImGuiCol_Text, Rgba(kStateColours[MOSQUITO_ATTACK - 1]));
        Say("%s", text);
        ImGui::PopStyleColor();
    } else if (timeline.hit.frame != 0 && timeline.hit.frame == lab.frame && !view.time.running) {
        char text[sizeof timeline.hit.what + 40];
        BreakText(text, sizeof text);
        Say("%s", text);
    } else if (view.turnedAway && InPast()) {
        Say("%s; the lab writes files, so inputs wait for the newest frame (\"newest\")", mode);
    } else if (Stopped()) {
        Say("%s; the replay has ended: the same world at every frame", mode);
    } else if (InPast()) {
        Say("%s; in the past: Run time plays again what was played, an input starts a new future here", mode);
    } else {
        Say("%s; %s", mode, view.time.running ? "the lab's time runs" : "the lab's time is stopped");
    }
}

// A box of the pinned column, its title over what `fill` draws in it
void PinnedBox(const char* title, const Box& box, void (*fill)()) {
    ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(box.x), static_cast<float>(box.y)));
    ImGui::BeginChild(title, ImVec2(static_cast<float>(box.width), static_cast<float>(box.height)), true);
    ImGui::TextDisabled("%s", title);
    fill();
    CheckWindowFits(title);
    ImGui::EndChild();
}

// The column beside the panel's: the diagram, the selected mosquito and the log in view together, each in
// the box the layout gives it, so that nothing there scrolls out of sight
void PinnedColumn() {
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(layout.panelX + kPanelWidth), 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(layout.width - layout.panelX - kPanelWidth),
                                    static_cast<float>(layout.height)));
    // The boxes stand kPinnedGap from the column's edges, which is its padding then
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPinnedGap, kPinnedGap));
    ImGui::Begin("pinned", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoTitleBar);
    ImGui::PopStyleVar();
    PinnedBox("Machine", layout.machine, [] { MachineDiagram(view.inspected, *lab.rules, NowMs()); });
    PinnedBox("Selected mosquito", layout.selected, SelectedMosquito);
    PinnedBox("Events", layout.log, [] { EventLog(0.0f); });
    CheckWindowFits("the pinned column");
    ImGui::End();
}

void BuildPanel() {
    view.selectedBox = layout.pinned ? layout.selected : Box{};
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(layout.panelX), 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(layout.height)));
    // The time controls stay put; the sections below them scroll
    ImGui::Begin("Tavrel lab", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    TimeControls();
    ImGui::SetCursorScreenPos(ImVec2(layout.panelX + 8.0f, static_cast<float>(kSectionsY)));
    ImGui::BeginChild("sections", ImVec2(0, 0), false);
    SweepSection();
    TimeSection(recordPath);
    TwinSection();
    BreakpointSection();
    // What the pinned column shows stays out of the sections that scroll
    if (layout.pinned) {
        MachineRowsSection(view.inspected, *lab.rules);
    } else {
        MachineSection(view.inspected, *lab.rules, NowMs());
    }
    AnnotationSection();
    if (!layout.pinned) {
        InspectorSection();
    }
    CountSection();
    FiguresSection();
    RulesSection();
    if (!layout.pinned) {
        EventSection();
    }
    CheckWindowFits("the sections");
    ImGui::EndChild();
    CheckWindowFits("the time controls");
    ImGui::End();
    if (layout.pinned) {
        PinnedColumn();
    }
    ShowTour(layout);
}

// A moment of the replay (main has played to it once already, so it is there): its frames played forward
// as time running would play them, into the lab's files, time stopped at it and the mosquito selected; the
// window says where it opened as a headless run of the moment does
void OpenAtMoment(int64_t at, int32_t selected) {
    while (lab.frame < at && TimelineFrame(kNoDrawing) == FRAME_PLAYED) {
    }
    Stop();
    if (lab.trace != nullptr) {
        std::fflush(lab.trace);
    }
    view.inspected = selected;
    view.inspectedGame = observer.games;
    WriteMoment(stdout, selected);
    std::fflush(stdout);
}

}  // namespace

void StopLabTime() {
    Stop();
}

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
    FollowDecisions(view.inspected);

    // A fork or a drop makes room for the other future's field, or gives it back
    if (layout.twinField != LayOutLab(layout.width, layout.height, twin.on).twinField) {
        layout = LayOutLab(layout.width, layout.height, twin.on);
        panel.valid = false;
    }
    glViewport(0, 0, layout.width, layout.height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The game's camera as on its own 640 x 640 window, on the field's square at the window's top left, and
    // the render state its drawing relies on, which the panel's drawing of the last pass may have left
    // otherwise
    Reshape(kFieldSide, kFieldSide);
    glViewport(0, layout.height - layout.fieldSide, layout.fieldSide, layout.fieldSide);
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
        SweepReplayEnded();
    }
    if (twin.on && view.showTwin && !layout.twinField) {
        DrawTwinFuture(OtherRun().game);
    }
    DrawAnnotations(view.show, view.inspected, *lab.rules);
    if (layout.twinField) {
        DrawTwinField();
    }

    if (panelPass) {
        glViewport(0, 0, layout.width, layout.height);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        KeepPanel(layout);
    } else {
        ShowKeptPanel(layout);
    }
    DrawTourFrame(layout);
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
    StartFitCheck();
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
    timeline.breaks = options.breaks;
    if (lab.record.file != nullptr) {
        lab.record.flushEachFrame = true;
        recordPath = options.record;
    }
    StartLabOutputs();
    if (options.forkRule != nullptr) {
        view.forkChange.kind = TWIN_RULE;
        view.forkChange.rule = static_cast<uint16_t>(NamedRuleIndex(*options.forkRule));
        view.forkChange.value = options.forkValue;
    }
    if (options.forkIntervenes) {
        view.forkChange.kind = TWIN_INTERVENTION;
        view.forkChange.intervention = options.forkIntervention;
    }
    if (options.twins != nullptr) {
        view.twinsDir = options.twins;
    } else if (const char* userDir = std::getenv("TAVREL_LAB_USER_DIR");
               userDir != nullptr && *userDir != '\0') {
        view.twinsDir = userDir;
    }
    if (options.at >= 0) {
        OpenAtMoment(options.at, options.select);
    }
    view.tourStep = TourAtOpening() ? 0 : -1;
    RestartPace(&view.time, NowMs() / 1000.0);
    view.secondFrom = NowMs();
    lastPassMs = NowMs();
}

void RunLabWindow(int* argc, char** argv, const LabOptions& options, const Recording* replay) {
    OpenLabWindow(argc, argv, options, replay);
    glutMainLoop();
    FinishAndExit();
}
