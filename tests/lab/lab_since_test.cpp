// lab_since_test.cpp -- back to when it began, and a decision's history: going back to the frame a mosquito
// entered its state lands where the events file names that change; the breakpoints run backwards find the
// frames a game played straight through shows, one after another; the history of a mosquito's decisions
// holds what the why-not read-out says at each frame, kept whole over a long life within its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "study/checksum.h"
#include "study/decisions.h"
#include "study/since.h"
#include "study/timeline.h"
#include "tests/lab/lab_fixture.h"

namespace {

class LabSince : public LabTest {
  protected:
    void TearDown() override {
        timeline = Timeline{};
        decisions.mosquito = -1;
        decisions.games = -1;
        LabTest::TearDown();
    }
};

// What one mosquito's update tested in a frame of a game played straight through
struct Tested {
    bool reported = false;
    int16_t from = 0;
    RowCheck rows[kMosquitoRowCount];
};

struct FrameSeen {
    uint64_t checksum = 0;
    int64_t games = 0;
    int32_t counts[kStates + 1] = {};      // Every mosquito, then each state's
    std::map<int32_t, Tested> mosquitoes;  // By id
};

FrameSeen SeeFrame() {
    FrameSeen seen;
    seen.checksum = WorldChecksum();
    seen.games = observer.games;
    seen.counts[0] = observer.total;
    std::copy(observer.counts, observer.counts + kStates, seen.counts + 1);
    for (const TrackedMosquito& t : observer.tracked) {
        Tested& tested = seen.mosquitoes[t.id];
        tested.reported = t.reported;
        tested.from = t.report.from;
        std::copy(t.report.rows, t.report.rows + kMosquitoRowCount, tested.rows);
    }
    return seen;
}

// The game played through the timeline, every frame seen; the events written to a file as the lab writes them
struct Game {
    std::vector<FrameSeen> seen;  // seen[f]: after frame f
    FILE* events = std::tmpfile();

    // With `follow`, that mosquito's decisions are kept from the first frame on
    Game(uint32_t seed, PlayerKind kind, int frames, int extra = 0, int32_t follow = -1) {
        lab.rate = RATE_FIXED;
        lab.fixedFps = 60;
        observer.jsonl = events;
        StartLab(seed);
        SpawnMosquitos(game.mosquitos, extra, lab.rules->mosquitoLife);
        StartTimeline();
        FollowDecisions(follow);
        Player player;
        player.kind = kind;
        seen.push_back(SeeFrame());
        for (int f = 0; f < frames; f++) {
            PlayerAct(&player);
            EXPECT_EQ(TimelineFrame(kNoDrawing), FRAME_PLAYED);
            NoteDecisions();
            seen.push_back(SeeFrame());
        }
    }
};

// The state changes of the events file in the game being played at frame `upTo`, up to it: for each
// mosquito, the frames and the states it changed to
struct Change {
    int64_t frame;
    std::string to;
};
std::map<int32_t, std::vector<Change>> StateChanges(FILE* events, int64_t upTo) {
    std::map<int32_t, std::vector<Change>> changes;
    std::string text = ReadAll(events);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        long long frame = 0;
        int id = 0;
        char to[16] = "";
        char kind[16] = "";
        if (std::sscanf(line.c_str(), "{\"frame\":%lld,\"event\":\"%15[a-z-]\"", &frame, kind) != 2 ||
            frame > upTo) {
            continue;
        }
        if (std::strcmp(kind, "new-game") == 0) {
            changes.clear();
        }
        if (std::sscanf(line.c_str(),
                        "{\"frame\":%lld,\"event\":\"state\",\"mosquito\":%d,\"from\":\"%*[a-z]\",\"to\":\"%"
                        "15[a-z]\"",
                        &frame, &id, to) == 3) {
            changes[id].push_back(Change{frame, to});
        }
    }
    return changes;
}

TEST_F(LabSince, BackToWhenItBeganLandsOnTheFrameTheEventsName) {
    Game run(4, PLAYER_HUNTER, 1500);
    // From the newest frame and from one in the past, for each mosquito of the game there that changed state
    for (int64_t from : {int64_t{1500}, int64_t{1100}, int64_t{400}}) {
        std::map<int32_t, std::vector<Change>> changes = StateChanges(run.events, from);
        int checked = 0;
        ASSERT_TRUE(GoToFrame(from));
        std::vector<int32_t> ids;
        for (const TrackedMosquito& t : observer.tracked) {
            ids.push_back(t.id);
        }
        for (int32_t id : ids) {
            const Change* last = nullptr;
            for (const Change& c : changes[id]) {
                last = c.frame <= from ? &c : last;
            }
            if (last == nullptr) {
                continue;
            }
            ASSERT_TRUE(GoToFrame(from));
            const char* state = StateName(FindTracked(id)->who->state);
            SinceFound found = GoBackSince(SinceAsk{SINCE_ENTERED, id, ROW_NONE, 0, 0.0f});
            EXPECT_EQ(found.frame, last->frame) << "#" << id << " from frame " << from << ": " << found.said;
            EXPECT_EQ(lab.frame, last->frame);
            EXPECT_EQ(last->to, state) << "#" << id;
            EXPECT_EQ(WorldChecksum(), run.seen[static_cast<size_t>(lab.frame)].checksum);
            checked++;
        }
        EXPECT_GT(checked, 3) << "from frame " << from;
    }
}

// Rules under which the agent stands and is never worn down, and mosquitoes see it from afar: many attacks
const Rules* ManyAttacks() {
    static Rules rules = kGameRules;
    rules.detection = 1.0f;
    rules.bite = 0.01f;
    return &rules;
}

// Where `ask` holds, 1 to the last frame, from the frames of the last game seen
std::vector<int64_t> HoldsAt(const Game& run, const SinceAsk& ask, int64_t games) {
    std::vector<int64_t> holds;
    bool known = false;
    float last = 0.0f;
    // Nothing is counted before the first frame
    for (size_t f = 1; f < run.seen.size(); f++) {
        const FrameSeen& seen = run.seen[f];
        if (seen.games != games) {
            continue;
        }
        float now = static_cast<float>(seen.counts[ask.countState]);
        if (ask.kind != SINCE_COUNT_CROSSED) {
            auto it = seen.mosquitoes.find(ask.mosquito);
            if (it == seen.mosquitoes.end() || !it->second.reported ||
                it->second.from != kMosquitoRows[ask.row].from) {
                known = false;  // A margin crosses between two updates in a row that tested it
                continue;
            }
            const RowCheck& check = it->second.rows[ask.row];
            if (ask.kind == SINCE_ROW_HELD) {
                if (check.tested && check.held) {
                    holds.push_back(static_cast<int64_t>(f));
                }
                continue;
            }
            now = check.value - check.bound;
        }
        if (known && (last < ask.value) != (now < ask.value)) {
            holds.push_back(static_cast<int64_t>(f));
        }
        known = true;
        last = now;
    }
    return holds;
}

// Each ask, walked back three times from the newest frame: each lands on the latest frame before the last
// one where the game played straight through shows it, the world there to the bit, and none before the first
TEST_F(LabSince, TheBreakpointsRunBackwardsFindTheFramesAGameShows) {
    constexpr int kFrames = 3000;
    lab.rules = ManyAttacks();
    Game run(4, PLAYER_IDLE, kFrames);
    struct Case {
        SinceAsk ask;  // Of the mosquito alive at the end that shows it most often
        const char* what;
    };
    const Case cases[] = {
        {{SINCE_ROW_HELD, -1, ROW_WANDER_NEW_TARGET, 0, 0.0f}, "a row that keeps the state held"},
        {{SINCE_ROW_HELD, -1, ROW_WANDER_SEES_AGENT, 0, 0.0f}, "a way out held"},
        {{SINCE_MARGIN_CROSSED, -1, ROW_WANDER_SEES_AGENT, 0, 0.2f}, "the detection margin crossed 0.2"},
        {{SINCE_MARGIN_CROSSED, -1, ROW_ATTACK_BITES, 0, -3.0f}, "the bite timer's margin crossed -3"},
        {{SINCE_COUNT_CROSSED, -1, ROW_NONE, MOSQUITO_WANDER, 0.0f}, "the wander count crossed its halfway"},
        {{SINCE_COUNT_CROSSED, -1, ROW_NONE, MOSQUITO_ATTACK, 0.0f}, "the attack count crossed its halfway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SinceAsk ask = c.ask;
        if (ask.kind == SINCE_COUNT_CROSSED) {
            ask.value = static_cast<float>(run.seen[kFrames / 2].counts[ask.countState]);
        }
        std::vector<int64_t> holds = HoldsAt(run, ask, observer.games);
        if (ask.kind != SINCE_COUNT_CROSSED) {
            for (const TrackedMosquito& t : observer.tracked) {
                SinceAsk other = ask;
                other.mosquito = t.id;
                std::vector<int64_t> its = HoldsAt(run, other, observer.games);
                if (its.size() > holds.size() || ask.mosquito < 0) {
                    ask = other;
                    holds = its;
                }
            }
        }
        // Looked for before the frame the lab stands at
        if (!holds.empty() && holds.back() == kFrames) {
            holds.pop_back();
        }
        ASSERT_GE(holds.size(), 3u) << "the game must show it three times at least";
        ASSERT_TRUE(GoToFrame(kFrames));
        for (size_t back = 1; back <= 3; back++) {
            int64_t expected = holds[holds.size() - back];
            SinceFound found = GoBackSince(ask);
            EXPECT_EQ(found.frame, expected) << found.said;
            EXPECT_EQ(lab.frame, expected);
            EXPECT_EQ(WorldChecksum(), run.seen[static_cast<size_t>(expected)].checksum);
        }
        ASSERT_TRUE(GoToFrame(holds.front()));
        SinceFound none = GoBackSince(ask);
        EXPECT_EQ(none.frame, 0) << none.said;
        EXPECT_EQ(lab.frame, holds.front()) << "with nothing found the lab stays where it stood";
    }
}

// Every kept frame of a mosquito's history holds what its update tested in the game played straight through
void ExpectAsPlayed(const Game& run, int32_t id) {
    ASSERT_GT(decisions.count, 0);
    for (int32_t i = 0; i < decisions.count; i++) {
        const DecisionSample& s = decisions.samples[i];
        const Tested& tested = run.seen.at(static_cast<size_t>(s.frame)).mosquitoes.at(id);
        ASSERT_EQ(s.from, tested.from) << "frame " << s.frame;
        for (int r = 0; r < kMosquitoRowCount; r++) {
            DecisionPoint p = PointOf(decisions, i, static_cast<MosquitoRowId>(r));
            ASSERT_EQ(p.in, kMosquitoRows[r].from == s.from);
            if (p.in) {
                ASSERT_EQ(p.value, tested.rows[r].value) << kMosquitoRows[r].name << " at frame " << s.frame;
                ASSERT_EQ(p.bound, tested.rows[r].bound) << kMosquitoRows[r].name << " at frame " << s.frame;
                ASSERT_EQ(p.tested, tested.rows[r].tested)
                    << kMosquitoRows[r].name << " at frame " << s.frame;
                ASSERT_EQ(p.held, tested.rows[r].held) << kMosquitoRows[r].name << " at frame " << s.frame;
            }
        }
        if (i > 0) {
            ASSERT_GT(s.frame, decisions.samples[i - 1].frame);
            ASSERT_LE(s.frame - decisions.samples[i - 1].frame, 2 * decisions.spacing)
                << "a hole in the life";
        }
    }
}

// Selected in the past, a mosquito's whole life so far is gathered, the lab left where it stood; at frames
// across its life, each way out's value, bound and margin are the read-out's there
TEST_F(LabSince, ADecisionsHistoryHoldsWhatTheReadOutSaysAtItsFrames) {
    lab.rules = ManyAttacks();
    Game run(4, PLAYER_IDLE, 1500);
    int32_t id = observer.tracked[observer.tracked.size() / 2].id;
    ASSERT_TRUE(GoToFrame(1000));
    FollowDecisions(id);
    EXPECT_EQ(lab.frame, 1000);
    EXPECT_EQ(WorldChecksum(), run.seen[1000].checksum);
    ExpectAsPlayed(run, id);
    EXPECT_EQ(decisions.spacing, 1);
    EXPECT_EQ(decisions.samples[decisions.count - 1].frame, 1500) << "its life up to the newest frame";
    EXPECT_LE(decisions.samples[0].frame, FindTracked(id)->bornFrame + 1) << "from its first update";
    int plotted = 0, nearMisses = 0;
    for (int32_t i = 0; i < decisions.count; i += decisions.count / 7 + 1) {
        const DecisionSample s = decisions.samples[i];
        ASSERT_TRUE(GoToFrame(s.frame));
        const TrackedMosquito* t = FindTracked(id);
        ASSERT_NE(t, nullptr);
        for (int r = 0; r < kMosquitoRowCount; r++) {
            MosquitoRowId row = static_cast<MosquitoRowId>(r);
            if (kMosquitoRows[r].from != s.from || !RowChangesState(row)) {
                continue;
            }
            WhyLine line = ExplainRow(t->report, row, *lab.rules);
            DecisionPoint p = PointOf(decisions, i, row);
            EXPECT_EQ(p.value, line.value) << kMosquitoRows[r].name << " at frame " << s.frame;
            EXPECT_EQ(p.bound, line.bound) << kMosquitoRows[r].name << " at frame " << s.frame;
            EXPECT_EQ(p.margin, line.margin) << kMosquitoRows[r].name << " at frame " << s.frame;
            plotted++;
        }
    }
    EXPECT_GT(plotted, 5);
    // A near miss is the closest frame of a run within a tenth of the bound that did not hold
    for (int r = 0; r < kMosquitoRowCount; r++) {
        MosquitoRowId row = static_cast<MosquitoRowId>(r);
        int32_t marks[64];
        int32_t n = NearMisses(decisions, row, marks, 64);
        for (int32_t k = 0; k < n; k++) {
            DecisionPoint p = PointOf(decisions, marks[k], row);
            EXPECT_TRUE(p.tested && !p.held);
            EXPECT_LE(std::fabs(p.margin), kNearMissShare * std::fabs(p.bound));
            for (int32_t side : {marks[k] - 1, marks[k] + 1}) {
                DecisionPoint q = PointOf(decisions, side, row);
                if (q.in && q.tested && !q.held) {
                    EXPECT_GE(std::fabs(q.margin), std::fabs(p.margin)) << "the closest of its run";
                }
            }
        }
        nearMisses += n;
    }
    EXPECT_GT(nearMisses, 0);
}

// Followed from the first frame over a life longer than the history holds, it stays within its bound, each
// kept frame the one played, the whole life covered at a coarser spacing
TEST_F(LabSince, ALongLifeIsKeptWholeWithinItsBound) {
    lab.rules = ManyAttacks();
    constexpr int kFrames = 3 * kDecisionSamples;
    Game run(4, PLAYER_IDLE, kFrames, 0, 0);
    ASSERT_NE(FindTracked(0), nullptr);
    EXPECT_LE(decisions.count, kDecisionSamples);
    EXPECT_GE(decisions.spacing, 2);
    EXPECT_LE(decisions.samples[0].frame, 1);
    EXPECT_GT(decisions.samples[decisions.count - 1].frame, kFrames - 2 * decisions.spacing);
    ExpectAsPlayed(run, 0);
}

}  // namespace
