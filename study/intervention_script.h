// intervention_script.h -- the interventions of a headless run, from a small text file (tavrel-lab
// --interventions FILE): one a line, each with the frame it comes before, applied through the lab's session
// so that the run's recording keeps them and replays bit for bit.
//
// The format. One line per intervention, words separated by spaces; a '#' starts a comment to the end of its
// line, blank lines are ignored, and the lines go in the order of their frames.
//
//   FRAME force ID STATE         mosquito #ID into wander, attack, flee or lay
//   FRAME remove ID              mosquito #ID out of the game
//   FRAME add PX PY              a new mosquito at pixel (PX, PY) of the field, 0 to 639 each way
//   FRAME agent PX PY            the agent put down at pixel (PX, PY)
//   FRAME input COMMAND [PX PY]  an input inserted, as a recording's input line names it (PressLeft 320 200,
//                                TogglePause, StartNewGame, ...)
//   FRAME skip                   the scripted player's inputs before that frame are skipped
//
// FRAME is 1 to the longest run; each line applies between frames FRAME - 1 and FRAME, the script's lines of
// one frame in their order, then the player's turn (which sees the world as they left it). Ids and the rules
// of the interventions are study/interventions.h's. A file holds at most kMostScriptLines lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "behaviour/commands.h"
#include "study/intervention_words.h"
#include "study/lab_files.h"
#include "study/players.h"

enum ScriptAction : uint8_t {
    SCRIPT_INTERVENE,
    SCRIPT_INPUT,
    SCRIPT_SKIP,
};

struct ScriptLine {
    int64_t frame = 0;
    int64_t line = 0;  // Its line in the file
    ScriptAction action = SCRIPT_INTERVENE;
    Intervention intervention;
    GameInput input;
};

struct InterventionScript {
    std::string name;
    std::vector<ScriptLine> lines;  // In frame order
    size_t next = 0;                // The first line not yet applied
};

// Reads a whole script from a regular file, with its identity; false with "FILE:LINE: reason" for anything
// malformed, out of order or out of bounds. Nothing is kept of a file that fails.
bool ReadInterventionScript(const char* path, InterventionScript* script, std::string* error,
                            FileIdentity* identity = nullptr);
bool ParseInterventionScript(const std::string& text, const char* name, InterventionScript* script,
                             std::string* error);

// The turn before the next frame: the script's lines for it, then the player's turn unless a line skips
// it. False, with "FILE:LINE: before frame N: reason", when a line cannot apply to the world as it stands.
bool ScriptTurn(InterventionScript* script, Player* player, std::string* error);

// The last frame a line names, 0 for a script without lines.
int64_t LastScriptFrame(const InterventionScript& script);
