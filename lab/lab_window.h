// lab_window.h -- the lab in a window: the game's field with the annotations over it and the panel beside
// it, the time controls, and the game's own mouse and keys in the field.
#pragma once

#include <string>

#include "lab/annotations.h"
#include "lab/layout.h"
#include "lab/options.h"
#include "study/record.h"
#include "study/timeline.h"
#include "study/twin.h"

// What the window shows and how its time runs.
struct LabView {
    AnnotationSwitches show;
    TimeControl time;    // Run, stop, the frames the step buttons owe, the pace, the meter's clock
    int stepCount = 10;  // N of "N frames"
    float speed = 1.0f;  // At a fixed rate: frames shown per second of real time, as a share of it
    bool asFastAsItGoes = false;
    int32_t inspected = -1;     // The mosquito selected, by id
    int64_t inspectedGame = 0;  // ... in the observer's game of that number
    int32_t scrolledTo = -1;    // The selected one whose read-out the sections last scrolled to
    bool followLog = true;
    int logKind = 0;               // The log's filter: 0 every kind, else one kind (LogKinds in the panel)
    bool logSelectedOnly = false;  // ... and only the selected mosquito's events
    bool fieldPress[8] = {};       // Buttons pressed in the field, whose releases the game gets too
    int64_t secondFrom = 0;        // Frames played per second of real time: since this time ...
    int64_t playedInSecond = 0;    // ... this many, and in the last whole second
    int64_t playedPerSecond = 0;
    bool turnedAway = false;     // The last input waited for the newest frame
    std::string ruleRefused;     // Why the rules panel's last change was not made, or ""
    TwinChange forkChange;       // What the Fork control changes in the new future
    bool showTwin = true;        // The other future drawn faintly over the field
    std::string twinsDir = ".";  // Where Save both writes
    // The field's left click: the game's, or once an intervention at its pixel (the panel arms it)
    enum FieldMode { FIELD_GAME, FIELD_ADD, FIELD_AGENT } fieldMode = FIELD_GAME;
    std::string handRefused;  // Why the last intervention was not made, or ""
    Box selectedBox = {};     // The pinned box of the selected mosquito, or nothing (width 0) unpinned
    // Back to when it began: the row of its state, the margin and the count (in `sinceCountState`, 0 every
    // mosquito) looked for, and what the last look found
    int sinceRow = 0;
    float sinceMargin = 0.0f;
    int sinceCountState = 0;
    int sinceCount = 10;
    std::string sinceSaid;
    int tourStep = -1;  // The first tour's step shown (lab/tour.h), or -1
};

extern LabView view;

// An intervention made in the window (the panel's buttons, a click in an armed field), through the timeline:
// in the past it forks a new future; one turned away says why under the buttons.
void InterveneByHand(const Intervention& intervention);

// Time stops wherever it stood, the meter's clock with it, as the panel's stop control does.
void StopLabTime();

// Opens the window, the panel toolkit and the game's pictures, and starts the run; the world is the one of
// `seed` (or the replay's). Outputs must already be open.
void OpenLabWindow(int* argc, char** argv, const LabOptions& options, const Recording* replay);

// One pass of the window: the panel, then a frame of the game (or the world as it stands), the annotations
// and the panel drawn over them, then the swap. The display callback; a probe may call it in a loop.
void LabDisplay();

// Opens the window and runs until Esc or the window is closed; finishes the outputs and exits.
[[noreturn]] void RunLabWindow(int* argc, char** argv, const LabOptions& options, const Recording* replay);
