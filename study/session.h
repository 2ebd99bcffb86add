// session.h -- one run of the lab: the seed, the frame count and the game's clock, the rate each frame
// uses, the inputs (applied, recorded, or fed from a replay) and the per-frame outputs (the recording's
// frame lines, the trace row, the events). The window and the headless runs both play through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "behaviour/commands.h"
#include "behaviour/frame_script.h"
#include "study/interventions.h"
#include "study/limits.h"
#include "study/observer.h"
#include "study/record.h"
#include "world/rules.h"

enum RateMode {
    RATE_MEASURED,  // As the game: the frame-rate meter's figure, from the real clock
    RATE_FIXED,     // The rate the user picked, whatever the machine does
};

enum FrameResult {
    FRAME_PLAYED,
    FRAME_DIVERGED,     // A replayed frame left another world than the recording's
    FRAME_REPLAY_OVER,  // Every recorded frame has been played; nothing ran
    FRAME_CEILING,      // This frame brought the crowd to kCrowdCeiling: the run ends with it
    FRAME_AT_CEILING,   // The run has ended at the crowd ceiling; nothing ran
};

struct LabSession {
    uint32_t seed = 1;
    // The rules every frame and new game of the run plays by: the caller's until one changes (or a replay's),
    // then `changedRules`
    const Rules* rules = &kGameRules;
    Rules changedRules;
    int64_t frame = 0;         // Frames played
    double gameSeconds = 0.0;  // The game's own clock: the sum of 1 / fps over the frames played
    RateMode rate = RATE_FIXED;
    int32_t fixedFps = kDefaultFps;
    uint64_t checksum = 0;           // The world after the last frame, while recording or replaying
    bool checksumEachFrame = false;  // Also without either (tests that compare games frame by frame)

    RecordWriter record;
    Recording* history = nullptr;  // When set, every input and frame played live is also kept here
    const Recording* replay = nullptr;
    // False to play a replay's inputs and rates without holding its worlds to its checksums: re-recording it
    // (--rerecord), lab.record then takes the worlds this build leaves
    bool replayChecked = true;
    const char* replayName = "";
    int64_t divergedAt = 0;          // The first frame that left another world, or 0
    uint64_t expected = 0;           // What the recording had there
    bool replayEnded = false;        // Played to its last frame, and the inputs after it applied
    bool replayEndRecorded = false;  // ... once at least, so a recording made of the replay holds them
    int64_t ceilingAt = 0;           // The frame that brought the crowd to kCrowdCeiling, or 0
    int32_t ceilingCrowd = 0;        // ... and the mosquitoes it left

    FILE* trace = nullptr;    // One CSV row per frame
    FILE* summary = nullptr;  // The run's games' figures, written when the run finishes
    // Rules changed since the run began, by the panel or the replay; so also how many of a replay's (or of
    // the window's history, study/timeline.h) rule changes have been applied
    int64_t ruleChanges = 0;
    int64_t interventions = 0;  // The same for interventions (study/interventions.h)
    // Why a replay's intervention could not apply to the replayed world (lab.divergedAt is its frame), or ""
    char refused[256] = "";
    // While set, the inputs handed to ApplyLabInput are skipped: neither applied nor recorded (a script's
    // "skip" of the scripted player's inputs of one frame)
    bool skippingInputs = false;
    // What ended the run, as the headless loop or the window names it (a stop condition, "stopped",
    // "closed"); null: it played all it was asked. A divergence and the crowd ceiling name themselves.
    const char* end = nullptr;
    bool outcomeWritten = false;  // The events' last line, written once
};

extern LabSession lab;

// The game variables as a process starts them, the world's lists kept for the next new game to release: what
// a new game keeps (the goal's spin, a spray held, the drag, the meter) must not carry one run into the next.
void FreshGameVariables();

// A new run from `seed` (a replay's own seed and rules when one is set): the random source, a new game by
// the session's rules, the observer.
void StartLab(uint32_t seed);

// After StartLab, the headers of the outputs that are open, each with the seed and the rules the run begins
// by: the recording's, the trace's `#` line and columns, the events' first line.
void StartLabOutputs();

// Changes one rule between frames, as the panel does: the next frame and every one after it, and every new
// game, play by it. It is recorded before that frame, and told in the trace and the events. A replay's rules
// come from its file, so while one plays this turns the change away; so it does a value the rule does not
// accept, and a change past the most a recording holds. False when nothing changed for one of these.
bool ChangeLabRule(const RuleField& field, double value);
// Every rule back to the game's, each that differs as one change.
void RestoreGameRules();
// The rule changes and interventions `played` holds for frame `frame` made before its input `before` (all
// those left for the frame when `before` is past its inputs), from the lab.ruleChanges-th and the
// lab.interventions-th on, in the order they were made: a replay's, or those of the window's history that
// it plays again. An intervention that cannot apply stops there: lab.divergedAt and lab.refused say so.
void ApplyRecordedRules(const Recording& played, int64_t frame, uint32_t before);

// An intervention made between frames (study/interventions.h), as the panel, a script or the page makes
// it: it changes the world before the next frame, is recorded there, and is told in the trace and the
// events. Turned away, with the reason and nothing changed, during a replay (whose interventions come from
// its file), when it cannot apply to the world as it stands, and past the most a recording holds.
bool LabIntervene(const Intervention& intervention, std::string* reason);

// Applies one input between frames, as the game does (ApplyInput), and records it; returns what it asks of
// the window. A replay's inputs come from the file instead, so while one plays this turns the input away:
// nothing applied, nothing recorded, nothing asked. F3's lines go to `text`.
InputOutcome ApplyLabInput(const GameInput& input, char* text = nullptr, size_t size = 0);

// Once a replay has played its last frame (and met it): the inputs the recording holds after that frame, as
// the recorded session applied them before it ended. Once; nothing for a replay stopped earlier.
void EndReplay();

// One frame: a replay's inputs and rate, or the fixed rate; PlayFrame with `drawing`, the observer watching;
// then the checksum, the recording, the trace row. In RATE_MEASURED the caller measures the rate afterwards
// with UpdateFps, as the game does. The frame that leaves kCrowdCeiling mosquitoes or more ends the run
// (FRAME_CEILING, lab.ceilingAt); after it none plays (FRAME_AT_CEILING), whatever the rules.
//
// A replay plays with no recording of its own (--replay goes without --record), but a sweep's run reopened
// in the window is the replay of a recording made of it: with lab.record open, the replay's inputs, rule
// changes and frames are written to it as they play, and it replays as the run.
FrameResult PlayLabFrame(const FrameDrawing& drawing);

// Where the crowd met its ceiling and that the run ends there, into `text` (NUL-terminated, cut to `size`);
// every companion says it in these words.
int CeilingText(char* text, size_t size);
void ReportCeiling();  // As a line on stderr

// At which frame a replay left its recording, and what the two worlds' checksums are: into `text`
// (NUL-terminated, cut to `size`), and as a line on stderr.
int DivergenceText(char* text, size_t size);
void ReportDivergence();

// How the game played last stands after the last frame: "victory", "game-over" or "playing", and the frame
// and the game's clock of that victory (preferred, the spray working on after a game over) or game over, or
// of the last frame while it is played. The counts that go with it are the observer's.
struct LabOutcome {
    const char* outcome;
    GameEnd at;
};
// Of the lab's run, or of another session with the observer that watched it (the other future of a twin).
LabOutcome RunOutcome(const LabSession& session = lab, const Observer& seen = observer);
// What ended the run: "diverged", "crowd-ceiling", lab.end, or "frames".
const char* RunEndName(const LabSession& session = lab);
// The outcome with the run's counts as one JSON object (NUL-terminated, cut to `size`):
//   {"frame":F,"event":"outcome","outcome":"victory|game-over|playing","seconds":S,"last_frame":L,
//    "kills":K,"bites":B,"births":N,"peak":P,"end":"E"}
// F and S those of RunOutcome, L the last frame played, E RunEndName(); without `asEvent` no "event".
int OutcomeJson(char* text, size_t size, bool asEvent, const LabSession& session = lab,
                const Observer& seen = observer);

// Ends the recording (its end line), writes the summary and the events' outcome line (once, whoever finishes
// the run again) and flushes the outputs; false when one could not be written in full.
bool FinishLab();

// The trace's header (its `#` line with the seed and the rules in use, then its columns), and one row of the
// world after the last frame.
void WriteTraceHeader(FILE* file);
void WriteTraceRow(FILE* file);

// The events' first line: {"frame":0,"event":"rules","seed":S,"rules":{...}} with every rule in use, each
// value the shortest decimal that reads back as the very value.
void WriteEventsHeader(FILE* file);
