// exercise_grade.cpp -- an exercise's checks played seed by seed, each in a child process of the pool, the
// conditions judged over the run, and the recordings of failing seeds kept beside the answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "study/compare.h"
#include "study/game_figures.h"
#include "study/machine_view.h"
#include "study/observer.h"
#include "study/record.h"
#include "study/rule_text.h"
#include "study/session.h"
#include "sweeps/child_pool.h"
#include "sweeps/exercise_grade.h"

namespace {

// What the run showed of one condition's figure: a number or a word, and the frame to look at for it.
struct Seen {
    // While this is false the condition fails whatever its operator, and `unknown` is given as the
    // reason in place of a value.
    bool known = false;
    double number = 0.0;
    std::string word;
    int64_t frame = 0;
    std::string unknown = "the run never reached it";
};

// The last state change of mosquito #ID at or before a frame, followed as the run plays
struct Into {
    // 0 means that no state change has been seen yet, in which case `row` says nothing.
    int64_t frame = 0;
    MosquitoRowId row = ROW_NONE;
};

// Equality is exact. That suits counts and frames, whole numbers that a double holds exactly up to
// 2^53; a figure in seconds has to match to the last bit.
bool Holds(double a, ConditionOp op, double b) {
    switch (op) {
    case OP_LESS:
        return a < b;
    case OP_AT_MOST:
        return a <= b;
    case OP_MORE:
        return a > b;
    case OP_AT_LEAST:
        return a >= b;
    case OP_EQUAL:
        return a == b;
    case OP_NOT_EQUAL:
        return a != b;
    }
    return false;
}

// Indexed by the operator's value, so the texts must stand in the order of ConditionOp, and a new
// operator needs its text here.
const char* OpText(ConditionOp op) {
    static const char* const kText[] = {"<", "<=", ">", ">=", "=", "!="};
    return kText[op];
}

std::string NumberText(double value) {
    return ShortestText(value);
}

// What one run's conditions have gathered so far. `seen`, `into` and `broke` run parallel to
// check->conditions and must be sized to it before the first WatchFrame. The pointers are borrowed
// and have to outlive the watch.
struct RunWatch {
    const ExerciseCheck* check;
    std::vector<Seen> seen;  // One per condition
    std::vector<Into> into;  // One per condition (row-into, frame-into)
    int64_t cursor = 0;      // The next event of the observer's log to read
    const Exercise* exercise;
    const ExerciseAnswer* answer;
    // For a count that only grows, the first frame after which it broke its condition (a crowd past its
    // bound, the first bite of none allowed), or 0
    std::vector<int64_t> broke;
    // State changes per row of the machine, over all mosquitoes since the start of the run.
    int64_t taken[kMosquitoRowCount] = {};
};

// After each frame: the events it logged, and the figures its conditions read at their frames
void WatchFrame(RunWatch* watch) {
    // The cursor carries over from frame to frame, so each logged event is counted once, however
    // many a frame adds.
    for (; watch->cursor < observer.logged; watch->cursor++) {
        const LabEvent* event = LoggedEvent(watch->cursor);
        if (event == nullptr || event->kind != EVENT_STATE || event->row >= kMosquitoRowCount) {
            continue;
        }
        watch->taken[event->row]++;
        for (size_t i = 0; i < watch->check->conditions.size(); i++) {
            const ExerciseCondition& c = watch->check->conditions[i];
            // A later change overwrites an earlier one until the condition's frame is past. With
            // changes at frames 40, 90 and 120 and a condition at 100, the one at 90 stays.
            if (c.mosquito == event->mosquito && event->frame <= c.at) {
                watch->into[i] = Into{event->frame, event->row};
            }
        }
    }
    for (size_t i = 0; i < watch->check->conditions.size(); i++) {
        const ExerciseCondition& c = watch->check->conditions[i];
        // -1 marks a figure that is not a growing count; the test for count >= 0 below then passes
        // it by.
        double count = c.figure == FIGURE_KILLS    ? static_cast<double>(observer.kills)
                       : c.figure == FIGURE_BITES  ? static_cast<double>(observer.bites)
                       : c.figure == FIGURE_BIRTHS ? static_cast<double>(observer.births)
                       : c.figure == FIGURE_PEAK   ? observer.peak
                       : c.figure == FIGURE_TAKEN  ? static_cast<double>(watch->taken[c.row])
                                                   : -1.0;
        // A count bounded from above breaks for good once past its bound (one that must equal a value, once
        // past it)
        bool bounded = c.op == OP_LESS || c.op == OP_AT_MOST || c.op == OP_EQUAL;
        // The first break is kept, because a growing count cannot come back under its bound.
        if (count >= 0.0 && bounded && watch->broke[i] == 0) {
            double bound = ResolveValue(c.value, *watch->exercise, *watch->answer).number;
            // For "<= 40" the break is the first frame with the count above 40. For "= 2" it is
            // the first frame with 3 or more: a count still below 2 may yet reach it and must not
            // count as broken.
            if (c.op == OP_EQUAL ? count > bound : !Holds(count, c.op, bound)) {
                watch->broke[i] = lab.frame;
            }
        }
        // The figures below are read at one exact frame. A run that ends before it leaves
        // seen.frame at 0, by which EndWatch knows that the frame was not reached.
        if (lab.frame != c.at) {
            continue;
        }
        Seen& seen = watch->seen[i];
        seen.frame = c.at;
        const Into& into = watch->into[i];
        if (c.figure == FIGURE_STATE) {
            // The mosquito may not be born yet or may be gone, so a missing one makes the figure
            // unknown, with a reason of its own.
            const TrackedMosquito* tracked = FindTracked(c.mosquito);
            seen.known = tracked != nullptr;
            seen.word = tracked != nullptr ? StateName(tracked->who->state) : "";
            seen.unknown = "mosquito #" + std::to_string(c.mosquito) + " is not in the game then";
        } else if (c.figure == FIGURE_ROW_INTO || c.figure == FIGURE_FRAME_INTO) {
            seen.known = into.frame != 0;
            seen.word = into.frame != 0 ? kMosquitoRows[into.row].name : "";
            seen.number = static_cast<double>(into.frame);
            // Points at the change itself rather than at the condition's frame, as that is the
            // moment worth looking at.
            seen.frame = into.frame != 0 ? into.frame : c.at;
            seen.unknown = "mosquito #" + std::to_string(c.mosquito) + " changed no state by then";
        }
    }
}

// The figures known once the run has ended
void EndWatch(RunWatch* watch, const Comparison& comparison) {
    // Runs once, after the last frame and before Verdict, which reads `seen`. The figures tied to
    // a frame were filled by WatchFrame; all others are filled here from the state the run ended
    // in.
    LabOutcome outcome = RunOutcome();
    for (size_t i = 0; i < watch->check->conditions.size(); i++) {
        const ExerciseCondition& c = watch->check->conditions[i];
        Seen& seen = watch->seen[i];
        if (c.figure == FIGURE_STATE || c.figure == FIGURE_ROW_INTO || c.figure == FIGURE_FRAME_INTO) {
            // Still 0, so the condition's frame never came: the reason names both frames, and the
            // frame to look at becomes the last one played.
            if (seen.frame == 0) {
                seen.unknown = "the run ended at frame " + std::to_string(lab.frame) + ", before frame " +
                               std::to_string(c.at);
                seen.frame = lab.frame;
            }
            continue;
        }
        // Defaults for the cases below: the figure is known and the frame to look at is the last.
        // A case overrides them where there is a better moment, such as the frame of the outcome.
        seen.known = true;
        seen.frame = lab.frame;
        switch (c.figure) {
        case FIGURE_OUTCOME:
            seen.word = outcome.outcome;
            seen.frame = outcome.at.frame;
            break;
        case FIGURE_FRAMES:
            seen.number = static_cast<double>(lab.frame);
            break;
        case FIGURE_OUTCOME_FRAME:
            seen.number = static_cast<double>(outcome.at.frame);
            seen.frame = outcome.at.frame;
            break;
        case FIGURE_OUTCOME_SECONDS:
            seen.number = outcome.at.seconds;
            seen.frame = outcome.at.frame;
            break;
        case FIGURE_KILLS:
            seen.number = static_cast<double>(observer.kills);
            break;
        case FIGURE_BITES:
            seen.number = static_cast<double>(observer.bites);
            break;
        case FIGURE_BIRTHS:
            seen.number = static_cast<double>(observer.births);
            break;
        case FIGURE_PEAK:
            seen.number = observer.peak;
            break;
        case FIGURE_MOSQUITOES:
            seen.number = observer.total;
            break;
        case FIGURE_SEED:
            seen.number = lab.seed;
            // The seed is settled from the start, so there is no later frame to point at.
            seen.frame = 1;
            break;
        case FIGURE_TAKEN:
            seen.number = static_cast<double>(watch->taken[c.row]);
            break;
        case FIGURE_DIVERGES_FRAME:
        case FIGURE_DIVERGES_MOSQUITO:
        case FIGURE_DIVERGES_ROW: {
            // Comes from the two runs played before this one, not from the run being watched. If
            // no decision parted them the figure is unknown, and a condition on it fails with that
            // reason.
            const FirstDecision& d = comparison.decision;
            seen.known = d.found;
            seen.unknown = "no decision of the machine parts the two runs";
            seen.frame = d.found ? d.frame : lab.frame;
            seen.number = c.figure == FIGURE_DIVERGES_FRAME ? static_cast<double>(d.frame) : d.mosquito;
            // A row outside the table has no name to look up, so it reads as "none".
            seen.word = d.row < kMosquitoRowCount ? kMosquitoRows[d.row].name : "none";
            break;
        }
        default:
            break;
        }
        // The frame of the break replaces the run's end. If a crowd passes its bound at frame 700
        // of a run of 3600, the frame to look at is 700.
        if (watch->broke[i] != 0) {
            seen.frame = watch->broke[i];
        }
    }
}

// The run's verdict as the child hands it to the parent: "pass" or "fail", the frame to look at, then what
// failed, a condition a line
std::string Verdict(const RunWatch& watch, const Exercise& exercise, const ExerciseAnswer& answer,
                    const std::string& refused) {
    std::string said;
    // 0 stands for nothing to look at and remains so in a passing verdict; failures set it to 1 or
    // more.
    int64_t lookAt = 0;
    for (size_t i = 0; i < watch.check->conditions.size(); i++) {
        const ExerciseCondition& c = watch.check->conditions[i];
        const Seen& seen = watch.seen[i];
        ExerciseValue wanted = ResolveValue(c.value, exercise, answer);
        std::string wantedText = wanted.isWord ? wanted.word : NumberText(wanted.number);
        bool isWord = wanted.isWord;
        // A word is either equal or not: every operator but "=" is taken as "!=". A figure that is
        // not known fails even a "!=".
        bool holds = seen.known && (isWord ? ((seen.word == wanted.word) == (c.op == OP_EQUAL))
                                           : Holds(seen.number, c.op, wanted.number));
        if (holds) {
            continue;
        }
        std::string got = !seen.known ? seen.unknown : (isWord ? seen.word : NumberText(seen.number));
        said += c.text + ": " + (seen.known ? "it is " + got : got) + ", wanted " + OpText(c.op) + " " +
                wantedText + "\n";
        // Kept within 1 and the last frame played, so that a replay of the recording can reach it.
        // Of several failures the earliest frame is reported.
        int64_t frame = std::max<int64_t>(1, std::min(seen.frame, lab.frame));
        lookAt = lookAt == 0 ? frame : std::min(lookAt, frame);
    }
    // A run that was cut short fails even if every condition holds, and its last frame takes over
    // as the one to look at, whatever the conditions gave.
    if (!refused.empty()) {
        said += refused + "\n";
        lookAt = std::max<int64_t>(1, lab.frame);
    }
    // Passing means that nothing was said. A failure reads "fail", then "700", then a line for
    // each reason; CheckSeedEnded splits it at the first two newlines, so this order is fixed.
    return std::string(said.empty() ? "pass" : "fail") + "\n" + std::to_string(lookAt) + "\n" + said;
}

// The child's run: the comparison first when the check asks for one, then the run itself, recorded
std::string PlaySeed(const Exercise& exercise, const ExerciseCheck& check, const ExerciseAnswer& answer,
                     uint32_t seed, FILE* record) {
    // Static because `lab` keeps a pointer to the rules after this call returns. Each seed has its
    // own process, so one copy is enough.
    static Rules rules;
    rules = CheckRules(check, exercise, answer);
    static Comparison comparison;
    StartComparison(&comparison);
    // Both sides play the same seed, player and number of frames, so the rules alone differ: the
    // game's own for A, the check's for B.
    if (check.compare) {
        ComparedRun sides[kCompareSides];
        sides[SIDE_A].rules = &kGameRules;
        sides[SIDE_B].rules = &rules;
        std::string error;
        for (int side = 0; side < kCompareSides; side++) {
            sides[side].seed = seed;
            sides[side].player = check.player;
            sides[side].frames = check.frames;
            if (!PlayComparedRun(&comparison, static_cast<CompareSide>(side), sides[side], &error)) {
                break;
            }
        }
        // The two compared runs used the same globals as the graded run. Without this clearing,
        // their kills, bites and logged events would be counted into it, as the watch starts
        // reading the log at 0.
        FreshGameVariables();
        observer = Observer{};
        ResetMachineView();
    }
    lab.rules = &rules;
    lab.rate = RATE_FIXED;
    lab.fixedFps = kDefaultFps;
    lab.record.file = record;
    // A replay brings its own seed, rules (the task's, as the answer was read), inputs and rates
    lab.replay = check.replay ? &answer.recording : nullptr;
    lab.replayChecked = true;
    lab.replayName = answer.recordingPath.c_str();
    StartLab(seed);
    StartLabOutputs();
    Player player;
    player.kind = check.player;
    // A copy, since the run moves `next` along while the answer is const and shared; it starts
    // again from the first step.
    InterventionScript script = answer.script;
    script.next = 0;
    RunWatch watch;
    watch.check = &check;
    watch.seen.resize(check.conditions.size());
    watch.into.resize(check.conditions.size());
    watch.broke.resize(check.conditions.size());
    watch.exercise = &exercise;
    watch.answer = &answer;
    std::string refused;
    while (lab.frame < check.frames) {
        // A replay brings its own inputs, so the script takes no turn in it. Otherwise the script
        // goes before the frame, and a step it refuses ends the run with the reason in `refused`.
        if (!check.replay && !ScriptTurn(&script, &player, &refused)) {
            break;
        }
        FrameResult result = PlayLabFrame(kNoDrawing);
        if (result == FRAME_REPLAY_OVER) {
            break;
        }
        if (result == FRAME_DIVERGED) {
            refused = answer.recordingPath + " does not replay from frame " + std::to_string(lab.divergedAt) +
                      " on: it was made by another build of the game, or edited";
            break;
        }
        // Comes before the test for the end, so that the frame that stops the run is still counted
        // and its conditions are read.
        WatchFrame(&watch);
        if (result == FRAME_CEILING || StopReason(check.stop) != nullptr) {
            break;
        }
    }
    EndWatch(&watch, comparison);
    // An empty text tells PlayCheckSeed that the recording could not be finished; a real verdict
    // is never empty, as it begins with "pass" or "fail".
    if (!FinishRecord(&lab.record, lab.frame)) {
        return "";
    }
    return Verdict(watch, exercise, answer, refused);
}

// Rewinds first because the handle it is given is a dup, and a dup shares its position with the
// descriptor that wrote: after writing, that position is at the end.
std::string ReadWhole(FILE* file) {
    std::string all;
    std::rewind(file);
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
        all.append(block, n);
    }
    return all;
}

// Makes a part of a file name out of words: letters and digits stay, and each run of anything else
// becomes one dash, with none at the start. "peak <= 40!" gives "peak-40". Slashes and dots go as
// well, so a name cannot lead to another directory. Words without a plain character give an empty
// slug.
std::string Slug(const std::string& words) {
    std::string slug;
    for (char c : words) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            slug += c;
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    return slug.substr(0, 40);
}

// Writes `text` into a file made new at `base`.rec (or `base`-2.rec, ... when one is there), and reads it
// back as a recording; the path written, or "" with the reason.
std::string WriteNewRecording(const std::string& base, const std::string& text, std::string* error) {
    for (int n = 1; n <= 99; n++) {
        std::string path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".rec";
        // O_EXCL makes the check for an existing file and the creation one step, so a recording
        // from an earlier grading is not overwritten; a taken name moves on to the next number.
        // Any other failure ends the search, since another number would not help.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            *error = "cannot write the recording " + path + ": " + std::strerror(errno);
            return "";
        }
        size_t written = 0;
        // write may take less than it was given, so the loop goes on from where it stopped; an
        // error or no progress leaves `written` short, which the check below catches.
        while (written < text.size()) {
            ssize_t n2 = write(fd, text.data() + written, text.size() - written);
            if (n2 <= 0) {
                break;
            }
            written += static_cast<size_t>(n2);
        }
        bool closed = close(fd) == 0;
        Recording back;
        // The file counts as written once it has its full length, closed without error and reads
        // back as a recording. Otherwise it is removed, so no partial recording stays under a name
        // that looks usable.
        if (written != text.size() || !closed || !ReadRecording(path.c_str(), &back, error)) {
            *error = "the recording " + path + " could not be written whole";
            unlink(path.c_str());
            return "";
        }
        return path;
    }
    *error = "every name from " + base + ".rec to " + base + "-99.rec is taken";
    return "";
}

// One seed of one check, played
struct SeedResult {
    bool passed = false;
    std::string said;       // Each condition that failed, in words ("peak is 52, wanted <= 40")
    int64_t lookAt = 0;     // The frame to look at in its recording
    std::string recording;  // The run's recording, as text
};

// One check's seeds, played in the child pool: each child says its verdict's length in a line, the verdict
// ("pass" or "fail", the frame to look at, then each failed condition, a line each) and the run's recording
struct CheckRuns {
    // The context shared by the two callbacks. `seeds`, `results` and `played` are indexed by job
    // and sized before the pool starts; a seed whose `played` stays false gave no usable verdict.
    const Exercise* exercise;
    const ExerciseCheck* check;
    const ExerciseAnswer* answer;
    std::vector<uint32_t> seeds;
    std::vector<SeedResult> results;
    std::vector<bool> played;
};

// Runs in the child and returns 0 when the verdict was handed over, 1 otherwise. A failed check is
// still a 0: pass or fail is told in the verdict, not by the exit status.
int PlayCheckSeed(void* context, int64_t job, int said) {
    const CheckRuns& runs = *static_cast<CheckRuns*>(context);
    // The run's recording ends closing its file; a second handle on it reads it back
    FILE* record = std::tmpfile();
    FILE* back = record != nullptr ? fdopen(dup(fileno(record)), "r") : nullptr;
    if (back == nullptr) {
        return 1;
    }
    std::string verdict =
        PlaySeed(*runs.exercise, *runs.check, *runs.answer, runs.seeds[static_cast<size_t>(job)], record);
    // Has to come after PlaySeed, which finishes the recording; read earlier, it would be
    // incomplete.
    std::string recording = ReadWhole(back);
    std::fclose(back);
    // The length goes first because both the verdict and the recording contain newlines, so no
    // separator could tell where one ends.
    return !verdict.empty() && SayToParent(said, std::to_string(verdict.size()) + "\n" + verdict + recording)
               ? 0
               : 1;
}

// Runs in the parent. Whatever does not have the expected form returns early and leaves `played`
// false, which GradeExercise reports as a run that could not be played.
void CheckSeedEnded(void* context, int64_t job, bool done, const std::string& said, const std::string&) {
    CheckRuns& runs = *static_cast<CheckRuns*>(context);
    size_t head = said.find('\n');
    if (!done || head == std::string::npos) {
        return;
    }
    // In "7\npass\n0\n" followed by the recording, the number stops at the newline at 1, the
    // verdict is the 7 characters from 2, and the recording starts at 1 + 1 + 7 = 9. substr cuts a
    // short text silently, hence the comparison of the sizes below.
    size_t length = std::strtoull(said.c_str(), nullptr, 10);
    std::string verdict = said.substr(head + 1, length);
    size_t first = verdict.find('\n');
    size_t second = first == std::string::npos ? std::string::npos : verdict.find('\n', first + 1);
    if (verdict.size() != length || second == std::string::npos) {
        return;
    }
    SeedResult& result = runs.results[static_cast<size_t>(job)];
    result.passed = verdict.compare(0, first, "pass") == 0;
    result.lookAt = std::strtoll(verdict.c_str() + first + 1, nullptr, 10);
    // Keeps the newline after each reason; the printing loop in GradeExercise finds its lines by
    // them.
    result.said = verdict.substr(second + 1);
    result.recording = said.substr(head + 1 + length);
    runs.played[static_cast<size_t>(job)] = true;
}

}  // namespace

// Plays the checks in order and goes on after one that fails, so the report covers them all.
// Returns 0 when all passed, 1 when one failed and 4 when the grading itself could not be carried
// through, which ends it at once.
int GradeExercise(const Exercise& exercise, const ExerciseAnswer& answer, const char* failures, FILE* out) {
    std::string dir = failures != nullptr ? failures : "";
    std::string stem = answer.name;
    size_t slash = stem.rfind('/');
    // Without a directory for failures the recordings go beside the answer: "tasks/one.txt" gives
    // the directory "tasks" and the stem "one-txt", and a bare "one.txt" gives ".".
    if (failures == nullptr) {
        dir = slash == std::string::npos ? "." : stem.substr(0, slash);
    }
    stem = slash == std::string::npos ? stem : stem.substr(slash + 1);
    stem = Slug(stem);
    std::fprintf(out, "%s: %s\n", exercise.name.c_str(), exercise.title.c_str());
    bool allPassed = true;
    for (const ExerciseCheck& check : exercise.checks) {
        size_t seeds = check.replay ? 1 : check.seeds.size() + check.hidden.size();
        // A need of 0 or less asks for every seed.
        size_t need = check.need > 0 ? static_cast<size_t>(check.need) : seeds;
        size_t passed = 0;
        CheckRuns runs{
            &exercise, &check, &answer, {}, std::vector<SeedResult>(seeds), std::vector<bool>(seeds)};
        std::vector<std::string> named(seeds);
        std::vector<bool> hiddenSeed(seeds);
        for (size_t i = 0; i < seeds; i++) {
            // Hidden seeds follow the listed ones in one numbering: with 3 listed, index 3 is
            // hidden seed 1. They are named by that position, so the report does not print the
            // seed's number.
            bool hidden = !check.replay && i >= check.seeds.size();
            uint32_t seed = check.replay ? answer.recording.seed
                            : hidden     ? check.hidden[i - check.seeds.size()]
                                         : check.seeds[i];
            runs.seeds.push_back(seed);
            hiddenSeed[i] = hidden;
            named[i] = check.replay ? "your recording"
                       : hidden     ? "hidden seed " + std::to_string(i - check.seeds.size() + 1)
                                    : "seed " + std::to_string(seed);
        }
        ChildPool pool;
        pool.count = static_cast<int64_t>(seeds);
        pool.context = &runs;
        pool.play = PlayCheckSeed;
        pool.ended = CheckSeedEnded;
        int stoppedBy = 0;
        std::string error;
        bool started = RunChildPool(pool, &stoppedBy, &error);
        // Tested before the results, since a stopped pool leaves seeds unplayed and they would be
        // reported as failed runs.
        if (stoppedBy != 0) {
            std::fprintf(out, "  %s: stopped by %s\n", check.name.c_str(), strsignal(stoppedBy));
            return 4;
        }
        for (size_t i = 0; i < seeds; i++) {
            // One seed without a verdict ends the grading before any result of this check is
            // printed: counted as a failure, it could turn a pass into a fail for a reason that is
            // not the answer's.
            if (!started || !runs.played[i]) {
                std::string why =
                    !started && !error.empty()
                        ? error
                        : "the run of seed " + std::to_string(runs.seeds[i]) + " could not be played";
                // For a hidden seed the reason is replaced, because `why` may contain the seed's
                // number.
                std::fprintf(out, "  %s, %s: %s\n", check.name.c_str(), named[i].c_str(),
                             hiddenSeed[i] ? "its run could not be played" : why.c_str());
                return 4;
            }
            passed += runs.results[i].passed ? 1 : 0;
        }
        const std::vector<SeedResult>& results = runs.results;
        // The runs of a check that passes as a whole are kept nowhere: there is nothing to look at
        bool checkPassed = passed >= need;
        for (size_t i = 0; i < seeds; i++) {
            const SeedResult& result = results[i];
            std::fprintf(out, "  %s, %s: %s\n", check.name.c_str(), named[i].c_str(),
                         result.passed ? "pass" : "fail");
            if (result.passed) {
                continue;
            }
            for (size_t at = 0, end; (end = result.said.find('\n', at)) != std::string::npos; at = end + 1) {
                std::fprintf(out, "    %s\n", result.said.substr(at, end - at).c_str());
            }
            // The failed conditions have been printed by now; what is skipped for a check that
            // reached its need is the recording.
            if (checkPassed) {
                continue;
            }
            std::string error;
            // The name joins directory, answer, check and seed, as in
            // "tasks/one-txt.crowd.seed-7"; WriteNewRecording adds the ending, and a number if the
            // name is taken.
            std::string base = dir + "/" + stem + "." + Slug(check.name) + "." + Slug(named[i]);
            std::string path = WriteNewRecording(base, result.recording, &error);
            if (path.empty()) {
                std::fprintf(out, "    %s\n", error.c_str());
                return 4;
            }
            std::fprintf(out,
                         "    look at frame %" PRId64 ": tavrel-lab --replay %s (--headless --frames %" PRId64
                         " stops there)\n",
                         result.lookAt, path.c_str(), result.lookAt);
        }
        allPassed = allPassed && checkPassed;
        std::fprintf(out, "  %s: %zu of %zu seeds passed, %zu needed: %s\n", check.name.c_str(), passed,
                     seeds, need, checkPassed ? "pass" : "fail");
    }
    // The answer's explanation is passed on as text and has no part in the status.
    if (!answer.why.empty()) {
        std::fprintf(out, "  why, for the teacher to read (no run checks it): %s\n", answer.why.c_str());
    }
    std::fprintf(out, "%s\n", allPassed ? "pass" : "fail");
    return allPassed ? 0 : 1;
}

int GradeExerciseFiles(const char* task, const char* answerPath, const char* failures) {
    Exercise exercise;
    ExerciseAnswer answer;
    std::string error;
    // The order matters: the answer is read against the exercise, so the exercise must have been
    // read first.
    if (!ReadExercise(task, &exercise, &error) ||
        !ReadExerciseAnswer(answerPath, exercise, &answer, &error)) {
        std::fprintf(stderr, "tavrel-lab: %s\n", error.c_str());
        return 4;
    }
    // Where the recordings go is known before anything runs
    struct stat dir {};
    // Without this check a mistyped directory would come to light only at the first failing seed,
    // after the runs had been played.
    if (failures != nullptr && (stat(failures, &dir) != 0 || !S_ISDIR(dir.st_mode))) {
        std::fprintf(stderr, "tavrel-lab: --failures %s: not a directory\n", failures);
        return 4;
    }
    int status = GradeExercise(exercise, answer, failures, stdout);
    // A report that could not be written gives 4, even if the answer passed, so that 0 and 1 stand
    // for a grade that was delivered.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? status : 4;
}
