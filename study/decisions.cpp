// decisions.cpp -- the selected mosquito's updates kept frame by frame, gathered from the past once and
// then after each frame, thinned to fit.
#include "study/decisions.h"

#include <algorithm>
#include <cmath>

#include "study/observer.h"
#include "study/session.h"
#include "study/timeline.h"

DecisionHistory decisions;

namespace {

// The place of `row` among the rows of its state, in the machine's order
int PlaceInState(MosquitoRowId row) {
    int place = 0;
    for (int r = 0; r < row; r++) {
        place += kMosquitoRows[r].from == kMosquitoRows[row].from ? 1 : 0;
    }
    return place;
}

void Take(DecisionSample* s, const TrackedMosquito& t) {
    *s = DecisionSample{};
    s->frame = lab.frame;
    s->from = t.report.from;
    s->took = t.report.row;
    for (int r = 0; r < kMosquitoRowCount; r++) {
        MosquitoRowId row = static_cast<MosquitoRowId>(r);
        if (kMosquitoRows[r].from != t.report.from) {
            continue;
        }
        int place = PlaceInState(row);
        const RowCheck& check = t.report.rows[r];
        s->value[place] = check.value;
        s->bound[place] = check.bound;
        s->tested |= static_cast<uint8_t>(check.tested ? 1 << place : 0);
        s->held |= static_cast<uint8_t>(check.held ? 1 << place : 0);
    }
}

void Nothing(void*) {}
bool Noted(void*) {
    NoteDecisions();
    return false;
}

// Whether a point is a near miss at all: a way out with a bound, tested, not held, and close to it
bool Near(const DecisionPoint& p, MosquitoRowId row) {
    const MosquitoRow& r = kMosquitoRows[row];
    return p.in && p.tested && !p.held && r.test != TEST_FLAG && r.bound != nullptr &&
           std::fabs(p.margin) <= kNearMissShare * std::fabs(p.bound);
}

}  // namespace

void FollowDecisions(int32_t id) {
    if (id == decisions.mosquito && observer.games == decisions.games) {
        return;
    }
    decisions.mosquito = id;
    decisions.games = observer.games;
    decisions.count = 0;
    decisions.spacing = 1;
    const TrackedMosquito* t = id >= 0 ? FindTracked(id) : nullptr;
    if (t == nullptr || !timeline.on) {
        return;
    }
    int64_t at = lab.frame;
    WalkPast(t->bornFrame, timeline.head, PastWatch{Nothing, Noted, nullptr});
    GoToFrame(at);
}

void NoteDecisions() {
    DecisionHistory& h = decisions;
    if (h.mosquito < 0 || observer.games != h.games) {
        return;
    }
    // At the newest frame the frame is a new one: one of an old future held at or after it goes
    if (!InPast()) {
        while (h.count > 0 && h.samples[h.count - 1].frame >= lab.frame) {
            h.count--;
        }
    }
    if (h.count > 0 && lab.frame - h.samples[h.count - 1].frame < h.spacing) {
        return;
    }
    const TrackedMosquito* t = FindTracked(h.mosquito);
    if (t == nullptr || !t->reported) {
        return;
    }
    if (h.count == kDecisionSamples) {
        for (int32_t i = 0; 2 * i < h.count; i++) {
            h.samples[i] = h.samples[2 * i];
        }
        h.count = (h.count + 1) / 2;
        h.spacing *= 2;
    }
    Take(&h.samples[h.count++], *t);
}

DecisionPoint PointOf(const DecisionHistory& h, int32_t sample, MosquitoRowId row) {
    DecisionPoint p;
    if (sample < 0 || sample >= h.count || row >= kMosquitoRowCount) {
        return p;
    }
    const DecisionSample& s = h.samples[sample];
    p.frame = s.frame;
    if (s.from != kMosquitoRows[row].from) {
        return p;
    }
    int place = PlaceInState(row);
    p.in = true;
    p.tested = (s.tested >> place & 1) != 0;
    p.held = (s.held >> place & 1) != 0;
    p.value = s.value[place];
    p.bound = s.bound[place];
    p.margin = p.value - p.bound;
    return p;
}

int32_t NearMisses(const DecisionHistory& h, MosquitoRowId row, int32_t* marks, int32_t most) {
    int32_t found = 0;
    int32_t best = -1;  // The closest of the run of near misses being walked
    float closest = 0.0f;
    for (int32_t i = 0; i <= h.count; i++) {
        DecisionPoint p = i < h.count ? PointOf(h, i, row) : DecisionPoint{};
        if (i < h.count && Near(p, row)) {
            if (best < 0 || std::fabs(p.margin) < closest) {
                best = i;
                closest = std::fabs(p.margin);
            }
            continue;
        }
        if (best >= 0 && found < most) {
            marks[found++] = best;
        }
        best = -1;
    }
    return found;
}

int32_t SampleNear(const DecisionHistory& h, int64_t frame) {
    if (h.count == 0) {
        return -1;
    }
    const DecisionSample* end = h.samples + h.count;
    const DecisionSample* after = std::lower_bound(
        h.samples, end, frame, [](const DecisionSample& s, int64_t f) { return s.frame < f; });
    if (after == end) {
        return h.count - 1;
    }
    if (after != h.samples && frame - (after - 1)->frame < after->frame - frame) {
        after--;
    }
    return static_cast<int32_t>(after - h.samples);
}
