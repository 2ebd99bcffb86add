// timeline.cpp -- keyframes taken and given back, the frames played again from the history, breakpoints,
// and the measured rate's clock.
//
// Index: keyframes (taking, thinning, restoring); playing forward (the past, the newest frame, breakpoints);
// going to a frame; inputs; the rate rule.
#include "study/timeline.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "study/rule_text.h"

#include "study/rule_text.h"
#include "world/list.h"
#include "world/world_values.h"

Timeline timeline;

namespace {

// A keyframe every kKeyframeEvery frames for the newest kKeyframeEvery * kKeyframesPerTier frames; further
// back they thin out, half as many in each tier twice as long, so a long game keeps a few hundred of them
// and a step back plays at most kKeyframeEvery frames again near the newest frame.
constexpr int64_t kKeyframeEvery = 32;
constexpr int64_t kKeyframesPerTier = 32;
// A swarm of thousands makes each keyframe weigh a megabyte: past this much, every other keyframe behind the
// newest tier goes, again until they fit, so a long game in a crowd costs longer replays, not more memory
constexpr size_t kKeyframeBytes = size_t{192} << 20;

// --- Keyframes -------------------------------------------------------------------------------------------

template <typename Record> void KeepRecords(const List<Record>* list, std::vector<Record>* kept) {
    kept->clear();
    for (const Record* r = list->first; r != nullptr; r = r->next) {
        kept->push_back(*r);
    }
}

}  // namespace

void TakeKeyframe(Keyframe* k) {
    k->frame = lab.frame;
    k->game = game;
    KeepRecords(game.agentes, &k->agentes);
    KeepRecords(game.pocas, &k->pocas);
    KeepRecords(game.mosquitos, &k->mosquitos);
    k->pocaOf.clear();
    for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        k->pocaOf.push_back(PocaIndex(m->poca));
    }
    k->random = SaveLabRandom();
    k->observer = observer;
    k->observer.jsonl = nullptr;
    k->machine = machineView;
    k->gameSeconds = lab.gameSeconds;
    k->checksum = lab.checksum;
    k->divergedAt = lab.divergedAt;
    k->expected = lab.expected;
    k->ceilingAt = lab.ceilingAt;
    k->ceilingCrowd = lab.ceilingCrowd;
    k->replayEnded = lab.replayEnded;
    k->tally = timeline.tally;
    k->rules = *lab.rules;
    k->ruleChanges = lab.ruleChanges;
    k->interventions = lab.interventions;
}

namespace {

// The spacing a keyframe `age` frames behind the newest one keeps
int64_t SpacingAt(int64_t age) {
    int64_t tier = 0;
    for (int64_t q = age / (kKeyframeEvery * kKeyframesPerTier) + 1; q > 1; q /= 2) {
        tier++;
    }
    return kKeyframeEvery << std::min<int64_t>(tier, 40);
}

size_t Weight(const Keyframe& k) {
    return sizeof k + k.agentes.capacity() * sizeof(Agente) + k.pocas.capacity() * sizeof(Poca) +
           k.mosquitos.capacity() * (sizeof(Mosquito) + sizeof(int32_t)) +
           k.observer.tracked.capacity() * sizeof(TrackedMosquito) +
           k.machine.window.capacity() * sizeof(FrameTraffic);
}

void ThinKeyframes() {
    std::vector<Keyframe>& kept = timeline.keyframes;
    auto stale = [](const Keyframe& k) {
        return k.frame != 0 && k.frame != timeline.head && k.frame % SpacingAt(timeline.head - k.frame) != 0;
    };
    kept.erase(std::remove_if(kept.begin(), kept.end(), stale), kept.end());
    size_t bytes = 0;
    for (const Keyframe& k : kept) {
        bytes += Weight(k);
    }
    while (bytes > kKeyframeBytes && kept.size() > kKeyframesPerTier + 2) {
        size_t older = kept.size() - kKeyframesPerTier;
        size_t at = 1;
        for (size_t i = 1; i < older; i++) {
            if (i % 2 == 1) {
                bytes -= Weight(kept[i]);
            } else {
                kept[at++] = std::move(kept[i]);
            }
        }
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at),
                   kept.begin() + static_cast<std::ptrdiff_t>(older));
    }
}

void KeepKeyframe() {
    timeline.keyframes.emplace_back();
    TakeKeyframe(&timeline.keyframes.back());
    ThinKeyframes();
}

template <typename Record, typename RemoveFn>
void RefillList(List<Record>* list, const std::vector<Record>& kept, RemoveFn remove, const char* what) {
    ListClear(list, remove);
    for (const Record& record : kept) {
        Record* made = AllocateOrExit<Record>(what);
        *made = record;
        ListAppend(list, made);
    }
}

}  // namespace

void RestoreKeyframe(const Keyframe& k) {
    // The list heads and the meter's own counters stay: they are not the game's moment
    AgenteList* agentes = game.agentes;
    PocaList* pocas = game.pocas;
    MosquitoList* mosquitos = game.mosquitos;
    GameState now = game;
    game = k.game;
    game.agentes = agentes;
    game.pocas = pocas;
    game.mosquitos = mosquitos;
    game.frameCount = now.frameCount;
    game.lastFpsTime = now.lastFpsTime;
    RefillList(game.agentes, k.agentes, RemoveAgente, "an agent");
    RefillList(game.pocas, k.pocas, RemovePoca, "a puddle");
    RefillList(game.mosquitos, k.mosquitos, RemoveMosquito, "a mosquito");
    std::vector<Poca*> pocaAt;
    for (Poca* p = game.pocas->first; p != nullptr; p = p->next) {
        pocaAt.push_back(p);
    }
    size_t i = 0;
    for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next, i++) {
        int32_t at = k.pocaOf[i];
        m->poca =
            at >= 0 && static_cast<size_t>(at) < pocaAt.size() ? pocaAt[static_cast<size_t>(at)] : nullptr;
    }
    RestoreLabRandom(k.random);

    // The events file is the run's, not the moment's
    FILE* jsonl = observer.jsonl;
    observer = k.observer;
    observer.jsonl = jsonl;
    // The observer follows the list in its order, so its mosquitoes are the list's, one for one
    i = 0;
    for (const Mosquito* m = game.mosquitos->first; m != nullptr && i < observer.tracked.size();
         m = m->next, i++) {
        observer.tracked[i].who = m;
    }
    // Never so after a frame; should it be, nothing may point at records that are gone, and the next frame
    // follows the list afresh
    observer.tracked.resize(i);
    // The diagram as it stood then; the selection is the window's, its rows taken start afresh
    int32_t followed = machineView.followed;
    machineView = k.machine;
    machineView.followed = -1;
    FollowMosquito(followed);

    lab.frame = k.frame;
    lab.gameSeconds = k.gameSeconds;
    lab.checksum = k.checksum;
    lab.divergedAt = k.divergedAt;
    lab.expected = k.expected;
    lab.ceilingAt = k.ceilingAt;
    lab.ceilingCrowd = k.ceilingCrowd;
    lab.replayEnded = k.replayEnded;
    timeline.tally = k.tally;
    lab.changedRules = k.rules;
    lab.rules = &lab.changedRules;
    lab.ruleChanges = k.ruleChanges;
    lab.interventions = k.interventions;
    // Every keyframe comes before any frame a replay's intervention stopped at
    lab.refused[0] = '\0';
}

namespace {

// The last keyframe at or before `frame`
const Keyframe& KeyframeFor(int64_t frame) {
    auto after = std::upper_bound(timeline.keyframes.begin(), timeline.keyframes.end(), frame,
                                  [](int64_t f, const Keyframe& k) { return f < k.frame; });
    return *(after - 1);
}

// --- Playing forward -------------------------------------------------------------------------------------

// A frame of the past, as it was played: its inputs and its rate from the history, checked against its
// checksum. The files the lab writes already hold it.
FrameResult PlayAgain(const FrameDrawing& drawing) {
    FILE* trace = lab.trace;
    FILE* jsonl = observer.jsonl;
    FILE* record = lab.record.file;
    const Recording* replay = lab.replay;
    lab.trace = nullptr;
    observer.jsonl = nullptr;
    lab.record.file = nullptr;
    lab.replay = &Played();
    FrameResult result = PlayLabFrame(drawing);
    lab.trace = trace;
    observer.jsonl = jsonl;
    lab.record.file = record;
    lab.replay = replay;
    return result;
}

// The old future a skip forked from, done again before the next new frame as it was done there: its rule
// changes and interventions in their order among its inputs, but for the skipped frame's inputs. Each
// goes through the live paths, so the new history and the files hold it; one the new world refuses is left
// out, as a person's would be.
void PlayQueued() {
    Recording& old = timeline.queued;
    int64_t next = lab.frame + 1;
    if (old.frames.empty() || next > static_cast<int64_t>(old.frames.size())) {
        return;
    }
    const RecordedFrame& frame = old.frames[static_cast<size_t>(next - 1)];
    uint32_t end = frame.firstInput + frame.inputCount;
    for (;;) {
        uint32_t input = static_cast<uint32_t>(timeline.queuedInput);
        const RecordedRuleChange* change = nullptr;
        if (timeline.queuedRule < old.ruleChanges.size()) {
            change = &old.ruleChanges[timeline.queuedRule];
            change = change->frame == next && change->beforeInput <= input ? change : nullptr;
        }
        const RecordedIntervention* made = nullptr;
        if (timeline.queuedIntervention < old.interventions.size()) {
            made = &old.interventions[timeline.queuedIntervention];
            made = made->frame == next && made->beforeInput <= input ? made : nullptr;
        }
        if (made != nullptr && (change == nullptr || made->afterRuleChanges <= timeline.queuedRule)) {
            std::string reason;
            LabIntervene(made->what, &reason);
            timeline.queuedIntervention++;
        } else if (change != nullptr) {
            ChangeLabRule(NamedRuleAt(change->rule), change->value);
            timeline.queuedRule++;
        } else if (input < end) {
            if (next != timeline.skippedFrame) {
                ApplyLabInput(old.inputs[input]);
            }
            timeline.queuedInput++;
        } else {
            return;
        }
    }
}

// Back at the newest frame of a live run: the rate that stood there, and the inputs given there since its
// frame, which the history holds for the next frame
void ArriveAtHead() {
    if (lab.replay != nullptr) {
        return;
    }
    game.fps = timeline.headFps;
    const RecordedFrame* last = timeline.history.frames.empty() ? nullptr : &timeline.history.frames.back();
    size_t given = last != nullptr ? last->firstInput + last->inputCount : 0;
    Recording* history = lab.history;
    FILE* record = lab.record.file;
    FILE* trace = lab.trace;
    FILE* jsonl = observer.jsonl;
    lab.history = nullptr;
    lab.record.file = nullptr;
    lab.trace = nullptr;
    observer.jsonl = nullptr;
    // The rule changes given there too, in their order among the inputs; the files already hold them all
    for (size_t i = given; i < timeline.history.inputs.size(); i++) {
        ApplyRecordedRules(timeline.history, lab.frame + 1, static_cast<uint32_t>(i));
        ApplyLabInput(timeline.history.inputs[i]);
    }
    ApplyRecordedRules(timeline.history, lab.frame + 1, UINT32_MAX);
    lab.history = history;
    lab.record.file = record;
    lab.trace = trace;
    observer.jsonl = jsonl;
}

// The frame's first reason to stop is the one told
void Stop(bool* stopped, int32_t mosquito, const char* what) {
    if (*stopped) {
        return;
    }
    *stopped = true;
    timeline.hit.frame = lab.frame;
    timeline.hit.mosquito = mosquito;
    std::snprintf(timeline.hit.what, sizeof timeline.hit.what, "%s", what);
}

// ... for an event, told as the log tells it; only then written, as most frames stop for nothing
void StopFor(bool* stopped, const LabEvent& e) {
    if (!*stopped) {
        char text[sizeof timeline.hit.what];
        EventText(e, *lab.rules, text, sizeof text);
        Stop(stopped, e.mosquito, text);
    }
}

// The frame's events, from the observer's log: the game's tally, and, when `check`, the breakpoints
bool WalkEvents(int64_t from, bool check, const int32_t countsBefore[kStates + 1]) {
    bool stopped = false;
    const Breakpoints& on = timeline.breaks;
    for (int64_t i = from; i < observer.logged; i++) {
        const LabEvent* e = LoggedEvent(i);
        if (e == nullptr) {
            continue;
        }
        int64_t* counted = nullptr;
        bool wanted = false;
        switch (e->kind) {
        case EVENT_NEW_GAME:
            timeline.tally = GameTally{};
            break;
        case EVENT_BIRTH:
            counted = &timeline.tally.births;
            wanted = on.birth;
            break;
        case EVENT_BITE:
            counted = &timeline.tally.bites;
            wanted = on.bite;
            break;
        case EVENT_KILL:
            counted = &timeline.tally.kills;
            wanted = on.kill;
            break;
        case EVENT_STATE:
            if (check && on.entersState && e->to == on.state &&
                (!on.selectedOnly || e->mosquito == timeline.selected)) {
                StopFor(&stopped, *e);
            }
            break;
        default:
            break;
        }
        if (counted != nullptr) {
            ++*counted;
            if (check && wanted && (on.everyOne || *counted == 1)) {
                StopFor(&stopped, *e);
            }
        }
    }
    if (check && on.countCrosses) {
        int s = std::clamp<int>(on.countState, 0, kStates);
        int32_t before = countsBefore[s];
        int32_t after = s == 0 ? observer.total : observer.counts[s - 1];
        if ((before < on.threshold) != (after < on.threshold)) {
            char text[128];
            std::snprintf(text, sizeof text, "%s mosquitoes: %d, now %d (the breakpoint's %d)",
                          s == 0 ? "all" : StateName(static_cast<int16_t>(s)), before, after, on.threshold);
            Stop(&stopped, -1, text);
        }
    }
    return stopped;
}

// One frame forward, in the past or at the newest frame, with the breakpoints tested when `check`
FrameResult Advance(const FrameDrawing& drawing, bool check, bool* stopped) {
    int64_t from = observer.logged;
    int32_t countsBefore[kStates + 1] = {observer.total};
    std::copy(observer.counts, observer.counts + kStates, countsBefore + 1);
    bool past = InPast();
    if (!past && lab.replay == nullptr) {
        PlayQueued();
    }
    FrameResult result = past ? PlayAgain(drawing) : PlayLabFrame(drawing);
    if (result == FRAME_REPLAY_OVER || result == FRAME_AT_CEILING) {
        return result;
    }
    bool hit = WalkEvents(from, check, countsBefore);
    if (stopped != nullptr) {
        *stopped = hit;
    }
    if (!past) {
        timeline.head = lab.frame;
        if (lab.frame % kKeyframeEvery == 0) {
            KeepKeyframe();
        }
    } else if (lab.frame == timeline.head) {
        ArriveAtHead();
    }
    return result;
}

}  // namespace

bool AnyBreakpoint(const Breakpoints& on) {
    return on.entersState || on.birth || on.bite || on.kill || on.countCrosses;
}

namespace {

// A state by its name (0 for "all" when `all` may be), or -1
int StateNamed(const char* name, size_t length, bool all) {
    if (all && length == 3 && std::strncmp(name, "all", 3) == 0) {
        return 0;
    }
    for (int s = 1; s <= kStates; s++) {
        const char* known = StateName(static_cast<int16_t>(s));
        if (std::strlen(known) == length && std::strncmp(name, known, length) == 0) {
            return s;
        }
    }
    return -1;
}

}  // namespace

bool ParseBreakpoint(const char* text, Breakpoints* on, std::string* error) {
    std::string word = text;
    if (word == "birth" || word == "bite" || word == "kill" || word == "every") {
        bool* flag = word == "birth"  ? &on->birth
                     : word == "bite" ? &on->bite
                     : word == "kill" ? &on->kill
                                      : &on->everyOne;
        *flag = true;
        return true;
    }
    if (word.rfind("enters=", 0) == 0) {
        int state = StateNamed(text + 7, word.size() - 7, false);
        if (state > 0) {
            on->entersState = true;
            on->state = static_cast<int16_t>(state);
            return true;
        }
    } else if (word.rfind("count=", 0) == 0) {
        size_t colon = word.find(':');
        int state = colon == std::string::npos ? -1 : StateNamed(text + 6, colon - 6, true);
        int64_t threshold = 0;
        if (state >= 0 && ParseWhole(text + colon + 1, 0, 1000000, &threshold)) {
            on->countCrosses = true;
            on->countState = static_cast<int16_t>(state);
            on->threshold = static_cast<int32_t>(threshold);
            return true;
        }
    }
    *error = "--break takes birth, bite, kill, every, enters=STATE or count=STATE:N (STATE wander, attack, "
             "flee or lay, a count's also all; N from 0 to 1000000), not '" +
             VisibleText(text) + "'";
    return false;
}

int BreakText(char* text, size_t size) {
    return std::snprintf(text, size, "breakpoint at frame %" PRId64 ": %s", timeline.hit.frame,
                         AfterFrame(timeline.hit.what));
}

const Recording& Played() {
    return lab.replay != nullptr ? *lab.replay : timeline.history;
}

void StartTimeline() {
    timeline.on = true;
    timeline.history = Recording{};
    timeline.history.seed = lab.seed;
    timeline.history.rules = *lab.rules;
    timeline.keyframes.clear();
    timeline.head = lab.frame;
    timeline.headFps = game.fps;
    timeline.tally = GameTally{};
    timeline.hit = BreakHit{};
    timeline.cutBackTo = INT64_MAX;
    lab.history = lab.replay != nullptr ? nullptr : &timeline.history;
    lab.checksumEachFrame = true;
    KeepKeyframe();
}

bool InPast() {
    return timeline.on && lab.frame < timeline.head;
}

FrameResult TimelineFrame(const FrameDrawing& drawing, bool* stopped) {
    if (stopped != nullptr) {
        *stopped = false;
    }
    if (!timeline.on) {
        return PlayLabFrame(drawing);
    }
    return Advance(drawing, true, stopped);
}

// --- Going to a frame ------------------------------------------------------------------------------------

bool GoToFrame(int64_t frame) {
    if (!timeline.on) {
        return false;
    }
    frame = std::clamp<int64_t>(frame, 0, timeline.head);
    if (frame == lab.frame) {
        return true;
    }
    if (lab.frame == timeline.head) {
        timeline.headFps = game.fps;
    }
    const Keyframe& start = KeyframeFor(frame);
    if (frame < lab.frame || start.frame > lab.frame) {
        RestoreKeyframe(start);
    }
    FrameResult result = FRAME_PLAYED;
    while (lab.frame < frame && result == FRAME_PLAYED) {
        result = Advance(kNoDrawing, false, nullptr);
    }
    // Only the newest frame can be the one that met the crowd ceiling
    return (result == FRAME_PLAYED || result == FRAME_CEILING) && lab.frame == frame;
}

// --- Looking over the past ------------------------------------------------------------------------------

bool WalkPast(int64_t from, int64_t to, const PastWatch& watch) {
    if (!GoToFrame(from)) {
        return false;
    }
    watch.start(watch.context);
    FrameResult result = FRAME_PLAYED;
    while (lab.frame < std::min(to, timeline.head) && result == FRAME_PLAYED) {
        result = Advance(kNoDrawing, false, nullptr);
        watch.holds(watch.context);
    }
    return lab.frame == std::min(to, timeline.head);
}

int64_t LatestFrameWhere(int64_t before, const PastWatch& watch) {
    if (!timeline.on) {
        return 0;
    }
    before = std::clamp<int64_t>(before, 0, timeline.head);
    // Each stretch starts at a keyframe, so it plays no frame before the one it asks of first
    for (int64_t last = before - 1; last >= 1;) {
        int64_t start = KeyframeFor(last - 1).frame;
        if (!GoToFrame(start)) {
            break;
        }
        watch.start(watch.context);
        int64_t found = 0;
        FrameResult result = FRAME_PLAYED;
        while (lab.frame < last && result == FRAME_PLAYED) {
            result = Advance(kNoDrawing, false, nullptr);
            if (watch.holds(watch.context)) {
                found = lab.frame;
            }
        }
        if (found != 0) {
            GoToFrame(found);
            return found;
        }
        last = start;
    }
    GoToFrame(before);
    return 0;
}

// --- Inputs ----------------------------------------------------------------------------------------------

bool InputsWaitForTheNewest() {
    return InPast() && lab.replay == nullptr &&
           (lab.record.file != nullptr || lab.trace != nullptr || observer.jsonl != nullptr);
}

namespace {

// Whether the window may change the game here: at the newest frame, or in the past of a live run that writes
// no file, by forking a new future from this frame (the frames after it, their inputs, rule changes and
// keyframes go)
bool MayChangeHere() {
    if (!InPast() || lab.replay != nullptr) {
        return true;
    }
    if (InputsWaitForTheNewest()) {
        return false;
    }
    // A fork drops any old future a skip still played again
    timeline.queued = Recording{};
    timeline.history.frames.resize(static_cast<size_t>(lab.frame));
    const RecordedFrame* last = timeline.history.frames.empty() ? nullptr : &timeline.history.frames.back();
    timeline.history.inputs.resize(last != nullptr ? last->firstInput + last->inputCount : 0);
    timeline.history.ruleChanges.resize(static_cast<size_t>(lab.ruleChanges));
    timeline.history.interventions.resize(static_cast<size_t>(lab.interventions));
    timeline.keyframes.erase(std::remove_if(timeline.keyframes.begin(), timeline.keyframes.end(),
                                            [](const Keyframe& k) { return k.frame > lab.frame; }),
                             timeline.keyframes.end());
    timeline.head = lab.frame;
    timeline.cutBackTo = std::min(timeline.cutBackTo, lab.frame);
    return true;
}

}  // namespace

InputOutcome TimelineInput(const GameInput& input, char* text, size_t size) {
    if (!MayChangeHere()) {
        return InputOutcome{};
    }
    return ApplyLabInput(input, text, size);
}

bool TimelineRuleChange(const RuleField& field, double value) {
    return MayChangeHere() && ChangeLabRule(field, value);
}

bool TimelineIntervene(const Intervention& intervention, std::string* reason) {
    // One that cannot apply forks nothing
    *reason = InterventionRefusal(intervention);
    if (!reason->empty()) {
        return false;
    }
    if (!MayChangeHere()) {
        *reason = "the lab writes files, so interventions wait for the newest frame (\"newest\")";
        return false;
    }
    return LabIntervene(intervention, reason);
}

int NextInputs(char* text, size_t size) {
    const Recording& played = Played();
    if (!InPast() || lab.frame >= static_cast<int64_t>(played.frames.size())) {
        return 0;
    }
    const RecordedFrame& next = played.frames[static_cast<size_t>(lab.frame)];
    size_t at = 0;
    text[0] = '\0';
    for (uint32_t i = 0; i < next.inputCount && at < size; i++) {
        const GameInput& input = played.inputs[next.firstInput + i];
        const char* name = CommandName(input);
        int n = std::snprintf(text + at, size - at, "%s%s", i == 0 ? "" : ", ", name != nullptr ? name : "?");
        at += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return static_cast<int>(next.inputCount);
}

bool TimelineSkipInputs(std::string* reason) {
    char words[8];
    if (lab.replay != nullptr || NextInputs(words, sizeof words) == 0) {
        *reason = lab.replay != nullptr ? "a replay plays the inputs of its file"
                                        : "the next frame was played with no input to skip";
        return false;
    }
    // The whole old future, since the fork keeps only what came before this frame
    Recording old = timeline.history;
    int64_t from = lab.frame;
    if (!MayChangeHere()) {
        *reason = "the lab writes files, so the past cannot be changed (\"newest\")";
        return false;
    }
    timeline.queued = std::move(old);
    timeline.queuedFrom = from;
    timeline.skippedFrame = from + 1;
    const RecordedFrame& first = timeline.queued.frames[static_cast<size_t>(from)];
    timeline.queuedInput = first.firstInput;
    timeline.queuedRule = static_cast<size_t>(lab.ruleChanges);
    timeline.queuedIntervention = static_cast<size_t>(lab.interventions);
    return true;
}

void TimelineRestoreGameRules() {
    if (MayChangeHere()) {
        RestoreGameRules();
    }
}

int32_t FrameFps(int64_t frame) {
    const Recording& played = Played();
    if (frame < 1 || frame > static_cast<int64_t>(played.frames.size())) {
        return game.fps;
    }
    return played.frames[static_cast<size_t>(frame - 1)].fps;
}

// --- The rate rule ---------------------------------------------------------------------------------------

bool MeterCounts(bool running, bool stepped) {
    return running && !stepped && lab.rate == RATE_MEASURED && lab.replay == nullptr && !InPast();
}
