// machine_view.h -- the mosquito machine as the lab's window and the web page draw it: the four states as
// nodes with the count in each, the machine's rows as edges with their traffic in the last second of game
// time and in the whole game, the last edge taken, and for one mosquito its state, its last transitions, the
// row it took each frame and why each way out of its state held or did not. GL-free; everything in it comes
// from kMosquitoRows, the observer's reports and the rules in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "behaviour/mosquito_rows.h"
#include "study/observer.h"
#include "world/rules.h"

// One row of the machine on the diagram. A row whose ends differ is an edge from node to node, counted in
// the updates that changed state by it; a row that keeps the state (from == to) is listed under its node,
// counted in the updates in which it held.
struct MachineEdge {
    int64_t lastSecond = 0;  // In the frames that ended within the last second of game time
    int64_t game = 0;        // Since the game began
    int64_t lastFrame = 0;   // The frame it was last counted in; 0 for never
};

// A frame's counts, kept while it is within the last second of game time.
struct FrameTraffic {
    double endSeconds = 0.0;  // The game's clock when the frame ended
    int32_t counts[kMosquitoRowCount] = {};
};

constexpr int kRowsFollowed = 12;  // Frames of the selected mosquito's rows kept

// The row one mosquito's update took in a frame.
struct FrameRow {
    int64_t frame = 0;
    int16_t from = 0, to = 0;
    MosquitoRowId row = ROW_NONE;
};

struct MachineView {
    int64_t games = -1;  // The observer's game it follows; another one starts every count afresh
    int64_t frame = 0;   // The last frame followed, and the game's clock after it
    double seconds = 0.0;
    int32_t counts[kStates] = {};  // Mosquitoes in each state now, at index state - 1
    MachineEdge edges[kMosquitoRowCount];
    // The last state change of all, by list order within its frame: its row, mosquito, frame and game time
    MosquitoRowId last = ROW_NONE;
    int32_t lastBy = -1;
    int64_t lastFrame = 0;
    double lastSeconds = 0.0;

    // The selected mosquito, by the observer's id, and the rows its last updates took, a ring
    int32_t followed = -1;
    FrameRow followedRows[kRowsFollowed];
    int32_t followedCount = 0;

    // The frames of the last second, a ring grown as the frame rate asks; and the held counts of the frame
    // before, from which a frame's own are taken
    std::vector<FrameTraffic> window;
    size_t windowFirst = 0, windowSize = 0;
    int64_t heldBefore[kMosquitoRowCount] = {};
};

extern MachineView machineView;

// Whether a row changes the state: an edge between two nodes, or a row listed under its node.
inline bool RowChangesState(MosquitoRowId row) {
    return kMosquitoRows[row].from != kMosquitoRows[row].to;
}

// After each observed frame: the counts, the edges' traffic, the last edge, and the rows of the followed
// mosquito. `frame` and `gameSeconds` are the lab's after the frame.
void FollowMachine(int64_t frame, double gameSeconds);

// The mosquito whose rows are kept frame by frame (an observer id, or -1); another one starts afresh.
void FollowMosquito(int32_t id);

// Every count back to nothing, as before a game's first frame.
void ResetMachineView();

// The diagram's layout, for the lab's panel and the page alike: pixels from the diagram's top left, in a
// diagram `width` wide and kDiagramHeight high.
constexpr float kDiagramHeight = 190.0f;
constexpr float kNodeHalfWidth = 46.0f;  // A state's box
constexpr float kNodeHalfHeight = 17.0f;
constexpr float kParallelGap = 30.0f;  // Between edges joining the same two states
// The shares of an edge's way between which the tags of edges joining the same two states are spread
constexpr float kTagsFrom = 0.3f;
constexpr float kTagsTo = 0.7f;

struct DiagramPoint {
    float x, y;
};

// The centre of a state's box.
DiagramPoint NodeCentre(int16_t state, float width);

// A row that changes the state as an arrow from its box to the other's, with the point its tag stands at.
// Edges between the same two states stand side by side, in row order, their tags at different heights along
// them so that they do not cover each other.
struct DiagramEdge {
    DiagramPoint from, to, tag;
};
DiagramEdge EdgeGeometry(MosquitoRowId row, float width);

// One way out of a state for a person: the row, its values and their margin, and the words.
struct WhyLine {
    MosquitoRowId row = ROW_NONE;
    bool tested = false, held = false;
    bool off = false;  // Switched off by the rules: it never fires, and no margin is told
    float value = 0.0f, bound = 0.0f;
    float margin = 0.0f;  // value - bound
    char text[400] = "";
};

// The row's line for a report by `rules`: "attack if the agent is within 0.40: it is 0.52 away, 0.12 too
// far"; a row the update did not reach says so, with what it would have compared; a row switched off says
// "switched off" and the value alone.
WhyLine ExplainRow(const MosquitoReport& report, MosquitoRowId row, const Rules& rules);

constexpr int kTransitionsTraced = 4;  // The selected mosquito's last state changes shown on the diagram

constexpr int kReadoutFields = 5;  // The read-out's lines of a mosquito's fields, at most

// What the diagram and the read-out show of one mosquito.
struct MosquitoMachine {
    bool found = false;  // Alive and followed in this game
    int32_t id = -1;
    int16_t state = 0;              // Now
    bool reported = false;          // Its update in the last frame is known; the rest needs it
    MosquitoRowId took = ROW_NONE;  // The row its last update took, or ROW_NONE when none held
    int lines = 0;                  // The ways out of the state its last update began in
    WhyLine why[kMosquitoRowCount];
    // Its last state changes, newest first, from the event log (the rows that made them)
    int traced = 0;
    LabEvent transitions[kTransitionsTraced];
    char agentText[120] = "";  // The distance to the agent, with its unit and the rules' radii
    char stepText[200] = "";   // The step after the cap, with the cap, its unit and the step before it
    // Its fields as the lab's read-out says them: its birth, then where it is and heads, its target and
    // life, its timers, its puddle, its last step as pull and push (the last two when it has them)
    char bornText[64] = "";
    int fieldLines = 0;
    char fields[kReadoutFields][160] = {};
    // Its states so far, latest first, as many as the observer keeps
    int states = 0;
    StateChange history[kHistory] = {};
};

MosquitoMachine ExplainMosquito(int32_t id, const Rules& rules);
