// record.h -- recorded games: every input with the frame it applied to, the rate each frame used and the
// seed, in a small text file that the lab writes with --record and plays back with --replay.
//
// The format, version 3. One item per line, words separated by spaces; blank lines and lines starting
// with '#' are ignored.
//
//   tavrel-lab record 3                 the first line: the format and its version
//   seed S                              the random seed, 0 to 4294967295; before any input or frame
//   rule NAME VALUE                     a rule the game began by, where it is not the game's own; after the
//                                       seed, before any input or frame, each rule once
//   i N COMMAND [PX PY]                 an input, applied between frames, before frame N
//   r N NAME VALUE                      a rule changed between frames, before frame N: frame N and every
//                                       later one (and every new game) play by it
//   x N WHAT ...                        an intervention, made by hand between frames, before frame N:
//                                       x N force ID STATE, x N remove ID, x N add PX PY, x N agent PX PY
//   f N FPS CHECKSUM                    frame N ran at FPS frames per second (the rate its per-second rules
//                                       divided by) and left the world with CHECKSUM (16 hex digits)
//   end N                               the last line: the recording holds frames 1 to N
//
// Frames are numbered from 1 and follow one another; an input or a rule change names the frame that comes
// next, and those between two frames apply in the order of their lines. Inputs and rule changes after the
// last frame line, before the end line, were made with time stopped just before the session ended; a
// replay that plays every frame applies them after the last, as the session did. The commands name the
// game's inputs (behaviour/commands.h): PressLeft PX PY (the left button at a pixel of the 640 x 640 field),
// PressRight (the right button), ReleaseButton (any button's release), DragTo PX PY (any pixel: a drag goes
// on outside the window), TogglePause (Enter), StartNewGame (Space) and DebugLines PX PY (F3, which draws a
// random number, so it is part of the game, at the pointer's pixel wherever it is). A rule is named by its
// field in world/rules.h, with a value within its bounds, written as the shortest decimal that reads back
// as the very value (study/rule_text.h). Every line ends with a newline; numbers are plain decimals, with no
// sign but '-' and nothing around them.
//
// An intervention (study/interventions.h) names a mosquito by its id in the game being played (the lab's
// "#ID", from 0 in each game, never reused), a state by its name (wander, attack, flee, lay) and a point by a
// pixel of the field, 0 to 639 each way. Those between two frames apply in the order of their lines among the
// inputs and rule changes. One that cannot apply to the replayed world (a hand-edited file) stops the replay
// there, as a divergence does.
//
// Version 3 also adds the switches of the machine's rows (behaviour/mosquito_rows.h) to the rule lines:
//   rule row.NAME off                   a row the game began with switched off; a row not named is on
//   r N row.NAME on|off                 a row switched on or off between frames, before frame N
// Version 2 is version 3 without interventions and switches, version 1 version 2 without rule lines: their
// games were played with every row on (and, in version 1, by the game's own rules), and they still replay.
//
// A file without its end line was cut short (the lab killed, a disk full). It plays up to its last whole
// frame: a last line without its newline counts for nothing, nor do the inputs, rule changes and
// interventions after the last frame line. It must still have its header and its seed. A recording holds at
// most kMostFrames frames, kMostInputs inputs, kMostRuleChanges rule changes and kMostInterventions
// interventions (study/limits.h), and is read a block at a time, never held as text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "behaviour/commands.h"
#include "study/intervention_words.h"
#include "study/lab_files.h"
#include "world/rules.h"

// The recording's names for the game's inputs: a recorded input is one of these seven, and ReadRecording
// gives each back as the game's input it names (a release as the left button's, as any button's release
// does the same). CommandName is null for an input that the game ignores, which is never recorded.
constexpr int kCommandCount = 7;
const char* CommandName(const GameInput& input);
const char* CommandNameAt(int command);  // 0 to kCommandCount - 1, in the order the format lists them
// An input's words as an input line has them after its frame ("PressLeft 320 200", "TogglePause"), `count`
// of them at `words`: the game's input, or false with the reason.
bool ReadCommandWords(const std::string_view* words, int count, GameInput* input, std::string* reason);

struct RecordedFrame {
    int32_t fps = 0;
    uint64_t checksum = 0;
    uint32_t firstInput = 0;  // Its inputs: inputs[firstInput] onward, inputCount of them
    uint32_t inputCount = 0;
};

// A rule changed between frames: before frame `frame`, and before the input `beforeInput` when that is
// one of the frame's (else after its inputs).
struct RecordedRuleChange {
    int64_t frame = 0;
    uint32_t beforeInput = 0;
    uint16_t rule = 0;   // NamedRuleAt(rule): a rule of the record or a row's switch
    double value = 0.0;  // The rule's value, exactly (a float or a count widened)
};

// An intervention made between frames: before frame `frame`, before the input `beforeInput` when that is
// one of the frame's (else after its inputs), and after the first `afterRuleChanges` rule changes.
struct RecordedIntervention {
    int64_t frame = 0;
    uint32_t beforeInput = 0;
    uint32_t afterRuleChanges = 0;
    Intervention what;
};

struct Recording {
    int32_t version = 0;
    uint32_t seed = 0;
    Rules rules;  // The rules the game began by: the game's but for the file's rule lines
    std::vector<GameInput> inputs;
    std::vector<RecordedRuleChange> ruleChanges;      // In the order made
    std::vector<RecordedIntervention> interventions;  // In the order made
    std::vector<RecordedFrame> frames;                // frames[0] is frame 1
    uint32_t inputsAfterLastFrame =
        0;                  // The last inputs, after every frame, that a replay applies at its end
    int64_t cutAtLine = 0;  // 0 for a whole file; else the line where it stops, cut short
};

// Reads a whole recording from a regular file (anything else is turned away unopened: a FIFO would wait, a
// device might never end), with the file's identity when asked; false, with "NAME:LINE: reason" in `error`,
// when anything in it is malformed, from another version or impossible. Nothing is kept of a file that fails.
bool ReadRecording(const char* path, Recording* recording, std::string* error,
                   FileIdentity* identity = nullptr);
bool ParseRecording(const std::string& text, const char* name, Recording* recording, std::string* error);

// Writing one as a game goes. The file is kept open; Finish writes the end line and closes it.
struct RecordWriter {
    FILE* file = nullptr;
    bool flushEachFrame = false;  // In the window: a file that another program reads while the lab runs
    int64_t inputs = 0;           // Inputs written
    int64_t ruleChanges = 0;      // Rule changes written
    int64_t frames = 0;           // The last frame written
    int64_t interventions = 0;    // Interventions written
    bool full = false;  // An input, rule change or intervention came after the most a recording holds, and
                        // was turned away
};

// The header, the seed and the rules the game begins by (those that are not the game's).
bool StartRecord(RecordWriter* writer, FILE* file, uint32_t seed, const Rules& rules);
// Writes an input that has a name; one the game ignores changes nothing and is left out. False, writing
// nothing, when the recording already holds kMostInputs inputs: the input must not apply.
bool RecordInput(RecordWriter* writer, int64_t frame, const GameInput& input);
// Writes that `field` takes its value in `rules` before `frame`. False, writing nothing, when the recording
// already holds kMostRuleChanges changes: the change must not apply.
bool RecordRuleChange(RecordWriter* writer, int64_t frame, const RuleField& field, const Rules& rules);
// Writes an intervention made before `frame`. False, writing nothing, when the recording already holds
// kMostInterventions of them: it must not apply.
bool RecordIntervention(RecordWriter* writer, int64_t frame, const Intervention& intervention);
void RecordFrame(RecordWriter* writer, int64_t frame, int32_t fps, uint64_t checksum);
// The end line, after the last of `frames` frames, or of those written when the file holds more (a window
// that stepped back in time ends where it stands, its newest frames written); false when the file could not
// be written in full.
bool FinishRecord(RecordWriter* writer, int64_t frames);

// A recording held in memory, written whole as RecordWriter writes one as it goes: its first `frames`
// frames, each after the inputs, rule changes and interventions made before it, in their order, then those
// it holds after them up to its `inputs`-th input, `ruleChanges`-th change and `interventions`-th
// intervention (those made with time stopped at the last frame), then the end line; the file is closed.
// False when it could not be written in full.
bool WriteRecording(const Recording& recording, int64_t frames, size_t inputs, size_t ruleChanges,
                    size_t interventions, FILE* file);
