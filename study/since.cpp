// since.cpp -- the tests the past is searched backwards with, each told the lab's state after a frame.
#include "study/since.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "study/machine_view.h"
#include "study/observer.h"
#include "study/timeline.h"

namespace {

// Finds the past frame a SinceAsk describes and takes the lab there. The frame of entry is read
// straight from the mosquito's recorded changes; the other kinds go to LatestFrameWhere, which
// replays the past in stretches, newest first, calling Start at the head of a stretch and Holds
// after each frame played. Both callbacks share one Search and read the lab through Measure, so a
// crossing is judged against the value kept from the call before.
struct Search {
    SinceAsk ask;
    int64_t games = 0;   // Ids name mosquitoes within one game only
    bool known = false;  // The last value seen, when there was one
    float last = 0.0f;
};

// The value the ask follows after the last frame, when it has one then
bool Measure(const Search& s, float* value) {
    if (observer.games != s.games) {
        return false;
    }
    if (s.ask.kind == SINCE_COUNT_CROSSED) {
        int state = std::clamp<int>(s.ask.countState, 0, kStates);
        *value = static_cast<float>(state == 0 ? observer.total : observer.counts[state - 1]);
        return true;
    }
    const TrackedMosquito* t = FindTracked(s.ask.mosquito);
    // A row that leaves another state has no check in this report. The range test on `row` must
    // come before its use as an index.
    if (t == nullptr || !t->reported || s.ask.row >= kMosquitoRowCount ||
        t->report.from != kMosquitoRows[s.ask.row].from) {
        return false;
    }
    const RowCheck& check = t->report.rows[s.ask.row];
    if (s.ask.kind == SINCE_ROW_HELD) {
        *value = check.tested && check.held ? 1.0f : 0.0f;
    } else {
        *value = check.value - check.bound;
    }
    return true;
}

// A stretch begins at a keyframe, so a value left from the stretch searched before it belongs to a
// later frame and must be replaced. The frame measured here is itself tested as the last one of
// the next older stretch.
void Start(void* context) {
    Search& s = *static_cast<Search*>(context);
    // The observer counts nothing before the first frame
    s.known = lab.frame > 0 && Measure(s, &s.last);
}

bool Holds(void* context) {
    Search& s = *static_cast<Search*>(context);
    float now = 0.0f;
    if (!Measure(s, &now)) {
        // A margin crosses between two updates in a row that tested it
        s.known = false;
        return false;
    }
    bool holds = false;
    if (s.ask.kind == SINCE_ROW_HELD) {
        holds = now != 0.0f;
    } else {
        // A value equal to the one asked for counts as above it: with 5 asked, 4 to 5 crosses, 5
        // to 6 does not, and 5 to 4 does.
        holds = s.known && (s.last < s.ask.value) != (now < s.ask.value);
    }
    s.known = true;
    s.last = now;
    return holds;
}

}  // namespace

SinceFound GoBackSince(const SinceAsk& ask) {
    SinceFound found;
    const TrackedMosquito* t = FindTracked(ask.mosquito);
    if (ask.kind != SINCE_COUNT_CROSSED && t == nullptr) {
        std::snprintf(found.said, sizeof found.said, "#%d is not in the game at frame %" PRId64, ask.mosquito,
                      lab.frame);
        return found;
    }
    if (ask.kind == SINCE_ENTERED) {
        // The changes fill a ring, the first in slot 0. This entry and the state are copied before
        // GoToFrame, which may restore a keyframe and so replace the records `t` leads to.
        StateChange entered = t->history[(t->changes - 1) % kHistory];
        int16_t state = t->who->state;
        if (GoToFrame(entered.frame)) {
            found.frame = entered.frame;
            std::snprintf(found.said, sizeof found.said, "#%d entered %s at frame %" PRId64, ask.mosquito,
                          StateName(state), entered.frame);
        }
        return found;
    }
    Search search{ask, observer.games, false, 0.0f};
    int64_t from = lab.frame;
    found.frame = LatestFrameWhere(from, PastWatch{Start, Holds, &search});
    const char* row = ask.row < kMosquitoRowCount ? kMosquitoRows[ask.row].name : "no row";
    char what[120];
    if (ask.kind == SINCE_ROW_HELD) {
        std::snprintf(what, sizeof what, "#%d's %s held", ask.mosquito, row);
    } else if (ask.kind == SINCE_MARGIN_CROSSED) {
        std::snprintf(what, sizeof what, "#%d's %s margin crossed %g", ask.mosquito, row,
                      static_cast<double>(ask.value));
    } else {
        std::snprintf(what, sizeof what, "the %s count crossed %g",
                      ask.countState == 0 ? "whole" : StateName(ask.countState),
                      static_cast<double>(ask.value));
    }
    if (found.frame != 0) {
        std::snprintf(found.said, sizeof found.said, "%s last at frame %" PRId64, what, found.frame);
    } else {
        std::snprintf(found.said, sizeof found.said, "%s at no frame before %" PRId64, what, from);
    }
    return found;
}
