// record.h -- recorded games: every input with the frame it applied to, the rate each frame used and the
// seed, in a small text file that the lab writes with --record and plays back with --replay.
//
// The format, version 1. One item per line, words separated by spaces; blank lines and lines starting
// with '#' are ignored.
//
//   tavrel-lab record 1                 the first line: the format and its version
//   seed S                              the random seed, 0 to 4294967295; before any input or frame
//   i N COMMAND [PX PY]                 an input, applied between frames, before frame N
//   f N FPS CHECKSUM                    frame N ran at FPS frames per second (the rate its per-second rules
//                                       divided by) and left the world with CHECKSUM (16 hex digits)
//   end N                               the last line: the recording holds frames 1 to N
//
// Frames are numbered from 1 and follow one another; an input names the frame that comes next. The
// commands name the game's inputs (behaviour/commands.h): PressLeft PX PY (the left button at a pixel of
// the 640 x 640 field), PressRight (the right button), ReleaseButton (any button's release), DragTo PX PY
// (any pixel: a drag goes on outside the window), TogglePause (Enter), StartNewGame (Space) and
// DebugLines PX PY (F3, which draws a random number, so it is part of the game).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "behaviour/commands.h"

// The recording's names for the game's inputs: a recorded input is one of these seven, and ReadRecording
// gives each back as the game's input it names (a release as the left button's, as any button's release
// does the same). CommandName is null for an input that the game ignores, which is never recorded.
constexpr int kCommandCount = 7;
const char* CommandName(const GameInput& input);
const char* CommandNameAt(int command);  // 0 to kCommandCount - 1, in the order the format lists them

struct RecordedFrame {
    int32_t fps = 0;
    uint64_t checksum = 0;
    uint32_t firstInput = 0;  // Its inputs: inputs[firstInput] onward, inputCount of them
    uint32_t inputCount = 0;
};

struct Recording {
    uint32_t seed = 0;
    std::vector<GameInput> inputs;
    std::vector<RecordedFrame> frames;  // frames[0] is frame 1
};

// Reads a whole recording; false, with "NAME:LINE: reason" in `error`, when anything in it is malformed,
// from another version or impossible. Nothing is kept of a file that fails.
bool ReadRecording(const char* path, Recording* recording, std::string* error);
bool ParseRecording(const std::string& text, const char* name, Recording* recording, std::string* error);

// Writing one as a game goes. The file is kept open; Finish writes the end line and closes it.
struct RecordWriter {
    FILE* file = nullptr;
    bool flushEachFrame = false;  // In the window: a file that another program reads while the lab runs
};

bool StartRecord(RecordWriter* writer, FILE* file, uint32_t seed);
// Writes an input that has a name; one the game ignores changes nothing and is left out.
void RecordInput(RecordWriter* writer, int64_t frame, const GameInput& input);
void RecordFrame(RecordWriter* writer, int64_t frame, int32_t fps, uint64_t checksum);
// False when the file could not be written in full.
bool FinishRecord(RecordWriter* writer, int64_t frames);
