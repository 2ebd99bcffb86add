// timeline.h -- time the lab's window can move around in: every frame's inputs and rate kept as they are
// played, a keyframe of the whole lab (world, random source, observer, clock) every few frames, so that any
// earlier frame comes back bit for bit by restoring the keyframe before it and playing forward what was
// played there; breakpoints that stop time on the frame of their event; and the rule each frame's rate
// follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "behaviour/frame_script.h"
#include "study/lab_random.h"
#include "study/machine_view.h"
#include "study/observer.h"
#include "study/record.h"
#include "study/session.h"
#include "study/time_control.h"
#include "world/game_state.h"

// What stops time. Each switched-on breakpoint is tested after every frame played forward; the frame on
// which one holds is the frame time stops at.
struct Breakpoints {
    bool entersState = false;  // A mosquito enters `state` ...
    int16_t state = MOSQUITO_FLEE;
    bool selectedOnly = false;                       // ... and only the selected one (Timeline::selected)
    bool birth = false, bite = false, kill = false;  // The game's first birth, bite or kill ...
    bool everyOne = false;                           // ... or every one
    bool countCrosses = false;                       // The count in `countState` (0: every mosquito) ...
    int16_t countState = 0;
    int32_t threshold = 10;  // ... reaches this from below, or falls below it
};

// Whether any breakpoint is switched on.
bool AnyBreakpoint(const Breakpoints& on);
// Switches on the breakpoint a word names, as --break takes it: birth, bite or kill (the game's first),
// every (each of them, not only the first), enters=STATE, or count=STATE:N (STATE wander, attack, flee or
// lay; a count also all). False, with why in `error`, for anything else.
bool ParseBreakpoint(const char* text, Breakpoints* on, std::string* error);

// The game's births, bites and kills so far, for "the game's first"; a new game starts them again.
struct GameTally {
    int64_t births = 0, bites = 0, kills = 0;
};

// The whole lab as it stood after one frame, before any input for the next: the world, its random source,
// what the observer had seen, the machine's diagram, and the session's clock.
struct Keyframe {
    int64_t frame = 0;
    GameState game;  // Its list heads are not kept: the lists' records are, in list order
    std::vector<Agente> agentes;
    std::vector<Poca> pocas;
    std::vector<Mosquito> mosquitos;
    std::vector<int32_t> pocaOf;  // Each mosquito's puddle by its place in the puddle list
    LabRandomState random;
    Observer observer;    // Its mosquitoes by their place in the list
    MachineView machine;  // The diagram's counts and the last second's traffic
    double gameSeconds = 0.0;
    uint64_t checksum = 0;
    int64_t divergedAt = 0;
    uint64_t expected = 0;
    int64_t ceilingAt = 0;
    int32_t ceilingCrowd = 0;
    bool replayEnded = false;
    GameTally tally;
    Rules rules;  // The rules in use, and how many changes brought them there
    int64_t ruleChanges = 0;
    int64_t interventions = 0;  // Interventions made before it
};

struct BreakHit {
    int64_t frame = 0;      // The frame time stopped on, 0 before any
    int32_t mosquito = -1;  // The mosquito of the event that stopped it, if any
    char what[128] = "";
};

struct Timeline {
    bool on = false;
    Recording history;                // A live run's inputs and frames; a replay plays from its own file
    std::vector<Keyframe> keyframes;  // In frame order; the first at frame 0
    int64_t head = 0;                 // The newest frame played
    int32_t headFps = 0;              // The rate that stood at the newest frame when time went back
    GameTally tally;
    Breakpoints breaks;
    int32_t selected = -1;  // The window's selected mosquito, for the breakpoints that ask for it
    BreakHit hit;
    // The earliest frame a new future was forked from by an input in the past since a twin run last compared
    // this history (study/twin.h), or INT64_MAX: its frames after that one are no longer those compared
    int64_t cutBackTo = INT64_MAX;
    // The old future a skip forked from (TimelineSkipInputs): its inputs, rule changes and interventions play
    // again at their frames as the new one is played, but for the inputs skipped; until another fork
    Recording queued;
    int64_t queuedFrom = 0;  // The frame the new future forked at; nothing queued when `queued` has no frame
    int64_t skippedFrame = 0;
    size_t queuedInput = 0, queuedRule = 0, queuedIntervention = 0;  // What has been played again of it
};

extern Timeline timeline;

// After StartLab: the timeline begins at frame 0, with its first keyframe. Each frame's checksum is then
// taken, so the frames played again can be checked against the ones played first.
void StartTimeline();

// Where time stopped and for which event, as the lab and the page say it, into `text` (NUL-terminated, cut
// to `size`).
int BreakText(char* text, size_t size);

// The whole lab as it stands, as a keyframe; and a keyframe given back, into the lists the world has. A twin
// run (study/twin.h) forks with them.
void TakeKeyframe(Keyframe* k);
void RestoreKeyframe(const Keyframe& k);

// The frames the lab plays forward from in the past: a replay's file, else the live run's history.
const Recording& Played();

// Whether the lab stands at an earlier frame than the newest one played.
bool InPast();

// One frame forward: in the past, the frame that was played there (its inputs and its rate); at the newest
// frame, a new one. Then the breakpoints: true in *stopped when one holds after this frame (timeline.hit
// says which). Without the timeline, PlayLabFrame.
FrameResult TimelineFrame(const FrameDrawing& drawing, bool* stopped = nullptr);

// Takes the lab to `frame` (0 to the newest), as it stood there to the bit: the nearest keyframe at or
// before it, then the frames after it played again, drawing nothing. False when the frames played again
// left the world they had left the first time (which would be a fault of the lab's own).
bool GoToFrame(int64_t frame);

// The recorded past played again for a look over it, drawing nothing and writing no file, each frame
// checked against its checksum as a step back's are. WalkPast takes the lab to `from`, tells `watch` of it,
// then plays each frame up to `to` (both at most the newest frame) and tells `watch` after each; it leaves
// the lab at `to`. False when a frame played again left another world than the first time.
struct PastWatch {
    void (*start)(void* context);  // The lab stands after the frame before the first one `holds` is asked of
    bool (*holds)(void* context);  // After each frame played again: whether the frame is one looked for
    void* context;
};
bool WalkPast(int64_t from, int64_t to, const PastWatch& watch);
// The breakpoints run backwards: the latest frame before `before` (1 to it, less one) after which `watch`
// holds, found from the nearest keyframe back, one stretch between keyframes at a time. The lab is left at
// that frame, or at `before` when there is none (0).
int64_t LatestFrameWhere(int64_t before, const PastWatch& watch);

// An input from the window, as ApplyLabInput takes it. In the past it forks a new future from this frame,
// dropping the frames after it, unless the lab is writing files, whose frames cannot be taken back: it is
// then turned away (nothing applied, nothing asked; InputsWaitForTheNewest says why).
InputOutcome TimelineInput(const GameInput& input, char* text = nullptr, size_t size = 0);
// Whether an input now would be turned away for that reason.
bool InputsWaitForTheNewest();

// A rule changed from the panel, as ChangeLabRule takes it, and every rule back to the game's: in the past
// they fork a new future as an input does, or are turned away for the same reason (false).
bool TimelineRuleChange(const RuleField& field, double value);
void TimelineRestoreGameRules();
// An intervention from the window (study/interventions.h), as LabIntervene takes it: in the past it forks a
// new future as an input does, or is turned away for the same reason (false, with the reason).
bool TimelineIntervene(const Intervention& intervention, std::string* reason);

// The inputs the frame after this one was played with, in the past of a live run: their count, and their
// words into `text` (NUL-terminated, cut to `size`).
int NextInputs(char* text, size_t size);
// Skips those inputs: a new future forks from this frame, in which everything the old one did (its inputs,
// rule changes and interventions, at their frames) is done again as it is played, but for them. Turned away,
// false with the reason, at the newest frame, in a replay, with no input to skip, and when the lab writes
// files (as any change in the past is).
bool TimelineSkipInputs(std::string* reason);

// The rate frame `frame` (1 to the newest, or to the end of a replay) was played at.
int32_t FrameFps(int64_t frame);

// The measured rate's rule (RateMeter, study/time_control.h): whether the frame about to be played counts
// for the game's meter, with time running (or not) and the frame owed to a step control (or not). Only a
// frame played with time running at the newest frame at the measured rate counts.
bool MeterCounts(bool running, bool stepped);
