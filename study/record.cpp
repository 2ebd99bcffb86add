// record.cpp -- reading and writing recorded games. A recording is streamed line by line and checked whole
// before anything plays, so a bad file never plays half a game; only its parsed frames and inputs are kept,
// never its text.
//
// Index: the commands, one row per input a line names; the reader, one method per kind of line (Header, Seed,
// Input "i", StartRule "rule", RuleChange "r", Frame "f", End) with Line choosing among them and Finish
// judging a file cut short; reading a file or a text through it; the writer, one function per kind of line.
#include "study/record.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <string_view>

#include "app/window.h"
#include "study/limits.h"
#include "study/rule_text.h"
#include "study/text_lines.h"

namespace {

// StartRecord writes this followed by a space and kVersion, three words in all. Header compares
// the first two words with literals of its own, so changing the text here means changing them
// there too, or the reader would refuse what the writer wrote.
constexpr const char* kHeader = "tavrel-lab record";
constexpr int kVersion = 3;  // What the lab writes
// What it still reads: version 1 has no rule lines, 2 no interventions or row switches
constexpr int kOldestVersion = 1;
// Applied on both sides of zero: a drag may lie left of or above the window, so -1 is a valid
// coordinate for it.
constexpr int32_t kPixelLimit = 32767;  // X reports pointer positions in 16 bits
constexpr int kMostWords = 6;           // No line has more than 5; a sixth says there are too many

// --- The commands ----------------------------------------------------------------------------------------

struct CommandInfo {
    // The word as it stands in a recording, matched exactly, case included. Renaming a row makes
    // recordings that hold the former word unreadable.
    const char* name;
    GameInput input;  // The game's input it names; the pixel comes from the line when it takes one
    // Decides both ways of the format: whether the reader demands two numbers after the name and
    // whether the writer prints them.
    bool takesPixel;
    bool inField;  // The pixel must lie in the field: a press outside the window never reaches the game
};

// F3 takes the pointer wherever it is (over the lab's panel, or outside the window) and only prints it
constexpr CommandInfo kCommands[] = {
    {"PressLeft", PressInput(BUTTON_LEFT, 0, 0), true, true},
    {"PressRight", PressInput(BUTTON_RIGHT, 0, 0), false, false},
    {"ReleaseButton", ReleaseInput(BUTTON_LEFT), false, false},
    {"DragTo", DragInput(0, 0), true, false},
    {"TogglePause", KeyInput(KEY_ENTER), false, false},
    {"StartNewGame", KeyInput(KEY_SPACE), false, false},
    {"DebugLines", KeyInput(KEY_F3), true, false},
};
// CommandNameAt checks its index against kCommandCount and then indexes the table, so a shorter
// table would be read past its end.
static_assert(sizeof kCommands / sizeof kCommands[0] == kCommandCount, "one row per command");

// The row naming an input: a release or a drag whatever the button, a key or a press by its own.
const CommandInfo* CommandOf(const GameInput& input) {
    for (const CommandInfo& info : kCommands) {
        // A release matches its row whatever the button, and the row holds the left one: a
        // right-button release is written as "ReleaseButton" and comes back from the reader as a
        // left-button release.
        bool anyControl = input.kind == INPUT_RELEASE || input.kind == INPUT_DRAG;
        if (info.input.kind == input.kind && (anyControl || info.input.control == input.control)) {
            return &info;
        }
    }
    // Null means the format has no word for this input. RecordInput then skips it without counting
    // it.
    return nullptr;
}

using LineWords = Words<kMostWords>;

std::string Text(std::string_view word) {
    return std::string(word);
}

// The strict inverse of the %016 hex print in RecordFrame: exactly 16 digits with leading zeros,
// and upper-case letters refused. The value is written only when the whole word is good.
bool Checksum(std::string_view word, uint64_t* value) {
    if (word.size() != 16) {
        return false;
    }
    uint64_t sum = 0;
    for (char c : word) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return false;
        }
        // Each digit shifts the sum by four bits, so 16 digits fill the 64 bits exactly and none
        // is pushed out. A word ending in "1f" ends with 1 << 4 | 15 = 31 in its low byte.
        sum = sum << 4 | static_cast<uint64_t>(digit);
    }
    *value = sum;
    return true;
}

const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& info : kCommands) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

// --- The reader ------------------------------------------------------------------------------------------

struct Reader {
    // Stands at the head of each message made by Fail, which reads "name:line: reason".
    const char* name;
    // Filled line by line here and moved to the caller's Recording only after Finish has accepted
    // it, so a file refused halfway leaves the caller's object as it was.
    Recording read;
    bool seenHeader = false;
    bool seenSeed = false;
    bool seenEnd = false;
    // Indexed by NamedRuleIndex and used by StartRule alone: a rule may have one starting value,
    // while 'r' lines may change the same rule many times.
    bool ruleGiven[kNamedRuleCount] = {};  // By the rule lines the game began by
    int64_t lineNumber = 0;
    std::string* error;

    // Always returns false, so that a check can set the message and leave in one statement.
    bool Fail(const std::string& reason) {
        *error = std::string(name) + ":" + std::to_string(lineNumber) + ": " + reason;
        return false;
    }

    // The inputs since the last frame line
    uint32_t InputsAfterLastFrame() const {
        // The first input index no frame owns yet. If the last frame has firstInput 3 and
        // inputCount 2, inputs 0 to 4 are taken; with 7 inputs read, 2 are waiting for the next
        // frame line.
        uint32_t used =
            read.frames.empty() ? 0 : read.frames.back().firstInput + read.frames.back().inputCount;
        return static_cast<uint32_t>(read.inputs.size()) - used;
    }

    bool Header(const LineWords& words) {
        // The header is the very first line, comments and all, so any other file is turned away at once
        if (words.count == 3 && words.word[0] == "tavrel-lab" && words.word[1] == "record") {
            int64_t version = 0;
            if (!ParseWhole(words.word[2], 0, INT32_MAX, &version)) {
                return Fail("format version '" + Text(words.word[2]) + "' is not a number");
            }
            if (version < kOldestVersion || version > kVersion) {
                return Fail("format version " + Text(words.word[2]) + "; this lab reads versions " +
                            std::to_string(kOldestVersion) + " to " + std::to_string(kVersion));
            }
            // Kept because Line and RuleWords consult it later to decide which lines and rules
            // this file may contain.
            read.version = static_cast<int32_t>(version);
            seenHeader = true;
            return true;
        }
        return Fail("not a lab recording: the first line must be '" + std::string(kHeader) + " " +
                    std::to_string(kVersion) + "'");
    }

    bool Seed(const LineWords& words) {
        int64_t seed = 0;
        if (seenSeed) {
            return Fail("a second seed");
        }
        if (words.count != 2 || !ParseWhole(words.word[1], 0, kMostSeed, &seed)) {
            return Fail("the seed must be one number from 0 to " + std::to_string(kMostSeed));
        }
        if (!read.frames.empty() || !read.inputs.empty()) {
            return Fail("the seed comes after inputs or frames");
        }
        read.seed = static_cast<uint32_t>(seed);
        seenSeed = true;
        return true;
    }

    bool Input(const LineWords& words) {
        int64_t frame = 0;
        int64_t nextFrame = static_cast<int64_t>(read.frames.size()) + 1;
        if (!seenSeed) {
            return Fail("an input before the seed");
        }
        // Only a minimum is checked here, since the number of words depends on the command and
        // ReadCommandWords counts them. The range goes one past kMostFrames because inputs may
        // follow the last frame of a recording of full length.
        if (words.count < 3 || !ParseWhole(words.word[1], 1, kMostFrames + 1, &frame)) {
            return Fail("an input is 'i FRAME COMMAND [PX PY]'");
        }
        // The number repeats what the position already says: a line belongs to the frame line that
        // follows it. Requiring the two to agree catches lines that were lost or moved, and it
        // keeps the lists in frame order.
        if (frame != nextFrame) {
            return Fail("an input for frame " + Text(words.word[1]) + " where the next frame is " +
                        std::to_string(nextFrame));
        }
        GameInput input;
        std::string reason;
        if (!ReadCommandWords(words.word + 2, words.count - 2, &input, &reason)) {
            return Fail(reason);
        }
        // Tested before the push, so exactly kMostInputs are accepted, the same count at which
        // RecordInput stops writing.
        if (static_cast<int64_t>(read.inputs.size()) >= kMostInputs) {
            return Fail("more than " + std::to_string(kMostInputs) + " inputs, more than the lab records");
        }
        read.inputs.push_back(input);
        return true;
    }

    // A rule named and valued as the rules' table allows; its index and value
    bool RuleWords(std::string_view name, std::string_view value, uint16_t* rule, double* number) {
        std::string reason;
        const RuleField* field = ReadRuleText(Text(name).c_str(), Text(value).c_str(), number, &reason);
        if (field == nullptr) {
            return Fail(reason);
        }
        // The version line alone decides this. A switch named in a version 2 file is refused even
        // though the rules' table knows it.
        if (field->type == RULE_SWITCH && read.version < 3) {
            return Fail("a row switch (" + Text(name) + ") in a version " + std::to_string(read.version) +
                        " recording: switches came with version 3");
        }
        // The value is played as the rule holds it, so that is what must be accepted
        Rules again;
        // Tried on a scratch Rules, so a refused value leaves the recording's own rules alone.
        // StartRule and RuleChange can then take the value through SetTakenRule without a check of
        // their own.
        if (!SetRule(again, *field, *number)) {
            return Fail(Text(name) + "=" + Text(value) + " holds " + ShortestText(*number) +
                        ", which the rule refuses");
        }
        *rule = static_cast<uint16_t>(NamedRuleIndex(*field));
        return true;
    }

    bool StartRule(const LineWords& words) {
        uint16_t rule = 0;
        double value = 0.0;
        if (!seenSeed) {
            return Fail("a rule before the seed");
        }
        if (words.count != 3) {
            return Fail("a rule the game began by is 'rule NAME VALUE'");
        }
        // A starting rule holds for the whole game, so it must come before anything that happens
        // in the game, including an 'r' line that has not been followed by a frame yet.
        if (!read.frames.empty() || !read.inputs.empty() || !read.ruleChanges.empty()) {
            return Fail("the rules the game began by come before its inputs and frames ('r FRAME NAME VALUE' "
                        "changes one later)");
        }
        if (!RuleWords(words.word[1], words.word[2], &rule, &value)) {
            return false;
        }
        // Refused even when both lines give the same value.
        if (ruleGiven[rule]) {
            return Fail("a second value for " + Text(words.word[1]));
        }
        ruleGiven[rule] = true;
        // Applied at once to the rules the game starts by. An 'r' line is only stored in
        // ruleChanges and leaves these rules untouched.
        SetTakenRule(read.rules, NamedRuleAt(rule), value);
        return true;
    }

    bool RuleChange(const LineWords& words) {
        int64_t frame = 0;
        int64_t nextFrame = static_cast<int64_t>(read.frames.size()) + 1;
        RecordedRuleChange change;
        if (!seenSeed) {
            return Fail("a rule change before the seed");
        }
        if (words.count != 4 || !ParseWhole(words.word[1], 1, kMostFrames + 1, &frame)) {
            return Fail("a rule change is 'r FRAME NAME VALUE'");
        }
        if (frame != nextFrame) {
            return Fail("a rule change for frame " + Text(words.word[1]) + " where the next frame is " +
                        std::to_string(nextFrame));
        }
        if (!RuleWords(words.word[2], words.word[3], &change.rule, &change.value)) {
            return false;
        }
        if (static_cast<int64_t>(read.ruleChanges.size()) >= kMostRuleChanges) {
            return Fail("more than " + std::to_string(kMostRuleChanges) +
                        " rule changes, more than the lab records");
        }
        change.frame = frame;
        // The index the next input will get. With 4 inputs read, the change holds 4 and takes
        // effect after input 3 and before input 4; if no further input comes before the frame
        // line, it still comes before that frame.
        change.beforeInput = static_cast<uint32_t>(read.inputs.size());
        read.ruleChanges.push_back(change);
        return true;
    }

    bool InterventionLine(const LineWords& words) {
        int64_t frame = 0;
        int64_t nextFrame = static_cast<int64_t>(read.frames.size()) + 1;
        RecordedIntervention made;
        std::string reason;
        if (!seenSeed) {
            return Fail("an intervention before the seed");
        }
        if (words.count < 3 || !ParseWhole(words.word[1], 1, kMostFrames + 1, &frame)) {
            return Fail("an intervention is 'x FRAME WHAT ...'");
        }
        if (frame != nextFrame) {
            return Fail("an intervention for frame " + Text(words.word[1]) + " where the next frame is " +
                        std::to_string(nextFrame));
        }
        if (!ReadIntervention(words.word + 2, words.count - 2, &made.what, &reason)) {
            return Fail(reason);
        }
        if (static_cast<int64_t>(read.interventions.size()) >= kMostInterventions) {
            return Fail("more than " + std::to_string(kMostInterventions) +
                        " interventions, more than the lab records");
        }
        made.frame = frame;
        made.beforeInput = static_cast<uint32_t>(read.inputs.size());
        // beforeInput alone can't order an intervention against rule changes made between the same
        // two inputs. For the lines r, x, r at the start of a game this is 1, so WriteRecording
        // puts the intervention after the first change and before the second.
        made.afterRuleChanges = static_cast<uint32_t>(read.ruleChanges.size());
        read.interventions.push_back(made);
        return true;
    }

    // The rule changes or interventions after the last frame line
    template <typename Change> size_t AfterLastFrame(const std::vector<Change>& changes) const {
        // Counted from the back and stopped at the first entry of a finished frame. That is enough
        // because each entry had to name the next frame when it was read, so frame numbers never
        // decrease along the list.
        size_t after = 0;
        int64_t frames = static_cast<int64_t>(read.frames.size());
        while (after < changes.size() && changes[changes.size() - 1 - after].frame > frames) {
            after++;
        }
        return after;
    }

    bool Frame(const LineWords& words) {
        int64_t frame = 0;
        int64_t fps = 0;
        uint64_t checksum = 0;
        int64_t nextFrame = static_cast<int64_t>(read.frames.size()) + 1;
        if (!seenSeed) {
            return Fail("a frame before the seed");
        }
        // The range is wide open so that a number beyond kMostFrames gets the message about length
        // below, not the one about the line's form.
        if (words.count != 4 || !ParseWhole(words.word[1], 1, INT64_MAX, &frame)) {
            return Fail("a frame is 'f FRAME FPS CHECKSUM'");
        }
        if (frame != nextFrame) {
            return Fail("frame " + Text(words.word[1]) + " where frame " + std::to_string(nextFrame) +
                        " comes next");
        }
        // The number equals nextFrame by now, so this fails exactly when kMostFrames frames have
        // already been read.
        if (frame > kMostFrames) {
            return Fail("more than " + std::to_string(kMostFrames) +
                        " frames, longer than any run of the lab");
        }
        if (!ParseWhole(words.word[2], 1, kMostRecordedFps, &fps)) {
            return Fail("frame rate '" + Text(words.word[2]) +
                        "': a whole number of frames per second from 1 to " +
                        std::to_string(kMostRecordedFps));
        }
        if (!Checksum(words.word[3], &checksum)) {
            return Fail("checksum '" + Text(words.word[3]) + "': 16 lower-case hex digits");
        }
        RecordedFrame recorded;
        recorded.fps = static_cast<int32_t>(fps);
        recorded.checksum = checksum;
        // The inputs since the previous frame line are this frame's
        recorded.inputCount = InputsAfterLastFrame();
        // With 10 inputs read and 3 of them new, the frame owns inputs 7 to 9. A frame without
        // inputs gets the index where the next one would go.
        recorded.firstInput = static_cast<uint32_t>(read.inputs.size()) - recorded.inputCount;
        // Pushed only once its inputs are counted: InputsAfterLastFrame measures from the last
        // frame in the list, which would otherwise be this one.
        read.frames.push_back(recorded);
        return true;
    }

    bool End(const LineWords& words) {
        int64_t frames = 0;
        if (!seenSeed) {
            return Fail("the end line before the seed: a recording gives its seed first");
        }
        if (words.count != 2 || !ParseWhole(words.word[1], 0, kMostFrames, &frames)) {
            return Fail("the end line is 'end FRAMES'");
        }
        // The end line doubles as a check that no frame line is missing. FinishRecord must
        // therefore write a count that matches the frame lines before it.
        if (frames != static_cast<int64_t>(read.frames.size())) {
            return Fail("the end line says " + Text(words.word[1]) + " frames; the recording holds " +
                        std::to_string(read.frames.size()));
        }
        // Inputs after the last frame were made with time stopped before the session ended
        read.inputsAfterLastFrame = InputsAfterLastFrame();
        // From here on Line accepts nothing but blank lines and comments, and Finish drops
        // nothing.
        seenEnd = true;
        return true;
    }

    bool Line(std::string_view line) {
        // Counted before any check, so that messages number lines from 1 and include blank ones
        // and comments.
        lineNumber++;
        if (line.find('\0') != std::string_view::npos) {
            return Fail("a NUL byte: not a text recording");
        }
        LineWords words = SplitWords<kMostWords>(line);
        // Comes before the test for comments and blank lines, so one of those at the top is judged
        // as a header and refused.
        if (!seenHeader) {
            return Header(words);
        }
        // The count is tested first, because a blank line has no first word to look into. Standing
        // before the seenEnd test, this also lets comments follow the end line.
        if (words.count == 0 || words.word[0][0] == '#') {
            return true;
        }
        if (seenEnd) {
            // Appended rather than concatenated: GCC 12 warns falsely (-Wrestrict) on "'" + string at -O2
            std::string what = Text(words.word[0]);
            what.insert(0, 1, '\'');
            return Fail(what + "' after the end line");
        }
        std::string_view kind = words.word[0];
        if (kind == "seed") {
            return Seed(words);
        }
        if (kind == "i") {
            return Input(words);
        }
        if (kind == "f") {
            return Frame(words);
        }
        if (kind == "end") {
            return End(words);
        }
        // A newer kind of line in an older file falls through to the unknown-line message, which
        // lists the kinds that version has.
        if (read.version >= 2 && kind == "rule") {
            return StartRule(words);
        }
        if (read.version >= 2 && kind == "r") {
            return RuleChange(words);
        }
        if (read.version >= 3 && kind == "x") {
            return InterventionLine(words);
        }
        return Fail("unknown line '" + Text(kind) + "': expected seed, " +
                    (read.version >= 3   ? "rule, i, r, x, f or end"
                     : read.version == 2 ? "rule, i, r, f or end (version 2 has no interventions)"
                                         : "i, f or end (version 1 has no rules)"));
    }

    // A file without its end line was cut short (the lab killed, a disk full): it keeps its whole frames,
    // and the line where it stops is said
    bool Finish() {
        if (!seenHeader) {
            return Fail("empty file: not a lab recording");
        }
        if (!seenSeed) {
            // Moves the message to the line after the last one read, where the seed was still
            // awaited.
            lineNumber++;
            return Fail("the file stops before its seed line: no game to play");
        }
        if (!seenEnd) {
            // These belong to a frame whose line was never read whole, so there is no rate or
            // checksum to play them against. With 12 inputs read and the last frame ending at
            // input 8, the first 9 stay. The next two statements trim the other lists to the same
            // frame.
            read.inputs.resize(read.inputs.size() - InputsAfterLastFrame());
            read.ruleChanges.resize(read.ruleChanges.size() - AfterLastFrame(read.ruleChanges));
            read.interventions.resize(read.interventions.size() - AfterLastFrame(read.interventions));
            // One past the last line counted: after 40 whole lines it is 41. It is set only for a
            // recording without its end line.
            read.cutAtLine = lineNumber + 1;
        }
        return true;
    }
};

bool ReadLines(TextLines* lines, const char* name, Recording* recording, std::string* error) {
    Reader reader;
    reader.name = name;
    reader.error = error;
    // A cut line after the header is skipped and reported as success, so that reading ends
    // normally and Finish can keep the whole frames before it.
    bool read = EachLine(lines, name, &reader.lineNumber, error, [&](LineKind kind, std::string_view line) {
        // A last line without its newline was being written when the file was cut; before the header it
        // is all there is, and is judged as the first line
        return (kind == LINE_CUT && reader.seenHeader) || reader.Line(line);
    });
    // Finish runs only when every line was accepted; otherwise it could replace the message about
    // the bad line with one of its own.
    if (!read || !reader.Finish()) {
        return false;
    }
    *recording = std::move(reader.read);
    return true;
}

}  // namespace

// --- Reading a file or a text ----------------------------------------------------------------------------

const char* CommandName(const GameInput& input) {
    const CommandInfo* info = CommandOf(input);
    return info != nullptr ? info->name : nullptr;
}

const char* CommandNameAt(int command) {
    return command >= 0 && command < kCommandCount ? kCommands[command].name : "?";
}

bool ReadCommandWords(const std::string_view* words, int count, GameInput* input, std::string* reason) {
    // The count is checked before the first word is touched, so an empty command is reported as
    // unknown.
    const CommandInfo* info = count > 0 ? FindCommand(words[0]) : nullptr;
    if (info == nullptr) {
        *reason = "unknown command '" + (count > 0 ? Text(words[0]) : std::string()) + "'";
        return false;
    }
    // Starts from a copy of the table's row, which already holds the kind and the button or key.
    // Only the pixel is filled in, and the caller's input is assigned at the very end, so a
    // failure leaves it unchanged.
    GameInput read = info->input;
    if (info->takesPixel) {
        int64_t px = 0;
        int64_t py = 0;
        if (count != 3 || !ParseWhole(words[1], -kPixelLimit, kPixelLimit, &px) ||
            !ParseWhole(words[2], -kPixelLimit, kPixelLimit, &py)) {
            *reason = std::string(info->name) + " takes a pixel: two whole numbers within +-" +
                      std::to_string(kPixelLimit);
            return false;
        }
        // The sides are half open: in the 640-pixel field, 639 is accepted and 640 is not. Drags
        // and DebugLines skip this test, since they may lie outside.
        if (info->inField && (px < 0 || py < 0 || px >= kWindowSide || py >= kWindowSide)) {
            *reason = std::string(info->name) + " at pixel (" + Text(words[1]) + ", " + Text(words[2]) +
                      "), outside the 640 x 640 field, where no press reaches the game";
            return false;
        }
        read.px = static_cast<int32_t>(px);
        read.py = static_cast<int32_t>(py);
    } else if (count != 1) {
        *reason = std::string(info->name) + " takes nothing after it";
        return false;
    }
    *input = read;
    return true;
}

bool ParseRecording(const std::string& text, const char* name, Recording* recording, std::string* error) {
    TextLines lines;
    // The text takes the place of what would be read from a file, so both sources pass through
    // ReadLines and the same checks.
    lines.pending = text;
    return ReadLines(&lines, name, recording, error);
}

bool ReadRecording(const char* path, Recording* recording, std::string* error, FileIdentity* identity) {
    return ReadTextFile(path, error, identity,
                        [&](TextLines* lines) { return ReadLines(lines, path, recording, error); });
}

// --- The writer ------------------------------------------------------------------------------------------

bool StartRecord(RecordWriter* writer, FILE* file, uint32_t seed, const Rules& rules) {
    // The counters and the full mark start afresh for each recording; flushEachFrame is left as
    // the caller set it.
    writer->file = file;
    writer->inputs = 0;
    writer->ruleChanges = 0;
    writer->frames = 0;
    writer->interventions = 0;
    writer->full = false;
    std::fprintf(file, "%s %d\n", kHeader, kVersion);
    std::fprintf(file,
                 "# Tavrel FSM Demo lab: the rules that are not the game's 'rule NAME VALUE'; inputs\n");
    std::fprintf(file,
                 "# 'i FRAME COMMAND [PX PY]' and rule changes 'r FRAME NAME VALUE' come before the frame\n");
    std::fprintf(
        file,
        "# they apply to, as do interventions 'x FRAME WHAT ...'; frames 'f FRAME FPS CHECKSUM' give\n");
    std::fprintf(file, "# the rate and the world after it\n");
    std::fprintf(file, "seed %" PRIu32 "\n", seed);
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        const RuleField& field = NamedRuleAt(i);
        // Only departures from kGameRules are written, so a game by the standard rules has no rule
        // lines at all.
        if (RuleDiffers(rules, kGameRules, field)) {
            std::fprintf(file, "rule %s %s\n", field.name, RuleValueText(rules, field).c_str());
        }
    }
    // The stream's error mark stays set once a write fails, so one look here covers all the prints
    // above. A full buffer may still fail later, which FinishRecord checks again.
    return std::ferror(file) == 0;
}

bool RecordInput(RecordWriter* writer, int64_t frame, const GameInput& input) {
    const CommandInfo* info = CommandOf(input);
    // True means only that no limit was reached; it is also the answer when no recording is open
    // or the input has no word in the format.
    if (writer->file == nullptr || info == nullptr) {
        return true;
    }
    if (writer->inputs >= kMostInputs) {
        // Marks the recording as full and leaves the file as it is. The input is not written, and
        // false tells the caller so.
        writer->full = true;
        return false;
    }
    writer->inputs++;
    if (info->takesPixel) {
        std::fprintf(writer->file, "i %" PRId64 " %s %d %d\n", frame, info->name, input.px, input.py);
    } else {
        std::fprintf(writer->file, "i %" PRId64 " %s\n", frame, info->name);
    }
    return true;
}

bool RecordRuleChange(RecordWriter* writer, int64_t frame, const RuleField& field, const Rules& rules) {
    if (writer->file == nullptr) {
        return true;
    }
    if (writer->ruleChanges >= kMostRuleChanges) {
        writer->full = true;
        return false;
    }
    writer->ruleChanges++;
    // The value is printed from the rules, not passed in, so the caller must have made the change
    // in them before calling this.
    std::fprintf(writer->file, "r %" PRId64 " %s %s\n", frame, field.name,
                 RuleValueText(rules, field).c_str());
    return true;
}

bool RecordIntervention(RecordWriter* writer, int64_t frame, const Intervention& intervention) {
    if (writer->file == nullptr) {
        return true;
    }
    if (writer->interventions >= kMostInterventions) {
        writer->full = true;
        return false;
    }
    writer->interventions++;
    std::fprintf(writer->file, "x %" PRId64 " %s\n", frame, InterventionWords(intervention).c_str());
    return true;
}

void RecordFrame(RecordWriter* writer, int64_t frame, int32_t fps, uint64_t checksum) {
    if (writer->file == nullptr) {
        return;
    }
    // The padding to 16 digits matters: Checksum refuses a shorter word, and a world whose
    // checksum began with zeros would otherwise be unreadable.
    std::fprintf(writer->file, "f %" PRId64 " %d %016" PRIx64 "\n", frame, fps, checksum);
    writer->frames = frame;
    // Without the flush, frames could still sit in the stream's buffer when the process is killed,
    // and the file would end earlier than the game did.
    if (writer->flushEachFrame) {
        std::fflush(writer->file);
    }
}

bool FinishRecord(RecordWriter* writer, int64_t frames) {
    if (writer->file == nullptr) {
        return true;
    }
    // The larger of the two, so that the end line can't claim fewer frames than were written,
    // which End would refuse. If 120 frames are in the file and the caller says 119, it writes
    // 120.
    std::fprintf(writer->file, "end %" PRId64 "\n", std::max(frames, writer->frames));
    // Must be read before the close, after which the stream may no longer be used.
    bool written = std::ferror(writer->file) == 0;
    // The close stands first in the condition so that it happens even after a failed write. It
    // also flushes what is buffered, so a full disk may show only here.
    written = std::fclose(writer->file) == 0 && written;
    // With no file, the Record functions and a second FinishRecord do nothing.
    writer->file = nullptr;
    return written;
}

bool WriteRecording(const Recording& recording, int64_t frames, size_t inputs, size_t ruleChanges,
                    size_t interventions, FILE* file) {
    // Writes a leading part of a recording through the same functions as a live session, always in
    // the current format whatever version was read. The file is closed by the end, even if its
    // first lines failed to write.
    RecordWriter writer;
    bool written = StartRecord(&writer, file, recording.seed, recording.rules);
    // A running copy that follows the changes as they are written, because RecordRuleChange takes
    // its value from a Rules and the starting rules must stay as they were.
    Rules rules = recording.rules;
    size_t change = 0;
    size_t made = 0;
    // The rule changes and interventions made before frame `frame`'s input `before` (all those left for the
    // frame at UINT32_MAX), in the order they were made: of both due, the intervention when the changes
    // made before it are written
    auto changesBefore = [&](int64_t frame, uint32_t before) {
        for (;;) {
            const RecordedRuleChange* rule = change < ruleChanges && change < recording.ruleChanges.size()
                                                 ? &recording.ruleChanges[change]
                                                 : nullptr;
            // Cleared unless it is due now: of this frame, and made no later than the input about
            // to be written.
            rule = rule != nullptr && rule->frame == frame && rule->beforeInput <= before ? rule : nullptr;
            const RecordedIntervention* hand = made < interventions && made < recording.interventions.size()
                                                   ? &recording.interventions[made]
                                                   : nullptr;
            hand = hand != nullptr && hand->frame == frame && hand->beforeInput <= before ? hand : nullptr;
            // `change` is the number of changes already written. An intervention made after 1
            // change waits while that is 0, lets the first change go out, and then goes ahead of
            // the second.
            if (hand != nullptr && (rule == nullptr || hand->afterRuleChanges <= change)) {
                RecordIntervention(&writer, frame, hand->what);
                made++;
            } else if (rule != nullptr) {
                // Set before it is recorded, or the line would carry the value from before the
                // change.
                SetTakenRule(rules, NamedRuleAt(rule->rule), rule->value);
                RecordRuleChange(&writer, frame, NamedRuleAt(rule->rule), rules);
                change++;
            } else {
                return;
            }
        }
    };
    auto inputsOf = [&](int64_t frame, size_t first, size_t end) {
        for (size_t i = first; i < end && i < recording.inputs.size(); i++) {
            changesBefore(frame, static_cast<uint32_t>(i));
            RecordInput(&writer, frame, recording.inputs[i]);
        }
        // Changes and interventions made after the frame's last input, or in a frame with no
        // inputs, are written here, ahead of the frame line.
        changesBefore(frame, UINT32_MAX);
    };
    // Asking for more frames than the recording holds writes those it has.
    int64_t last = std::min<int64_t>(frames, static_cast<int64_t>(recording.frames.size()));
    for (int64_t f = 1; f <= last; f++) {
        const RecordedFrame& played = recording.frames[static_cast<size_t>(f - 1)];
        // Widened before adding, so the end index can't wrap around at 32 bits.
        inputsOf(f, played.firstInput, size_t{played.firstInput} + played.inputCount);
        RecordFrame(&writer, f, played.fps, played.checksum);
    }
    const RecordedFrame* end = last > 0 ? &recording.frames[static_cast<size_t>(last - 1)] : nullptr;
    // What was done after the last frame written is numbered for the frame that would come next.
    // Stopping at frame 100 writes it as frame 101, from the input after frame 100's last up to
    // `inputs`, and no frame line follows.
    inputsOf(last + 1, end != nullptr ? size_t{end->firstInput} + end->inputCount : 0, inputs);
    // FinishRecord is called first so that the file gets its end line and is closed even when the
    // start had failed.
    return FinishRecord(&writer, last) && written;
}
