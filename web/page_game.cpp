// page_game.cpp -- the game as the page plays it: the lab's session (study/session.h) driven by the
// browser's frame loop with the lab's time controls and timeline (study/time_control.h, study/timeline.h),
// the page's mouse and keys turned into the game's inputs, and the commands page.js calls: read the
// address, start a game, move time on and back, set breakpoints, select a mosquito (on the field too),
// change a rule, open or save a recording. What the page shows it reads through the
// snapshots in page_snapshots.cpp. Only emscripten compiles this file.
//
// Index: the frame loop (the frames due, a run started); the game's input; the address; the commands.
#ifdef __EMSCRIPTEN__

#include "web/page_game.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/frame.h"
#include "app/input.h"
#include "app/platform.h"
#include "behaviour/commands.h"
#include "gfx/draw.h"
#include "study/limits.h"
#include "study/observer.h"
#include "study/rule_text.h"
#include "study/timeline.h"
#include "world/game_state.h"

Page page;

namespace {

// The game being played, written as the lab records one, from its first frame; a saved copy (kSavedPath)
// gets its end line and is read back whole before the page offers it. Both live in the page's memory only.
constexpr const char* kRecordingPath = "/playing.rec";

// At most this many frames in one screen refresh: a slow machine that falls behind does not catch up in
// a burst, and "N frames" plays its frames over a few refreshes instead of freezing the page
constexpr int64_t kMostFramesPerRefresh = 240;

double NowMs() {
    return emscripten_get_now();
}

double NowSeconds() {
    return NowMs() / 1000.0;
}

const char* Reply(const std::string& text) {
    page.reply = text;
    return page.reply.c_str();
}

// --- The frame loop --------------------------------------------------------------------------------------

bool Measured() {
    return lab.replay == nullptr && page.fixedFps == 0 && !InPast();
}

// The rate the frame after `frame` is paced at: its recorded one in a replay or the past, else the fixed one
int32_t Pace(int64_t frame) {
    if (lab.replay != nullptr || InPast()) {
        return FrameFps(frame + 1);
    }
    return page.fixedFps;
}

int64_t ReplayFramesLeft() {
    return lab.replay == nullptr ? INT64_MAX : static_cast<int64_t>(lab.replay->frames.size()) - lab.frame;
}

// How many frames this refresh plays, and whether the step controls owed them. Stepping: the frames owed.
// Measured: one, as the game plays one per pass of its loop. Paced (a fixed rate, a replay, the past): as
// many as have come due on the real clock.
int64_t FramesDue(bool* stepped) {
    int64_t most = std::min(kMostFramesPerRefresh, ReplayFramesLeft());
    int64_t due = 0;
    while (due < most && TakeStep(&page.time)) {
        due++;
    }
    *stepped = due > 0;
    if (due > 0 || !page.time.running || most <= 0) {
        return due;
    }
    if (page.unpaced || Measured()) {
        return 1;
    }
    double now = NowSeconds();
    while (due < most && PacedFrameDue(&page.time, now, Pace(lab.frame + due))) {
        due++;
    }
    return due;
}

void EndReplay(FrameResult end) {
    page.replayEnd = end;
    StopTime(&page.time);
    if (end == FRAME_DIVERGED) {
        ReportDivergence();
    }
}

// The world as the last frame left it, drawn with no rule applied, as the lab's window does with time still
void DrawStill() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawWorld(kWindowDrawing, *lab.rules);
    page.redraw = false;
}

// One turn of the browser's loop: the frames due, only the last of them drawn, since only it is seen.
void PageFrame() {
    timeline.selected = SelectedId();
    // A run that met the crowd ceiling, or a replay that left its recording, plays no more from here: the
    // world it stopped on stays drawn (time can still go back)
    if (lab.ceilingAt != 0 || lab.divergedAt != 0) {
        StopTime(&page.time);
        if (page.redraw) {
            DrawStill();
        }
        return;
    }
    if (lab.replay != nullptr && page.replayEnd == FRAME_PLAYED && ReplayFramesLeft() == 0) {
        EndReplay(FRAME_REPLAY_OVER);
    }
    bool stepped = false;
    int64_t due = FramesDue(&stepped);
    for (int64_t i = 0; i < due; i++) {
        bool shown = i == due - 1;
        if (shown) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            page.redraw = false;
        }
        // A frame counts for the meter only with time running at the newest frame at the measured rate
        bool counts = MeterCounts(page.time.running, stepped);
        bool hit = false;
        FrameResult result = TimelineFrame(shown ? kWindowDrawing : kNoDrawing, &hit);
        if (result == FRAME_DIVERGED) {
            EndReplay(result);
        } else if (result == FRAME_CEILING) {
            ReportCeiling();
        }
        // The game's meter, on the clock that stands still while time is stopped; a stepped frame keeps
        // the rate last measured
        MeterAfterFrame(&page.time.meter, static_cast<int64_t>(NowMs()), counts);
        if (hit || result == FRAME_DIVERGED || result == FRAME_CEILING) {
            StopTime(&page.time);
            // The canvas keeps the world time stopped on
            if (!shown) {
                DrawStill();
            }
            break;
        }
    }
    if (page.redraw) {
        DrawStill();
    }
}

// After time went to another frame: stopped there, the replay's end as that frame has it, the world drawn
void ArrivedAt() {
    StopTime(&page.time);
    page.replayEnd = lab.divergedAt != 0 ? FRAME_DIVERGED : FRAME_PLAYED;
    page.redraw = true;
}

// A new run of the lab's session: a replay's, or a game from the page's seed, recorded from its start.
void StartRun() {
    if (lab.record.file != nullptr) {
        std::fclose(lab.record.file);
        lab.record.file = nullptr;
    }
    // A run starts from the game variables as a process starts them, as the lab's runs do; the pictures stay
    // loaded
    FreshGameVariables();
    observer = Observer{};
    ResetMachineView();
    page.selected = -1;
    // The session plays by a copy, so the panel's changes reach the game only through the session, which
    // records them; a replay plays by its recording's rules instead
    lab.changedRules = page.rules;
    lab.rules = &lab.changedRules;
    lab.rate = page.fixedFps > 0 ? RATE_FIXED : RATE_MEASURED;
    lab.fixedFps = page.fixedFps > 0 ? page.fixedFps : lab.fixedFps;
    StartLab(page.seed);
    StartTimeline();
    page.turnedAway = false;
    if (lab.replay == nullptr) {
        FILE* file = std::fopen(kRecordingPath, "w");
        if (file != nullptr) {
            StartRecord(&lab.record, file, lab.seed, *lab.rules);
        }
    }
    page.replayEnd = FRAME_PLAYED;
    page.time = TimeControl{};
    RestartPace(&page.time, NowSeconds());
}

// --- The game's input ------------------------------------------------------------------------------------

// The game's input through the lab's session, so that it is recorded, and what it asks of the page.
void PlayPageInput(const GameInput& input) {
    char lines[256] = "";
    // In the past an input waits for the newest frame, since the page records the game as it goes
    InputOutcome outcome = TimelineInput(input, lines, sizeof lines);
    page.turnedAway = InputsWaitForTheNewest();
    if (outcome.quit) {
        page.ended = true;
        QuitGame();
        return;
    }
    ShowInputOutcome(outcome, lines);
}

void PageKeyboard(unsigned char key, int x, int y) {
    PlayPageInput(InputFromKey(key, x, y));
}

void PageSpecialKey(int key, int x, int y) {
    PlayPageInput(InputFromSpecialKey(key, x, y));
}

// Where the field last saw the pointer pressed or dragged: the pixel the page's own controls press their key
// or button at, since they have none of their own
Pixel lastPointer{};

// emscripten's GLUT reports every button's release and every drag with a button held, wherever on the
// page they happen; the game sees a press only on the canvas, and then that press's drags and release, as
// a window sees them.
void PageMouse(int button, int state, int x, int y) {
    if (button < 0 || button >= static_cast<int>(sizeof page.fieldPress)) {
        return;
    }
    lastPointer = Pixel{x, y};
    // The game does nothing on a middle press, so the page takes it to pick a mosquito, as the lab does; a
    // left press with Shift picks too, for a mouse without a middle button, and the game never sees it
    bool picks =
        button == GLUT_MIDDLE_BUTTON || (button == GLUT_LEFT_BUTTON && (glutGetModifiers() & 1) != 0);
    if (state == GLUT_DOWN && picks) {
        page.selected = MosquitoNear(PixelToWorld(x, y), kPickReach);
        page.selectedGame = observer.games;
        FollowMosquito(page.selected);
        if (button != GLUT_MIDDLE_BUTTON) {
            return;
        }
    }
    if (state == GLUT_DOWN) {
        page.fieldPress[button] = true;
        PlayPageInput(InputFromButton(button, state, x, y));
    } else if (page.fieldPress[button]) {
        page.fieldPress[button] = false;
        PlayPageInput(InputFromButton(button, state, x, y));
    }
}

void PageMotion(int x, int y) {
    if (page.fieldPress[0] || page.fieldPress[1] || page.fieldPress[2]) {
        lastPointer = Pixel{x, y};
        PlayPageInput(InputFromMotion(x, y));
    }
}

// The rate every frame of a recording ran at, when it is one rate a link can ask for; else 0
int32_t OneRate(const Recording& recording) {
    if (recording.frames.empty()) {
        return 0;
    }
    int32_t fps = recording.frames[0].fps;
    for (const RecordedFrame& frame : recording.frames) {
        if (frame.fps != fps) {
            return 0;
        }
    }
    return fps >= 1 && fps <= kMostFps ? fps : 0;
}

// --- The address -----------------------------------------------------------------------------------------

// One parameter of the page's address; "" when it is taken, else what is wrong with it. The seed and the
// fixed rate are read by the lab's own rule and within its own limits.
std::string AddressParameter(const std::string& name, const char* value) {
    for (const std::string& seen : page.addressNames) {
        if (seen == name) {
            return VisibleText(name) + " is given twice";
        }
    }
    page.addressNames.push_back(name);
    int64_t number = 0;
    if (name == "seed") {
        if (!ParseWhole(value, 0, kMostSeed, &number)) {
            return "seed=" + VisibleText(value) + ": the seed is a whole number from 0 to " +
                   std::to_string(kMostSeed);
        }
        page.seed = static_cast<uint32_t>(number);
        return "";
    }
    if (name == "fps") {
        if (!ParseWhole(value, 1, kMostFps, &number)) {
            return "fps=" + VisibleText(value) +
                   ": a fixed rate is a whole number of frames per second from 1 to " +
                   std::to_string(kMostFps);
        }
        page.fixedFps = static_cast<int32_t>(number);
        return "";
    }
    // A name like a row's switch is told which the switches are
    if (FindNamedRule(name.c_str()) != nullptr || name.rfind("row.", 0) == 0) {
        std::string error;
        SetRuleFromText(&page.rules, name.c_str(), value, &error);
        return error;
    }
    return "'" + VisibleText(name) +
           "' is nothing the page knows: it takes seed, fps, the rules by their names and the rows' switches "
           "(row.NAME=off)";
}

}  // namespace

PageStatus CurrentStatus() {
    if (page.ended) {
        return PAGE_ENDED;
    }
    if (game.gameOver) {
        return PAGE_GAME_OVER;
    }
    if (game.victory) {
        return PAGE_VICTORY;
    }
    return game.mode == MODE_PLAYING ? PAGE_PLAYING : PAGE_PAUSED;
}

int32_t SelectedId() {
    if (page.selectedGame != observer.games && page.selected >= 0) {
        page.selected = -1;
        FollowMosquito(-1);
    }
    return page.selected;
}

MosquitoMachine Selected() {
    return ExplainMosquito(SelectedId(), *lab.rules);
}

void StartPageLoop(bool unpaced) {
    page.unpaced = unpaced;
    glutKeyboardFunc(PageKeyboard);
    glutSpecialFunc(PageSpecialKey);
    glutMouseFunc(PageMouse);
    glutMotionFunc(PageMotion);
    // The page's frame runs once per screen refresh, or back to back when unpaced
    emscripten_set_main_loop(PageFrame, 0, 0);
    if (unpaced) {
        emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    }
    // No game until the page has read its address and starts one
    emscripten_pause_main_loop();
}

// --- The commands page.js calls --------------------------------------------------------------------------

extern "C" {

// One parameter of the address, before the first game: "" when it is taken, else what is wrong with it
EMSCRIPTEN_KEEPALIVE const char* page_address_param(const char* name, const char* value) {
    return Reply(AddressParameter(name, value));
}

// Starts a game by the page's settings (a replay, when one is open, is closed).
EMSCRIPTEN_KEEPALIVE void page_start() {
    lab.replay = nullptr;
    lab.replayName = "";
    page.replay = Recording{};
    StartRun();
    emscripten_resume_main_loop();
}

// 0: measured, as the game measures it; else a fixed rate, from the next frame on
EMSCRIPTEN_KEEPALIVE void page_set_rate(int fps) {
    page.fixedFps = fps > 0 ? std::min(fps, kMostFps) : 0;
    lab.rate = page.fixedFps > 0 ? RATE_FIXED : RATE_MEASURED;
    if (page.fixedFps > 0) {
        lab.fixedFps = page.fixedFps;
    }
    RestartPace(&page.time, NowSeconds());
}

EMSCRIPTEN_KEEPALIVE void page_run(int run) {
    if (run != 0) {
        RunTime(&page.time, NowSeconds());
    } else {
        StopTime(&page.time);
    }
}

// Stops time and plays `frames` more, as fast as the page goes
EMSCRIPTEN_KEEPALIVE void page_step(int frames) {
    StepTime(&page.time, std::min(frames, kMostStepFrames));
}

// Takes time back `frames` frames, stopped there, as the lab's "< 1 frame" and "< N" do; "" when it is
// there, else why not
EMSCRIPTEN_KEEPALIVE const char* page_back(int frames) {
    bool there = GoToFrame(std::max<int64_t>(0, lab.frame - std::clamp(frames, 0, kMostStepFrames)));
    ArrivedAt();
    return Reply(
        there ? "" : "The frames played again left another world than they had: time stands where they did.");
}

// Takes time to `frame` (0 to the newest played; past the newest, the newest), stopped there: an event's
// frame from the log, or the newest; "" when it is there, else why not
EMSCRIPTEN_KEEPALIVE const char* page_go_to(double frame) {
    bool there = GoToFrame(frame >= static_cast<double>(timeline.head) ? timeline.head
                           : frame > 0.0                               ? static_cast<int64_t>(frame)
                                                                       : 0);
    ArrivedAt();
    return Reply(
        there ? "" : "The frames played again left another world than they had: time stands where they did.");
}

// The breakpoints switched on, by the bits of the tables' breakpoint names; the state a mosquito enters
// (from 0, as the tables' states), the state whose count is watched (0 every mosquito, else from 1) and
// the count it crosses. Each is kept within what the lab's panel allows.
EMSCRIPTEN_KEEPALIVE void page_breakpoints(int bits, int enters, int counted, int threshold) {
    Breakpoints& on = timeline.breaks;
    bool* const flags[] = {&on.entersState, &on.selectedOnly, &on.birth,       &on.bite,
                           &on.kill,        &on.everyOne,     &on.countCrosses};
    for (size_t i = 0; i < std::size(flags); i++) {
        *flags[i] = ((bits >> i) & 1) != 0;
    }
    on.state = static_cast<int16_t>(std::clamp(enters, 0, kStates - 1) + 1);
    on.countState = static_cast<int16_t>(std::clamp(counted, 0, kStates));
    on.threshold = std::clamp(threshold, 0, 1000000);
}

// Selects a mosquito by its id (-1: none); ids start again in a new game, so a selection ends with its game
EMSCRIPTEN_KEEPALIVE void page_select(int id) {
    page.selected = id;
    page.selectedGame = observer.games;
    FollowMosquito(id);
}

// Sets a rule from the text typed or slid, from the next frame on (a new game's from the next new game);
// "" when it is set, else why not, with the rule as it was
EMSCRIPTEN_KEEPALIVE const char* page_set_rule(const char* name, const char* value) {
    std::string error;
    Rules wanted = page.rules;
    if (!SetRuleFromText(&wanted, name, value, &error)) {
        return Reply(error);
    }
    // A replay plays by its file's rules: the change waits for the next run
    const RuleField& field = *FindNamedRule(name);
    if (lab.replay == nullptr && !TimelineRuleChange(field, RuleValue(wanted, field))) {
        page.turnedAway = InputsWaitForTheNewest();
        if (page.turnedAway) {
            return Reply(
                "In the past a rule change waits for the newest frame (Newest), as the game's inputs "
                "do: the page records the game as it goes");
        }
        return Reply("The recording of this game holds no more rule changes: start over to change " +
                     std::string(field.name));
    }
    page.rules = wanted;
    return Reply("");
}

EMSCRIPTEN_KEEPALIVE void page_reset_rules() {
    if (InputsWaitForTheNewest()) {
        page.turnedAway = true;
        return;
    }
    if (lab.replay == nullptr) {
        TimelineRestoreGameRules();
    }
    page.rules = kGameRules;
}

// Reads a lab recording the page was handed, `size` bytes at `bytes`, and replays it from its first frame,
// checking every frame's world against it as the lab does. "" when it plays; else why not, with the game
// that was playing left as it was.
EMSCRIPTEN_KEEPALIVE const char* page_open_recording(const char* bytes, int size, const char* name) {
    Recording read;
    std::string error;
    if (!ParseRecording(std::string(bytes, static_cast<size_t>(size)), name, &read, &error)) {
        return Reply(error);
    }
    page.replay = std::move(read);
    page.replayName = name;
    page.replayFps = OneRate(page.replay);
    lab.replay = &page.replay;
    lab.replayName = page.replayName.c_str();
    StartRun();
    emscripten_resume_main_loop();
    return Reply("");
}

// A key or button of the page's own controls (touch's play, new game and spray), as the field's would be
// pressed: GLUT's key code, or its button with 1 for down and 0 for up
EMSCRIPTEN_KEEPALIVE void page_key(int key) {
    PageKeyboard(static_cast<unsigned char>(key), lastPointer.x, lastPointer.y);
}

EMSCRIPTEN_KEEPALIVE void page_button(int button, int down) {
    PageMouse(button, down != 0 ? GLUT_DOWN : GLUT_UP, lastPointer.x, lastPointer.y);
}

// Writes the game played so far as a lab recording at kSavedPath, read back whole before it is offered.
// "" when it is there; else why not.
EMSCRIPTEN_KEEPALIVE const char* page_save_recording() {
    if (lab.replay != nullptr) {
        return Reply("This is a replay of " + page.replayName + ": that file is its recording.");
    }
    if (lab.record.file == nullptr || std::fflush(lab.record.file) != 0) {
        return Reply("The page could not keep a recording of this game.");
    }
    FILE* from = std::fopen(kRecordingPath, "rb");
    FILE* to = std::fopen(kSavedPath, "wb");
    bool copied = from != nullptr && to != nullptr;
    char block[4096];
    for (size_t n = 0; copied && (n = std::fread(block, 1, sizeof block, from)) > 0;) {
        copied = std::fwrite(block, 1, n, to) == n;
    }
    if (from != nullptr) {
        std::fclose(from);
    }
    RecordWriter copy;
    copy.file = to;
    copied = FinishRecord(&copy, lab.frame) && copied;
    Recording check;
    std::string error;
    if (!copied || !ReadRecording(kSavedPath, &check, &error) ||
        static_cast<int64_t>(check.frames.size()) != lab.frame) {
        return Reply("The recording could not be written whole" + (error.empty() ? "" : ": " + error));
    }
    return Reply("");
}

}  // extern "C"

#endif  // __EMSCRIPTEN__
