// machine_view.cpp -- the diagram's counts followed frame by frame, and the why and why-not of one mosquito
// in words read from the machine's rows with the rules in use.
#include "study/machine_view.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "behaviour/steering.h"
#include "world/game_state.h"

MachineView machineView;

namespace {

FrameTraffic& WindowAt(size_t k) {
    return machineView.window[(machineView.windowFirst + k) % machineView.window.size()];
}

// The frame joins the last second; a full ring doubles, its frames kept in order
void PushFrame(const FrameTraffic& traffic) {
    MachineView& v = machineView;
    if (v.windowSize == v.window.size()) {
        std::vector<FrameTraffic> grown(v.window.size() < 64 ? 128 : v.window.size() * 2);
        for (size_t k = 0; k < v.windowSize; k++) {
            grown[k] = WindowAt(k);
        }
        v.window.swap(grown);
        v.windowFirst = 0;
    }
    WindowAt(v.windowSize) = traffic;
    v.windowSize++;
}

void FollowSelected(int64_t frame) {
    MachineView& v = machineView;
    const TrackedMosquito* t = v.followed >= 0 ? FindTracked(v.followed) : nullptr;
    if (t == nullptr || !t->reported) {
        return;
    }
    v.followedRows[v.followedCount % kRowsFollowed] =
        FrameRow{frame, t->report.from, t->report.to, t->report.row};
    v.followedCount++;
}

}  // namespace

void ResetMachineView() {
    MachineView& v = machineView;
    std::vector<FrameTraffic> window;
    window.swap(v.window);
    int32_t followed = v.followed;
    v = MachineView{};
    // The ring's room is kept, so a new game does not allocate it again; ids start again, so no rows
    v.window.swap(window);
    v.followed = followed;
}

void FollowMosquito(int32_t id) {
    if (id != machineView.followed) {
        machineView.followed = id;
        machineView.followedCount = 0;
    }
}

void FollowMachine(int64_t frame, double gameSeconds) {
    MachineView& v = machineView;
    if (v.games != observer.games) {
        ResetMachineView();
        v.games = observer.games;
    }
    v.frame = frame;
    v.seconds = gameSeconds;
    for (int s = 0; s < kStates; s++) {
        v.counts[s] = observer.counts[s];
    }
    FrameTraffic traffic;
    traffic.endSeconds = gameSeconds;
    for (int r = 0; r < kMosquitoRowCount; r++) {
        MosquitoRowId row = static_cast<MosquitoRowId>(r);
        int32_t count = RowChangesState(row) ? observer.rowsTaken[r]
                                             : static_cast<int32_t>(observer.rowsHeld[r] - v.heldBefore[r]);
        v.heldBefore[r] = observer.rowsHeld[r];
        traffic.counts[r] = count;
        MachineEdge& edge = v.edges[r];
        edge.game += count;
        edge.lastSecond += count;
        if (count > 0) {
            edge.lastFrame = frame;
        }
    }
    PushFrame(traffic);
    // A frame leaves the last second once it ended a second or more before this one
    while (v.windowSize > 0 && WindowAt(0).endSeconds <= gameSeconds - 1.0) {
        for (int r = 0; r < kMosquitoRowCount; r++) {
            v.edges[r].lastSecond -= WindowAt(0).counts[r];
        }
        v.windowFirst = (v.windowFirst + 1) % v.window.size();
        v.windowSize--;
    }
    if (observer.lastTaken != ROW_NONE) {
        v.last = observer.lastTaken;
        v.lastBy = observer.lastTakenBy;
        v.lastFrame = frame;
        v.lastSeconds = gameSeconds;
    }
    FollowSelected(frame);
}

// --- Why and why not -------------------------------------------------------------------------------------

namespace {

// Every line that measures says it the same way: the value, the bound in its unit, the margin between them.
// "it is 0.52 away, bound 0.40 world units: 0.12 too far": a distance against a radius
int DistanceWords(const WhyLine& line, const RuleField& field, char* text, size_t size) {
    double value = line.value;
    double margin = std::fabs(static_cast<double>(line.margin));
    if (std::isinf(line.value)) {
        return std::snprintf(text, size, "there is none to measure");
    }
    return std::snprintf(text, size, "it is %.2f away, bound %.2f %s: %.2f %s", value,
                         static_cast<double>(line.bound), field.unit, margin,
                         line.held ? "inside" : "too far");
}

// "the bite timer 6.3, bound 10 timer units: 3.7 to go": a timer against its bound
int TimerWords(const WhyLine& line, const MosquitoRow& row, const RuleField& field, char* text, size_t size) {
    // A row that holds above its bound is short of it while it does not hold; one that holds below, while it
    // does
    bool upward = row.test == TEST_ABOVE || row.test == TEST_NOT_BELOW;
    bool short_of_bound = upward ? !line.held : line.held;
    return std::snprintf(text, size, "%s %.1f, bound %g %s: %.1f %s", row.measured,
                         static_cast<double>(line.value), static_cast<double>(line.bound), field.unit,
                         std::fabs(static_cast<double>(line.margin)), short_of_bound ? "to go" : "past it");
}

}  // namespace

WhyLine ExplainRow(const MosquitoReport& report, MosquitoRowId row, const Rules& rules) {
    const MosquitoRow& r = kMosquitoRows[row];
    const RowCheck& check = report.rows[row];
    WhyLine line;
    line.row = row;
    line.tested = check.tested;
    line.held = check.held;
    line.value = check.value;
    line.bound = check.bound;
    line.margin = check.value - check.bound;
    line.off = check.off;

    char head[180];
    RowWords condition = RowCondition(row, rules);
    if (RowChangesState(row)) {
        std::snprintf(head, sizeof head, "%s if %s", StateName(r.to), condition.text);
    } else {
        std::snprintf(head, sizeof head, "stays %s if %s", StateName(r.to), condition.text);
    }
    char what[160];
    const RuleField* field = RowBoundField(row);
    if (r.test == TEST_FLAG) {
        std::snprintf(what, sizeof what, "%s", check.value != 0.0f ? "it does" : "it does not");
    } else if (field == nullptr) {
        // Held against 0: running while above it
        std::snprintf(what, sizeof what, "%s %.1f%s", r.measured, static_cast<double>(check.value),
                      check.value > 0.0f ? ", still running" : ", run out");
    } else if (std::strcmp(field->unit, "world units") == 0) {
        DistanceWords(line, *field, what, sizeof what);
    } else {
        TimerWords(line, r, *field, what, sizeof what);
    }
    if (check.off) {
        // No margin: however near its bound the value stands, the row does not fire
        if (std::isinf(check.value)) {
            std::snprintf(what, sizeof what, "%s: there is none", r.measured);
        } else {
            std::snprintf(what, sizeof what, "%s %.2f", r.measured, static_cast<double>(check.value));
        }
        std::snprintf(line.text, sizeof line.text, "%s: switched off, never fires%s; %s", head,
                      check.tested ? "" : " (not reached this update)", what);
    } else if (!check.tested) {
        std::snprintf(line.text, sizeof line.text,
                      "%s: not tested this update (a row before it decided); "
                      "%s",
                      head, what);
    } else {
        std::snprintf(line.text, sizeof line.text, "%s: %s; %s", head, what,
                      check.held ? "held" : "did not hold");
    }
    return line;
}

namespace {

char* NextField(MosquitoMachine* m) {
    return m->fields[m->fieldLines++];
}

// The lab's read-out of a mosquito's fields, and its states latest first
void ReadFields(const TrackedMosquito& t, MosquitoMachine* m) {
    const Mosquito& who = *t.who;
    if (t.parent >= 0) {
        std::snprintf(m->bornText, sizeof m->bornText, "born at frame %" PRId64 " to #%d", t.bornFrame,
                      t.parent);
    } else {
        std::snprintf(m->bornText, sizeof m->bornText, "of the new game");
    }
    constexpr size_t kField = sizeof m->fields[0];
    std::snprintf(NextField(m), kField, "at (%.4f, %.4f)  heading %.1f", static_cast<double>(who.x),
                  static_cast<double>(who.y), static_cast<double>(who.angle));
    std::snprintf(NextField(m), kField, "target (%.4f, %.4f)  life %.1f", static_cast<double>(who.targetX),
                  static_cast<double>(who.targetY), static_cast<double>(who.life));
    std::snprintf(NextField(m), kField, "bite %.2f  lay %.2f  cooldown %.2f  wings %.2f",
                  static_cast<double>(who.biteTimer), static_cast<double>(who.layTimer),
                  static_cast<double>(who.layCooldown), static_cast<double>(who.frame));
    if (who.poca != nullptr) {
        std::snprintf(NextField(m), kField, "puddle at (%.3f, %.3f)", static_cast<double>(who.poca->x),
                      static_cast<double>(who.poca->y));
    }
    if (t.reported && t.report.stepped) {
        const StepReport& step = t.report.step;
        std::snprintf(NextField(m), kField, "last step %.5f%s: pull %.5f  push %.6f",
                      static_cast<double>(Vec2Length(step.step)), step.capped ? " (capped)" : "",
                      static_cast<double>(Vec2Length(step.pull)), static_cast<double>(Vec2Length(step.push)));
    }
    m->states = std::min(t.changes, kHistory);
    for (int i = 0; i < m->states; i++) {
        m->history[i] = t.history[(t.changes - 1 - i) % kHistory];
    }
}

}  // namespace

MosquitoMachine ExplainMosquito(int32_t id, const Rules& rules) {
    MosquitoMachine m;
    m.id = id;
    const TrackedMosquito* t = id >= 0 ? FindTracked(id) : nullptr;
    if (t == nullptr) {
        return m;
    }
    m.found = true;
    m.state = t->who->state;
    m.reported = t->reported;
    if (t->reported) {
        m.took = t->report.row;
        for (int row = 0; row < kMosquitoRowCount; row++) {
            if (kMosquitoRows[row].from == t->report.from) {
                m.why[m.lines++] = ExplainRow(t->report, static_cast<MosquitoRowId>(row), rules);
            }
        }
        if (t->report.stepped) {
            const StepReport& step = t->report.step;
            std::snprintf(m.stepText, sizeof m.stepText,
                          "step %.4f world units a frame after the cap of %.4f at %d fps (%.4f before it%s)",
                          static_cast<double>(Vec2Length(step.step)),
                          static_cast<double>(MaxStep(rules, game.fps)), game.fps,
                          static_cast<double>(step.L), step.capped ? ", capped" : "");
        } else {
            std::snprintf(m.stepText, sizeof m.stepText, "no step in this state");
        }
    }
    const Agente* agente = game.agentes->first;
    if (agente != nullptr) {
        float distance = Vec2Length(Vec2FromTo(NewVec2(t->who->x, t->who->y), NewVec2(agente->x, agente->y)));
        std::snprintf(m.agentText, sizeof m.agentText, "the agent is %.3f world units away now",
                      static_cast<double>(distance));
    }
    ReadFields(*t, &m);
    // The log, newest first, back to the game's start or as far as it keeps
    for (int64_t i = observer.logged - 1; i >= 0 && m.traced < kTransitionsTraced; i--) {
        const LabEvent* event = LoggedEvent(i);
        if (event == nullptr || event->kind == EVENT_NEW_GAME) {
            break;
        }
        if (event->kind == EVENT_STATE && event->mosquito == id) {
            m.transitions[m.traced++] = *event;
        }
    }
    return m;
}

// --- The diagram's layout ---

namespace {

// Where each state's box stands, as shares of the diagram's width and height: the way in at the top left,
// the chase to its right and the flight below that, laying beside the way in
constexpr float kNodeX[kStates] = {0.18f, 0.82f, 0.82f, 0.18f};
constexpr float kNodeY[kStates] = {0.16f, 0.16f, 0.84f, 0.84f};

// The point where the ray from a box's centre along (dx, dy) leaves the box
DiagramPoint BoxExit(DiagramPoint centre, float dx, float dy) {
    float tx = dx != 0.0f ? kNodeHalfWidth / std::fabs(dx) : 1e9f;
    float ty = dy != 0.0f ? kNodeHalfHeight / std::fabs(dy) : 1e9f;
    float t = std::min(tx, ty);
    return DiagramPoint{centre.x + dx * t, centre.y + dy * t};
}

}  // namespace

DiagramPoint NodeCentre(int16_t state, float width) {
    return DiagramPoint{width * kNodeX[state - 1], kDiagramHeight * kNodeY[state - 1]};
}

DiagramEdge EdgeGeometry(MosquitoRowId row, float width) {
    const MosquitoRow& r = kMosquitoRows[row];
    int lower = std::min(r.from, r.to), upper = std::max(r.from, r.to);
    int index = 0, alongside = 0;
    for (int other = 0; other < kMosquitoRowCount; other++) {
        const MosquitoRow& o = kMosquitoRows[other];
        if (o.from != o.to && std::min(o.from, o.to) == lower && std::max(o.from, o.to) == upper) {
            index += other < row ? 1 : 0;
            alongside++;
        }
    }
    DiagramPoint a = NodeCentre(static_cast<int16_t>(lower), width);
    DiagramPoint b = NodeCentre(static_cast<int16_t>(upper), width);
    float dx = b.x - a.x, dy = b.y - a.y;
    float length = std::sqrt(dx * dx + dy * dy);
    dx /= length;
    dy /= length;
    float offset = (static_cast<float>(index) - (alongside - 1) / 2.0f) * kParallelGap;
    DiagramPoint start = BoxExit(a, dx, dy), end = BoxExit(b, -dx, -dy);
    start = DiagramPoint{start.x - dy * offset, start.y + dx * offset};
    end = DiagramPoint{end.x - dy * offset, end.y + dx * offset};
    if (r.from != lower) {
        std::swap(start, end);
    }
    // Spread along the middle of the way, in row order; a lone edge's tag halfway between the spread's ends
    float along = alongside > 1 ? kTagsFrom + (kTagsTo - kTagsFrom) * static_cast<float>(index) /
                                                  static_cast<float>(alongside - 1)
                                : (kTagsFrom + kTagsTo) / 2.0f;
    DiagramPoint tag{start.x + (end.x - start.x) * along, start.y + (end.y - start.y) * along};
    return DiagramEdge{start, end, tag};
}
