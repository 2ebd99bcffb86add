// lab_window.cpp -- the lab's window: GLUT and Dear ImGui in one window, the game's frame in the field at
// the left, the panel at the right.
//
// Index: the field (whether a frame is due); the game's input in the field; the panel's
// sections (time, annotations, inspector, counts, events); the display pass; opening and running.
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

#include "app/console.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/window.h"
#include "behaviour/commands.h"
#include "gfx/draw.h"
#include "gfx/textures.h"
#include "lab/lab_files.h"
#include "lab/layout.h"
#include "lab/limits.h"
#include "lab/session.h"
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

// Whether this pass plays a frame: one owed to the step buttons, or, with time running, every pass at the
// measured rate, and at a fixed rate or in a replay (at its recorded rates) as often as the pace asks.
bool FrameDue() {
    // A recording holds no more frames than the longest run
    if (Stopped() || lab.frame >= kMostFrames) {
        return false;
    }
    if (view.framesToStep > 0) {
        view.framesToStep--;
        return true;
    }
    if (!view.running) {
        return false;
    }
    if ((lab.rate == RATE_MEASURED && lab.replay == nullptr) || view.asFastAsItGoes) {
        return true;
    }
    int32_t pace =
        lab.replay != nullptr ? lab.replay->frames[static_cast<size_t>(lab.frame)].fps : lab.fixedFps;
    double now = NowMs() / 1000.0;
    double period = 1.0 / (pace * static_cast<double>(view.speed));
    // A machine that falls behind does not catch up in a burst: the pace restarts from now
    if (now - view.nextDue > 0.25) {
        view.nextDue = now;
    }
    if (now < view.nextDue) {
        return false;
    }
    view.nextDue += period;
    return true;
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
        std::exit(1);
    }
    if (!finished) {
        std::fprintf(stderr, "tavrel-lab: an output file could not be written in full\n");
        std::exit(1);
    }
    if (StopSignal() != 0) {
        EndBySignal(StopSignal(), lab.frame);
    }
    std::exit(0);
}

// --- The game's input in the field -----------------------------------------------------------------------

bool InField(int x, int y) {
    return x >= 0 && y >= 0 && x < kFieldSide && y < kFieldSide;
}

// The game's own input through the lab, so that it is recorded, and what it asks of the window.
void PlayLabInput(const GameInput& input) {
    char lines[256] = "";
    ShowInputOutcome(ApplyLabInput(input, lines, sizeof lines), lines);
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
    // A stop signal: the frame played, the files closed, then out
    if (StopSignal() != 0) {
        FinishAndExit();
    }
    if (!view.running && view.framesToStep == 0) {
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

void Stop() {
    if (view.running) {
        view.running = false;
        view.frozenSince = NowMs();
    }
}

void Run() {
    if (!view.running) {
        view.running = true;
        if (view.frozenSince >= 0) {
            view.frozenMs += NowMs() - view.frozenSince;
            view.frozenSince = -1;
        }
        view.nextDue = NowMs() / 1000.0;
    }
}

bool PlacedButton(const char* label, const ButtonPlace& place) {
    ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(place.x), static_cast<float>(place.y)));
    return ImGui::Button(label, ImVec2(static_cast<float>(place.width), static_cast<float>(place.height)));
}

// How fast paced frames follow one another in real time: slow motion below 1
void PaceControls() {
    ImGui::SetNextItemWidth(150);
    ImGui::SliderFloat("x real time", &view.speed, 0.05f, 4.0f, "%.2f", ImGuiSliderFlags_Logarithmic);
    view.speed = std::clamp(view.speed, 0.01f, 100.0f);
    ImGui::Checkbox("as fast as it goes", &view.asFastAsItGoes);
}

void TimeSection() {
    const char* shown = game.gameOver               ? "game over"
                        : game.victory              ? "victory"
                        : game.mode == MODE_PLAYING ? "playing"
                                                    : "paused (Enter plays)";
    ImGui::Text("frame %" PRId64 "   %.2f s of game   %s", lab.frame, lab.gameSeconds, shown);
    if (PlacedButton("Run", kRunButton)) {
        Run();
    }
    if (PlacedButton("Pause", kPauseButton)) {
        Stop();
    }
    if (PlacedButton("1 frame", kStepButton)) {
        Stop();
        view.framesToStep += 1;
    }
    char label[32];
    std::snprintf(label, sizeof label, "%d frames", view.stepCount);
    if (PlacedButton(label, kStepsButton)) {
        Stop();
        view.framesToStep += view.stepCount;
    }
    ImGui::SetCursorScreenPos(ImVec2(kFieldSide + 8.0f, static_cast<float>(kTimeRowY + 30)));
    ImGui::SetNextItemWidth(110);
    ImGui::InputInt("frames", &view.stepCount);
    view.stepCount = std::clamp(view.stepCount, 1, kMostStepFrames);
    ImGui::SameLine();
    ImGui::Text(view.running ? "time runs" : "time stopped");

    if (lab.replay != nullptr) {
        ImGui::Text("replaying %s: frame %" PRId64 " of %zu", lab.replayName, lab.frame,
                    lab.replay->frames.size());
        ImGui::TextDisabled("rates and inputs come from the file; yours are not applied");
        if (lab.replay->cutAtLine != 0) {
            ImGui::TextDisabled("cut short at line %" PRId64 ": it plays its whole frames",
                                lab.replay->cutAtLine);
        }
        PaceControls();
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
            PaceControls();
        }
    }
    ImGui::Text("%d fps for the rules, window %.0f frames/s", game.fps,
                static_cast<double>(ImGui::GetIO().Framerate));
    if (recordPath != nullptr) {
        ImGui::Text("recording to %s", recordPath);
    }
    if (lab.record.full || lab.frame >= kMostFrames) {
        ImGui::TextColored(Rgba(kStateColours[MOSQUITO_ATTACK - 1]),
                           "the recording is full: no more frames or inputs");
    }
    if (lab.divergedAt != 0) {
        ImGui::TextColored(Rgba(kStateColours[MOSQUITO_ATTACK - 1]),
                           "diverged at frame %" PRId64 ": world %016" PRIx64 ", file %016" PRIx64,
                           lab.divergedAt, lab.checksum, lab.expected);
    } else if (Stopped()) {
        ImGui::Text("the replay has ended: the same world at every frame");
    }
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
    ImGui::SameLine(150);
    ImGui::Checkbox("target lines", &on.targets);
    ImGui::Checkbox("lay links", &on.layLinks);
    ImGui::SameLine(150);
    ImGui::Checkbox(RadiiLabel(*lab.rules).text, &on.radii);
    ImGui::Checkbox("last steps", &on.steps);
    ImGui::SameLine(150);
    ImGui::Checkbox("the agent's goal", &on.goal);
    for (int s = 0; s < kStates; s++) {
        if (s > 0) {
            ImGui::SameLine();
        }
        ImGui::ColorButton(StateName(static_cast<int16_t>(s + 1)), Rgba(kStateColours[s]),
                           ImGuiColorEditFlags_NoTooltip, ImVec2(12, 12));
        ImGui::SameLine();
        ImGui::Text("%s", StateName(static_cast<int16_t>(s + 1)));
    }
    ImGui::TextColored(Rgba(kPullColour), "pull");
    ImGui::SameLine();
    ImGui::TextColored(Rgba(kPushColour), "push x%.0f", static_cast<double>(kPushGain));
    ImGui::SameLine();
    ImGui::TextDisabled("(%.2f s ahead)", static_cast<double>(kStepSeconds));
    ImGui::SameLine();
    ImGui::TextColored(Rgba(kGoalColour), "goal");
}

// The counts of the last frames: one line per state and one for the total, newest at the right. One
// point per two pixels of width (the largest count of the frames it stands for), drawn as a polyline.
void HistoryPlot() {
    constexpr int kPoints = (kPanelWidth - 24) / 2;
    ImVec2 size(kPanelWidth - 24.0f, 90.0f);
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
        if (s > 0) {
            ImGui::SameLine();
        }
        ImGui::TextColored(Rgba(kStateColours[s]), "%s %d", StateName(static_cast<int16_t>(s + 1)),
                           observer.counts[s]);
    }
    ImGui::SameLine();
    ImGui::Text("total %d", observer.total);
    ImGui::Text("births %" PRId64 "  bites %" PRId64 "  kills %" PRId64, observer.births, observer.bites,
                observer.kills);
    ImGui::SameLine();
    ImGui::TextDisabled("life %.1f  spray %.1f", static_cast<double>(game.agentes->first->life),
                        static_cast<double>(game.agentes->first->spray));
    HistoryPlot();
}

void EventSection() {
    if (!ImGui::CollapsingHeader("Events", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    ImGui::Checkbox("follow", &view.followLog);
    ImGui::BeginChild("log", ImVec2(0, 120), true);
    int64_t first = std::max<int64_t>(0, observer.logged - kEventLog);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(observer.logged - first));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; row++) {
            const LabEvent* event = LoggedEvent(first + row);
            if (event == nullptr) {
                continue;
            }
            char text[200];
            EventText(*event, *lab.rules, text, sizeof text);
            if (event->kind == EVENT_STATE) {
                ImGui::TextColored(Rgba(StateColour(event->to)), "%s", text);
            } else {
                ImGui::TextUnformatted(text);
            }
        }
    }
    if (view.followLog) {
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
}

void InspectorSection() {
    if (!ImGui::CollapsingHeader("Inspector", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    if (view.inspected < 0) {
        ImGui::TextWrapped("Middle-click a mosquito in the field to inspect it.");
        return;
    }
    const TrackedMosquito* t = FindTracked(view.inspected);
    if (t == nullptr) {
        ImGui::Text("#%d is gone: killed, or a new game began", view.inspected);
        return;
    }
    const Mosquito& m = *t->who;
    ImGui::TextColored(Rgba(StateColour(m.state)), "#%d  %s", t->id, StateName(m.state));
    ImGui::SameLine();
    if (t->parent >= 0) {
        ImGui::Text("born at frame %" PRId64 " to #%d", t->bornFrame, t->parent);
    } else {
        ImGui::Text("of the new game");
    }
    ImGui::Text("at (%.4f, %.4f)  heading %.1f", static_cast<double>(m.x), static_cast<double>(m.y),
                static_cast<double>(m.angle));
    ImGui::Text("target (%.4f, %.4f)  life %.1f", static_cast<double>(m.targetX),
                static_cast<double>(m.targetY), static_cast<double>(m.life));
    ImGui::Text("bite %.2f  lay %.2f  cooldown %.2f  wings %.2f", static_cast<double>(m.biteTimer),
                static_cast<double>(m.layTimer), static_cast<double>(m.layCooldown),
                static_cast<double>(m.frame));
    if (m.poca != nullptr) {
        ImGui::Text("puddle at (%.3f, %.3f)", static_cast<double>(m.poca->x), static_cast<double>(m.poca->y));
    }
    if (t->reported && t->report.stepped) {
        const StepReport& step = t->report.step;
        ImGui::Text("last step %.5f%s: pull %.5f  push %.6f", static_cast<double>(Vec2Length(step.step)),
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
    ImGui::Text("states, latest first:");
    int32_t kept = std::min(t->changes, kHistory);
    for (int32_t i = 0; i < kept; i++) {
        const StateChange& change = t->history[(t->changes - 1 - i) % kHistory];
        ImGui::SameLine();
        ImGui::TextColored(Rgba(StateColour(change.state)), "%s@%" PRId64, StateName(change.state),
                           change.frame);
        if (i % 3 == 2 && i + 1 < kept) {
            ImGui::NewLine();
        }
    }
}

void BuildPanel() {
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(kFieldSide), 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(kLabHeight)));
    // The time controls stay where the layout puts them: the panel itself never scrolls, and the wheel
    // scrolls the sections below them instead
    ImGui::Begin("Tavrel lab", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    TimeSection();
    ImGui::BeginChild("sections");
    AnnotationSection();
    InspectorSection();
    CountSection();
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

    glViewport(0, 0, kLabWidth, kLabHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The game's camera on its own 640 x 640 viewport, and the render state its drawing relies on, which the
    // panel's drawing of the last pass may have left otherwise
    Reshape(kFieldSide, kFieldSide);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (FrameDue()) {
        if (PlayLabFrame(kWindowDrawing) == FRAME_DIVERGED) {
            ReportDivergence();
        }
        // A file that fails ends the lab at once, the others finished, so nothing plays that is not kept
        std::string failure;
        if (!OutputsWritten(&failure)) {
            FinishAndExit();
        }
        if (lab.rate == RATE_MEASURED && lab.replay == nullptr) {
            // The game's meter, on a clock that stands still while the lab's time is stopped
            UpdateFps(static_cast<int32_t>(NowMs() - view.frozenMs));
        }
    } else {
        // Time stands still: the world as the last frame left it, with no rule applied
        DrawWorld(kWindowDrawing);
    }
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
}

// --- Opening and running ---------------------------------------------------------------------------------

void OpenLabWindow(int* argc, char** argv, const LabOptions& options, const Recording* replay) {
    // The console never stops the lab's window either, whatever became of standard output
    GuardConsole();
    OpenGameWindow(argc, argv, "Tavrel FSM Demo lab");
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
    if (lab.record.file != nullptr) {
        lab.record.flushEachFrame = true;
        StartRecord(&lab.record, lab.record.file, lab.seed);
        recordPath = options.record;
    }
    if (lab.trace != nullptr) {
        WriteTraceHeader(lab.trace);
    }
    view.nextDue = NowMs() / 1000.0;
}

void RunLabWindow(int* argc, char** argv, const LabOptions& options, const Recording* replay) {
    OpenLabWindow(argc, argv, options, replay);
    glutMainLoop();
    FinishAndExit();
}
