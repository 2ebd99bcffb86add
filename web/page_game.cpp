// page_game.cpp -- the game as the page plays it: the lab's session (inspect/session.h) driven by the browser's
// frame loop, the page's mouse and keys turned into the game's inputs, and the C functions page.js calls to
// start a game, move time, read what the lab's observer saw, and open or save recordings. The page's script
// draws what these return and decides nothing of the game. Only emscripten compiles this file.
#ifdef __EMSCRIPTEN__

#include "web/page_game.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <emscripten.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/input.h"
#include "app/platform.h"
#include "gfx/draw.h"
#include "inspect/checksum.h"
#include "inspect/machine_view.h"
#include "inspect/observer.h"
#include "inspect/record.h"
#include "inspect/rule_text.h"
#include "inspect/session.h"
#include "lab/annotations.h"
#include "world/game_state.h"

namespace {

// The game being played, written as the lab records one, from its first frame; a saved copy gets its end
// line and is read back whole before the page offers it. Both live in the page's memory only.
constexpr const char* kRecordingPath = "/playing.rec";
constexpr const char* kSavedPath = "/saved.rec";

// At most this many frames in one screen refresh: a slow machine that falls behind does not catch up in
// a burst, and "N frames" plays its frames over a few refreshes instead of freezing the page
constexpr int64_t kMostFramesPerRefresh = 240;
// The fixed rates the page offers: more than a refresh can play would not be paced
constexpr int32_t kMostPageFps = 1000;  // frames per second
// A fixed rate that falls further behind than this restarts its pace from now
constexpr double kMostLag = 0.25;  // seconds

struct PageTime {
    bool running = true;
    int64_t framesToStep = 0;
    double nextDue = 0.0;      // Seconds on the page's clock when the next paced frame is due
    double stoppedMs = 0.0;    // Time spent stopped, kept off the frame-rate meter's clock
    double stoppedSince = -1;  // When time was last stopped, or -1
};

struct Page {
    PageTime time;
    bool unpaced = false;  // Frames back to back, one per turn of the browser's loop
    uint32_t seed = 1;     // The game's own: its rand, which nobody seeds
    int32_t fixedFps = 0;  // 0: the rate is measured, as the game measures it
    bool ended = false;    // Esc
    Rules rules;           // What the page's next run starts by, and the link names: the game's own until
                           // the address or the panel changes one
    Recording replay;
    std::string replayName;
    FrameResult replayEnd = FRAME_PLAYED;   // How the replay ended, once it has
    bool fieldPress[3] = {};                // The canvas saw this button go down
    std::vector<std::string> addressNames;  // The address's parameters read so far
    int32_t selected = -1;                  // The mosquito selected, by the observer's id, or -1
    int64_t selectedGame = 0;               // ... in the observer's game of that number
    std::vector<float> overlay;             // What page_overlay returns, kept to be refilled in place
    char text[1024] = "";                   // What a function here returns as text
};

Page page;

double NowMs() {
    return emscripten_get_now();
}

const char* Say(const std::string& text) {
    std::snprintf(page.text, sizeof page.text, "%s", text.c_str());
    return page.text;
}

void StopTime() {
    if (page.time.running) {
        page.time.running = false;
        page.time.stoppedSince = NowMs();
    }
}

void RunTime() {
    if (!page.time.running) {
        page.time.running = true;
        page.time.stoppedMs += NowMs() - page.time.stoppedSince;
        page.time.stoppedSince = -1;
    }
    page.time.nextDue = NowMs() / 1000.0;
}

// The rate the frame after `frame` is paced at: its recorded one in a replay, else the fixed one
int32_t Pace(int64_t frame) {
    if (lab.replay != nullptr) {
        return lab.replay->frames[static_cast<size_t>(frame)].fps;
    }
    return page.fixedFps;
}

int64_t ReplayFramesLeft() {
    return lab.replay == nullptr ? INT64_MAX : static_cast<int64_t>(lab.replay->frames.size()) - lab.frame;
}

// How many frames this refresh plays. Measured: one, as the game plays one per pass of its loop. Paced (a
// fixed rate, a replay): as many as have come due on the real clock. Stepping: the frames asked for.
int64_t FramesDue() {
    int64_t due = 0;
    if (!page.time.running) {
        due = std::min(page.time.framesToStep, kMostFramesPerRefresh);
        page.time.framesToStep -= due;
    } else if (page.unpaced || (lab.replay == nullptr && page.fixedFps == 0)) {
        due = 1;
    } else {
        double now = NowMs() / 1000.0;
        if (now - page.time.nextDue > kMostLag) {
            page.time.nextDue = now;
        }
        int64_t left = ReplayFramesLeft();
        while (now >= page.time.nextDue && due < kMostFramesPerRefresh && due < left) {
            page.time.nextDue += 1.0 / Pace(lab.frame + due);
            due++;
        }
    }
    return std::min(due, ReplayFramesLeft());
}

void EndReplay(FrameResult end) {
    page.replayEnd = end;
    StopTime();
    page.time.framesToStep = 0;
    if (end == FRAME_DIVERGED) {
        ReportDivergence();
    }
}

// One turn of the browser's loop: the frames due, only the last of them drawn, since only it is seen.
void PageFrame() {
    if (lab.replay != nullptr && page.replayEnd == FRAME_PLAYED && ReplayFramesLeft() == 0) {
        EndReplay(FRAME_REPLAY_OVER);
    }
    int64_t due = FramesDue();
    for (int64_t i = 0; i < due; i++) {
        bool shown = i == due - 1;
        if (shown) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        FrameResult result = PlayLabFrame(shown ? kWindowDrawing : kNoDrawing);
        if (result == FRAME_DIVERGED) {
            EndReplay(result);
            break;
        }
        // The game's meter, on a clock that stands still while the page's time is stopped; a stepped
        // frame keeps the rate last measured
        if (lab.replay == nullptr && page.fixedFps == 0 && page.time.running) {
            UpdateFps(static_cast<int32_t>(NowMs() - page.time.stoppedMs));
        }
    }
}

// A new run of the lab's session: a replay's, or a game from the page's seed, recorded from its start.
void StartRun() {
    if (lab.record.file != nullptr) {
        std::fclose(lab.record.file);
        lab.record.file = nullptr;
    }
    // A run starts from the game variables as a process starts them, as the lab's runs do: what a new game
    // keeps (a spray held, the drag, the meter) would otherwise carry one run into the next. The world's
    // lists are the new game's to replace, and the pictures stay loaded.
    GameState fresh;
    fresh.agentes = game.agentes;
    fresh.pocas = game.pocas;
    fresh.mosquitos = game.mosquitos;
    game = fresh;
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
    if (lab.replay == nullptr) {
        FILE* file = std::fopen(kRecordingPath, "w");
        if (file != nullptr) {
            StartRecord(&lab.record, file, lab.seed, *lab.rules);
        }
    }
    page.replayEnd = FRAME_PLAYED;
    page.time = PageTime{};
    page.time.nextDue = NowMs() / 1000.0;
}

// The game's input through the lab's session, so that it is recorded, and what it asks of the page.
void PlayPageInput(const GameInput& input) {
    char lines[256] = "";
    InputOutcome outcome = ApplyLabInput(input, lines, sizeof lines);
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

// emscripten's GLUT reports every button's release and every drag with a button held, wherever on the
// page they happen; the game sees a press only on the canvas, and then that press's drags and release, as
// a window sees them.
void PageMouse(int button, int state, int x, int y) {
    if (button < 0 || button >= static_cast<int>(sizeof page.fieldPress)) {
        return;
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
        PlayPageInput(InputFromMotion(x, y));
    }
}

}  // namespace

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

namespace {

// A whole decimal number within [low, high], and nothing else: as the lab reads one (inspect/limits.h).
bool Whole(const char* text, int64_t low, int64_t high, int64_t* value) {
    return ParseWhole(text, low, high, value);
}

// One parameter of the page's address; "" when it is taken, else what is wrong with it.
std::string AddressParameter(const std::string& name, const char* value) {
    for (const std::string& seen : page.addressNames) {
        if (seen == name) {
            return VisibleText(name) + " is given twice";
        }
    }
    page.addressNames.push_back(name);
    int64_t number = 0;
    if (name == "seed") {
        if (!Whole(value, 0, UINT32_MAX, &number)) {
            return "seed=" + VisibleText(value) + ": the seed is a whole number from 0 to 4294967295";
        }
        page.seed = static_cast<uint32_t>(number);
        return "";
    }
    if (name == "fps") {
        if (!Whole(value, 1, kMostPageFps, &number)) {
            return "fps=" + VisibleText(value) +
                   ": a fixed rate is a whole number of frames per second from 1 to " +
                   std::to_string(kMostPageFps);
        }
        page.fixedFps = static_cast<int32_t>(number);
        return "";
    }
    if (FindRule(name.c_str()) != nullptr) {
        std::string error;
        SetRuleFromText(&page.rules, name.c_str(), value, &error);
        return error;
    }
    return "'" + VisibleText(name) +
           "' is nothing the page knows: it takes seed, fps and the rules by their names";
}

const RuleField* RuleAt(int index) {
    return index >= 0 && index < static_cast<int>(kRuleCount) ? &kRuleFields[index] : &kRuleFields[0];
}

// The selected mosquito as the machine view explains it; a selection ends with its game
MosquitoMachine Selected() {
    if (page.selectedGame != observer.games) {
        page.selected = -1;
        FollowMosquito(-1);
    }
    return ExplainMosquito(page.selected, *lab.rules);
}

// The annotations page.js draws over the field, as the lab's DrawAnnotations draws them, every point in
// the window's pixels where the game's camera shows it. A head of kOverlayHead floats:
enum OverlayHead {
    OVERLAY_AGENT = 0,         // x, y: the agent
    OVERLAY_AGENT_TARGET = 2,  // x, y: where it walks
    OVERLAY_GOAL = 4,          // x, y: the goal
    OVERLAY_DETECTION = 6,  // Radii around the agent, pixels: detection, bite, spray (0 when it is the bite's
    OVERLAY_BITE = 7,       // circle, drawn once as in the lab)
    OVERLAY_SPRAY = 8,
    OVERLAY_AGENT_STEP = 9,   // 1 when the agent stepped, then its step's from, pull and push (x, y each)
    OVERLAY_ALL_LABELS = 16,  // 1: every mosquito is labelled; 0: a crowd, only the selected one
    OVERLAY_SELECTED = 17,    // The selected id, or -1
    kOverlayHead = 18,
};
// ... then kOverlayStride floats per mosquito, in list order:
enum OverlayMosquito {
    MOSQUITO_AT = 0,     // x, y
    MOSQUITO_STATE = 2,  // From 0 as the count functions number the states; -1 outside the machine
    MOSQUITO_ID = 3,
    MOSQUITO_TARGET = 4,  // x, y
    MOSQUITO_POCA = 6,    // 1 when it lays at a puddle, then the puddle's x, y
    MOSQUITO_STEP = 9,    // 1 when it stepped in the last frame, then from, pull, push (x, y each)
    MOSQUITO_TRAIL = 16,  // How many trail points, then kTrailPoints x, y, the newest first
    kOverlayStride = MOSQUITO_TRAIL + 1 + 2 * kTrailPoints,
};

void PutPixel(float* at, Vec2 world) {
    Vec2 pixel = CameraPixel(world);
    at[0] = pixel.x;
    at[1] = pixel.y;
}

// 1, then the arrows' start and ends, or 0
void PutStep(float* at, bool stepped, const StepReport& step, const Rules& rules) {
    at[0] = stepped ? 1.0f : 0.0f;
    if (stepped) {
        StepArrowEnds ends = StepArrows(step, game.fps, rules.detection);
        PutPixel(at + 1, ends.from);
        PutPixel(at + 3, ends.pull);
        PutPixel(at + 5, ends.push);
    }
}

float Pixels(float worldUnits) {
    return worldUnits / CameraWorldPerPixel();
}

const float* FillOverlay() {
    const std::vector<TrackedMosquito>& tracked = observer.tracked;
    page.overlay.assign(kOverlayHead + tracked.size() * kOverlayStride, 0.0f);
    float* head = page.overlay.data();
    const Agente* agente = game.agentes->first;
    const Rules& rules = *lab.rules;
    if (agente != nullptr) {
        PutPixel(head + OVERLAY_AGENT, NewVec2(agente->x, agente->y));
        PutPixel(head + OVERLAY_AGENT_TARGET, NewVec2(agente->targetX, agente->targetY));
    }
    PutPixel(head + OVERLAY_GOAL, NewVec2(game.goalX, game.goalY));
    head[OVERLAY_DETECTION] = Pixels(rules.detection);
    head[OVERLAY_BITE] = Pixels(rules.biteRange);
    head[OVERLAY_SPRAY] = rules.sprayReach != rules.biteRange ? Pixels(rules.sprayReach) : 0.0f;
    PutStep(head + OVERLAY_AGENT_STEP, observer.agentStepped, observer.agentStep, rules);
    head[OVERLAY_ALL_LABELS] = game.mosquitos->count > kCrowdForLabels ? 0.0f : 1.0f;
    head[OVERLAY_SELECTED] = static_cast<float>(Selected().found ? page.selected : -1);
    float* at = head + kOverlayHead;
    for (const TrackedMosquito& t : tracked) {
        const Mosquito& m = *t.who;
        PutPixel(at + MOSQUITO_AT, NewVec2(m.x, m.y));
        at[MOSQUITO_STATE] = (m.state >= MOSQUITO_WANDER && m.state <= MOSQUITO_LAY) ? m.state - 1 : -1;
        at[MOSQUITO_ID] = static_cast<float>(t.id);
        PutPixel(at + MOSQUITO_TARGET, NewVec2(m.targetX, m.targetY));
        if (m.state == MOSQUITO_LAY && m.poca != nullptr) {
            at[MOSQUITO_POCA] = 1.0f;
            PutPixel(at + MOSQUITO_POCA + 1, NewVec2(m.poca->x, m.poca->y));
        }
        PutStep(at + MOSQUITO_STEP, t.reported && t.report.stepped, t.report.step, rules);
        int32_t points = std::min(t.trailed, kTrailPoints);
        at[MOSQUITO_TRAIL] = static_cast<float>(points);
        for (int32_t i = 0; i < points; i++) {
            PutPixel(at + MOSQUITO_TRAIL + 1 + 2 * i, t.trail[(t.trailed - 1 - i) % kTrailPoints]);
        }
        at += kOverlayStride;
    }
    return head;
}

// A colour of the annotations as CSS takes it, with its opacity
const char* Css(Colour c, float alpha) {
    std::snprintf(page.text, sizeof page.text, "rgba(%d, %d, %d, %.3f)",
                  static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f),
                  static_cast<int>(c.b * 255.0f + 0.5f), static_cast<double>(alpha));
    return page.text;
}

}  // namespace

// --- What page.js calls ------------------------------------------------------------------------------------

extern "C" {

// One parameter of the address, before the first game: "" when it is taken, else what is wrong with it
EMSCRIPTEN_KEEPALIVE const char* page_address_param(const char* name, const char* value) {
    return Say(AddressParameter(name, value));
}

// The address's query that opens the game on screen from its start: its seed, and its rate when fixed
EMSCRIPTEN_KEEPALIVE const char* page_link() {
    std::string query = "seed=" + std::to_string(lab.replay != nullptr ? page.seed : lab.seed);
    if (page.fixedFps > 0) {
        query += "&fps=" + std::to_string(page.fixedFps);
    }
    std::string rules = ChangedRulesText(page.rules, "&");
    return Say(rules.empty() ? query : query + "&" + rules);
}

// --- The rules panel: the field table, the page's values, and setting one by its text ---

EMSCRIPTEN_KEEPALIVE int page_rule_count() {
    return static_cast<int>(kRuleCount);
}

EMSCRIPTEN_KEEPALIVE const char* page_rule_name(int index) {
    return RuleAt(index)->name;
}

EMSCRIPTEN_KEEPALIVE const char* page_rule_unit(int index) {
    return RuleAt(index)->unit;
}

EMSCRIPTEN_KEEPALIVE const char* page_rule_meaning(int index) {
    return RuleAt(index)->meaning;
}

EMSCRIPTEN_KEEPALIVE double page_rule_lowest(int index) {
    return RuleAt(index)->lowest;
}

EMSCRIPTEN_KEEPALIVE double page_rule_highest(int index) {
    return RuleAt(index)->highest;
}

EMSCRIPTEN_KEEPALIVE int page_rule_whole(int index) {
    return RuleAt(index)->type == RULE_INT ? 1 : 0;
}

// The value the page plays by (`game` 0) or the game's own (1), as text that reads back to it
EMSCRIPTEN_KEEPALIVE const char* page_rule_text(int index, int game) {
    return Say(RuleValueText(game != 0 ? kGameRules : page.rules, *RuleAt(index)));
}

EMSCRIPTEN_KEEPALIVE double page_rule_value(int index, int game) {
    return RuleValue(game != 0 ? kGameRules : page.rules, *RuleAt(index));
}

// Sets a rule from the text typed or slid, from the next frame on (a new game's from the next new game);
// "" when it is set, else why not, with the rule as it was
EMSCRIPTEN_KEEPALIVE const char* page_set_rule(const char* name, const char* value) {
    std::string error;
    Rules wanted = page.rules;
    if (!SetRuleFromText(&wanted, name, value, &error)) {
        return Say(error);
    }
    // A replay plays by its file's rules: the change waits for the next run
    const RuleField& field = *FindRule(name);
    if (lab.replay == nullptr && !ChangeLabRule(field, RuleValue(wanted, field))) {
        return Say("The recording of this game holds no more rule changes: start over to change " +
                   std::string(field.name));
    }
    page.rules = wanted;
    return Say("");
}

EMSCRIPTEN_KEEPALIVE void page_reset_rules() {
    if (lab.replay == nullptr) {
        RestoreGameRules();
    }
    page.rules = kGameRules;
}

// Starts a game by the page's settings (a replay, when one is open, is closed).
EMSCRIPTEN_KEEPALIVE void page_start() {
    lab.replay = nullptr;
    lab.replayName = "";
    page.replay = Recording{};
    StartRun();
    emscripten_resume_main_loop();
}

EMSCRIPTEN_KEEPALIVE double page_seed() {
    return lab.seed;
}

// 0: measured, as the game measures it; else a fixed rate, from the next frame on
EMSCRIPTEN_KEEPALIVE void page_set_rate(int fps) {
    page.fixedFps = fps > 0 ? fps : 0;
    lab.rate = page.fixedFps > 0 ? RATE_FIXED : RATE_MEASURED;
    if (page.fixedFps > 0) {
        lab.fixedFps = page.fixedFps;
    }
    page.time.nextDue = NowMs() / 1000.0;
}

EMSCRIPTEN_KEEPALIVE int page_rate() {
    return page.fixedFps;
}

EMSCRIPTEN_KEEPALIVE void page_run(int run) {
    if (run != 0) {
        RunTime();
    } else {
        StopTime();
    }
}

// Stops time and plays `frames` more, as fast as the page goes
EMSCRIPTEN_KEEPALIVE void page_step(int frames) {
    StopTime();
    page.time.framesToStep += frames > 0 ? frames : 0;
}

EMSCRIPTEN_KEEPALIVE int page_running() {
    return page.time.running ? 1 : 0;
}

// What the game is doing, the status line's word: game over wins over victory, as the end picture does
EMSCRIPTEN_KEEPALIVE int page_status() {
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

EMSCRIPTEN_KEEPALIVE double page_frame() {
    return static_cast<double>(lab.frame);
}

EMSCRIPTEN_KEEPALIVE double page_game_seconds() {
    return lab.gameSeconds;
}

EMSCRIPTEN_KEEPALIVE int page_fps() {
    return game.fps;
}

// The world's checksum after the last frame, as the lab prints and records it
EMSCRIPTEN_KEEPALIVE const char* page_checksum() {
    std::snprintf(page.text, sizeof page.text, "%016" PRIx64, lab.checksum);
    return page.text;
}

// --- The observer: counts, the plot, events ---

EMSCRIPTEN_KEEPALIVE int page_state_count() {
    return kStates;
}

EMSCRIPTEN_KEEPALIVE const char* page_state_name(int index) {
    return StateName(static_cast<int16_t>(index + 1));
}

// The state's colour as the lab's legend and rings show it, as CSS takes it
EMSCRIPTEN_KEEPALIVE const char* page_state_colour(int index) {
    Colour c = StateColour(static_cast<int16_t>(index + 1));
    std::snprintf(page.text, sizeof page.text, "rgb(%d, %d, %d)", static_cast<int>(c.r * 255.0f + 0.5f),
                  static_cast<int>(c.g * 255.0f + 0.5f), static_cast<int>(c.b * 255.0f + 0.5f));
    return page.text;
}

// The count in a state after the last frame; index kStates is the total
EMSCRIPTEN_KEEPALIVE int page_count(int index) {
    if (index == kStates) {
        return observer.total;
    }
    return index >= 0 && index < kStates ? observer.counts[index] : 0;
}

EMSCRIPTEN_KEEPALIVE double page_births() {
    return static_cast<double>(observer.births);
}

EMSCRIPTEN_KEEPALIVE double page_bites() {
    return static_cast<double>(observer.bites);
}

EMSCRIPTEN_KEEPALIVE double page_kills() {
    return static_cast<double>(observer.kills);
}

// The history plot: kStates + 1 rows of kPlotFrames floats, each a ring filled `page_plotted()` times
EMSCRIPTEN_KEEPALIVE const float* page_plot() {
    return &observer.plot[0][0];
}

EMSCRIPTEN_KEEPALIVE int page_plot_frames() {
    return kPlotFrames;
}

EMSCRIPTEN_KEEPALIVE double page_plotted() {
    return static_cast<double>(observer.plotted);
}

EMSCRIPTEN_KEEPALIVE double page_events_logged() {
    return static_cast<double>(observer.logged);
}

// The index-th event since the game started, as a line with its cause; empty once the log let it go
EMSCRIPTEN_KEEPALIVE const char* page_event_text(double index) {
    const LabEvent* event = LoggedEvent(static_cast<int64_t>(index));
    page.text[0] = '\0';
    if (event != nullptr) {
        EventText(*event, *lab.rules, page.text, sizeof page.text);
    }
    return page.text;
}

EMSCRIPTEN_KEEPALIVE int page_event_kind(double index) {
    const LabEvent* event = LoggedEvent(static_cast<int64_t>(index));
    return event != nullptr ? event->kind : -1;
}

// The mosquito an event names (a state change, bite, birth or kill), or -1
EMSCRIPTEN_KEEPALIVE int page_event_mosquito(double index) {
    const LabEvent* event = LoggedEvent(static_cast<int64_t>(index));
    return event != nullptr ? event->mosquito : -1;
}

// --- The machine: its rows, the diagram's counts, the selected mosquito's why and why-not ---

EMSCRIPTEN_KEEPALIVE int page_row_count() {
    return kMosquitoRowCount;
}

EMSCRIPTEN_KEEPALIVE const char* page_row_name(int row) {
    return row >= 0 && row < kMosquitoRowCount ? kMosquitoRows[row].name : "";
}

// The states a row leads from and to, from 0 as the count functions number them
EMSCRIPTEN_KEEPALIVE int page_row_from(int row) {
    return row >= 0 && row < kMosquitoRowCount ? kMosquitoRows[row].from - 1 : -1;
}

EMSCRIPTEN_KEEPALIVE int page_row_to(int row) {
    return row >= 0 && row < kMosquitoRowCount ? kMosquitoRows[row].to - 1 : -1;
}

// Its condition and its actions, read with the rules in use
EMSCRIPTEN_KEEPALIVE const char* page_row_condition(int row) {
    page.text[0] = '\0';
    if (row >= 0 && row < kMosquitoRowCount) {
        FormatRuleWords(kMosquitoRows[row].condition, *lab.rules, page.text, sizeof page.text);
    }
    return page.text;
}

EMSCRIPTEN_KEEPALIVE const char* page_row_actions(int row) {
    page.text[0] = '\0';
    if (row >= 0 && row < kMosquitoRowCount) {
        FormatRuleWords(kMosquitoRows[row].actions, *lab.rules, page.text, sizeof page.text);
    }
    return page.text;
}

// Updates that took a row: in the frames of the last second of game time (`whole` 0) or the game (1); for a
// row that keeps the state, those in which it held
EMSCRIPTEN_KEEPALIVE double page_row_taken(int row, int whole) {
    if (row < 0 || row >= kMosquitoRowCount) {
        return 0.0;
    }
    const MachineEdge& edge = machineView.edges[row];
    return static_cast<double>(whole != 0 ? edge.game : edge.lastSecond);
}

EMSCRIPTEN_KEEPALIVE double page_row_last_frame(int row) {
    return row >= 0 && row < kMosquitoRowCount ? static_cast<double>(machineView.edges[row].lastFrame) : 0.0;
}

// The last state change of all: its row (or -1), its mosquito, its frame and game time
EMSCRIPTEN_KEEPALIVE int page_last_row() {
    return machineView.last < kMosquitoRowCount ? machineView.last : -1;
}

EMSCRIPTEN_KEEPALIVE int page_last_by() {
    return machineView.lastBy;
}

EMSCRIPTEN_KEEPALIVE double page_last_frame() {
    return static_cast<double>(machineView.lastFrame);
}

EMSCRIPTEN_KEEPALIVE double page_last_seconds() {
    return machineView.lastSeconds;
}

// Selects a mosquito by its id (-1: none); ids start again in a new game, so a selection ends with its game
EMSCRIPTEN_KEEPALIVE void page_select(int id) {
    page.selected = id;
    page.selectedGame = observer.games;
    FollowMosquito(id);
}

EMSCRIPTEN_KEEPALIVE int page_selected() {
    return Selected().found ? page.selected : -1;
}

// Its state (from 0), or -1 when none is selected or it is gone
EMSCRIPTEN_KEEPALIVE int page_selected_state() {
    MosquitoMachine m = Selected();
    return m.found ? m.state - 1 : -1;
}

// The ways out of the state its last update began in, each as a line, and whether it was tested and held
// (0 not tested, 1 tested and did not hold, 2 held)
EMSCRIPTEN_KEEPALIVE int page_why_count() {
    MosquitoMachine m = Selected();
    return m.found && m.reported ? m.lines : 0;
}

EMSCRIPTEN_KEEPALIVE const char* page_why_text(int i) {
    MosquitoMachine m = Selected();
    return Say(m.found && i >= 0 && i < m.lines ? m.why[i].text : "");
}

EMSCRIPTEN_KEEPALIVE int page_why_outcome(int i) {
    MosquitoMachine m = Selected();
    if (!m.found || i < 0 || i >= m.lines) {
        return 0;
    }
    return !m.why[i].tested ? 0 : m.why[i].held ? 2 : 1;
}

// The distance to the agent and the step after the cap
EMSCRIPTEN_KEEPALIVE const char* page_selected_facts() {
    MosquitoMachine m = Selected();
    return Say(m.found ? std::string(m.agentText) + "; " + m.stepText : "");
}

// Its last state changes, newest first: how many, and the row of each
EMSCRIPTEN_KEEPALIVE int page_traced_count() {
    return Selected().traced;
}

EMSCRIPTEN_KEEPALIVE int page_traced_row(int i) {
    MosquitoMachine m = Selected();
    return i >= 0 && i < m.traced ? m.transitions[i].row : -1;
}

// The diagram's layout as the lab draws it, in a diagram `width` pixels wide: 0 its height, 1 and 2 a box's
// half width and height
EMSCRIPTEN_KEEPALIVE double page_diagram_size(int which) {
    return which == 0 ? kDiagramHeight : which == 1 ? kNodeHalfWidth : kNodeHalfHeight;
}

// x, y of a state's box centre (from 0), valid until the next call
EMSCRIPTEN_KEEPALIVE const float* page_node_centre(int index, double width) {
    static DiagramPoint centre;
    centre =
        NodeCentre(static_cast<int16_t>(std::clamp(index, 0, kStates - 1) + 1), static_cast<float>(width));
    return &centre.x;
}

// A row's arrow: from x, y, to x, y, tag x, y; all 0 for a row that keeps the state
EMSCRIPTEN_KEEPALIVE const float* page_edge_geometry(int row, double width) {
    static float ends[6];
    DiagramEdge e{};
    if (row >= 0 && row < kMosquitoRowCount && RowChangesState(static_cast<MosquitoRowId>(row))) {
        e = EdgeGeometry(static_cast<MosquitoRowId>(row), static_cast<float>(width));
    }
    const float put[6] = {e.from.x, e.from.y, e.to.x, e.to.y, e.tag.x, e.tag.y};
    std::copy(put, put + 6, ends);
    return ends;
}

// --- The annotations over the field ---

// The head and the mosquitoes' records after the last frame (see OverlayHead), valid until the next call
EMSCRIPTEN_KEEPALIVE const float* page_overlay() {
    return FillOverlay();
}

EMSCRIPTEN_KEEPALIVE int page_overlay_mosquitoes() {
    return static_cast<int>(observer.tracked.size());
}

// The layout of page_overlay's floats by name, as JSON: where each of the head's values stands, where each of
// a mosquito's stands from the start of its record, the head's and a record's lengths, the most trail points
EMSCRIPTEN_KEEPALIVE const char* page_overlay_layout() {
    std::snprintf(page.text, sizeof page.text,
                  "{\"head\": {\"agent\": %d, \"agentTarget\": %d, \"goal\": %d, \"detection\": %d, "
                  "\"bite\": %d, \"spray\": %d, \"agentStep\": %d, \"allLabels\": %d, \"selected\": %d, "
                  "\"length\": %d}, \"mosquito\": {\"at\": %d, \"state\": %d, \"id\": %d, \"target\": %d, "
                  "\"poca\": %d, \"step\": %d, \"trail\": %d, \"length\": %d}, \"trailPoints\": %d}",
                  OVERLAY_AGENT, OVERLAY_AGENT_TARGET, OVERLAY_GOAL, OVERLAY_DETECTION, OVERLAY_BITE,
                  OVERLAY_SPRAY, OVERLAY_AGENT_STEP, OVERLAY_ALL_LABELS, OVERLAY_SELECTED, kOverlayHead,
                  MOSQUITO_AT, MOSQUITO_STATE, MOSQUITO_ID, MOSQUITO_TARGET, MOSQUITO_POCA, MOSQUITO_STEP,
                  MOSQUITO_TRAIL, kOverlayStride, kTrailPoints);
    return page.text;
}

// Sizes in window pixels: 0 a state ring's radius, 1 the selected ring's, 2 the goal's, 3 a ring's inner
// edge as a share of its radius, 4 a radius circle's line as a share of its radius
EMSCRIPTEN_KEEPALIVE double page_overlay_size(int which) {
    switch (which) {
    case 0:
        return Pixels(kRingOuter);
    case 1:
        return Pixels(kSelectedRing);
    case 2:
        return Pixels(kGoalRing);
    case 3:
        return kRingHole;
    default:
        return kCircleWidth;
    }
}

// The annotations' colours as the lab draws them: 0 a state's ring (state from 0; grey outside the
// machine), 1 its target line, 2 the lay link, 3 the pull, 4 the push, 5 the goal, 6 the labels, 7 a trail at
// its newest, 8 the detection radius, 9 the bite and spray reach, 10 the selected ring
EMSCRIPTEN_KEEPALIVE const char* page_overlay_colour(int which, int state) {
    constexpr Colour kWhite = {1.0f, 1.0f, 1.0f};
    switch (which) {
    case 0:
        return Css(StateColour(static_cast<int16_t>(state + 1)), 1.0f);
    case 1:
        return Css(StateColour(static_cast<int16_t>(state + 1)), kTargetAlpha);
    case 2:
        return Css(kStateColours[MOSQUITO_LAY - 1], 1.0f);
    case 3:
        return Css(kPullColour, 1.0f);
    case 4:
        return Css(kPushColour, 1.0f);
    case 5:
        return Css(kGoalColour, 0.9f);
    case 6:
        return Css(kLabelColour, 1.0f);
    case 7:
        return Css(kTrailColour, 0.8f);
    case 8:
        return Css(kStateColours[MOSQUITO_ATTACK - 1], 0.9f);
    case 9:
        return Css(kWhite, 0.9f);
    default:
        return Css(kWhite, 1.0f);
    }
}

// A state's letter (from 0), as the lab labels a mosquito
EMSCRIPTEN_KEEPALIVE const char* page_state_letter(int index) {
    page.text[0] = StateLetter(static_cast<int16_t>(index + 1));
    page.text[1] = '\0';
    return page.text;
}

// The legend's words for the step vectors and the trail, with their scale
EMSCRIPTEN_KEEPALIVE const char* page_overlay_legend(int which) {
    if (which == 0) {
        std::snprintf(page.text, sizeof page.text, "push after it x%.0f", static_cast<double>(kPushGain));
    } else if (which == 1) {
        std::snprintf(page.text, sizeof page.text, "(%.2f s ahead)", static_cast<double>(kStepSeconds));
    } else {
        std::snprintf(page.text, sizeof page.text, "trail, %.1f s",
                      static_cast<double>(kTrailPoints * kTrailSeconds));
    }
    return page.text;
}

// --- Recordings ---

// Reads a lab recording the page was handed, `size` bytes at `bytes`, and replays it from its first frame,
// checking every frame's world against it as the lab does. "" when it plays; else why not, with the game
// that was playing left as it was.
EMSCRIPTEN_KEEPALIVE const char* page_open_recording(const char* bytes, int size, const char* name) {
    Recording read;
    std::string error;
    if (!ParseRecording(std::string(bytes, static_cast<size_t>(size)), name, &read, &error)) {
        return Say(error);
    }
    page.replay = std::move(read);
    page.replayName = name;
    lab.replay = &page.replay;
    lab.replayName = page.replayName.c_str();
    StartRun();
    emscripten_resume_main_loop();
    return Say("");
}

EMSCRIPTEN_KEEPALIVE int page_replaying() {
    return lab.replay != nullptr ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double page_replay_frames() {
    return lab.replay != nullptr ? static_cast<double>(lab.replay->frames.size()) : 0.0;
}

// The line where the replayed file stops without its end line, or 0 for a whole one: a file cut short
// replays to its last whole frame, as in the lab
EMSCRIPTEN_KEEPALIVE double page_replay_cut() {
    return lab.replay != nullptr ? static_cast<double>(lab.replay->cutAtLine) : 0.0;
}

EMSCRIPTEN_KEEPALIVE const char* page_replay_name() {
    return Say(page.replayName);
}

// 0 while the replay plays (or none does), 1 once every frame agreed, 2 when a world differed: then
// page_divergence says where
EMSCRIPTEN_KEEPALIVE int page_replay_end() {
    return page.replayEnd == FRAME_REPLAY_OVER ? 1 : page.replayEnd == FRAME_DIVERGED ? 2 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* page_divergence() {
    DivergenceText(page.text, sizeof page.text);
    return page.text;
}

// Writes the game played so far as a lab recording at page_saved_path(), read back whole before it is
// offered. "" when it is there; else why not.
EMSCRIPTEN_KEEPALIVE const char* page_save_recording() {
    if (lab.replay != nullptr) {
        return Say("This is a replay of " + page.replayName + ": that file is its recording.");
    }
    if (lab.record.file == nullptr || std::fflush(lab.record.file) != 0) {
        return Say("The page could not keep a recording of this game.");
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
        return Say("The recording could not be written whole" + (error.empty() ? "" : ": " + error));
    }
    return Say("");
}

EMSCRIPTEN_KEEPALIVE const char* page_saved_path() {
    return kSavedPath;
}

}  // extern "C"

#endif  // __EMSCRIPTEN__
