// session.cpp -- the lab's frame: inputs and rate first, then the game's own frame, then the outputs.
#include "study/session.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>

#include "study/checksum.h"
#include "study/lab_random.h"
#include "study/machine_view.h"
#include "study/observer.h"
#include "study/rule_text.h"
#include "world/game_state.h"

// Runs the game frame by frame around one shared session, `lab`, beside the globals `game` and
// `observer`. StartLab resets the counters and makes the world, StartLabOutputs then writes the
// headers, PlayLabFrame is called once per frame, and FinishLab closes the run. Rule changes,
// interventions and inputs made between frames belong to frame lab.frame + 1. Live ones are
// recorded first and then applied; in a replay they come from lab.replay instead and live ones are
// turned away. Both ways meet in SetSessionRule, Intervene and RunInput, so a replay changes the
// world by the same code as the live run.
LabSession lab;

// Assigns a default GameState over the old one, with the three list pointers carried across. A
// further owning pointer in GameState would have to be carried here too, or the assignment would
// lose it.
void FreshGameVariables() {
    GameState fresh;
    fresh.agentes = game.agentes;
    fresh.pocas = game.pocas;
    fresh.mosquitos = game.mosquitos;
    game = fresh;
}

// Without a replay, lab.rules stays as the caller left it, so a rule changed in an earlier run
// still holds in this one. The rate, the history and the output files are not touched either.
void StartLab(uint32_t seed) {
    lab.seed = lab.replay != nullptr ? lab.replay->seed : seed;
    if (lab.replay != nullptr) {
        // Copied because the replay is const and its rule changes will be written into the
        // session's own rules.
        lab.changedRules = lab.replay->rules;
        lab.rules = &lab.changedRules;
    }
    // These two counts are also the positions ApplyRecordedRules reads from, so a replay must
    // start with both at zero.
    lab.ruleChanges = 0;
    lab.interventions = 0;
    lab.refused[0] = '\0';
    lab.skippingInputs = false;
    lab.frame = 0;
    lab.gameSeconds = 0.0;
    lab.divergedAt = 0;
    lab.ceilingAt = 0;
    lab.replayEnded = false;
    lab.replayEndRecorded = false;
    lab.end = nullptr;
    lab.outcomeWritten = false;
    // Seeded before the new game, so that whatever the new game draws already comes from this
    // run's seed.
    SeedLabRandom(lab.seed);
    NewGame(*lab.rules);
    lab.checksum = WorldChecksum();
    ResetObserver(0);
}

namespace {

// The game's own input, and the observer following a new world from the frame the input applies to.
InputOutcome RunInput(const GameInput& input, char* text, size_t size) {
    InputOutcome outcome = ApplyInput(input, *lab.rules, text, size);
    if (outcome.newGame) {
        ResetObserver(lab.frame + 1);
    }
    return outcome;
}

// A replay's input, applied before frame `frame` as the recorded session applied it; a recording made of the
// replay (a sweep's run reopened in the window) keeps it too.
void ReplayInput(const GameInput& input, int64_t frame) {
    RecordInput(&lab.record, frame, input);
    // No text buffer, and the outcome is dropped: a replayed input asks nothing of the window.
    RunInput(input, nullptr, 0);
}

// The inputs kept since the last frame become the next frame's
void KeepFrame(Recording* history, int32_t fps, uint64_t checksum) {
    RecordedFrame frame;
    frame.fps = fps;
    frame.checksum = checksum;
    if (!history->frames.empty()) {
        // A frame's inputs begin where the previous frame's end. With a last frame of firstInput 3
        // and inputCount 2, and 9 inputs kept, the new frame gets firstInput 5 and inputCount 4.
        frame.firstInput = history->frames.back().firstInput + history->frames.back().inputCount;
    }
    frame.inputCount = static_cast<uint32_t>(history->inputs.size() - frame.firstInput);
    history->frames.push_back(frame);
}

// A rule takes its new value from the next frame on; the trace and the events say so where it does.
void SetSessionRule(const RuleField& field, const Rules& changed) {
    // Copied into the session before lab.rules points at it, since `changed` is a local of the
    // caller and would not outlive the call.
    lab.changedRules = changed;
    lab.rules = &lab.changedRules;
    lab.ruleChanges++;
    std::string text = RuleValueText(*lab.rules, field);
    if (lab.trace != nullptr) {
        std::fprintf(lab.trace, "# from frame %" PRId64 ": %s=%s\n", lab.frame + 1, field.name, text.c_str());
    }
    if (observer.jsonl != nullptr) {
        std::fprintf(observer.jsonl,
                     "{\"frame\":%" PRId64 ",\"event\":\"rule\",\"rule\":\"%s\",\"value\":%s}\n",
                     lab.frame + 1, field.name, text.c_str());
    }
}

// An intervention before the next frame, told in the trace; the observer tells the events
bool Intervene(const Intervention& intervention, std::string* reason) {
    // The count below moves only on success, so a refused intervention of a replay stays the next
    // one due.
    if (!ApplyIntervention(intervention, *lab.rules, lab.frame + 1, reason)) {
        return false;
    }
    lab.interventions++;
    if (lab.trace != nullptr) {
        std::fprintf(lab.trace, "# before frame %" PRId64 ": %s\n", lab.frame + 1,
                     InterventionWords(intervention).c_str());
    }
    return true;
}

// The replay's rule changes and interventions made before frame `frame` and before its input `before`
void ApplyReplayRules(int64_t frame, uint32_t before) {
    ApplyRecordedRules(*lab.replay, frame, before);
}

// Returns the place just after the last character and writes no NUL, so calls can be chained to
// build a row.
char* Put(char* at, char* end, int64_t value) {
    return std::to_chars(at, end, value).ptr;
}
#if defined(__cpp_lib_to_chars)
// Shortest round-trip floats
char* Put(char* at, char* end, float value) {
    return std::to_chars(at, end, value).ptr;
}
char* PutSeconds(char* at, char* end, double seconds) {
    return std::to_chars(at, end, seconds, std::chars_format::fixed, 4).ptr;
}
#else
// A C++ library without floating-point to_chars (emscripten's, whose replayer writes no trace): the rules'
// own shortest text that reads back as the same float
char* Printed(char* at, char* end, int length) {
    // snprintf returns the length the text would have had, which can be more than was written.
    // With 10 bytes left and a length of 14 this moves on by 9, to the NUL; a negative result
    // moves by 0.
    return at + std::clamp(length, 0, static_cast<int>(end - at) - 1);
}
char* Put(char* at, char* end, float value) {
    return Printed(at, end, std::snprintf(at, end - at, "%s", ShortestText(value).c_str()));
}
char* PutSeconds(char* at, char* end, double seconds) {
    return Printed(at, end, std::snprintf(at, end - at, "%.4f", seconds));
}
#endif

}  // namespace

// Due are the entries whose frame is `frame` and whose beforeInput is not above `before`;
// UINT32_MAX therefore takes all that is left for the frame. An entry for another frame holds back
// those behind it in its list, so both lists must be in the order of their frames.
void ApplyRecordedRules(const Recording& played, int64_t frame, uint32_t before) {
    // Each applied moves its count on to the next; of a rule change and an intervention both due, the one
    // made first
    for (;;) {
        const RecordedRuleChange* change = nullptr;
        const RecordedIntervention* made = nullptr;
        if (lab.ruleChanges >= 0 && static_cast<size_t>(lab.ruleChanges) < played.ruleChanges.size()) {
            change = &played.ruleChanges[static_cast<size_t>(lab.ruleChanges)];
            change = change->frame == frame && change->beforeInput <= before ? change : nullptr;
        }
        if (lab.interventions >= 0 && static_cast<size_t>(lab.interventions) < played.interventions.size()) {
            made = &played.interventions[static_cast<size_t>(lab.interventions)];
            made = made->frame == frame && made->beforeInput <= before ? made : nullptr;
        }
        // afterRuleChanges is how many rule changes had been made before the intervention. If it
        // is 2 and only 1 has been applied, a change that is due goes first; on the next turn the
        // count is 2 and the intervention follows. With no change due it goes at once.
        if (made != nullptr && (change == nullptr || made->afterRuleChanges <= lab.ruleChanges)) {
            std::string reason;
            // Success moves lab.interventions on, which is what lets the loop end. A refusal does
            // not, so it has to return or the same entry would come up again.
            if (!Intervene(made->what, &reason)) {
                // A hand-edited file: the world it was recorded in is not this one
                if (lab.divergedAt == 0) {
                    // Only the first divergence keeps its frame and reason; a later refusal does
                    // not overwrite them.
                    lab.divergedAt = frame;
                    std::snprintf(lab.refused, sizeof lab.refused, "'%s' cannot apply: %s",
                                  InterventionWords(made->what).c_str(), reason.c_str());
                }
                return;
            }
            // Recorded after it was applied, so one that was refused never reaches the new
            // recording.
            RecordIntervention(&lab.record, frame, made->what);
            continue;
        }
        if (change == nullptr) {
            return;
        }
        // The recording's reader, and the panel for the window's history, took the value with SetRule
        Rules changed = *lab.rules;
        const RuleField& setting = NamedRuleAt(change->rule);
        SetTakenRule(changed, setting, change->value);
        // Moves lab.ruleChanges on, so the next turn looks at the following change.
        SetSessionRule(setting, changed);
        // Like the trace and the events, the recording being written, if any, is told
        RecordRuleChange(&lab.record, change->frame, setting, *lab.rules);
    }
}

// The order matters: the refusal is asked for before anything is written, and the recording must
// take the intervention before the history and the world do. A failure at either check leaves all
// three as they were.
bool LabIntervene(const Intervention& intervention, std::string* reason) {
    if (lab.replay != nullptr) {
        *reason = "a replay plays the interventions of its file, and no others";
        return false;
    }
    *reason = InterventionRefusal(intervention);
    if (!reason->empty()) {
        return false;
    }
    if (!RecordIntervention(&lab.record, lab.frame + 1, intervention)) {
        *reason = "the recording holds its most interventions (" + std::to_string(kMostInterventions) + ")";
        return false;
    }
    if (lab.history != nullptr) {
        RecordedIntervention kept;
        kept.frame = lab.frame + 1;
        // The number of inputs kept so far is the index of the next one: with 5 kept, the
        // intervention is replayed before input 5.
        kept.beforeInput = static_cast<uint32_t>(lab.history->inputs.size());
        kept.afterRuleChanges = static_cast<uint32_t>(lab.history->ruleChanges.size());
        kept.what = intervention;
        lab.history->interventions.push_back(kept);
    }
    return Intervene(intervention, reason);
}

// Call it before any change is made, since the headers state the rules in force at the moment they
// are written.
void StartLabOutputs() {
    if (lab.record.file != nullptr) {
        StartRecord(&lab.record, lab.record.file, lab.seed, *lab.rules);
    }
    if (lab.trace != nullptr) {
        WriteTraceHeader(lab.trace);
    }
    if (observer.jsonl != nullptr) {
        WriteEventsHeader(observer.jsonl);
    }
}

bool ChangeLabRule(const RuleField& field, double value) {
    Rules changed = *lab.rules;
    // SetRule works on the local copy, so a value it refuses never reaches the rules in play.
    if (lab.replay != nullptr || !SetRule(changed, field, value)) {
        return false;
    }
    // Setting the value a rule already has succeeds but leaves no entry in the recording, the
    // history or the trace.
    if (!RuleDiffers(changed, *lab.rules, field)) {
        return true;
    }
    // Comes before the history and the session, so a change the recording cannot take is not made
    // at all.
    if (!RecordRuleChange(&lab.record, lab.frame + 1, field, changed)) {
        return false;
    }
    if (lab.history != nullptr) {
        RecordedRuleChange kept;
        kept.frame = lab.frame + 1;
        kept.beforeInput = static_cast<uint32_t>(lab.history->inputs.size());
        kept.rule = static_cast<uint16_t>(NamedRuleIndex(field));
        // Read back from the changed rules rather than taken from the argument, so the history
        // holds what the rule really became.
        kept.value = RuleValue(changed, field);
        lab.history->ruleChanges.push_back(kept);
    }
    SetSessionRule(field, changed);
    return true;
}

void RestoreGameRules() {
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        const RuleField& field = NamedRuleAt(i);
        // lab.rules is read afresh each time because ChangeLabRule may point it at changedRules
        // during the loop. In a replay each change is turned away and the rules stay as they are.
        if (RuleDiffers(*lab.rules, kGameRules, field)) {
            ChangeLabRule(field, RuleValue(kGameRules, field));
        }
    }
}

InputOutcome ApplyLabInput(const GameInput& input, char* text, size_t size) {
    // The tests run left to right, so RecordInput is reached only for a live input that is not
    // skipped. An input that cannot be recorded is not applied, which keeps the recording true to
    // the run.
    if (lab.replay != nullptr || lab.skippingInputs || !RecordInput(&lab.record, lab.frame + 1, input)) {
        return InputOutcome{};
    }
    if (lab.history != nullptr) {
        lab.history->inputs.push_back(input);
    }
    return RunInput(input, text, size);
}

// Acts only when the count of frames played equals the count recorded and no divergence was found.
// replayEnded makes a second call do nothing.
void EndReplay() {
    if (lab.replay == nullptr || lab.replayEnded || lab.divergedAt != 0 ||
        lab.frame != static_cast<int64_t>(lab.replay->frames.size())) {
        return;
    }
    // The inputs that belong to no frame are the tail of the list: of 10 inputs with 3 after the
    // last frame, the first is number 7.
    size_t first = lab.replay->inputs.size() - lab.replay->inputsAfterLastFrame;
    // The window may come back to the end after a step back; a recording of the replay holds them once
    FILE* record = lab.record.file;
    if (lab.replayEndRecorded) {
        // With the file taken away, the calls below still apply the inputs and changes but do not
        // write them again. It is put back after the last of them.
        lab.record.file = nullptr;
    }
    for (size_t i = first; i < lab.replay->inputs.size(); i++) {
        ApplyReplayRules(lab.frame + 1, static_cast<uint32_t>(i));
        ReplayInput(lab.replay->inputs[i], lab.frame + 1);
    }
    ApplyReplayRules(lab.frame + 1, UINT32_MAX);
    lab.record.file = record;
    lab.replayEnded = true;
    lab.replayEndRecorded = true;
}

// lab.frame moves on only once the frame has been played, so each early return before that leaves
// the count at the last frame that ran.
FrameResult PlayLabFrame(const FrameDrawing& drawing) {
    if (lab.ceilingAt != 0) {
        return FRAME_AT_CEILING;
    }
    int64_t next = lab.frame + 1;
    if (lab.replay != nullptr) {
        if (next > static_cast<int64_t>(lab.replay->frames.size())) {
            return FRAME_REPLAY_OVER;
        }
        // Frames count from 1 and the list from 0: frame 1 is frames[0].
        const RecordedFrame& recorded = lab.replay->frames[static_cast<size_t>(next - 1)];
        for (uint32_t i = 0; i < recorded.inputCount; i++) {
            // Each input is preceded by the rule changes and interventions made before it; the
            // call after the loop takes those made after the last input.
            ApplyReplayRules(next, recorded.firstInput + i);
            ReplayInput(lab.replay->inputs[recorded.firstInput + i], next);
        }
        ApplyReplayRules(next, UINT32_MAX);
        // An intervention of the file that could not apply: nothing plays past it
        if (lab.refused[0] != '\0') {
            lab.expected = recorded.checksum;
            return FRAME_DIVERGED;
        }
        // The recorded rate must be in place before PlayFrame. In a live run with a measured rate,
        // game.fps is left as the caller set it.
        game.fps = recorded.fps;
    } else if (lab.rate == RATE_FIXED) {
        game.fps = lab.fixedFps;
    }

    BeginObservedFrame(next, *lab.rules);
    PlayFrame(drawing, *lab.rules, &kObserverWatcher);
    EndObservedFrame();

    lab.frame = next;
    // Divided as a double: 50 frames a second add 0.02. The rate must not be zero, or the clock
    // becomes infinite.
    lab.gameSeconds += 1.0 / game.fps;
    // A game's end takes the clock of the frame that ended it
    for (GameEnd* end : {&observer.victory, &observer.gameOver}) {
        // Matches only an end that came in this very frame, so an earlier one keeps its own time.
        if (end->frame == lab.frame) {
            end->seconds = lab.gameSeconds;
        }
    }
    FollowMachine(lab.frame, lab.gameSeconds);
    // Only a recording and a replay compare worlds frame by frame; a run without either pays for no checksum
    if (lab.record.file != nullptr || lab.replay != nullptr || lab.checksumEachFrame) {
        // Otherwise lab.checksum stays at the last one computed, which can be as old as
        // StartLab's.
        lab.checksum = WorldChecksum();
    }
    RecordFrame(&lab.record, lab.frame, game.fps, lab.checksum);
    if (lab.history != nullptr && lab.replay == nullptr) {
        KeepFrame(lab.history, game.fps, lab.checksum);
    }
    if (lab.trace != nullptr) {
        WriteTraceRow(lab.trace);
    }
    // Checked after the recording and the trace are written, so the frame that diverged is in
    // both.
    if (lab.replay != nullptr && lab.replayChecked) {
        uint64_t expected = lab.replay->frames[static_cast<size_t>(next - 1)].checksum;
        if (expected != lab.checksum) {
            lab.divergedAt = lab.frame;
            lab.expected = expected;
            return FRAME_DIVERGED;
        }
    }
    // Comes after the divergence check, so a frame that both diverges and reaches the ceiling is
    // reported as diverged. The frame itself counts as played and has been recorded.
    if (game.mosquitos->count >= kCrowdCeiling) {
        lab.ceilingAt = lab.frame;
        lab.ceilingCrowd = game.mosquitos->count;
        return FRAME_CEILING;
    }
    return FRAME_PLAYED;
}

// Returns snprintf's result, the length of the full text, which is more than `text` holds when it
// was cut.
int CeilingText(char* text, size_t size) {
    return std::snprintf(text, size,
                         "crowd ceiling: frame %" PRId64
                         " left %d mosquitoes (the ceiling is %d); the run stops there",
                         lab.ceilingAt, lab.ceilingCrowd, kCrowdCeiling);
}

void ReportCeiling() {
    char text[256];
    CeilingText(text, sizeof text);
    std::fprintf(stderr, "tavrel-lab: %s\n", text);
}

int DivergenceText(char* text, size_t size) {
    // A refused intervention stops the replay before the frame is played, so there are no two
    // checksums to compare and the reason is told instead.
    if (lab.refused[0] != '\0') {
        return std::snprintf(text, size, "%s: the replay stops before frame %" PRId64 ": %s", lab.replayName,
                             lab.divergedAt, lab.refused);
    }
    return std::snprintf(text, size,
                         "%s: the replay diverges at frame %" PRId64 ": the world's checksum is %016" PRIx64
                         ", the recording has %016" PRIx64,
                         lab.replayName, lab.divergedAt, lab.checksum, lab.expected);
}

void ReportDivergence() {
    char text[512];
    DivergenceText(text, sizeof text);
    std::fprintf(stderr, "tavrel-lab: %s\n", text);
}

LabOutcome RunOutcome(const LabSession& session, const Observer& seen) {
    // Frame 0 stands for an end that has not happened.
    if (seen.victory.frame > 0) {
        return {"victory", seen.victory};
    }
    if (seen.gameOver.frame > 0) {
        return {"game-over", seen.gameOver};
    }
    return {"playing", {session.frame, session.gameSeconds}};
}

const char* RunEndName(const LabSession& session) {
    // Divergence and the ceiling come before session.end, so a reason set by the caller does not
    // hide them.
    return session.divergedAt != 0  ? "diverged"
           : session.ceilingAt != 0 ? "crowd-ceiling"
           : session.end != nullptr ? session.end
                                    : "frames";
}

int OutcomeJson(char* text, size_t size, bool asEvent, const LabSession& session, const Observer& seen) {
    LabOutcome o = RunOutcome(session, seen);
    // The strings go between quotes unescaped, so session.end must hold no quote or backslash. The
    // ShortestText temporary lives until the whole statement is done, which covers the call.
    return std::snprintf(
        text, size,
        "{\"frame\":%" PRId64 "%s,\"outcome\":\"%s\",\"seconds\":%s,\"last_frame\":%" PRId64
        ",\"kills\":%" PRId64 ",\"bites\":%" PRId64 ",\"births\":%" PRId64 ",\"peak\":%d,\"end\":\"%s\"}",
        o.at.frame, asEvent ? ",\"event\":\"outcome\"" : "", o.outcome, ShortestText(o.at.seconds).c_str(),
        session.frame, seen.kills, seen.bites, seen.births, seen.peak, RunEndName(session));
}

bool FinishLab() {
    // Computed here because a run with neither recording nor replay normally skips it in each
    // frame.
    lab.checksum = WorldChecksum();
    bool written = FinishRecord(&lab.record, lab.frame);
    if (lab.trace != nullptr) {
        // `written` stands last so that the flush and the error check run even when an earlier
        // output has failed. The same holds for the two below.
        written = std::fflush(lab.trace) == 0 && std::ferror(lab.trace) == 0 && written;
    }
    char outcome[512];
    if (lab.summary != nullptr) {
        OutcomeJson(outcome, sizeof outcome, false);
        WriteSummary(lab.summary, lab.seed, *lab.rules, lab.ruleChanges, observer.figures, outcome);
        written = std::fflush(lab.summary) == 0 && std::ferror(lab.summary) == 0 && written;
        // Written once, whoever finishes the run again
        lab.summary = nullptr;
    }
    if (observer.jsonl != nullptr && !lab.outcomeWritten) {
        OutcomeJson(outcome, sizeof outcome, true);
        std::fputs(outcome, observer.jsonl);
        std::fputc('\n', observer.jsonl);
        lab.outcomeWritten = true;
    }
    // Flushed on each call, even when the outcome line was written by an earlier one.
    if (observer.jsonl != nullptr) {
        written = std::fflush(observer.jsonl) == 0 && std::ferror(observer.jsonl) == 0 && written;
    }
    return written;
}

void WriteTraceHeader(FILE* file) {
    std::string changed = ChangedRulesText(*lab.rules, " ");
    std::fprintf(file, "# tavrel-lab trace: seed %" PRIu32 ", the game's rules%s%s\n", lab.seed,
                 changed.empty() ? "" : " but ", changed.c_str());
    // The names between spray and total must match the states in number and order, as
    // WriteTraceRow writes one count per state there.
    std::fputs("frame,time,life,spray,wander,attack,flee,lay,total,births,bites,kills\n", file);
}

void WriteEventsHeader(FILE* file) {
    std::fprintf(file, "{\"frame\":0,\"event\":\"rules\",\"seed\":%" PRIu32 ",\"rules\":{", lab.seed);
    for (const RuleField& field : kRuleFields) {
        // The address tells the first field, which takes no comma before it. This works only
        // because the loop goes by reference.
        std::fprintf(file, "%s\"%s\":%s", &field == kRuleFields ? "" : ",", field.name,
                     RuleValueText(*lab.rules, field).c_str());
    }
    std::fprintf(file, "},\"rows_off\":%s}\n", RowsOffJson(*lab.rules).c_str());
}

// Written with to_chars: shortest round-trip floats, and a row per frame costs little beside the frame
void WriteTraceRow(FILE* file) {
    // The commas are stored without a check against `end`, so the whole row must fit in the
    // buffer; count its longest form before adding a column.
    char row[256];
    char* end = row + sizeof row;
    char* at = Put(row, end, lab.frame);
    *at++ = ',';
    at = PutSeconds(at, end, lab.gameSeconds);
    *at++ = ',';
    // Only the first agent is traced, and there must be one.
    at = Put(at, end, game.agentes->first->life);
    *at++ = ',';
    at = Put(at, end, game.agentes->first->spray);
    for (int s = 0; s < kStates; s++) {
        *at++ = ',';
        // The cast picks the integer Put: a plain int would convert equally well to int64_t and to
        // float, and the call would be ambiguous.
        at = Put(at, end, int64_t{observer.counts[s]});
    }
    *at++ = ',';
    at = Put(at, end, int64_t{observer.total});
    *at++ = ',';
    at = Put(at, end, observer.births);
    *at++ = ',';
    at = Put(at, end, observer.bites);
    *at++ = ',';
    at = Put(at, end, observer.kills);
    *at++ = '\n';
    // Written by length, since the row has no ending NUL.
    std::fwrite(row, 1, static_cast<size_t>(at - row), file);
}
