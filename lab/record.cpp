// record.cpp -- reading and writing recorded games. A recording is read whole and checked line by line
// before anything plays, so a bad file never plays half a game.
#include "lab/record.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/window.h"

namespace {

// Exactly two words with one space between them: ParseRecording joins the first two words of a
// line with a space and compares the result with this text.
constexpr const char* kHeader = "tavrel-lab record";
constexpr int kVersion = 1;
constexpr int32_t kMaxFps = 1000000;        // frames per second; the meter could never measure more
constexpr int64_t kMaxFrames = 1000000000;  // a recording longer than this is not one the lab wrote
constexpr int32_t kPixelLimit = 32767;      // X reports pointer positions in 16 bits
// Counted after a trailing carriage return is dropped, so both kinds of line ending get the same
// limit.
constexpr size_t kMaxLine = 200;

// Each row serves both ways: CommandOf looks up the name to write for an input, and FindCommand
// the input that a name stands for.
struct CommandInfo {
    const char* name;
    GameInput input;  // The game's input it names; the pixel comes from the line when it takes one
    bool takesPixel;
    bool inField;  // The pixel must lie in the field: a press outside the window never reaches the game
};

// CommandNameAt indexes this table by position, so the order of the rows matters to its callers.
// The zero pixels are placeholders: ParseRecording copies a row's input and fills in the pixel for
// the rows that take one.
constexpr CommandInfo kCommands[] = {
    {"PressLeft", PressInput(BUTTON_LEFT, 0, 0), true, true},
    {"PressRight", PressInput(BUTTON_RIGHT, 0, 0), false, false},
    {"ReleaseButton", ReleaseInput(BUTTON_LEFT), false, false},
    {"DragTo", DragInput(0, 0), true, false},
    {"TogglePause", KeyInput(KEY_ENTER), false, false},
    {"StartNewGame", KeyInput(KEY_SPACE), false, false},
    {"DebugLines", KeyInput(KEY_F3), true, true},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == kCommandCount, "one row per command");

// The row naming an input: a release or a drag whatever the button, a key or a press by its own.
const CommandInfo* CommandOf(const GameInput& input) {
    for (const CommandInfo& info : kCommands) {
        // A release of the right button therefore finds the ReleaseButton row and reads back as
        // the left button's release, while a press must match its button to tell PressLeft from
        // PressRight.
        bool anyControl = input.kind == INPUT_RELEASE || input.kind == INPUT_DRAG;
        if (info.input.kind == input.kind && (anyControl || info.input.control == input.control)) {
            return &info;
        }
    }
    return nullptr;
}

// Splits a line at spaces and tabs.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    // Extraction skips runs of whitespace, so no word is ever empty and a blank line gives an
    // empty list.
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// A whole decimal integer within [low, high], nothing before or after it.
bool Integer(const std::string& word, int64_t low, int64_t high, int64_t* value) {
    // An empty word must be refused here: strtoll would stop where it began, which is also the
    // word's end, and it would pass as 0. Twenty characters hold the longest 64-bit value, 19
    // digits and a minus sign.
    if (word.empty() || word.size() > 20) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(word.c_str(), &end, 10);
    // The end pointer catches trailing text: "12x" stops at the x, one short of the word's end.
    // Twenty nines pass the length check but overflow, which errno reports.
    if (errno != 0 || end != word.c_str() + word.size() || parsed < low || parsed > high) {
        return false;
    }
    // strtoll takes leading spaces and a plus sign; a recording has neither
    if (word[0] == '+' || word[0] == ' ') {
        return false;
    }
    *value = parsed;
    return true;
}

bool Checksum(const std::string& word, uint64_t* value) {
    // Sixteen hex digits are exactly 64 bits, so the shifts below push no digit out. RecordFrame
    // pads with zeros to this width.
    if (word.size() != 16) {
        return false;
    }
    uint64_t sum = 0;
    for (char c : word) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return false;
        }
        // Each digit moves the earlier ones up four bits: a word ending in "1f" after zeros gives
        // 1, then 1 * 16 + 15 = 31.
        sum = sum << 4 | static_cast<uint64_t>(digit);
    }
    *value = sum;
    return true;
}

const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& info : kCommands) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace

const char* CommandName(const GameInput& input) {
    const CommandInfo* info = CommandOf(input);
    return info != nullptr ? info->name : nullptr;
}

const char* CommandNameAt(int command) {
    return command >= 0 && command < kCommandCount ? kCommands[command].name : "?";
}

bool ParseRecording(const std::string& text, const char* name, Recording* recording, std::string* error) {
    // The result is built here and moved to the caller's recording after the last check, so a
    // failure leaves that one untouched.
    Recording read;
    bool seenHeader = false;
    bool seenSeed = false;
    bool seenEnd = false;
    int lineNumber = 0;
    std::istringstream in(text);
    std::string line;
    // Captures by reference, so the message carries the number of the line being read when it is
    // called. It returns false so that a check can fail in one statement.
    auto fail = [&](const std::string& reason) {
        *error = std::string(name) + ":" + std::to_string(lineNumber) + ": " + reason;
        return false;
    };
    while (std::getline(in, line)) {
        lineNumber++;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > kMaxLine) {
            return fail("line longer than " + std::to_string(kMaxLine) + " characters");
        }
        if (line.find('\0') != std::string::npos) {
            return fail("a NUL byte: not a text recording");
        }
        std::vector<std::string> words = Words(line);
        if (!seenHeader) {
            // The header is the very first line, comments and all, so any other file is turned away at once
            if (words.size() == 3 && words[0] + " " + words[1] == kHeader) {
                int64_t version = 0;
                if (!Integer(words[2], 0, INT32_MAX, &version)) {
                    return fail("format version '" + words[2] + "' is not a number");
                }
                if (version != kVersion) {
                    return fail("format version " + words[2] + "; this lab reads version " +
                                std::to_string(kVersion));
                }
                seenHeader = true;
                continue;
            }
            return fail("not a lab recording: the first line must be '" + std::string(kHeader) + " " +
                        std::to_string(kVersion) + "'");
        }
        // This stands before the check for the end line, so blank lines and comments may still
        // follow it. The empty test must come first, as words[0] does not exist on a blank line.
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        if (seenEnd) {
            return fail("'" + words[0] + "' after the end line");
        }
        const std::string& kind = words[0];
        // Input and frame lines must both name this number: after two frame lines, only 3 is
        // accepted, so a missing or repeated frame is found at once.
        int64_t nextFrame = static_cast<int64_t>(read.frames.size()) + 1;
        if (kind == "seed") {
            int64_t seed = 0;
            if (seenSeed) {
                return fail("a second seed");
            }
            if (words.size() != 2 || !Integer(words[1], 0, UINT32_MAX, &seed)) {
                return fail("the seed must be one number from 0 to 4294967295");
            }
            if (!read.frames.empty() || !read.inputs.empty()) {
                return fail("the seed comes after inputs or frames");
            }
            read.seed = static_cast<uint32_t>(seed);
            seenSeed = true;
        } else if (kind == "i") {
            int64_t frame = 0;
            if (!seenSeed) {
                return fail("an input before the seed");
            }
            // Three words are the least an input has; the exact count depends on the command and
            // is checked once its row is known.
            if (words.size() < 3 || !Integer(words[1], 1, kMaxFrames, &frame)) {
                return fail("an input is 'i FRAME COMMAND [PX PY]'");
            }
            if (frame != nextFrame) {
                return fail("an input for frame " + words[1] + " where the next frame is " +
                            std::to_string(nextFrame));
            }
            const CommandInfo* info = FindCommand(words[2]);
            if (info == nullptr) {
                return fail("unknown command '" + words[2] + "'");
            }
            GameInput input = info->input;
            if (info->takesPixel) {
                int64_t px = 0;
                int64_t py = 0;
                // Negative pixels are allowed at this point because a drag may leave the window:
                // DragTo -12 5 is accepted, while PressLeft -12 5 fails the field check below.
                if (words.size() != 5 || !Integer(words[3], -kPixelLimit, kPixelLimit, &px) ||
                    !Integer(words[4], -kPixelLimit, kPixelLimit, &py)) {
                    return fail(std::string(info->name) + " takes a pixel: two whole numbers within +-" +
                                std::to_string(kPixelLimit));
                }
                if (info->inField && (px < 0 || py < 0 || px >= kWindowSide || py >= kWindowSide)) {
                    return fail(std::string(info->name) + " at pixel (" + words[3] + ", " + words[4] +
                                "), outside the 640 x 640 field, where no press reaches the game");
                }
                input.px = static_cast<int32_t>(px);
                input.py = static_cast<int32_t>(py);
            } else if (words.size() != 3) {
                return fail(std::string(info->name) + " takes nothing after it");
            }
            // Frames index the inputs with 32-bit numbers; this bound keeps the casts to uint32_t
            // below from losing anything.
            if (read.inputs.size() >= UINT32_MAX) {
                return fail("too many inputs");
            }
            read.inputs.push_back(input);
        } else if (kind == "f") {
            int64_t frame = 0;
            int64_t fps = 0;
            uint64_t checksum = 0;
            if (!seenSeed) {
                return fail("a frame before the seed");
            }
            if (words.size() != 4 || !Integer(words[1], 1, kMaxFrames, &frame)) {
                return fail("a frame is 'f FRAME FPS CHECKSUM'");
            }
            if (frame != nextFrame) {
                return fail("frame " + words[1] + " where frame " + std::to_string(nextFrame) +
                            " comes next");
            }
            // Zero is refused because the per-second rules divide by the rate.
            if (!Integer(words[2], 1, kMaxFps, &fps)) {
                return fail("frame rate '" + words[2] + "': a whole number of frames per second from 1 to " +
                            std::to_string(kMaxFps));
            }
            if (!Checksum(words[3], &checksum)) {
                return fail("checksum '" + words[3] + "': 16 lower-case hex digits");
            }
            RecordedFrame recorded;
            recorded.fps = static_cast<int32_t>(fps);
            recorded.checksum = checksum;
            // The inputs since the previous frame line are this frame's
            uint32_t taken = 0;
            // With two inputs before frame 1 and one before frame 2, frame 1 gets firstInput 0 and
            // inputCount 2; frame 2 then takes from 0 + 2 = 2 and counts 3 - 2 = 1. A frame
            // without inputs gets a count of 0.
            if (!read.frames.empty()) {
                taken = read.frames.back().firstInput + read.frames.back().inputCount;
            }
            recorded.firstInput = taken;
            recorded.inputCount = static_cast<uint32_t>(read.inputs.size()) - taken;
            read.frames.push_back(recorded);
        } else if (kind == "end") {
            int64_t frames = 0;
            if (words.size() != 2 || !Integer(words[1], 0, kMaxFrames, &frames)) {
                return fail("the end line is 'end FRAMES'");
            }
            if (frames != static_cast<int64_t>(read.frames.size())) {
                return fail("the end line says " + words[1] + " frames; the recording holds " +
                            std::to_string(read.frames.size()));
            }
            // The ranges of the frames join without gaps, so the end of the last one is the number
            // of inputs that some frame applies.
            uint32_t used =
                read.frames.empty() ? 0 : read.frames.back().firstInput + read.frames.back().inputCount;
            if (used != read.inputs.size()) {
                return fail("inputs after the last frame, which no frame applies");
            }
            seenEnd = true;
        } else {
            return fail("unknown line '" + kind + "': expected seed, i, f or end");
        }
    }
    if (!seenHeader) {
        return fail("empty file: not a lab recording");
    }
    // FinishRecord writes the end line, so a recording whose writer stopped early is refused here
    // even if every line in it is well formed.
    if (!seenEnd) {
        return fail("the file stops after frame " + std::to_string(read.frames.size()) +
                    " without its end line: cut short");
    }
    *recording = std::move(read);
    return true;
}

bool ReadRecording(const char* path, Recording* recording, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string(path) + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    std::stringstream text;
    // An empty file leaves the text empty, and ParseRecording then gives the reason.
    text << in.rdbuf();
    if (in.bad()) {
        *error = std::string(path) + ": cannot be read";
        return false;
    }
    return ParseRecording(text.str(), path, recording, error);
}

bool StartRecord(RecordWriter* writer, FILE* file, uint32_t seed) {
    // The writer holds the file from here on, even when this returns false, and FinishRecord
    // closes it.
    writer->file = file;
    std::fprintf(file, "%s %d\n", kHeader, kVersion);
    std::fprintf(file,
                 "# Tavrel FSM Demo lab: inputs 'i FRAME COMMAND [PX PY]' come before the frame they\n");
    std::fprintf(file, "# apply to; frames 'f FRAME FPS CHECKSUM' give the rate and the world after it\n");
    std::fprintf(file, "seed %" PRIu32 "\n", seed);
    // Output is buffered, so true means no error so far; a full disk may show only at a later
    // flush or at the close.
    return std::ferror(file) == 0;
}

void RecordInput(RecordWriter* writer, int64_t frame, const GameInput& input) {
    const CommandInfo* info = CommandOf(input);
    // A null file means nothing is being recorded, so the call does nothing.
    if (writer->file == nullptr || info == nullptr) {
        return;
    }
    // The pixel is written for just the commands whose lines ParseRecording expects to have five
    // words; the others must have three.
    if (info->takesPixel) {
        std::fprintf(writer->file, "i %" PRId64 " %s %d %d\n", frame, info->name, input.px, input.py);
    } else {
        std::fprintf(writer->file, "i %" PRId64 " %s\n", frame, info->name);
    }
}

void RecordFrame(RecordWriter* writer, int64_t frame, int32_t fps, uint64_t checksum) {
    if (writer->file == nullptr) {
        return;
    }
    // The zero padding is required: a checksum of 1f without it would be two digits, and Checksum
    // accepts only sixteen.
    std::fprintf(writer->file, "f %" PRId64 " %d %016" PRIx64 "\n", frame, fps, checksum);
    if (writer->flushEachFrame) {
        std::fflush(writer->file);
    }
}

// The count must equal the number of frame lines written, or ParseRecording refuses the file.
bool FinishRecord(RecordWriter* writer, int64_t frames) {
    if (writer->file == nullptr) {
        return true;
    }
    std::fprintf(writer->file, "end %" PRId64 "\n", frames);
    // Read before the close, after which the stream may no longer be used.
    bool written = std::ferror(writer->file) == 0;
    // fclose stands first so that it runs even after an earlier error; it also writes out what is
    // still buffered, which can itself fail.
    written = std::fclose(writer->file) == 0 && written;
    // Later calls to record then do nothing, and a second finish returns true without closing the
    // file twice.
    writer->file = nullptr;
    return written;
}
