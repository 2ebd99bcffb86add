// intervention_script.cpp -- reading a headless run's script of interventions, a line at a time and checked
// whole before anything plays, and its turn before each frame.
#include "study/intervention_script.h"

#include "study/limits.h"
#include "study/record.h"
#include "study/session.h"
#include "study/text_lines.h"

namespace {

// Turns a script's text into a checked list of lines, then applies them between the frames of the
// lab's run. A string and a file both go through ReadScriptLines, where a ScriptReader gathers the
// lines and hands them over only once all have passed. In play, ScriptTurn moves the cursor
// `script->next` along the list by `lab.frame`, so it must run before each frame in turn: a frame
// passed over would leave the cursor waiting at its line and hold back those after it.
constexpr int kMostWords = 6;  // No line has more than 5; a sixth says there are too many

// Lets an unknown word be refused with the full list of what a script line does, input and skip
// included, which ReadIntervention does not know.
bool Known(std::string_view what) {
    for (int kind = 0; kind < kInterventionKinds; kind++) {
        if (what == InterventionName(kind)) {
            return true;
        }
    }
    return false;
}

struct ScriptReader {
    const char* name;
    InterventionScript read;
    int64_t lineNumber = 0;
    std::string* error;

    // Returns false so that a check can refuse its line and leave in one statement.
    bool Fail(const std::string& reason) {
        *error = std::string(name) + ":" + std::to_string(lineNumber) + ": " + reason;
        return false;
    }

    // Takes "120 force 3 flee" apart into frame 120 and the words from `force` on, which
    // ReadIntervention gets with a count of 3. Blank and comment lines are counted too, so the
    // numbers in errors match the file and the limit covers them.
    bool Line(std::string_view text) {
        lineNumber++;
        if (lineNumber > kMostScriptLines) {
            return Fail("more than " + std::to_string(kMostScriptLines) + " lines, longer than any script");
        }
        // Tested on the whole line, before the comment is cut off, so a NUL inside a comment is
        // refused as well.
        if (text.find('\0') != std::string_view::npos) {
            return Fail("a NUL byte: not a text file");
        }
        // A '#' starts a comment, at the start of a line or after its words
        Words<kMostWords> words = SplitWords<kMostWords>(text.substr(0, text.find('#')));
        if (words.count == 0) {
            return true;
        }
        ScriptLine line;
        line.line = lineNumber;
        if (words.count < 2 || !ParseWhole(words.word[0], 1, kMostFrames, &line.frame)) {
            return Fail("a line is 'FRAME WHAT ...', FRAME a whole number from 1 to " +
                        std::to_string(kMostFrames));
        }
        // Equal frames pass and keep their order in the file. ScriptTurn and LastScriptFrame both
        // rely on frames that never go down.
        if (!read.lines.empty() && line.frame < read.lines.back().frame) {
            return Fail("frame " + std::to_string(line.frame) + " after frame " +
                        std::to_string(read.lines.back().frame) +
                        ": the lines go in the order of their frames");
        }
        std::string reason;
        std::string_view what = words.word[1];
        if (what == "skip") {
            line.action = SCRIPT_SKIP;
            if (words.count != 2) {
                return Fail("a skip is 'FRAME skip'");
            }
            // Other lines of the same frame may stand between two skips, so looking at the last
            // line alone would miss a repeat: 5 skip, 5 add 1 1, 5 skip.
            for (const ScriptLine& before : read.lines) {
                if (before.frame == line.frame && before.action == SCRIPT_SKIP) {
                    return Fail("a second skip before frame " + std::to_string(line.frame));
                }
            }
        } else if (what == "input") {
            line.action = SCRIPT_INPUT;
            if (!ReadCommandWords(words.word + 2, words.count - 2, &line.input, &reason)) {
                return Fail(reason);
            }
        } else if (!Known(what)) {
            return Fail("unknown '" + std::string(what) +
                        "': a line does force, remove, add, agent, input or skip");
        } else if (!ReadIntervention(words.word + 1, words.count - 1, &line.intervention, &reason)) {
            return Fail(reason);
        }
        read.lines.push_back(line);
        return true;
    }
};

bool ReadScriptLines(TextLines* lines, const char* name, InterventionScript* script, std::string* error) {
    ScriptReader reader;
    reader.name = name;
    reader.error = error;
    // A script is written by hand: its last line may lack its newline
    if (!EachLine(lines, name, &reader.lineNumber, error,
                  [&](LineKind, std::string_view line) { return reader.Line(line); })) {
        return false;
    }
    // `next` is still 0 in the reader's script, so a script read afresh starts at its first line.
    reader.read.name = name;
    *script = std::move(reader.read);
    return true;
}

}  // namespace

bool ParseInterventionScript(const std::string& text, const char* name, InterventionScript* script,
                             std::string* error) {
    TextLines lines;
    // With the text already pending, a string is split and checked by the same code as a file.
    lines.pending = text;
    return ReadScriptLines(&lines, name, script, error);
}

bool ReadInterventionScript(const char* path, InterventionScript* script, std::string* error,
                            FileIdentity* identity) {
    return ReadTextFile(path, error, identity,
                        [&](TextLines* lines) { return ReadScriptLines(lines, path, script, error); });
}

bool ScriptTurn(InterventionScript* script, Player* player, std::string* error) {
    int64_t next = lab.frame + 1;
    bool skip = false;
    // With lines at frames 5, 5 and 9, the turn before frame 5 applies two and leaves the cursor
    // at the third. A line applied is behind the cursor and is not applied again.
    for (; script->next < script->lines.size() && script->lines[script->next].frame == next; script->next++) {
        const ScriptLine& line = script->lines[script->next];
        std::string reason;
        if (line.action == SCRIPT_SKIP) {
            // Only noted here, so a skip holds for the player's turn wherever it stands among its
            // frame's lines.
            skip = true;
        } else if (line.action == SCRIPT_INPUT) {
            ApplyLabInput(line.input);
        } else if (!LabIntervene(line.intervention, &reason)) {
            *error = script->name + ":" + std::to_string(line.line) + ": before frame " +
                     std::to_string(next) + ": " + reason;
            // Leaves before the player's turn with the cursor still on the refused line; the
            // frame's earlier lines stay applied.
            return false;
        }
    }
    // Raised only around the player's turn, after the script's own inputs have gone in, and
    // lowered again so that it does not reach later inputs. PlayerAct is called even when
    // skipping.
    lab.skippingInputs = skip;
    PlayerAct(player);
    lab.skippingInputs = false;
    return true;
}

int64_t LastScriptFrame(const InterventionScript& script) {
    // The last line holds the highest frame because the reader refuses a lower one after it.
    return script.lines.empty() ? 0 : script.lines.back().frame;
}
