// observer.cpp -- following the mosquitoes through a frame as its watcher, the events, the counts.
//
// Index: the names; the events; the watcher (reports, the agent's step, the frame's events); the frame
// (Reset, Begin, End).
#include "study/observer.h"

#include <algorithm>
#include <cinttypes>

#include "study/intervention_words.h"
#include "world/game_state.h"

// Follows the game's mosquito list through a frame and between frames, giving its members ids and
// turning what happens to them into events, counts, trails and plots. BeginObservedFrame checks
// the list against `tracked` and clears the frame's marks, the watcher's callbacks fill in reports
// and log events, and EndObservedFrame drops the killed, recounts and carries the refill marks
// over. What holds it together is that `tracked` stands in the list's own order. Where the two
// differ the whole list is tracked again under new ids. Changes made by hand between frames come
// in through the Observe functions, which keep that order.
Observer observer;

namespace {

// The rules of the frame being watched, and of the last one after it
const Rules* rules = &kGameRules;

// The figures of the game being played
GameFigures* Figures() {
    // An empty list gets its first entry here, so callers have no null to check. The pointer is
    // into a vector and must not be kept past a reset, which clears or grows it.
    if (observer.figures.empty()) {
        observer.figures.emplace_back();
    }
    return &observer.figures.back();
}

}  // namespace

// --- The names -------------------------------------------------------------------------------------------

RowWords RowCondition(MosquitoRowId row, const Rules& rules) {
    RowWords words = {};
    // An id past the table, such as that of a change no row made, gets fixed words instead of an
    // index out of range.
    const char* condition = row < kMosquitoRowCount ? kMosquitoRows[row].condition : "no row of the machine";
    FormatRuleWords(condition, rules, words.text, sizeof words.text);
    return words;
}

// --- The events ------------------------------------------------------------------------------------------

int EventJson(const LabEvent& e, const Rules& rules, char* text, size_t size) {
    // What `from`, `to`, `other` and `value` mean depends on the kind: states for a change, pixels
    // for an added mosquito or a moved agent, so they are read only inside their own case. The
    // result is snprintf's, the length the whole text needs, which can exceed `size`.
    switch (e.kind) {
    case EVENT_STATE:
        // RowCondition returns its words by value; they live until the end of this return
        // statement, long enough for snprintf to copy them.
        return std::snprintf(text, size,
                             "{\"frame\":%" PRId64 ",\"event\":\"state\",\"mosquito\":%d,\"from\":\"%s\","
                             "\"to\":\"%s\",\"cause\":\"%s\",\"row\":\"%s\"}",
                             e.frame, e.mosquito, StateName(e.from), StateName(e.to),
                             RowCondition(e.row, rules).text,
                             e.row < kMosquitoRowCount ? kMosquitoRows[e.row].name : "none");
    case EVENT_BITE:
        return std::snprintf(text, size,
                             "{\"frame\":%" PRId64 ",\"event\":\"bite\",\"mosquito\":%d,\"life\":%g}",
                             e.frame, e.mosquito, static_cast<double>(e.value));
    case EVENT_BIRTH:
        return std::snprintf(text, size,
                             "{\"frame\":%" PRId64 ",\"event\":\"birth\",\"mosquito\":%d,\"parent\":%d}",
                             e.frame, e.mosquito, e.other);
    case EVENT_KILL:
        return std::snprintf(text, size, "{\"frame\":%" PRId64 ",\"event\":\"kill\",\"mosquito\":%d}",
                             e.frame, e.mosquito);
    case EVENT_REFILL:
        return std::snprintf(text, size,
                             "{\"frame\":%" PRId64 ",\"event\":\"refill\",\"gauge\":\"%s\",\"value\":%g}",
                             e.frame, e.other == 0 ? "life" : "spray", static_cast<double>(e.value));
    case EVENT_GAME_OVER:
        return std::snprintf(text, size, "{\"frame\":%" PRId64 ",\"event\":\"game-over\"}", e.frame);
    case EVENT_VICTORY:
        return std::snprintf(text, size, "{\"frame\":%" PRId64 ",\"event\":\"victory\"}", e.frame);
    case EVENT_NEW_GAME:
        return std::snprintf(text, size, "{\"frame\":%" PRId64 ",\"event\":\"new-game\"}", e.frame);
    case EVENT_INTERVENTION:
        if (e.other == INTERVENE_FORCE) {
            return std::snprintf(text, size,
                                 "{\"frame\":%" PRId64 ",\"event\":\"intervention\",\"what\":\"force\","
                                 "\"mosquito\":%d,\"from\":\"%s\",\"to\":\"%s\"}",
                                 e.frame, e.mosquito, StateName(e.from), StateName(e.to));
        }
        if (e.other == INTERVENE_REMOVE) {
            return std::snprintf(text, size,
                                 "{\"frame\":%" PRId64 ",\"event\":\"intervention\",\"what\":\"remove\","
                                 "\"mosquito\":%d}",
                                 e.frame, e.mosquito);
        }
        if (e.other == INTERVENE_ADD) {
            return std::snprintf(text, size,
                                 "{\"frame\":%" PRId64 ",\"event\":\"intervention\",\"what\":\"add\","
                                 "\"mosquito\":%d,\"px\":%d,\"py\":%d}",
                                 e.frame, e.mosquito, e.from, e.to);
        }
        // Whatever kind is left after the three tests above is written as a move of the agent, so
        // a new kind of intervention needs its own test before this line.
        return std::snprintf(text, size,
                             "{\"frame\":%" PRId64 ",\"event\":\"intervention\",\"what\":\"agent\","
                             "\"px\":%d,\"py\":%d}",
                             e.frame, e.from, e.to);
    }
    return std::snprintf(text, size, "{}");
}

// The one-line form for people, with the same cases as EventJson. It starts with the frame padded
// to six places and two spaces, a prefix AfterFrame relies on to cut the number off again.
int EventText(const LabEvent& e, const Rules& rules, char* text, size_t size) {
    switch (e.kind) {
    case EVENT_STATE:
        return std::snprintf(text, size, "%6" PRId64 "  #%d %s -> %s: %s", e.frame, e.mosquito,
                             StateName(e.from), StateName(e.to), RowCondition(e.row, rules).text);
    case EVENT_BITE:
        return std::snprintf(text, size, "%6" PRId64 "  #%d bites: life %g", e.frame, e.mosquito,
                             static_cast<double>(e.value));
    case EVENT_BIRTH:
        return std::snprintf(text, size, "%6" PRId64 "  #%d born, laid by #%d", e.frame, e.mosquito, e.other);
    case EVENT_KILL:
        return std::snprintf(text, size, "%6" PRId64 "  #%d killed by the spray", e.frame, e.mosquito);
    case EVENT_REFILL:
        return std::snprintf(text, size, "%6" PRId64 "  refilling %s from %.1f", e.frame,
                             e.other == 0 ? "life" : "spray", static_cast<double>(e.value));
    case EVENT_GAME_OVER:
        return std::snprintf(text, size, "%6" PRId64 "  game over", e.frame);
    case EVENT_VICTORY:
        return std::snprintf(text, size, "%6" PRId64 "  victory", e.frame);
    case EVENT_NEW_GAME:
        return std::snprintf(text, size, "%6" PRId64 "  new game", e.frame);
    case EVENT_INTERVENTION:
        switch (e.other) {
        case INTERVENE_FORCE:
            return std::snprintf(text, size, "%6" PRId64 "  #%d %s -> %s: forced by hand", e.frame,
                                 e.mosquito, StateName(e.from), StateName(e.to));
        case INTERVENE_REMOVE:
            return std::snprintf(text, size, "%6" PRId64 "  #%d removed by hand", e.frame, e.mosquito);
        case INTERVENE_ADD:
            return std::snprintf(text, size, "%6" PRId64 "  #%d added by hand at pixel (%d, %d)", e.frame,
                                 e.mosquito, e.from, e.to);
        default:
            return std::snprintf(text, size, "%6" PRId64 "  the agent moved by hand to pixel (%d, %d)",
                                 e.frame, e.from, e.to);
        }
    }
    return std::snprintf(text, size, "?");
}

namespace {

// `logged` counts on without wrapping and only its remainder picks the slot, so once the ring is
// full a new event overwrites the oldest. LoggedEvent works out from the same count what is still
// held. The words of a row come from the rules of the last frame begun, also for events logged
// between frames.
void Log(const LabEvent& event) {
    observer.log[observer.logged % kEventLog] = event;
    observer.logged++;
    if (observer.jsonl != nullptr) {
        char line[320];
        EventJson(event, *rules, line, sizeof line);
        std::fputs(line, observer.jsonl);
        std::fputc('\n', observer.jsonl);
    }
}

// Stamps the frame being observed, so observer.frame must be set before anything is logged. The
// default of -1 marks an event about no single mosquito.
LabEvent Event(EventKind kind, int32_t mosquito = -1) {
    LabEvent event;
    event.frame = observer.frame;
    event.kind = kind;
    event.mosquito = mosquito;
    return event;
}

// The state is read at the moment of tracking and becomes the first entry of the history, so
// `changes` starts at 1 and a later change goes to slot 1. Birth is stamped with the observer's
// frame, which is the true one only for mosquitoes born in it.
TrackedMosquito Track(const Mosquito* m, int32_t id, int32_t parent) {
    TrackedMosquito t;
    t.who = m;
    t.id = id;
    t.parent = parent;
    t.bornFrame = observer.frame;
    t.history[0] = StateChange{observer.frame, m->state};
    t.changes = 1;
    return t;
}

// Ids go on from nextId, so one already given is not handed out again until ResetObserver puts the
// counter back to 0. Whoever was tracked before loses id, history, trail and parent, which is why
// this is done only at a reset or when the list no longer matches.
void TrackWholeList() {
    observer.tracked.clear();
    for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        observer.tracked.push_back(Track(m, observer.nextId++, -1));
    }
}

// `changes` is the number of entries ever made, not the number held; past kHistory the oldest is
// overwritten.
void Remember(TrackedMosquito* t, int16_t state) {
    t->history[t->changes % kHistory] = StateChange{observer.frame, state};
    t->changes++;
}

// --- The watcher -------------------------------------------------------------------------------------------

// The pass reports the mosquitoes in list order, newborns included, as `tracked` holds them
void SawMosquito(void*, const Mosquito& m, const MosquitoReport& report) {
    // The k-th call of the pass must be about the k-th tracked mosquito. The size is tested first
    // so that the index is in range. On a mismatch the report is left out of the counts, and
    // lostTrack makes EndObservedFrame track the list again.
    size_t k = static_cast<size_t>(observer.seen++);
    if (k >= observer.tracked.size() || observer.tracked[k].who != &m) {
        observer.lostTrack = true;
        return;
    }
    TrackedMosquito& t = observer.tracked[k];
    t.reported = true;
    t.report = report;
    // The rows that held are added up over the whole game, while rowsTaken below is set to zero at
    // the start of a frame. A frame's own held counts are therefore found by subtracting an
    // earlier total.
    for (int row = 0; row < kMosquitoRowCount; row++) {
        observer.rowsHeld[row] += report.rows[row].held ? 1 : 0;
    }
    // A row that keeps the state has from equal to to: it shows in rowsHeld but makes no event, no
    // history entry and no rowsTaken count.
    if (report.to != report.from) {
        LabEvent change = Event(EVENT_STATE, t.id);
        change.from = report.from;
        change.to = report.to;
        change.row = report.row;
        change.value = report.row < kMosquitoRowCount ? report.rows[report.row].value : 0.0f;
        Log(change);
        CountStateChange(Figures(), t.id, report.from, report.to);
        Remember(&t, report.to);
        if (report.row < kMosquitoRowCount) {
            observer.rowsTaken[report.row]++;
            observer.lastTaken = report.row;
            observer.lastTakenBy = t.id;
        }
    }
}

// Compares addresses, not values, so a second agent in the same place is still passed over.
void SawAgentStep(void*, const Agente& agente, const StepReport& step) {
    // The lab follows the first agent, the one the mosquitoes chase
    if (&agente == game.agentes->first) {
        observer.agentStep = step;
        observer.agentStepped = true;
    }
}

// The tracked mosquito the event names, or null once the lab has lost track of the list
TrackedMosquito* Named(const Mosquito* m, size_t from) {
    // Gives a pointer into `tracked`, which goes stale as soon as the vector grows. The search
    // starts at `from`, so a mosquito standing earlier in the list is not found and counts as lost
    // track.
    for (size_t k = from; k < observer.tracked.size(); k++) {
        if (observer.tracked[k].who == m) {
            return &observer.tracked[k];
        }
    }
    observer.lostTrack = true;
    return nullptr;
}

void SawEvent(void*, const FrameEvent& e) {
    switch (e.kind) {
    case FRAME_BITE: {
        TrackedMosquito* t = Named(e.mosquito, 0);
        // The bite counts even when the biter cannot be named; its event then carries the id -1.
        observer.bites++;
        LabEvent bite = Event(EVENT_BITE, t != nullptr ? t->id : -1);
        bite.value = e.after;
        Log(bite);
        break;
    }
    case FRAME_BIRTH: {
        // The parent has just been reported; the newborn joins at the tail, where the list has it
        TrackedMosquito* parent = Named(e.parent, 0);
        // The parent's id is copied out before the push_back below, which may move the vector's
        // storage and leave `parent` pointing at nothing.
        int32_t parentId = parent != nullptr ? parent->id : -1;
        int32_t id = observer.nextId++;
        observer.tracked.push_back(Track(e.mosquito, id, parentId));
        observer.births++;
        LabEvent birth = Event(EVENT_BIRTH, id);
        birth.other = parentId;
        Log(birth);
        CountBirth(Figures(), id);
        break;
    }
    case FRAME_KILL: {
        // The spray walks the list in order, so each kill is found after the one before
        TrackedMosquito* t = Named(e.mosquito, observer.killed);
        if (t != nullptr) {
            // Remembers the place for the next search. With kills at places 2 and 5, the second
            // search starts at 2, whose `who` is null by then, and goes on to 5.
            observer.killed = static_cast<size_t>(t - observer.tracked.data());
            observer.kills++;
            Log(Event(EVENT_KILL, t->id));
            CountDeath(Figures(), t->id);
            // The entry stays in its place until the frame ends, so the places of the others hold;
            // the null marks it for EndObservedFrame to move to `sprayed`.
            t->who = nullptr;
        }
        break;
    }
    case FRAME_REFILL: {
        // `refilled` is about this frame and `refilling` about the one before, so only the start
        // of a refill is logged. A gauge refilled in frames 10, 11 and 12 gives one event, at 10;
        // after a pause in 13, a refill in 14 gives another.
        observer.refilled[e.gauge] = true;
        if (!observer.refilling[e.gauge]) {
            LabEvent refill = Event(EVENT_REFILL);
            refill.other = e.gauge == GAUGE_LIFE ? 0 : 1;
            refill.value = e.before;
            Log(refill);
        }
        break;
    }
    case FRAME_GAME_OVER:
        observer.gameOver.frame = observer.frame;
        Log(Event(EVENT_GAME_OVER));
        break;
    case FRAME_VICTORY:
        observer.victory.frame = observer.frame;
        Log(Event(EVENT_VICTORY));
        break;
    }
}

}  // namespace

// --- The frame -------------------------------------------------------------------------------------------

const FrameWatcher kObserverWatcher = {nullptr, SawMosquito, SawAgentStep, SawEvent};

// Frame 0 starts a run and any later frame a new game within it. The frame and nextId are set
// before the list is tracked, because tracking stamps the one and numbers from the other, so the
// ids of a game start at 0 in list order.
void ResetObserver(int64_t frame) {
    observer.frame = frame;
    observer.nextId = 0;
    observer.games++;
    observer.refilling[GAUGE_LIFE] = observer.refilling[GAUGE_SPRAY] = false;
    observer.agentStepped = false;
    for (int64_t& held : observer.rowsHeld) {
        held = 0;
    }
    TrackWholeList();
    // A run's counts start with it; a new game has not ended yet
    if (frame == 0) {
        observer.births = observer.bites = observer.kills = 0;
        observer.peak = 0;
    }
    // Within a run the peak carries over from game to game; it can only rise until frame 0 comes
    // again.
    observer.peak = std::max(observer.peak, game.mosquitos->count);
    observer.victory = GameEnd{};
    observer.gameOver = GameEnd{};
    // A run's figures start with its first game; an ended game keeps its figures but not whom it followed
    if (frame == 0) {
        observer.figures.clear();
    } else if (!observer.figures.empty()) {
        // Assigning a new vector gives the memory back, where clear() would usually keep it for as
        // long as the run's figures last.
        observer.figures.back().entered = std::vector<StayEntry>();
    }
    observer.figures.emplace_back();
    // Frames are counted from 1, so the figures of a run's first game start at 1 although the
    // reset came at 0.
    StartGameFigures(&observer.figures.back(), frame > 0 ? frame : 1,
                     static_cast<int32_t>(observer.tracked.size()));
    // The start of a run is not an event; only a game begun after frame 0 is logged as new.
    if (frame > 0) {
        Log(Event(EVENT_NEW_GAME));
    }
}

void BeginObservedFrame(int64_t frame, const Rules& frameRules) {
    // Only the address is kept, and events logged between frames still read through it, so the
    // rules must outlive the frame until the next one begins.
    rules = &frameRules;
    observer.frame = frame;
    // The list must stand as the last frame left it; one changed outside the frames is followed afresh
    size_t i = 0;
    const Mosquito* m = game.mosquitos->first;
    // The walk stops at the first difference and matches only if both sides ran out together. With
    // 5 tracked and 4 in the list it ends with m null and i at 4, which is not 5, so the list is
    // tracked afresh. It also clears the old `reported` marks on its way.
    for (; m != nullptr && i < observer.tracked.size() && observer.tracked[i].who == m; m = m->next, i++) {
        observer.tracked[i].reported = false;
    }
    if (m != nullptr || i != observer.tracked.size()) {
        TrackWholeList();
    }
    observer.seen = 0;
    for (int32_t& taken : observer.rowsTaken) {
        taken = 0;
    }
    observer.lastTaken = ROW_NONE;
    observer.lastTakenBy = -1;
    observer.killed = 0;
    observer.lostTrack = false;
    observer.agentStepped = false;
    observer.refilled[GAUGE_LIFE] = observer.refilled[GAUGE_SPRAY] = false;
}

void EndObservedFrame() {
    // The killed are gone from the list; the rest keep their order
    size_t kept = 0;
    // Those killed in this frame can be looked up here, with their last reports, until the next
    // frame ends.
    observer.sprayed.clear();
    for (size_t j = 0; j < observer.tracked.size(); j++) {
        if (observer.tracked[j].who == nullptr) {
            observer.sprayed.push_back(observer.tracked[j]);
        } else {
            // Moves the living down over the gaps without changing their order. With the second of
            // three killed, the third moves to place 1 and kept ends at 2.
            if (kept != j) {
                observer.tracked[kept] = observer.tracked[j];
            }
            kept++;
        }
    }
    observer.tracked.resize(kept);
    // One walk checks the list against `tracked` and counts the states of the living
    for (int s = 0; s < kStates; s++) {
        observer.counts[s] = 0;
    }
    size_t i = 0;
    const Mosquito* m = game.mosquitos->first;
    for (; m != nullptr; m = m->next, i++) {
        // The order of the tests matters: once track is lost or i has passed the last entry,
        // `tracked` is not indexed. The walk still goes on to the end, as the counts need the
        // whole list.
        observer.lostTrack = observer.lostTrack || i >= kept || observer.tracked[i].who != m;
        if (m->state >= MOSQUITO_WANDER && m->state <= MOSQUITO_LAY) {
            observer.counts[m->state - 1]++;
        }
    }
    // i falls short of kept when the list has fewer mosquitoes than are tracked, a case the walk
    // itself cannot notice.
    if (observer.lostTrack || i != kept) {
        TrackWholeList();
    }
    // Handed over only now, after the frame's refill events have been compared with the frame
    // before.
    observer.refilling[GAUGE_LIFE] = observer.refilled[GAUGE_LIFE];
    observer.refilling[GAUGE_SPRAY] = observer.refilled[GAUGE_SPRAY];

    // The trails follow the game's own clock, so a point means the same stretch of play at any rate
    observer.sinceTrailPoint += game.fps > 0 ? 1.0f / static_cast<float>(game.fps) : 0.0f;
    if (game.mode == MODE_PLAYING && !game.gameOver && observer.sinceTrailPoint >= kTrailSeconds) {
        observer.sinceTrailPoint = 0.0f;
        // Reads the position through `who`, so it must come after the killed have been dropped and
        // a lost list tracked again; before that a pointer may be null or out of date.
        for (TrackedMosquito& t : observer.tracked) {
            t.trail[t.trailed % kTrailPoints] = NewVec2(t.who->x, t.who->y);
            t.trailed++;
        }
    }

    observer.total = game.mosquitos->count;
    observer.peak = std::max(observer.peak, observer.total);
    CountFrame(Figures(), game.fps);
    int64_t slot = observer.plotted % kPlotFrames;
    for (int s = 0; s < kStates; s++) {
        observer.plot[s][slot] = static_cast<float>(observer.counts[s]);
    }
    // The line after those of the states holds the total. It is the list's own count, so it also
    // includes a mosquito whose state lies outside the counted range.
    observer.plot[kStates][slot] = static_cast<float>(observer.total);
    observer.plotted++;
}

// --- Interventions ---------------------------------------------------------------------------------------

namespace {

// An unknown id gives the size of `tracked`, so callers must test the place before they index with
// it.
size_t PlaceOf(int32_t id) {
    for (size_t k = 0; k < observer.tracked.size(); k++) {
        if (observer.tracked[k].id == id) {
            return k;
        }
    }
    return observer.tracked.size();
}

void LogIntervention(int kind, int32_t id, int32_t from, int32_t to, int64_t frame) {
    LabEvent event = Event(EVENT_INTERVENTION, id);
    // Replaces the frame Event stamped with the caller's. States and pixels share the two 16-bit
    // fields, so a pixel coordinate has to fit in them.
    event.frame = frame;
    event.other = kind;
    event.from = static_cast<int16_t>(from);
    event.to = static_cast<int16_t>(to);
    Log(event);
}

// The counts as the list now stands, so that what the panel shows with time stopped is the world's
void Recount() {
    for (int s = 0; s < kStates; s++) {
        observer.counts[s] = 0;
    }
    for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        if (m->state >= MOSQUITO_WANDER && m->state <= MOSQUITO_LAY) {
            observer.counts[m->state - 1]++;
        }
    }
    observer.total = game.mosquitos->count;
}

}  // namespace

// `tracked` holds pointers to const, so the writable record is reached by walking the list to the
// same place. An unknown id, or a record that is not the tracked one, gives null.
Mosquito* TrackedRecord(int32_t id) {
    size_t place = PlaceOf(id);
    Mosquito* m = game.mosquitos->first;
    for (size_t k = 0; m != nullptr && k < place; k++) {
        m = m->next;
    }
    // After a frame the list and `tracked` go one for one; anything else names no record
    return place < observer.tracked.size() && m == observer.tracked[place].who ? m : nullptr;
}

void ObserveForced(int32_t id, int16_t from, int16_t to, int64_t frame) {
    size_t place = PlaceOf(id);
    if (place < observer.tracked.size()) {
        TrackedMosquito& t = observer.tracked[place];
        // Written out instead of calling Remember, which would stamp the observer's frame and not
        // the one given.
        t.history[t.changes % kHistory] = StateChange{frame, to};
        t.changes++;
    }
    CountBirth(Figures(), id);
    LogIntervention(INTERVENE_FORCE, id, from, to, frame);
    Recount();
}

void ObserveRemoved(int32_t id, int64_t frame) {
    size_t place = PlaceOf(id);
    if (place < observer.tracked.size()) {
        // Erasing keeps the order of the rest, so the next frame's check still matches once the
        // list has lost the same mosquito. Pointers from FindTracked to later entries no longer
        // name the same mosquito.
        observer.tracked.erase(observer.tracked.begin() + static_cast<std::ptrdiff_t>(place));
    }
    CountDeath(Figures(), id);
    LogIntervention(INTERVENE_REMOVE, id, 0, 0, frame);
    Recount();
}

// The mosquito must already stand at the tail of the game's list, since its entry is added at the
// end of `tracked`. Anywhere else, the next frame would find the orders different and give the
// whole list new ids.
int32_t ObserveAdded(const Mosquito* added, int32_t px, int32_t py, int64_t frame) {
    int32_t id = observer.nextId++;
    TrackedMosquito t = Track(added, id, -1);
    // Track stamped the observer's frame in both places, so both are set to the caller's.
    t.bornFrame = frame;
    t.history[0].frame = frame;
    observer.tracked.push_back(t);
    CountBirth(Figures(), id);
    LogIntervention(INTERVENE_ADD, id, px, py, frame);
    Recount();
    return id;
}

// Only logs: no mosquito changes, so nothing needs recounting, and -1 stands for the mosquito.
void ObserveAgentMoved(int32_t px, int32_t py, int64_t frame) {
    LogIntervention(INTERVENE_MOVE_AGENT, -1, px, py, frame);
}

// The pointer is into `tracked` and holds only until that is next changed, so keep the id across
// frames instead.
const TrackedMosquito* FindTracked(int32_t id) {
    for (const TrackedMosquito& t : observer.tracked) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

// Meant for use between frames, when no `who` is null. The best distance starts at the reach, so
// one exactly at the reach still counts and nothing nearer gives -1. Equal distances go to the
// later in the list: with a reach of 0.5 and distances 0.6, 0.3 and 0.3, the third is taken.
int32_t MosquitoNear(Vec2 point, float reach) {
    int32_t found = -1;
    float best = reach;
    for (const TrackedMosquito& t : observer.tracked) {
        float distance = Vec2Length(Vec2FromTo(point, NewVec2(t.who->x, t.who->y)));
        if (distance <= best) {
            best = distance;
            found = t.id;
        }
    }
    return found;
}

// Skips spaces and digits, so "    42  #7 bites: life 3" becomes "#7 bites: life 3". The # keeps
// the mosquito's own number from being skipped too.
const char* AfterFrame(const char* text) {
    while (*text == ' ' || (*text >= '0' && *text <= '9')) {
        text++;
    }
    return text;
}

// The index counts from the first event ever logged, not from the oldest held. With kEventLog + 5
// logged, index 4 has been overwritten and gives null, while 5 is the oldest still there. The slot
// behind the pointer is reused as logging goes on.
const LabEvent* LoggedEvent(int64_t index) {
    if (index < 0 || index >= observer.logged || index < observer.logged - kEventLog) {
        return nullptr;
    }
    return &observer.log[index % kEventLog];
}
