// observer.cpp -- following the mosquitoes through a frame, the events, the counts and the step vectors.
//
// Index: the names; the events; following the list (the watched drawing); the steps; the frame (Reset,
// Begin, End).
#include "lab/observer.h"

#include <cinttypes>

#include "behaviour/steering.h"
#include "world/areas.h"
#include "world/game_state.h"

// The one record of the followed game, which the panels read. For each frame BeginObservedFrame
// takes a snapshot, the drawing calls compare each mosquito with it, and EndObservedFrame settles
// deaths, gauges and plots. That order is required, as each part uses what the one before it left
// here.
Observer observer;

namespace {

// The drawing that each observed call is passed on to. It is set for the length of one frame and
// put back to kNoDrawing at the end, so no pointer to a frame's drawing is kept past it.
const FrameDrawing* inner = &kNoDrawing;
// The rules of the frame being watched, and of the last one after it
const Rules* rules = &kGameRules;

}  // namespace

// --- The names -------------------------------------------------------------------------------------------

const char* StateName(int16_t state) {
    static const char* const kNames[kStates] = {"wander", "attack", "flee", "lay"};
    // The names are indexed from `state - 1`, and the range is tested first, so an unknown state
    // gives "?" and does not read outside the table.
    return (state >= MOSQUITO_WANDER && state <= MOSQUITO_LAY) ? kNames[state - 1] : "?";
}

// The words are returned by value with their own buffer, so a caller may use `.text` directly as
// an argument of snprintf: the temporary lasts until that call is done. Distances come from the
// rules passed in, and %g writes 5.0 as "5" and 2.5 as "2.5". CAUSE_NONE gives an empty text.
CauseWords CauseText(Cause cause, const Rules& rules) {
    CauseWords words = {};
    const char* text = "";
    switch (cause) {
    case CAUSE_SAW_AGENT:
        std::snprintf(words.text, sizeof words.text, "the agent came within %g",
                      static_cast<double>(rules.detection));
        return words;
    case CAUSE_BIT:
        text = "it bit the agent";
        break;
    case CAUSE_ARRIVED:
        text = "it reached the end of its flight";
        break;
    case CAUSE_CLAIMED:
        std::snprintf(words.text, sizeof words.text, "it claimed a free puddle within %g",
                      static_cast<double>(rules.claimReach));
        return words;
    case CAUSE_LAID:
        text = "it laid its eggs";
        break;
    case CAUSE_NO_PUDDLE:
        text = "it held no puddle";
        break;
    case CAUSE_OTHER:
        text = "no rule of the machine";
        break;
    case CAUSE_NONE:
        break;
    }
    std::snprintf(words.text, sizeof words.text, "%s", text);
    return words;
}

// --- The events ------------------------------------------------------------------------------------------

int EventJson(const LabEvent& e, const Rules& rules, char* text, size_t size) {
    // Each case returns snprintf's result, the length the whole text needs, which may be more than
    // `size` when it was cut. Strings go in unescaped, which works because the names and causes
    // above contain no quote or backslash; a new wording must keep to that.
    switch (e.kind) {
    case EVENT_STATE:
        return std::snprintf(text, size,
                             "{\"frame\":%" PRId64 ",\"event\":\"state\",\"mosquito\":%d,\"from\":\"%s\","
                             "\"to\":\"%s\",\"cause\":\"%s\"}",
                             e.frame, e.mosquito, StateName(e.from), StateName(e.to),
                             CauseText(e.cause, rules).text);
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
        // For a refill, `other` tells the gauge, 0 for life and 1 for spray, and `value` is its
        // level before it began to rise.
        return std::snprintf(text, size,
                             "{\"frame\":%" PRId64 ",\"event\":\"refill\",\"gauge\":\"%s\",\"value\":%g}",
                             e.frame, e.other == 0 ? "life" : "spray", static_cast<double>(e.value));
    case EVENT_GAME_OVER:
        return std::snprintf(text, size, "{\"frame\":%" PRId64 ",\"event\":\"game-over\"}", e.frame);
    case EVENT_VICTORY:
        return std::snprintf(text, size, "{\"frame\":%" PRId64 ",\"event\":\"victory\"}", e.frame);
    case EVENT_NEW_GAME:
        return std::snprintf(text, size, "{\"frame\":%" PRId64 ",\"event\":\"new-game\"}", e.frame);
    }
    return std::snprintf(text, size, "{}");
}

// The frame comes first, padded to six places, as in "    42  #7 killed by the spray". The panel's
// log takes the part after the frame and prints the frame in a column of its own, so a change to
// this beginning must be made there too.
int EventText(const LabEvent& e, const Rules& rules, char* text, size_t size) {
    switch (e.kind) {
    case EVENT_STATE:
        return std::snprintf(text, size, "%6" PRId64 "  #%d %s -> %s: %s", e.frame, e.mosquito,
                             StateName(e.from), StateName(e.to), CauseText(e.cause, rules).text);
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
    }
    return std::snprintf(text, size, "?");
}

namespace {

// The log is a ring: `logged` goes on counting and its remainder picks the slot, so once kEventLog
// events are held each new one replaces the oldest. The file, if there is one, receives them all.
// The words of a cause use the rules of the frame being watched.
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

// The event is stamped with `observer.frame`, so that must be set before anything is logged. The
// -1 marks an event that concerns no mosquito; the panel selects one only for ids from 0 up.
LabEvent Event(EventKind kind, int32_t mosquito = -1) {
    LabEvent event;
    event.frame = observer.frame;
    event.kind = kind;
    event.mosquito = mosquito;
    return event;
}

// --- Following the list ------------------------------------------------------------------------------------

TrackedMosquito Track(const Mosquito* m, int32_t id, int32_t parent) {
    // The first state is entered in the history as if it were a change, so `changes` starts at 1
    // and counts the entries written. A parent of -1 means that none is known. The values from
    // before the update are not set here: the next snapshot or SawMosquito supplies them.
    TrackedMosquito t;
    t.who = m;
    t.id = id;
    t.parent = parent;
    t.bornFrame = observer.frame;
    t.history[0] = StateChange{observer.frame, m->state};
    t.changes = 1;
    return t;
}

// Entries stand in the order of the game's list, on which the matching by position in all three
// phases of a frame depends. Ids go on from `nextId`: if five mosquitoes numbered 0 to 4 are
// followed afresh within a game, they become 5 to 9, so an old id is not given to another
// mosquito.
void TrackWholeList() {
    observer.tracked.clear();
    for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
        observer.tracked.push_back(Track(m, observer.nextId++, -1));
    }
}

// The cause is worked out from the two states alone, except on leaving the laying state, where
// `laid` separates a laying from a lost puddle. A pair that the machine has no rule for gives
// CAUSE_OTHER.
Cause CauseOf(int16_t from, int16_t to, bool laid) {
    if (from == MOSQUITO_WANDER && to == MOSQUITO_ATTACK) {
        return CAUSE_SAW_AGENT;
    }
    if (from == MOSQUITO_ATTACK && to == MOSQUITO_FLEE) {
        return CAUSE_BIT;
    }
    if (from == MOSQUITO_FLEE && to == MOSQUITO_WANDER) {
        return CAUSE_ARRIVED;
    }
    if ((from == MOSQUITO_WANDER || from == MOSQUITO_FLEE) && to == MOSQUITO_LAY) {
        return CAUSE_CLAIMED;
    }
    if (from == MOSQUITO_LAY && to == MOSQUITO_WANDER) {
        return laid ? CAUSE_LAID : CAUSE_NO_PUDDLE;
    }
    return CAUSE_OTHER;
}

// A ring like the log's: the newest change replaces the oldest once kHistory entries are held, and
// `changes` keeps the full count.
void Remember(TrackedMosquito* t, int16_t state) {
    t->history[t->changes % kHistory] = StateChange{observer.frame, state};
    t->changes++;
}

StepVectors MosquitoStep(const TrackedMosquito& t, const Mosquito& m);

// Called once for each mosquito in list order, after its update, so the k-th call belongs to the
// k-th followed entry. Calls numbered from `before` on are newborns appended in this pass.
// Skipping or repeating a call would shift the matching of all that follow.
void SawMosquito(const Mosquito& m) {
    int32_t k = observer.seen++;
    TrackedMosquito* t = nullptr;
    if (k < observer.before) {
        t = &observer.tracked[static_cast<size_t>(k)];
        if (t->who != &m) {
            // The list is no longer in the expected order. Nothing is guessed about this mosquito;
            // the flag makes EndObservedFrame follow the whole list anew.
            observer.lostTrack = true;
            return;
        }
    } else {
        // Appended during the pass: the newborn of the k-th laying of this frame, at its parent's side
        if (observer.birthsTaken < observer.births0.size()) {
            // Births are taken in the order they were laid, which is the order in which newborns
            // were appended. The starting place comes from the birth and not from `m`, because the
            // newborn may already have moved in this pass.
            const Observer::Birth& birth = observer.births0[observer.birthsTaken++];
            observer.tracked.push_back(Track(&m, birth.id, birth.parent));
            observer.tracked.back().x0 = birth.x;
            observer.tracked.back().y0 = birth.y;
        } else {
            // A mosquito was appended without a laying having been noticed. It gets an id and its
            // present place as a start, so the rest of the pass can go on, and is followed afresh
            // at the end.
            observer.lostTrack = true;
            observer.tracked.push_back(Track(&m, observer.nextId++, -1));
            observer.tracked.back().x0 = m.x;
            observer.tracked.back().y0 = m.y;
        }
        // A newborn has no snapshot, so it is taken to have started out wandering. A change of
        // state in its very first update is then logged like any other.
        observer.tracked.back().stateBefore = MOSQUITO_WANDER;
        observer.tracked.back().targetX0 = m.targetX;
        observer.tracked.back().targetY0 = m.targetY;
        // The pointer is taken only now, as push_back may move the whole vector and would leave an
        // earlier pointer dangling.
        t = &observer.tracked.back();
    }
    // When play is stopped or over, mosquitoes are drawn but not updated: there is no step to show
    // and no change to look for.
    if (!observer.updating) {
        t->step = StepVectors{};
        return;
    }
    // Only laying appends to the list, one newborn at a time
    bool laid = game.mosquitos->count > observer.listCountSeen;
    // The count is brought up to date at every mosquito, so each rise is credited to the one whose
    // update caused it and not again to the next.
    observer.listCountSeen = game.mosquitos->count;
    if (laid) {
        int32_t id = observer.nextId++;
        // The newborn gets its id while its parent is being seen, so that the birth can be logged
        // at once. Its place is the parent's plus the offset: a parent at 10, 20 with an offset of
        // 0.5 gives 10.5, 20.5.
        observer.births0.push_back(
            Observer::Birth{id, t->id, m.x + rules->newbornOffset, m.y + rules->newbornOffset});
        observer.births++;
        LabEvent birth = Event(EVENT_BIRTH, id);
        birth.other = t->id;
        Log(birth);
        // The newborn's entry comes later in the pass; `t` stays valid, as nothing is appended before then
    }
    if (m.state != t->stateBefore) {
        LabEvent change = Event(EVENT_STATE, t->id);
        change.from = t->stateBefore;
        change.to = m.state;
        change.cause = CauseOf(t->stateBefore, m.state, laid);
        Log(change);
        Remember(t, m.state);
        if (change.cause == CAUSE_BIT) {
            observer.bites++;
            LabEvent bite = Event(EVENT_BITE, t->id);
            // The agent's life is read during the pass and not at the end of the frame, so a
            // second bite in the same frame has a reading of its own.
            bite.value = game.agentes->first->life;
            Log(bite);
        }
    }
    // Rebuilding a step goes over the whole list for the pushes, so doing it for all grows with
    // the square of the crowd: 200 mosquitoes mean 40,000 pairs. Above the limit only the
    // inspected one is rebuilt.
    bool wanted =
        observer.stepVectors && (game.mosquitos->count <= kCrowdForAllSteps || t->id == observer.inspected);
    // This has to happen during the pass: the mosquitoes later in the list have not moved yet, so
    // the pushes still see the crowd as this update saw it.
    t->step = wanted ? MosquitoStep(*t, m) : StepVectors{};
}

void ObservedScene() {
    inner->scene();
}
// The drawing comes first and the observing second, whichever drawing is inside, so events and
// steps are gathered in the same way with or without a picture.
void ObservedMosquito(const Mosquito& mosquito) {
    inner->mosquito(mosquito);
    SawMosquito(mosquito);
}
void ObservedLifeGauge(float shown) {
    inner->lifeGauge(shown);
}
void ObservedSprayGauge(float shown) {
    inner->sprayGauge(shown);
}
void ObservedSpraySprite(const Agente& agente) {
    inner->spraySprite(agente);
}
void ObservedEndPicture(EndPicture picture) {
    inner->endPicture(picture);
}

// --- The steps -------------------------------------------------------------------------------------------

// Pull, then the pushes in the order the state lists them, summed as SteerStep sums them.
StepVectors RebuildStep(Vec2 at, Vec2 target, Pull law, Vec2 landed, Vec2 (*pushes)(Vec2, Vec2, const void*),
                        const void* entity) {
    StepVectors step;
    Vec2 pull = Vec2FromTo(at, target);
    // The distance is measured before the vector is normalized, since the law of the pull needs it
    // and normalizing loses it.
    float d = Vec2Length(pull);
    NormalizeVec2(pull);
    ScaleVec2(pull, PullMagnitude(law, d));
    // The pushes are added onto the pull, not summed apart, because the rounding of floats depends
    // on the order of addition and the test for exactness below allows no difference.
    Vec2 sum = pushes(pull, at, entity);
    Vec2 capped = CapStep(sum, Vec2Length(sum), game.maxStep);
    step.pull = pull;
    // The push is what the sum holds beyond the pull, before the cap: a pull of (3, 0) and a sum
    // of (2, 1) give (-1, 1).
    step.push = NewVec2(sum.x - pull.x, sum.y - pull.y);
    step.stepped = true;
    // The equality is meant to be strict: it holds only if the rebuilt step, added to the start,
    // lands on the very floats the game reached.
    step.exact = at.x + capped.x == landed.x && at.y + capped.y == landed.y;
    return step;
}

// The untyped pointer gives mosquitoes and the agent one signature in RebuildStep. Each function
// casts it back to its own type, so it must be paired with the right entity. Wandering and
// attacking share this one, being pushed by the crowd alone.
Vec2 CrowdPushes(Vec2 sum, Vec2 at, const void* entity) {
    AddPushes(sum, at, static_cast<const Mosquito*>(entity),
              EveryRecordOf(game.mosquitos, rules->mosquitoPush));
    return sum;
}

// The agent's push is added before the crowd's; swapping the two could change the last bits of the
// sum and make a correct step look inexact.
Vec2 FleePushes(Vec2 sum, Vec2 at, const void* entity) {
    const Mosquito* m = static_cast<const Mosquito*>(entity);
    AddPushes(sum, at, m, OneRecord(game.agentes->first, rules->fleePush));
    AddPushes(sum, at, m, EveryRecordOf(game.mosquitos, rules->mosquitoPush));
    return sum;
}

Vec2 AgentePushes(Vec2 sum, Vec2 at, const void* entity) {
    const Agente* a = static_cast<const Agente*>(entity);
    AddPushes(sum, at, a, EveryRecordOf(game.agentes, rules->agentePush));
    AddPushes(sum, at, a, EveryRecordOf(game.pocas, rules->pocaPush));
    return sum;
}

// The target each state steered to: wandering, the target after any replacement (made before the step);
// attacking, the agent, which has not moved yet; fleeing, the target before any arrival replaced it.
StepVectors MosquitoStep(const TrackedMosquito& t, const Mosquito& m) {
    Vec2 at = NewVec2(t.x0, t.y0);
    Vec2 landed = NewVec2(m.x, m.y);
    const Agente* agente = game.agentes->first;
    // The state from before the update decides, as the update may step and then change state: a
    // mosquito that has just bitten is already fleeing, but its step was that of an attack.
    switch (t.stateBefore) {
    case MOSQUITO_WANDER:
        return RebuildStep(at, NewVec2(m.targetX, m.targetY), RisingPull(*rules), landed, CrowdPushes, &m);
    case MOSQUITO_ATTACK:
        return RebuildStep(at, NewVec2(agente->x, agente->y), FallingPull(*rules), landed, CrowdPushes, &m);
    case MOSQUITO_FLEE:
        return RebuildStep(at, NewVec2(t.targetX0, t.targetY0), RisingPull(*rules), landed, FleePushes, &m);
    default:
        // Laying, like any state not handled above, has no step to rebuild, so the vectors stay at
        // their defaults.
        return StepVectors{};
    }
}

}  // namespace

// --- The frame -------------------------------------------------------------------------------------------

const FrameDrawing kObservedDrawing = {
    ObservedScene,      ObservedMosquito,    ObservedLifeGauge,
    ObservedSprayGauge, ObservedSpraySprite, ObservedEndPicture,
};

// Call this once the new game's list exists, as it is walked here. Ids start again from 0, so the
// same id can mean another mosquito in another game; `games` tells them apart, and the panel
// stores it beside its selection. Frame 0 is the beginning of the run and logs no new game.
void ResetObserver(int64_t frame) {
    observer.frame = frame;
    observer.nextId = 0;
    observer.games++;
    observer.refillingLife = false;
    observer.refillingSpray = false;
    observer.agentStep = StepVectors{};
    observer.inspected = -1;
    TrackWholeList();
    if (frame > 0) {
        Log(Event(EVENT_NEW_GAME));
    }
}

// Call this before the frame's updates. The rules are kept by address and used by Log and the
// steps until the next call replaces them, so the caller's object must outlive the frame.
void BeginObservedFrame(int64_t frame, const FrameDrawing* drawing, const Rules& frameRules) {
    inner = drawing;
    rules = &frameRules;
    observer.frame = frame;
    // One walk both checks that the list stands as the last frame left it and takes the snapshot
    size_t i = 0;
    const Mosquito* m = game.mosquitos->first;
    for (; m != nullptr && i < observer.tracked.size() && observer.tracked[i].who == m; m = m->next, i++) {
        TrackedMosquito& t = observer.tracked[i];
        t.stateBefore = m->state;
        t.x0 = m->x;
        t.y0 = m->y;
        t.targetX0 = m->targetX;
        t.targetY0 = m->targetY;
    }
    // Either the game's list has more mosquitoes than are followed, or an entry did not match. A
    // length that differs is thus caught as well as a changed order.
    if (m != nullptr || i != observer.tracked.size()) {
        // Changed outside the frames: every mosquito is followed afresh
        TrackWholeList();
        // The second call cannot come here again: the entries were just made from this same list,
        // so its walk matches to the end.
        BeginObservedFrame(frame, drawing, frameRules);
        return;
    }
    observer.updating = game.mode == MODE_PLAYING && !game.gameOver;
    observer.seen = 0;
    // After the walk the list and the followed entries have the same length, so this is the
    // boundary between known mosquitoes and newborns in SawMosquito.
    observer.before = game.mosquitos->count;
    observer.listCountSeen = game.mosquitos->count;
    observer.births0.clear();
    observer.birthsTaken = 0;
    observer.lostTrack = false;
    const Agente* agente = game.agentes->first;
    // The agent's place, gauges and the end flags are kept from before the frame, since its step,
    // its refills and the end events are all found by comparing with them afterwards.
    observer.agentX0 = agente->x;
    observer.agentY0 = agente->y;
    observer.life0 = agente->life;
    observer.spray0 = agente->spray;
    observer.gameOver0 = game.gameOver;
    observer.victory0 = game.victory;
}

// Call this when the spray has removed its dead and the agent has stepped. An earlier call would
// miss those kills and rebuild the agent's step from a place it had not yet reached.
void EndObservedFrame() {
    inner = &kNoDrawing;
    // The spray removes the dead after the pass; the list keeps its order, so one walk finds them, and
    // counts the states of the living on the way
    for (int s = 0; s < kStates; s++) {
        observer.counts[s] = 0;
    }
    // The entries are closed up in place. With A, B, C, D followed and A, C, D left in the list, B
    // is logged as killed, C moves into B's slot, D into C's, and `kept` ends at 3.
    size_t kept = 0;
    const Mosquito* m = game.mosquitos->first;
    for (size_t j = 0; j < observer.tracked.size(); j++) {
        if (m != nullptr && observer.tracked[j].who == m) {
            if (kept != j) {
                observer.tracked[kept] = observer.tracked[j];
            }
            kept++;
            if (m->state >= MOSQUITO_WANDER && m->state <= MOSQUITO_LAY) {
                observer.counts[m->state - 1]++;
            }
            m = m->next;
        } else {
            observer.kills++;
            Log(Event(EVENT_KILL, observer.tracked[j].id));
        }
    }
    observer.tracked.resize(kept);
    // Mosquitoes left over in the list, or a mismatch noted in the pass, mean the entries cannot
    // be relied on. All are followed afresh and the counts made again, as those above cover only
    // the entries that matched.
    if (m != nullptr || observer.lostTrack) {
        TrackWholeList();
        for (int s = 0; s < kStates; s++) {
            observer.counts[s] = 0;
        }
        for (const Mosquito* q = game.mosquitos->first; q != nullptr; q = q->next) {
            if (q->state >= MOSQUITO_WANDER && q->state <= MOSQUITO_LAY) {
                observer.counts[q->state - 1]++;
            }
        }
    }

    const Agente* agente = game.agentes->first;
    // Logged only on the frame where the flag goes up, so a game that stays over does not repeat
    // the event.
    if (game.gameOver && !observer.gameOver0) {
        Log(Event(EVENT_GAME_OVER));
    }
    if (game.victory && !observer.victory0) {
        Log(Event(EVENT_VICTORY));
    }
    // Nothing but the two areas raises a gauge, so a rise is a refill
    bool lifeRose = agente->life > observer.life0;
    bool sprayRose = agente->spray > observer.spray0;
    // One refill is one event, however many frames it lasts: life going 40, 41, 42 logs a single
    // line with 40, the level before the first rise.
    if (lifeRose && !observer.refillingLife) {
        LabEvent refill = Event(EVENT_REFILL);
        refill.other = 0;
        refill.value = observer.life0;
        Log(refill);
    }
    if (sprayRose && !observer.refillingSpray) {
        LabEvent refill = Event(EVENT_REFILL);
        refill.other = 1;
        refill.value = observer.spray0;
        Log(refill);
    }
    // Kept for the next frame. A frame without a rise clears the flag, so the next rise counts as
    // a new refill.
    observer.refillingLife = lifeRose;
    observer.refillingSpray = sprayRose;

    // The agent steps at the end of a frame of play that showed no end picture
    bool agentStepped = game.mode == MODE_PLAYING && !game.gameOver && !game.victory;
    observer.agentStep = StepVectors{};
    if (agentStepped && observer.stepVectors) {
        observer.agentStep = RebuildStep(NewVec2(observer.agentX0, observer.agentY0),
                                         NewVec2(agente->targetX, agente->targetY), RisingPull(*rules),
                                         NewVec2(agente->x, agente->y), AgentePushes, agente);
    }

    observer.total = game.mosquitos->count;
    // All the curves share one slot per frame, the states first and the total after them. The
    // slots are reused in turn, so the plot holds the last kPlotFrames frames.
    int64_t slot = observer.plotted % kPlotFrames;
    for (int s = 0; s < kStates; s++) {
        observer.plot[s][slot] = static_cast<float>(observer.counts[s]);
    }
    observer.plot[kStates][slot] = static_cast<float>(observer.total);
    observer.plotted++;
}

// The pointer leads into the vector of followed mosquitoes, which births, deaths and a new game
// may rearrange. Look the id up again each time and do not keep the pointer across frames; null
// means that the id is no longer followed.
const TrackedMosquito* FindTracked(int32_t id) {
    for (const TrackedMosquito& t : observer.tracked) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

// The search starts with `reach` as the best distance, so nothing farther is accepted, and -1
// means none was near enough. On a tie the later one wins: distances 8, 3 and 3 within a reach of
// 10 give the third. The places are read through the game's own mosquitoes, so the entries must
// match the list, as they do after EndObservedFrame.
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

// An index counts events since logging began, not slots. If the ring held 1000 and 1050 had been
// logged, 50 to 1049 could be read; below that the slot has been reused by a newer event, so null
// is returned.
const LabEvent* LoggedEvent(int64_t index) {
    if (index < 0 || index >= observer.logged || index < observer.logged - kEventLog) {
        return nullptr;
    }
    return &observer.log[index % kEventLog];
}
