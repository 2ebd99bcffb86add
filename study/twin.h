// twin.h -- two futures of one run side by side: at any frame the lab forks its run into the future that
// was there (A) and a new one (B) with a change made between frames, and plays both, one after the other in
// each frame, on the one thread. Each keeps its own world, random source, observer, machine and timeline;
// the live one stands in the lab's globals, which the window, its controls and its panels read, and which of
// the two is live can be switched.
#pragma once

#include <cstdint>
#include <string>

#include "study/compare.h"
#include "study/intervention_words.h"
#include "study/lab_random.h"
#include "study/machine_view.h"
#include "study/observer.h"
#include "study/session.h"
#include "study/timeline.h"
#include "world/game_state.h"

// What the fork changes in the new future, between the fork's frame and the next: anything the lab can apply
// between frames is a change: a rule or a row's switch at a value, or one intervention on the world.
enum TwinChangeKind : uint8_t {
    TWIN_SAME,          // Nothing: the same world twice, which never parts
    TWIN_RULE,          // NamedRuleAt(rule), a rule or a row's switch, takes `value`
    TWIN_INTERVENTION,  // `intervention` (study/interventions.h) is made, as LabIntervene makes one
};

struct TwinChange {
    TwinChangeKind kind = TWIN_SAME;
    uint16_t rule = 0;
    double value = 0.0;
    Intervention intervention;
};

// "detection = 0.8", "#3 removed", "#2 forced into flee", "a mosquito added at 320 200", "the agent moved
// to 320 320", or "nothing changed", into `text` (NUL-terminated, cut to `size`).
int TwinChangeText(const TwinChange& change, char* text, size_t size);

// A future while it is not the live one: everything of a run the lab keeps in its globals. The window's own
// settings (the rate rule, the fixed rate, the frame-rate meter, the breakpoints, the selection) stay with
// the window whichever future is live.
struct ParkedRun {
    GameState game;  // With its own lists
    LabRandomState random = {};
    Observer observer;
    MachineView machine;
    LabSession session;
    Timeline timeline;  // Its history, keyframes, newest frame, tally and last breakpoint hit
};

struct TwinRun {
    bool on = false;
    ParkedRun other;      // The future that is not live
    char liveName = 'B';  // The futures' names: A is the one that was there, B the changed one
    char otherName = 'A';
    int64_t forkedAt = 0;      // The frame both futures left from
    TwinChange change;         // What B changed there
    int64_t compared = 0;      // Frames 1 to this of both histories compared so far
    int64_t firstDiffers = 0;  // The first of them whose worlds' checksums differ; 0 while none does
    // The machine's decisions compared (study/compare.h): each future's frames fed once, in order, from the
    // fork on, or from the frame an input in the past cut one of them at
    Comparison decisions;
    int64_t decisionsFrom = 0;
    int64_t fed[kCompareSides] = {};  // The last frame of A and of B fed to it
    std::string report;               // Its report as last made, and the frames fed then
    int64_t reportFed = -1;
    std::string refused;   // Why the last fork, switch or save was not made, or ""
    std::string saved[2];  // The last recordings saved: A's, then B's
};

extern TwinRun twin;

// Forks the live run at its frame (also in its past): the run as it was goes on as A, and the live run
// becomes B, the same world with `change` applied before its next frame; the changes made next (rules,
// inputs) apply to B only. A twin run that stood already is dropped. False, nothing changed and the reason
// in twin.refused, when the change is not one the rules accept or an intervention the world refuses (as the
// hand panel is told why), when the run ended at the crowd ceiling, or when the future that would be dropped
// writes the lab's files.
bool ForkTwin(const TwinChange& change);

// The other future becomes the live one, the live one the other.
void SwitchTwin();

// Drops the other future; false (twin.refused says why) when it writes the lab's files.
bool DropTwin();

// One frame of both futures: the live one as TimelineFrame plays it (drawn, its breakpoints tested), then
// the other one's same frame, drawn nothing. A frame new to one future that the other has already played
// takes the rate the other played it at, so both play every frame at one rate. Then the two histories are
// compared. Without a twin run, TimelineFrame.
FrameResult TwinFrame(const FrameDrawing& drawing, bool* stopped = nullptr);

// Both futures to `frame`, as GoToFrame takes one there; the other one plays new frames to reach it when
// its history ends before (at the live one's rates). False when either could not get there.
bool TwinGoToFrame(int64_t frame);

// Runs `fn` with the other future in the lab's globals and the live one parked, then puts them back: the
// window draws the other future's field as it draws the live one's.
void WithOtherRun(void (*fn)());

// The other future's world, observer and session, for the panels and the faint field.
inline const ParkedRun& OtherRun() {
    return twin.other;
}

// Saves both futures as recordings, each up to its newest frame, as DIR/twin-N-A.rec and DIR/twin-N-B.rec
// with the first N that names two new files (no file is overwritten); each is read back and checked frame
// by frame against the history it was written from. The paths into twin.saved; false, with the reason in
// twin.refused and nothing left behind, when one could not be written or did not read back the same.
bool SaveTwinRecordings(const char* dir);

// The first frame whose worlds differ, into `text`: "frame 131 differs (A 1f.., B 9c..)", or "no frame
// differs in the 240 compared".
int TwinDivergenceText(char* text, size_t size);

// The comparison engine's report on the two futures since twin.decisionsFrom, for a person: where the worlds
// part, the first decision that differs with both sides' value, bound and margin, and the state changes that
// differ so far. Made again only when a future has played a frame further.
const std::string& TwinReport();

// At the end of the lab: the other future's outputs finished as FinishLab finishes the live one's (when the
// lab's files went with it). False when one could not be written in full.
bool FinishTwin();
