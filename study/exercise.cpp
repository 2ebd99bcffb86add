// exercise.cpp -- task and answer files read line by line, every reason at its line, and the values an
// answer gives a check.
#include "study/exercise.h"

#include <algorithm>
#include <cstring>

#include "study/game_figures.h"
#include "study/limits.h"
#include "study/rule_text.h"
#include "study/text_lines.h"

namespace {

// Parses a task into an Exercise and an answer into an ExerciseAnswer, then works out the values
// and rules that a check uses. Text in memory and files share one path: CollectLines cuts comments
// and numbers the lines, and ParseExerciseLines or ParseAnswerLines goes through them and stops at
// the first fault. The task must be parsed first, because an answer is read against its prediction
// slots, limits and checks. Both parsers fill a local object and copy it out at the very end, so a
// refused input leaves the caller's object as it was. ResolveValue and CheckRules rely on what the
// answer's parser refused.
constexpr int64_t kMostExerciseLines = 2000;
constexpr int kMostWords = 24;

struct Line {
    int64_t number;
    std::string text;  // Without its comment
};

// Where a line's comment starts: at a '#' that begins the line or follows a space, unless a digit follows
// it, for "#3" names a mosquito as the lab does
size_t CommentAt(std::string_view line) {
    // A '#' that starts no comment is stepped over and the search goes on behind it, so "600 force
    // #3 flee # too near" is cut at the second '#', while the '#' in "a#b" cuts nothing.
    for (size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
        // The test for 0 has to stay first: at the start of the line there is no line[at - 1] to
        // read.
        bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
        bool names = at + 1 < line.size() && line[at + 1] >= '0' && line[at + 1] <= '9';
        if (starts && !names) {
            return at;
        }
    }
    return line.size();
}

// "NAME:LINE: reason", always false
bool FailAt(const char* name, int64_t line, const std::string& reason, std::string* error) {
    *error = std::string(name) + ":" + std::to_string(line) + ": " + reason;
    return false;
}

// Numbers count from 1 and include blank and comment lines, so they match what an editor shows.
// Blank lines stay in `out` too, since the answer's parser needs one entry per line to keep the
// script's numbering.
bool CollectLines(TextLines* lines, const char* name, std::vector<Line>* out, std::string* error) {
    int64_t number = 0;
    return EachLine(lines, name, &number, error, [&](LineKind, std::string_view line) {
        number++;
        if (number > kMostExerciseLines) {
            return FailAt(name, number, "more than " + std::to_string(kMostExerciseLines) + " lines", error);
        }
        // Tested before the comment is cut, so a NUL inside a comment is refused as well. Words go
        // on to lookups through c_str(), which would end at a NUL and see a shorter word than the
        // line holds.
        if (line.find('\0') != std::string_view::npos) {
            return FailAt(name, number, "a NUL byte: not a text file", error);
        }
        out->push_back(Line{number, std::string(line.substr(0, CommentAt(line)))});
        return true;
    });
}

// `parse` runs only once the whole file has been read and collected, because && stops at the first
// failure. It therefore sees all the lines or is not called, and `error` keeps the reason of the
// step that failed.
template <typename Parse> bool ReadLinesOf(const char* path, std::string* error, Parse&& parse) {
    std::vector<Line> lines;
    return ReadTextFile(path, error, nullptr,
                        [&](TextLines* text) { return CollectLines(text, path, &lines, error); }) &&
           parse(lines);
}

std::vector<std::string> WordsOf(const std::string& text) {
    // One slot beyond the limit, so that a line of 25 words gives a count above kMostWords and can
    // be refused, rather than looking like a line of 24.
    Words<kMostWords + 1> split = SplitWords<kMostWords + 1>(text);
    std::vector<std::string> words;
    for (int i = 0; i < split.count; i++) {
        words.emplace_back(split.word[i]);
    }
    return words;
}

// Puts single spaces between the words whatever the line had, and gives an empty string when
// nothing stands at `first` or after it. The 'check' line uses that to notice a missing name.
std::string Joined(const std::vector<std::string>& words, size_t first) {
    std::string text;
    for (size_t i = first; i < words.size(); i++) {
        text += (i > first ? " " : "") + words[i];
    }
    return text;
}

// The words of a line after its first, `key`, as written: spaces within kept, none around them
std::string AfterKey(const std::string& text, const std::string& key) {
    // `key` is the line's first word, so only blanks can stand before it and the first find is the
    // word itself, even if the text repeats it later: "task the task is" gives "the task is".
    std::string after = text.substr(text.find(key) + key.size());
    size_t first = after.find_first_not_of(" \t");
    return first == std::string::npos ? "" : after.substr(first, after.find_last_not_of(" \t") + 1 - first);
}

// Takes plain digits only: no sign, no point, and no leading zero except "0" itself. The limit of
// 12 characters keeps n below 10^12, so the sum cannot overflow int64_t. `*value` is also written
// when the number is out of range, so callers go by the result.
bool WholeNumber(const std::string& word, int64_t low, int64_t high, int64_t* value) {
    if (word.empty() || word.size() > 12 || (word.size() > 1 && word[0] == '0')) {
        return false;
    }
    int64_t n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + (c - '0');
    }
    *value = n;
    return n >= low && n <= high;
}

bool IsState(const std::string& word) {
    // Walks the states by number from wander to lay, so the spelling comes from StateName alone. A
    // state numbered outside these two ends would not be accepted in a task or an answer.
    for (int16_t s = MOSQUITO_WANDER; s <= MOSQUITO_LAY; s++) {
        if (word == StateName(s)) {
            return true;
        }
    }
    return false;
}

bool IsOutcome(const std::string& word) {
    return word == "victory" || word == "game-over" || word == "playing";
}

struct FigureName {
    const char* name;
    ConditionFigure figure;
};
// The words that may follow 'pass'. ReadCondition goes through the whole table without stopping at
// a match, so each name must stand here once.
constexpr FigureName kFigures[] = {
    {"outcome", FIGURE_OUTCOME},
    {"frames", FIGURE_FRAMES},
    {"outcome-frame", FIGURE_OUTCOME_FRAME},
    {"outcome-seconds", FIGURE_OUTCOME_SECONDS},
    {"kills", FIGURE_KILLS},
    {"bites", FIGURE_BITES},
    {"births", FIGURE_BIRTHS},
    {"peak", FIGURE_PEAK},
    {"mosquitoes", FIGURE_MOSQUITOES},
    {"seed", FIGURE_SEED},
    {"taken", FIGURE_TAKEN},
    {"state", FIGURE_STATE},
    {"row-into", FIGURE_ROW_INTO},
    {"frame-into", FIGURE_FRAME_INTO},
    {"diverges-frame", FIGURE_DIVERGES_FRAME},
    {"diverges-mosquito", FIGURE_DIVERGES_MOSQUITO},
    {"diverges-row", FIGURE_DIVERGES_ROW},
};

// The order is that of ConditionOp: ReadCondition casts the index straight to the enum, so ">=" at
// index 3 becomes the operator with value 3. Adding or moving an entry means changing the enum and
// the loop's bound of 6 as well.
constexpr const char* kOps[] = {"<", "<=", ">", ">=", "=", "!="};

// What kind of value a figure compares: 0 a number, else the words it takes
enum ValueKind { VALUE_NUMBER, VALUE_STATE, VALUE_ROW, VALUE_OUTCOME };

// The kind decides which words ReadValue accepts, which predictions fit, and whether < and > are
// allowed. A figure without a case of its own counts as a number, so a new figure that compares
// words needs a case here.
ValueKind KindOf(ConditionFigure figure) {
    switch (figure) {
    case FIGURE_OUTCOME:
        return VALUE_OUTCOME;
    case FIGURE_STATE:
        return VALUE_STATE;
    case FIGURE_ROW_INTO:
    case FIGURE_DIVERGES_ROW:
        return VALUE_ROW;
    default:
        return VALUE_NUMBER;
    }
}

// The pointer leads into exercise.predictions itself. Callers subtract data() from it to get the
// index that answer.predicted shares, so it must not be kept across a push_back to that vector.
const PredictionSlot* FindSlot(const Exercise& exercise, const std::string& name) {
    for (const PredictionSlot& slot : exercise.predictions) {
        if (slot.name == name) {
            return &slot;
        }
    }
    return nullptr;
}

// No prediction kind pairs with VALUE_OUTCOME, so a condition on the outcome can compare only with
// a word written in the task.
bool SlotFits(PredictionKind slot, ValueKind kind) {
    return (slot == PREDICT_NUMBER && kind == VALUE_NUMBER) ||
           (slot == PREDICT_STATE && kind == VALUE_STATE) || (slot == PREDICT_ROW && kind == VALUE_ROW);
}

// words[at...]: a value of `kind`, or `answer NAME [+|- D]` naming a prediction that fits it
bool ReadValue(const std::vector<std::string>& words, size_t at, ValueKind kind, const Exercise& exercise,
               ExerciseValue* value, std::string* reason) {
    if (at >= words.size()) {
        *reason = "a value is missing";
        return false;
    }
    // Only the name and the offset are kept here, as the prediction itself is not known while the
    // task is read; ResolveValue fills it in later. A 'predict' line that gives "answer" as its
    // value ends up here too and is refused for want of a name, so one prediction cannot refer to
    // another.
    if (words[at] == "answer") {
        if (at + 1 >= words.size()) {
            *reason = "'answer' needs the name of a prediction";
            return false;
        }
        const PredictionSlot* slot = FindSlot(exercise, words[at + 1]);
        if (slot == nullptr) {
            *reason = "no 'hand-in predict " + words[at + 1] + "' line before this one";
            return false;
        }
        if (!SlotFits(slot->kind, kind)) {
            *reason = "the prediction " + words[at + 1] + " is not of the kind this compares";
            return false;
        }
        value->answer = words[at + 1];
        // ResolveValue goes by this flag to choose between copying the prediction as a word and
        // parsing it as a number.
        value->isWord = kind != VALUE_NUMBER;
        if (at + 2 == words.size()) {
            return true;
        }
        double offset = 0.0;
        // With an offset the words are answer, NAME, the sign and D, so the line must end at
        // exactly at + 4. A state or a row has nothing to add to, hence the test of the kind.
        if (kind != VALUE_NUMBER || at + 4 != words.size() ||
            (words[at + 2] != "+" && words[at + 2] != "-") || !ParseFiniteReal(words[at + 3], &offset)) {
            *reason = "after 'answer NAME' only '+ D' or '- D' may come, for a number";
            return false;
        }
        // The sign is folded into the offset, so the resolver only ever adds: "answer peak - 2"
        // stores -2, and a prediction of 12 becomes 10.
        value->offset = words[at + 2] == "+" ? offset : -offset;
        return true;
    }
    if (at + 1 != words.size()) {
        *reason = "one value, and nothing after it";
        return false;
    }
    const std::string& word = words[at];
    switch (kind) {
    case VALUE_NUMBER:
        if (!ParseFiniteReal(word, &value->number)) {
            *reason = "'" + word + "' is no number";
            return false;
        }
        return true;
    case VALUE_STATE:
        if (!IsState(word)) {
            *reason = "'" + word + "' is no state: wander, attack, flee or lay";
            return false;
        }
        break;
    case VALUE_ROW:
        if (FindMosquitoRow(word.c_str()) == ROW_NONE) {
            *reason = "'" + word + "' is no row of the machine (behaviour/mosquito_rows.h names them)";
            return false;
        }
        break;
    case VALUE_OUTCOME:
        if (!IsOutcome(word)) {
            *reason = "'" + word + "' is no outcome: victory, game-over or playing";
            return false;
        }
        break;
    }
    value->isWord = true;
    value->word = word;
    return true;
}

bool ReadCondition(const std::vector<std::string>& words, const Exercise& exercise, ExerciseCondition* c,
                   std::string* reason) {
    // `at` is the next word to read and moves past each part. For "pass state 3 at 600 = attack"
    // it goes from the figure at 1 to the ID at 2, then to the operator at 5, and the value is
    // read from 6.
    size_t at = 1;
    const FigureName* figure = nullptr;
    for (const FigureName& f : kFigures) {
        if (at < words.size() && words[at] == f.name) {
            figure = &f;
        }
    }
    if (figure == nullptr) {
        *reason = at < words.size() ? "'" + words[at] + "' is no figure a condition tests" : "pass what?";
        return false;
    }
    c->figure = figure->figure;
    at++;
    int64_t number = 0;
    if (c->figure == FIGURE_TAKEN) {
        // The row is stored inside the test itself; the bounds test before it keeps words[at] from
        // being read past the end when the line stops at 'taken'.
        if (at >= words.size() || (c->row = FindMosquitoRow(words[at].c_str())) == ROW_NONE) {
            *reason = "'taken' needs a row of the machine";
            return false;
        }
        at++;
    } else if (c->figure == FIGURE_STATE || c->figure == FIGURE_ROW_INTO || c->figure == FIGURE_FRAME_INTO) {
        // These figures ask about one mosquito at one frame, so three words stand between the
        // figure and the operator. The bounds test covers words[at + 2], which is read further
        // down.
        if (at + 2 >= words.size() || !WholeNumber(words[at], 0, INT32_MAX, &number) ||
            words[at + 1] != "at") {
            *reason = std::string("'") + figure->name + "' needs 'ID at FRAME'";
            return false;
        }
        c->mosquito = static_cast<int32_t>(number);
        // Frames count from 1 here, while the ID above may be 0.
        if (!WholeNumber(words[at + 2], 1, kMostFrames, &c->at)) {
            *reason = "'" + words[at + 2] + "' is no frame";
            return false;
        }
        at += 3;
    }
    bool opFound = false;
    for (int op = 0; op < 6 && at < words.size(); op++) {
        if (words[at] == kOps[op]) {
            c->op = static_cast<ConditionOp>(op);
            opFound = true;
        }
    }
    if (!opFound) {
        *reason = "a comparison (< <= > >= = !=) is missing after the figure";
        return false;
    }
    ValueKind kind = KindOf(c->figure);
    // States, rows and outcomes have no order to compare by, so < and > are refused before the
    // value is looked at.
    if (kind != VALUE_NUMBER && c->op != OP_EQUAL && c->op != OP_NOT_EQUAL) {
        *reason = std::string("'") + figure->name + "' is a word: it takes = or != only";
        return false;
    }
    // Keeps the condition as the task words it, without 'pass' and with single spaces.
    c->text = Joined(words, 1);
    return ReadValue(words, at + 1, kind, exercise, &c->value, reason);
}

// Adds to the list rather than replacing it, so several 'seeds' or 'hidden' lines in one check add
// up.
bool ReadSeeds(const std::vector<std::string>& words, std::vector<uint32_t>* seeds, std::string* reason) {
    if (words.size() < 2) {
        *reason = "'" + words[0] + "' needs at least one seed";
        return false;
    }
    for (size_t i = 1; i < words.size(); i++) {
        int64_t seed = 0;
        if (!WholeNumber(words[i], 0, UINT32_MAX, &seed)) {
            *reason = "'" + words[i] + "' is no seed (0 to 4294967295)";
            return false;
        }
        seeds->push_back(static_cast<uint32_t>(seed));
    }
    return true;
}

// One line of a check's block
bool ReadCheckLine(const std::vector<std::string>& words, const Exercise& exercise, ExerciseCheck* check,
                   int64_t line, std::string* reason) {
    const std::string& key = words[0];
    int64_t number = 0;
    if (key == "player") {
        // PlayerFromName stores the player through its second argument, so this test both checks
        // the name and sets the check's player.
        if (words.size() != 2 || !PlayerFromName(words[1].c_str(), &check->player)) {
            *reason = "'player' takes idle, hunter or camper";
            return false;
        }
    } else if (key == "frames") {
        if (words.size() != 2 || !WholeNumber(words[1], 1, kMostFrames, &check->frames)) {
            *reason = "'frames' takes a whole number from 1 to " + std::to_string(kMostFrames);
            return false;
        }
    } else if (key == "stop") {
        std::string why;
        // Both steps write their reason to `why`, so that "stop: " can be put before it whichever
        // of them fails.
        if (!ReadStopWords(words, 1, &check->stop, &why) ||
            !SettleStopConditions(&check->stop, kDefaultFps, &why)) {
            *reason = "stop: " + why;
            return false;
        }
    } else if (key == "seeds" || key == "hidden") {
        return ReadSeeds(words, key == "seeds" ? &check->seeds : &check->hidden, reason);
    } else if (key == "need") {
        if (words.size() != 2 || !WholeNumber(words[1], 1, INT32_MAX, &number)) {
            *reason = "'need' takes a whole number of seeds, 1 or more";
            return false;
        }
        check->need = static_cast<int32_t>(number);
    } else if (key == "rule") {
        CheckRule rule;
        if (words.size() < 4 || words[2] != "=") {
            *reason = "'rule' takes 'NAME = VALUE' with a rule's name or a row's switch (tavrel-lab "
                      "--rules-help lists them)";
            return false;
        }
        double number = 0.0;
        // The name is looked up before the value, so an unknown name is reported first.
        // ReadRuleText is then called on the failing path only for its message; its number is not
        // used.
        if ((rule.field = FindNamedRule(words[1].c_str())) == nullptr) {
            ReadRuleText(words[1].c_str(), words[3].c_str(), &number, reason);  // Why the name is none
            return false;
        }
        // Only the prediction's name and kind can be checked at this point. Whether the value fits
        // the rule's bounds is tested in ParseAnswerLines, once there is a number.
        if (words[3] == "answer") {
            if (!ReadValue(words, 3, VALUE_NUMBER, exercise, &rule.value, reason)) {
                return false;
            }
        } else if (words.size() != 4 ||
                   ReadRuleText(words[1].c_str(), words[3].c_str(), &rule.value.number, reason) == nullptr) {
            *reason = words.size() != 4 ? "one value, and nothing after it" : *reason;
            return false;
        }
        check->rules.push_back(rule);
    } else if (key == "replay") {
        // takesRecording is final by now, because 'hand-in' lines are refused once a check has
        // begun.
        if (words.size() != 1 || !exercise.takesRecording) {
            *reason = words.size() != 1 ? "'replay' takes nothing after it"
                                        : "'replay' plays the answer's recording: 'hand-in recording' first";
            return false;
        }
        check->replay = true;
    } else if (key == "compare") {
        if (words.size() != 1) {
            *reason = "'compare' takes nothing after it";
            return false;
        }
        check->compare = true;
    } else if (key == "pass") {
        ExerciseCondition condition;
        // The line is kept because the test of diverges-* against 'compare' waits until the whole
        // task is read, and its error should still point at this condition.
        condition.line = line;
        if (!ReadCondition(words, exercise, &condition, reason)) {
            return false;
        }
        check->conditions.push_back(condition);
    } else {
        *reason = "'" + key + "' is no line of a task file";
        return false;
    }
    return true;
}

bool ReadHandIn(const std::vector<std::string>& words, Exercise* exercise, std::string* reason) {
    const std::string kind = words.size() > 1 ? words[1] : "";
    int64_t most = 0;
    // A line with too many words fits none of these branches and falls through to the general
    // message at the end.
    if ((kind == "rules" || kind == "rows") && words.size() <= 3) {
        if (words.size() == 3 && !WholeNumber(words[2], 1, kNamedRuleCount, &most)) {
            *reason = "'hand-in " + kind + "' takes at most how many, 1 or more";
            return false;
        }
        // Both conditional expressions below give the member itself, not a copy, so the
        // assignments go straight into the exercise. A limit of -1 means none was given; the
        // answer's parser enforces only limits above 0.
        bool rows = kind == "rows";
        (rows ? exercise->takesRows : exercise->takesRules) = true;
        (rows ? exercise->mostRows : exercise->mostRules) =
            words.size() == 3 ? static_cast<int32_t>(most) : -1;
    } else if (kind == "interventions" && words.size() <= 3) {
        if (words.size() == 3 && !WholeNumber(words[2], 1, kMostScriptLines, &most)) {
            *reason = "'hand-in interventions' takes at most how many, 1 or more";
            return false;
        }
        exercise->takesInterventions = true;
        exercise->mostInterventions = words.size() == 3 ? static_cast<int32_t>(most) : -1;
    } else if (kind == "recording" && words.size() == 2) {
        exercise->takesRecording = true;
    } else if (kind == "why" && words.size() == 2) {
        exercise->takesWhy = true;
    } else if (kind == "predict" && words.size() == 4) {
        PredictionSlot slot;
        slot.name = words[2];
        // Names have to be unique because FindSlot returns the first match; a second slot of the
        // same name could never be filled.
        if (FindSlot(*exercise, slot.name) != nullptr) {
            *reason = "the prediction " + slot.name + " is handed in twice";
            return false;
        }
        if (words[3] == "number") {
            slot.kind = PREDICT_NUMBER;
        } else if (words[3] == "state") {
            slot.kind = PREDICT_STATE;
        } else if (words[3] == "row") {
            slot.kind = PREDICT_ROW;
        } else {
            *reason = "a prediction is a number, a state or a row";
            return false;
        }
        exercise->predictions.push_back(slot);
    } else {
        *reason = "'hand-in' takes rules [MOST], interventions, why, or predict NAME number|state|row";
        return false;
    }
    return true;
}

bool ParseExerciseLines(const std::vector<Line>& lines, const char* name, Exercise* out, std::string* error) {
    Exercise exercise;
    exercise.name = name;
    std::string reason;
    int64_t at = 0;
    // Captures `at` and `reason` by reference, so it reports their values at the moment of the
    // call. Each path therefore sets both before it calls fail().
    auto fail = [&]() { return FailAt(name, at, reason, error); };
    for (const Line& line : lines) {
        at = line.number;
        std::vector<std::string> words = WordsOf(line.text);
        if (words.empty()) {
            continue;
        }
        const std::string& key = words[0];
        // Prose may be of any length: for 'title' and 'task' the split words only show that there
        // is text, and the text itself comes from AfterKey. Any other line would lose words beyond
        // the split, so it is refused.
        if (words.size() > kMostWords && key != "task" && key != "title") {
            reason = "more than " + std::to_string(kMostWords) + " words";
            return fail();
        }
        if (key == "title" || key == "task") {
            if (words.size() < 2) {
                reason = "'" + key + "' needs words after it";
                return fail();
            }
            std::string text = AfterKey(line.text, key);
            if (key == "title") {
                if (!exercise.title.empty()) {
                    reason = "a second title";
                    return fail();
                }
                exercise.title = text;
            } else {
                // Several 'task' lines join into one text with a space between them, whereas a
                // second title is an error.
                exercise.text += (exercise.text.empty() ? "" : " ") + text;
            }
        } else if (key == "hand-in") {
            // Checks look up predictions and the recording permission while they are read, so
            // everything handed in must be known before the first of them.
            if (!exercise.checks.empty()) {
                reason = "'hand-in' lines come before the first check";
                return fail();
            }
            if (!ReadHandIn(words, &exercise, &reason)) {
                return fail();
            }
        } else if (key == "check") {
            ExerciseCheck check;
            check.name = Joined(words, 1);
            check.line = at;
            if (check.name.empty()) {
                reason = "'check' needs a name";
                return fail();
            }
            // From here on ReadCheckLine fills checks.back(), until the next 'check' line opens
            // another.
            exercise.checks.push_back(check);
        } else if (exercise.checks.empty()) {
            reason = "'" + key + "' is no line of a task file here: a run's lines come after 'check NAME'";
            return fail();
        } else if (!ReadCheckLine(words, exercise, &exercise.checks.back(), at, &reason)) {
            return fail();
        }
    }
    if (exercise.title.empty() || exercise.text.empty()) {
        *error = std::string(name) + ": a task file needs its 'title' and its 'task' in words";
        return false;
    }
    if (exercise.checks.empty()) {
        *error = std::string(name) + ": a task file needs at least one 'check'";
        return false;
    }
    // These rules span several lines of a check, which may come in any order, so they can be
    // judged only after the last line. Errors point at the 'check' line, or at the condition's own
    // line for diverges-*.
    for (const ExerciseCheck& check : exercise.checks) {
        at = check.line;
        size_t seeds = check.seeds.size() + check.hidden.size();
        if (check.replay && (seeds != 0 || check.compare)) {
            reason = "the check '" + check.name + "' replays the answer's recording: no seeds, no compare";
            return fail();
        }
        // A frames value of 0 means the line was never given, since 'frames' takes nothing below
        // 1. A replay needs no seed but still needs its frames and a condition.
        if (check.frames == 0 || (seeds == 0 && !check.replay) || check.conditions.empty()) {
            reason = "the check '" + check.name + "' needs its 'frames', a seed and a 'pass' condition";
            return fail();
        }
        // A replay counts as a single run, so its 'need' can be 1 at most. Otherwise shown and
        // hidden seeds count together: 3 seeds and 2 hidden allow a 'need' of up to 5.
        if (check.need > static_cast<int32_t>(check.replay ? 1 : seeds)) {
            reason = "the check '" + check.name + "' needs more seeds to pass than it has";
            return fail();
        }
        for (const ExerciseCondition& condition : check.conditions) {
            // Rests on the diverges-* figures having the highest numbers in the enum. A figure
            // added after them would also be held to the 'compare' line.
            bool diverges = condition.figure >= FIGURE_DIVERGES_FRAME;
            if (diverges && !check.compare) {
                at = condition.line;
                reason = "a diverges-* condition needs the check's 'compare' line";
                return fail();
            }
        }
    }
    *out = exercise;
    return true;
}

bool ParseAnswerLines(const std::vector<Line>& lines, const char* name, const Exercise& exercise,
                      ExerciseAnswer* out, std::string* error) {
    ExerciseAnswer answer;
    answer.name = name;
    // The answer starts from the game's own rules, so each rule it doesn't name keeps the game's
    // value.
    answer.rules = kGameRules;
    answer.predicted.resize(exercise.predictions.size());
    // Runs parallel to exercise.predictions and holds the line of each prediction. Lines count
    // from 1, so 0 means not predicted yet.
    std::vector<int64_t> predictedAt(exercise.predictions.size(), 0);
    // The intervention lines at their own line numbers, every other line blank, so the script's reader says
    // the answer's lines
    std::string script;
    int32_t scriptLines = 0;
    int32_t rules = 0, switches = 0;
    std::string reason;
    int64_t at = 0;
    auto fail = [&]() { return FailAt(name, at, reason, error); };
    for (const Line& line : lines) {
        at = line.number;
        std::vector<std::string> words = WordsOf(line.text);
        bool scripted = !words.empty() && words[0][0] >= '0' && words[0][0] <= '9';
        script += (scripted ? line.text : std::string()) + "\n";
        if (words.empty()) {
            continue;
        }
        if (scripted) {
            scriptLines++;
            if (!exercise.takesInterventions) {
                reason = "this task takes no interventions";
                return fail();
            }
            // Counted as the lines come, so the error lands on the first intervention beyond the
            // limit: with a limit of 2 it is the third.
            if (exercise.mostInterventions > 0 && scriptLines > exercise.mostInterventions) {
                reason = "this task takes at most " + std::to_string(exercise.mostInterventions) +
                         (exercise.mostInterventions == 1 ? " intervention" : " interventions");
                return fail();
            }
        } else if (words[0] == "recording") {
            if (!exercise.takesRecording || words.size() != 2 || !answer.recordingPath.empty()) {
                reason = !exercise.takesRecording ? "this task takes no recording"
                         : words.size() != 2      ? "a recording is 'recording PATH'"
                                                  : "a second recording";
                return fail();
            }
            std::string path = words[1];
            std::string own = name;
            // A relative path is taken from the answer's own directory: "run.txt" named in
            // "work/a.txt" becomes "work/run.txt". If the answer's name has no slash, the path
            // stays as written.
            if (path[0] != '/' && own.rfind('/') != std::string::npos) {
                path = own.substr(0, own.rfind('/') + 1) + path;
            }
            std::string why;
            if (!ReadRecording(path.c_str(), &answer.recording, &why)) {
                reason = why;
                return fail();
            }
            // The comparison further down looks at one set of rules for the whole recording, which
            // would say little about a recording whose rules change midway.
            if (answer.recording.cutAtLine != 0 || !answer.recording.ruleChanges.empty() ||
                !answer.recording.interventions.empty()) {
                reason =
                    path +
                    (answer.recording.cutAtLine != 0
                         ? " is cut short: hand in a whole recording"
                         : " changes rules or intervenes while it plays: play it by the task's rules alone");
                return fail();
            }
            answer.recordingPath = path;
        } else if (words[0] == "why") {
            if (!exercise.takesWhy) {
                reason = "this task asks for no 'why'";
                return fail();
            }
            answer.why += (answer.why.empty() ? "" : " ") + AfterKey(line.text, "why");
        } else if (words[0] == "predict") {
            const PredictionSlot* slot = words.size() > 1 ? FindSlot(exercise, words[1]) : nullptr;
            if (slot == nullptr || words.size() != 3) {
                reason = words.size() > 1 && slot == nullptr ? "this task asks for no prediction " + words[1]
                                                             : "a prediction is 'predict NAME VALUE'";
                return fail();
            }
            // The slot points into exercise.predictions, so the distance from its start is the
            // index in predictedAt and answer.predicted.
            size_t index = static_cast<size_t>(slot - exercise.predictions.data());
            ExerciseValue value;
            ValueKind kind = slot->kind == PREDICT_NUMBER  ? VALUE_NUMBER
                             : slot->kind == PREDICT_STATE ? VALUE_STATE
                                                           : VALUE_ROW;
            if (predictedAt[index] != 0) {
                reason = slot->name + " predicted twice, first on line " + std::to_string(predictedAt[index]);
                return fail();
            }
            if (!ReadValue(words, 2, kind, exercise, &value, &reason)) {
                return fail();
            }
            // Tries the prediction in each check rule that uses it, so a value out of bounds is
            // refused on its own line. With "rule NAME = answer N + 2" and a prediction of 5, the
            // probe is set to 7. The probe is thrown away; CheckRules sets the real rules later.
            for (const ExerciseCheck& check : exercise.checks) {
                for (const CheckRule& rule : check.rules) {
                    Rules probe = kGameRules;
                    double set = value.number + rule.value.offset;
                    if (rule.value.answer == slot->name && !SetRule(probe, *rule.field, set)) {
                        reason = "the check '" + check.name + "' sets " + rule.field->name + " to " +
                                 ShortestText(set) + ", out of its bounds (" + RuleRangeText(*rule.field) +
                                 ")";
                        return fail();
                    }
                }
            }
            predictedAt[index] = at;
            // Kept as written, not as a number, since one slot may hold a number, a state or a
            // row. ResolveValue parses it again when a check needs it.
            answer.predicted[index] = words[2];
        } else if (line.text.find('=') != std::string::npos) {
            // This branch comes after 'why', 'predict' and 'recording' so that an '=' inside their
            // text is not read as a rule. Splitting at the sign rather than at spaces accepts
            // "name=value" as well as "name = value".
            size_t equals = line.text.find('=');
            std::vector<std::string> named = WordsOf(line.text.substr(0, equals));
            std::vector<std::string> value = WordsOf(line.text.substr(equals + 1));
            if (named.size() != 1 || value.size() != 1) {
                reason = "a rule is 'name = value'";
                return fail();
            }
            const RuleField* field = FindNamedRule(named[0].c_str());
            bool isSwitch = field != nullptr && field->type == RULE_SWITCH;
            // An unknown name skips this test and is left to SetRuleFromText, which writes the
            // reason. The code after that call counts on `field` not being null.
            if (field != nullptr && !(isSwitch ? exercise.takesRows : exercise.takesRules)) {
                reason = isSwitch ? "this task takes no row switches" : "this task takes no rules";
                return fail();
            }
            if (!SetRuleFromText(&answer.rules, named[0].c_str(), value[0].c_str(), &reason)) {
                return fail();
            }
            // Compares field pointers, not spellings. The second value is already in answer.rules
            // by now, but that does no harm because the local answer is dropped on failure.
            for (const RuleField* set : answer.ruleNames) {
                if (set == field) {
                    reason = named[0] + " given twice";
                    return fail();
                }
            }
            // A rule that a check sets is fixed by the task. CheckRules would overwrite the
            // answer's value anyway, so it is refused here instead of being silently lost.
            for (const ExerciseCheck& check : exercise.checks) {
                for (const CheckRule& fixed : check.rules) {
                    if (fixed.field == field) {
                        reason = named[0] + " is the task's own: its check '" + check.name + "' sets it";
                        return fail();
                    }
                }
            }
            answer.ruleNames.push_back(field);
            // A reference, so the count goes to the right total: switches and rules have separate
            // limits. The count moves only when there is a limit; with a limit of 1 the first rule
            // gives 1 and passes, the second gives 2 and is refused.
            int32_t& given = isSwitch ? switches : rules;
            int32_t most = isSwitch ? exercise.mostRows : exercise.mostRules;
            if (most > 0 && ++given > most) {
                reason = "this task takes at most " + std::to_string(most) +
                         (isSwitch ? (most == 1 ? " row switch" : " row switches")
                                   : (most == 1 ? " rule" : " rules"));
                return fail();
            }
        } else {
            reason = "'" + words[0] +
                     "' is no line of an answer: 'name = value', 'FRAME force ID STATE' (and the other "
                     "interventions), 'predict NAME VALUE' or 'why WORDS'";
            return fail();
        }
    }
    // Has to come before the CheckRules call below, which resolves predictions and would otherwise
    // read an empty one. There is no line to blame for something left out, so the error carries
    // only the name.
    for (size_t i = 0; i < exercise.predictions.size(); i++) {
        if (predictedAt[i] == 0) {
            *error = std::string(name) + ": the task asks you to predict " + exercise.predictions[i].name +
                     ": add 'predict " + exercise.predictions[i].name + " VALUE'";
            return false;
        }
    }
    if (exercise.takesRecording && answer.recordingPath.empty()) {
        *error = std::string(name) + ": the task asks for a recording: add 'recording PATH'";
        return false;
    }
    // A recording plays by its own rules: they must be the task's world, the answer's rules with it
    for (const ExerciseCheck& check : exercise.checks) {
        Rules wanted = CheckRules(check, exercise, answer);
        // The loop does nothing unless the check replays. The first rule that differs ends the
        // parse, and the message gives both values.
        for (size_t i = 0; check.replay && i < kNamedRuleCount; i++) {
            if (RuleDiffers(wanted, answer.recording.rules, NamedRuleAt(i))) {
                *error = answer.recordingPath + ": played with " + NamedRuleAt(i).name + "=" +
                         RuleValueText(answer.recording.rules, NamedRuleAt(i)) + ", but the check '" +
                         check.name + "' plays by " + RuleValueText(wanted, NamedRuleAt(i));
                return false;
            }
        }
    }
    if (exercise.takesWhy && answer.why.empty()) {
        *error = std::string(name) + ": the task asks why: add 'why WORDS'";
        return false;
    }
    // The script is parsed last, from the lines gathered above, and its reader gets the answer's
    // name so that its errors read like the others here.
    if (!ParseInterventionScript(script, name, &answer.script, error)) {
        return false;
    }
    // A script line past the longest check would never apply
    int64_t longest = 0;
    for (const ExerciseCheck& check : exercise.checks) {
        longest = std::max(longest, check.frames);
    }
    for (const ScriptLine& scripted : answer.script.lines) {
        // The longest check sets the limit, and its last frame still counts: with checks of 600
        // and 1800 frames, a line for frame 1800 passes and one for 1801 is refused. A line past a
        // shorter check is accepted.
        if (scripted.frame > longest) {
            return FailAt(name, scripted.line,
                          "frame " + std::to_string(scripted.frame) + " is past the checks' " +
                              std::to_string(longest) + " frames",
                          error);
        }
    }
    *out = answer;
    return true;
}

}  // namespace

bool ParseExercise(const std::string& text, const char* name, Exercise* exercise, std::string* error) {
    TextLines lines;
    // The text goes in as input already waiting, so CollectLines treats it as it treats a file's
    // lines.
    lines.pending = text;
    std::vector<Line> read;
    return CollectLines(&lines, name, &read, error) && ParseExerciseLines(read, name, exercise, error);
}

bool ReadExercise(const char* path, Exercise* exercise, std::string* error) {
    return ReadLinesOf(path, error, [&](const std::vector<Line>& lines) {
        return ParseExerciseLines(lines, path, exercise, error);
    });
}

// `name` is more than a label for errors: a relative 'recording' path is looked up in the
// directory part of it. `exercise` must be a task that has already been parsed.
bool ParseExerciseAnswer(const std::string& text, const char* name, const Exercise& exercise,
                         ExerciseAnswer* answer, std::string* error) {
    TextLines lines;
    lines.pending = text;
    std::vector<Line> read;
    return CollectLines(&lines, name, &read, error) && ParseAnswerLines(read, name, exercise, answer, error);
}

bool ReadExerciseAnswer(const char* path, const Exercise& exercise, ExerciseAnswer* answer,
                        std::string* error) {
    return ReadLinesOf(path, error, [&](const std::vector<Line>& lines) {
        return ParseAnswerLines(lines, path, exercise, answer, error);
    });
}

// Needs the same exercise that the answer was parsed with: the slot is looked up by name and used
// without a null test, and its index must match answer.predicted. A value written in the task is
// returned unchanged.
ExerciseValue ResolveValue(const ExerciseValue& value, const Exercise& exercise,
                           const ExerciseAnswer& answer) {
    if (value.answer.empty()) {
        return value;
    }
    ExerciseValue resolved = value;
    const PredictionSlot* slot = FindSlot(exercise, value.answer);
    const std::string& given = answer.predicted[static_cast<size_t>(slot - exercise.predictions.data())];
    if (value.isWord) {
        resolved.word = given;
    } else {
        // The result is not tested because the same word passed this parser when the answer was
        // read. The offset is added afterwards, so a prediction of 12 with "- 2" gives 10.
        ParseFiniteReal(given, &resolved.number);
        resolved.number += value.offset;
    }
    return resolved;
}

Rules CheckRules(const ExerciseCheck& check, const Exercise& exercise, const ExerciseAnswer& answer) {
    // Starts from a copy of the answer's rules and puts the check's on top in the order of its
    // lines, so a later line for the same rule wins. Each check gets its own set and the answer
    // stays unchanged.
    Rules rules = answer.rules;
    for (const CheckRule& rule : check.rules) {
        // A prediction out of the rule's bounds was refused with the answer, so every value here is taken
        bool set = SetRule(rules, *rule.field, ResolveValue(rule.value, exercise, answer).number);
        (void)set;
    }
    return rules;
}
