// page_game.h -- the game as the page plays it, through the lab's session: the frame loop the page's entry
// starts, the page's own state that the commands (page_game.cpp) change and the snapshots
// (page_snapshots.cpp) read, and the status words the page's script shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/annotation_shapes.h"
#include "study/machine_view.h"
#include "study/record.h"
#include "study/session.h"
#include "study/time_control.h"
#include "world/rules.h"

// What the game is doing, for the status line
enum PageStatus {
    PAGE_PAUSED,
    PAGE_PLAYING,
    PAGE_GAME_OVER,
    PAGE_VICTORY,
    PAGE_ENDED,  // Esc: the page's loop and input have stopped
};

struct Page {
    TimeControl time;
    bool unpaced = false;  // Frames back to back, one per turn of the browser's loop
    uint32_t seed = 1;     // The game's own: its rand, which nobody seeds
    int32_t fixedFps = 0;  // 0: the rate is measured, as the game measures it
    bool ended = false;    // Esc
    Rules rules;           // What the page's next run starts by, and the link names: the game's own until
                           // the address or the panel changes one
    Recording replay;
    std::string replayName;
    FrameResult replayEnd = FRAME_PLAYED;   // How the replay ended, once it has
    int32_t replayFps = 0;                  // The one rate every frame of the replay ran at, or 0
    bool fieldPress[3] = {};                // The canvas saw this button go down
    std::vector<std::string> addressNames;  // The address's parameters read so far
    int32_t selected = -1;                  // The mosquito selected, by the observer's id, or -1
    int64_t selectedGame = 0;               // ... in the observer's game of that number
    std::vector<AnnotationShape> shapes;    // The annotations, refilled in place each time they are asked for
    std::vector<float> shapeFloats;         // ... and as page_annotations hands them over
    int32_t shapesSelected = -1;            // ... with this mosquito selected
    bool turnedAway = false;                // The last input or rule change waited for the newest frame
    bool redraw = false;                    // Time moved with no frame drawn: the canvas shows another world
    std::string reply;                      // What a function page.js calls returns as text, until the next
};

extern Page page;

// The game saved as a recording, for page.js to offer
constexpr const char* kSavedPath = "/saved.rec";

// The page's status word: game over wins over victory, as the end picture does
PageStatus CurrentStatus();

// The selected mosquito's id, or -1; a selection ends with its game
int32_t SelectedId();
// The selected mosquito as the machine view explains it
MosquitoMachine Selected();

// Takes the page's mouse and keys and sets up the frame loop, paused until page.js starts a game.
void StartPageLoop(bool unpaced);
