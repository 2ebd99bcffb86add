// lab_interventions_test.cpp -- changes made by hand between frames, in the session: what each does to the
// world's lists and records and to the ids, what is refused and why (with the world left as it was), the
// order they keep among rule changes when replayed, and one made after a step back forking a new future
// that plays again to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "behaviour/commands.h"
#include "study/checksum.h"
#include "study/interventions.h"
#include "study/rule_text.h"
#include "study/timeline.h"
#include "tests/lab/lab_fixture.h"

namespace {

class LabInterventions : public LabTest {
  protected:
    void TearDown() override {
        timeline = Timeline{};
        LabTest::TearDown();
    }
};

Intervention Force(int32_t id, int16_t state) {
    Intervention i;
    i.kind = INTERVENE_FORCE;
    i.mosquito = id;
    i.state = state;
    return i;
}

Intervention Remove(int32_t id) {
    Intervention i;
    i.kind = INTERVENE_REMOVE;
    i.mosquito = id;
    return i;
}

Intervention At(InterventionKind kind, int32_t px, int32_t py) {
    Intervention i;
    i.kind = kind;
    i.px = px;
    i.py = py;
    return i;
}

// Every tracked mosquito's place, by id
std::map<int32_t, std::pair<float, float>> Places() {
    std::map<int32_t, std::pair<float, float>> places;
    for (const TrackedMosquito& t : observer.tracked) {
        places[t.id] = {t.who->x, t.who->y};
    }
    return places;
}

void Apply(const Intervention& intervention) {
    std::string reason;
    ASSERT_TRUE(LabIntervene(intervention, &reason)) << InterventionWords(intervention) << ": " << reason;
}

// The first tracked mosquito in `state` (or not in it, when `in` is false)
int32_t FirstIn(int16_t state, bool in = true) {
    for (const TrackedMosquito& t : observer.tracked) {
        if ((t.who->state == state) == in) {
            return t.id;
        }
    }
    return -1;
}

TEST_F(LabInterventions, EachChangesTheWorldThroughItsListsAndKeepsTheIds) {
    PlayHeadless(3, PLAYER_HUNTER, 120, 6);
    // Into lay: the free puddle nearest the mosquito is claimed, and it lays where it stands
    int32_t id = FirstIn(MOSQUITO_LAY, false);
    ASSERT_GE(id, 0);
    const Mosquito* m = FindTracked(id)->who;
    const Poca* nearest = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (const Poca* p = game.pocas->first; p != nullptr; p = p->next) {
        float d = std::hypot(p->x - m->x, p->y - m->y);
        if (p->occupied == 0 && d < best) {
            best = d;
            nearest = p;
        }
    }
    ASSERT_NE(nearest, nullptr);
    float x = m->x;
    Apply(Force(id, MOSQUITO_LAY));
    EXPECT_EQ(m->state, MOSQUITO_LAY);
    EXPECT_EQ(m->poca, nearest);
    EXPECT_EQ(nearest->occupied, 1);
    EXPECT_EQ(m->x, x) << "a force moved the mosquito";
    EXPECT_EQ(observer.counts[MOSQUITO_LAY - 1], [] {
        int n = 0;
        for (const Mosquito* q = game.mosquitos->first; q != nullptr; q = q->next) {
            n += q->state == MOSQUITO_LAY ? 1 : 0;
        }
        return n;
    }()) << "the counts do not show the force";
    // Out of lay: the puddle is free again, the timer starts afresh
    PlayLabFrame(kNoDrawing);
    ASSERT_EQ(m->state, MOSQUITO_LAY);
    EXPECT_GT(m->layTimer, 0.0f);
    Apply(Force(id, MOSQUITO_FLEE));
    EXPECT_EQ(m->state, MOSQUITO_FLEE);
    EXPECT_EQ(m->poca, nullptr);
    EXPECT_EQ(nearest->occupied, 0);
    EXPECT_EQ(m->layTimer, 0.0f);

    // A removal: one fewer, and every other id names the record it named
    auto before = Places();
    int32_t count = game.mosquitos->count;
    Apply(Remove(id));
    EXPECT_EQ(game.mosquitos->count, count - 1);
    EXPECT_EQ(FindTracked(id), nullptr);
    before.erase(id);
    EXPECT_EQ(Places(), before) << "a removal changed what another id names";

    // An addition: the next id, a wanderer with the rules' life at the pixel, aiming at where it stands
    int32_t next = observer.nextId;
    Apply(At(INTERVENE_ADD, 100, 540));
    const TrackedMosquito* added = FindTracked(next);
    ASSERT_NE(added, nullptr) << "the added mosquito did not take the next id";
    Vec2 at = PixelToWorld(100, 540);
    EXPECT_EQ(added->who, game.mosquitos->last);
    EXPECT_EQ(added->who->x, at.x);
    EXPECT_EQ(added->who->y, at.y);
    EXPECT_EQ(added->who->state, MOSQUITO_WANDER);
    EXPECT_EQ(added->who->life, lab.rules->mosquitoLife);

    // The agent: put down, with the goal, so it stands there
    Apply(At(INTERVENE_MOVE_AGENT, 600, 20));
    Vec2 put = PixelToWorld(600, 20);
    const Agente* agente = game.agentes->first;
    EXPECT_EQ(agente->x, put.x);
    EXPECT_EQ(agente->y, put.y);
    EXPECT_EQ(game.goalX, put.x);
    EXPECT_EQ(game.goalY, put.y);

    // The next frames follow the list as it now stands: no id is renumbered
    before = Places();
    PlayLabFrame(kNoDrawing);
    for (const auto& [kept, place] : before) {
        EXPECT_NE(FindTracked(kept), nullptr) << "#" << kept << " lost after the frame";
    }
    EXPECT_NE(FindTracked(next), nullptr);
    EXPECT_EQ(lab.interventions, 5);
}

TEST_F(LabInterventions, WhatCannotApplyIsRefusedWithItsReasonAndChangesNothing) {
    PlayHeadless(3, PLAYER_IDLE, 30, 0);
    int32_t wanderer = FirstIn(MOSQUITO_WANDER);
    ASSERT_GE(wanderer, 0);
    int32_t gone = observer.tracked.back().id;
    Apply(Remove(gone));
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Intervention intervention;
        const char* reason;
    };
    const Case cases[] = {
        {"a removed mosquito", [] {}, Remove(gone), "there is no mosquito #"},
        {"an id never given", [] {}, Force(9999, MOSQUITO_FLEE), "there is no mosquito #9999"},
        {"the state it is in", [] {}, Force(wanderer, MOSQUITO_WANDER), "already in wander"},
        {"lay with every puddle claimed",
         [] {
             for (Poca* p = game.pocas->first; p != nullptr; p = p->next) {
                 p->occupied = 1;
             }
         },
         Force(wanderer, MOSQUITO_LAY), "every puddle is claimed"},
        {"the last mosquito",
         [] {
             while (game.mosquitos->count > 1) {
                 Apply(Remove(observer.tracked.back().id));
             }
         },
         Remove(0), "is the last mosquito"},
        {"one more at the crowd ceiling",
         [] { SpawnMosquitos(game.mosquitos, kCrowdCeiling - 1 - game.mosquitos->count, 1.0f); },
         At(INTERVENE_ADD, 10, 10), "crowd to its ceiling"},
    };
    for (const Case& c : cases) {
        c.arrange();
        uint64_t sum = WorldChecksum();
        int64_t made = lab.interventions;
        std::string reason;
        EXPECT_FALSE(LabIntervene(c.intervention, &reason)) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(WorldChecksum(), sum) << c.what << ": a refused intervention changed the world";
        EXPECT_EQ(lab.interventions, made) << c.what;
    }
    // A replay takes its interventions from its file alone
    Recording replay;
    lab.replay = &replay;
    std::string reason;
    EXPECT_FALSE(LabIntervene(At(INTERVENE_MOVE_AGENT, 1, 1), &reason));
    EXPECT_NE(reason.find("a replay plays the interventions of its file"), std::string::npos) << reason;
    lab.replay = nullptr;
}

// A rule change and an intervention between the same two frames replay in the order they were made: an
// added mosquito's life is the rules' at the moment it was added
TEST_F(LabInterventions, ARecordingKeepsTheirOrderAmongRuleChanges) {
    FILE* record = std::tmpfile();
    ASSERT_NE(record, nullptr);
    lab.record.file = record;
    lab.rate = RATE_FIXED;
    lab.fixedFps = 60;
    StartLab(5);
    StartLabOutputs();
    Player player;
    std::vector<uint64_t> sums;
    std::vector<int32_t> added;
    const RuleField& life = *FindRule("mosquitoLife");
    for (int f = 0; f < 90; f++) {
        PlayerAct(&player);
        if (f == 40) {
            added.push_back(observer.nextId);
            Apply(At(INTERVENE_ADD, 300, 300));
            ASSERT_TRUE(ChangeLabRule(life, 7.0));
            added.push_back(observer.nextId);
            Apply(At(INTERVENE_ADD, 340, 300));
            ASSERT_TRUE(ChangeLabRule(life, kGameRules.mosquitoLife));
        }
        PlayLabFrame(kNoDrawing);
        sums.push_back(lab.checksum);
    }
    lab.record.file = nullptr;
    std::fprintf(record, "end %d\n", static_cast<int>(lab.frame));
    std::string text = ReadAll(record);
    std::fclose(record);
    EXPECT_NE(text.find("\nx 41 add 300 300\nr 41 mosquitoLife 7\nx 41 add 340 300\nr 41 mosquitoLife"),
              std::string::npos)
        << text.substr(0, 600);

    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, "order.rec", &recording, &error)) << error;
    ASSERT_EQ(recording.interventions.size(), 2u);
    EXPECT_EQ(recording.interventions[1].afterRuleChanges, 1u);
    ResetLab();
    lab.replay = &recording;
    StartLab(0);
    for (int f = 0; f < 41; f++) {
        ASSERT_EQ(PlayLabFrame(kNoDrawing), FRAME_PLAYED) << "frame " << f + 1;
        ASSERT_EQ(lab.checksum, sums[static_cast<size_t>(f)]);
    }
    ASSERT_NE(FindTracked(added[0]), nullptr);
    ASSERT_NE(FindTracked(added[1]), nullptr);
    EXPECT_EQ(FindTracked(added[0])->who->life, kGameRules.mosquitoLife)
        << "added after the change it came before";
    EXPECT_EQ(FindTracked(added[1])->who->life, 7.0f) << "added before the change it came after";
    for (int f = 41; f < 90; f++) {
        ASSERT_EQ(PlayLabFrame(kNoDrawing), FRAME_PLAYED) << "frame " << f + 1;
    }
    EXPECT_EQ(lab.checksum, sums.back());
}

// A hand-edited recording whose intervention names a mosquito the replayed world has not stops there, said
// as a divergence is, before the frame plays
TEST_F(LabInterventions, AReplaysInterventionThatCannotApplyStopsIt) {
    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording("tavrel-lab record 3\nseed 2\nf 1 60 0000000000000000\nx 2 remove 4000\n"
                               "f 2 60 0000000000000000\nend 2\n",
                               "edited.rec", &recording, &error))
        << error;
    lab.replay = &recording;
    lab.replayName = "edited.rec";
    StartLab(0);
    PlayLabFrame(kNoDrawing);
    lab.divergedAt = 0;  // The hand-made first checksum is not what this test is about
    EXPECT_EQ(PlayLabFrame(kNoDrawing), FRAME_DIVERGED);
    EXPECT_EQ(lab.frame, 1);
    char text[512];
    DivergenceText(text, sizeof text);
    EXPECT_NE(
        std::string(text).find("edited.rec: the replay stops before frame 2: 'remove 4000' cannot apply: "
                               "there is no mosquito #4000"),
        std::string::npos)
        << text;
}

// Seed 4's game at 60 fps, the hunter playing, through the window's timeline for `frames` frames; `before`
// is told each frame's number from 0 before the frame's inputs are given
template <typename Before> void HuntThroughTheTimeline(int frames, Before before) {
    lab.rate = RATE_FIXED;
    lab.fixedFps = 60;
    StartLab(4);
    StartTimeline();
    Player player;
    player.kind = PLAYER_HUNTER;
    for (int f = 0; f < frames; f++) {
        before(f);
        PlayerAct(&player);
        TimelineFrame(kNoDrawing);
    }
}
void HuntThroughTheTimeline(int frames) {
    HuntThroughTheTimeline(frames, [](int) {});
}

// In the past an intervention forks a new future from that frame, as an input does; the new future's
// frames come back to the bit when time goes back and forth over the intervention
TEST_F(LabInterventions, OneMadeAfterAStepBackForksANewFutureThatPlaysAgainToTheBit) {
    HuntThroughTheTimeline(200);
    ASSERT_TRUE(GoToFrame(80));
    uint64_t oldFuture = timeline.history.frames[120].checksum;
    int32_t id = observer.tracked.front().id;
    std::string reason;
    ASSERT_TRUE(TimelineIntervene(Remove(id), &reason)) << reason;
    EXPECT_EQ(timeline.head, 80) << "the old future was kept";
    ASSERT_EQ(timeline.history.interventions.size(), 1u);
    EXPECT_EQ(timeline.history.interventions[0].frame, 81);
    std::vector<uint64_t> sums;
    for (int f = 0; f < 120; f++) {
        TimelineFrame(kNoDrawing);
        sums.push_back(lab.checksum);
    }
    EXPECT_NE(timeline.history.frames[120].checksum, oldFuture) << "the removal changed nothing";
    for (int64_t to : {int64_t{10}, int64_t{80}, int64_t{81}, int64_t{150}, int64_t{200}}) {
        ASSERT_TRUE(GoToFrame(to)) << "frame " << to << " did not come back to the bit";
        EXPECT_EQ(FindTracked(id) == nullptr, to > 80) << "frame " << to;
        if (to > 80) {
            EXPECT_EQ(lab.checksum, sums[static_cast<size_t>(to - 81)]) << "frame " << to;
        }
    }
    // A refused one forks nothing
    ASSERT_TRUE(GoToFrame(100));
    EXPECT_FALSE(TimelineIntervene(Remove(id), &reason));
    EXPECT_EQ(timeline.head, 200);
}

// In the past, skipping the inputs the next frame was played with forks a new future in which the old one's
// inputs are given again at their frames, but for those: the new history is the old one without them
TEST_F(LabInterventions, SkippingTheNextFramesInputsDoesTheOldFutureAgainWithoutThem) {
    HuntThroughTheTimeline(300);
    const Recording old = timeline.history;
    uint64_t oldEnd = lab.checksum;
    // A frame after 100 whose inputs re-aim the agent
    size_t at = 100;
    while (at < 290 &&
           !(old.frames[at].inputCount > 0 && old.inputs[old.frames[at].firstInput].kind == INPUT_PRESS &&
             old.inputs[old.frames[at].firstInput].control == BUTTON_LEFT)) {
        at++;
    }
    ASSERT_LT(at, 290u) << "the hunter never re-aimed";
    ASSERT_TRUE(GoToFrame(static_cast<int64_t>(at)));
    char words[160];
    ASSERT_EQ(NextInputs(words, sizeof words), static_cast<int>(old.frames[at].inputCount));
    EXPECT_EQ(std::string(words).rfind("PressLeft", 0), 0u) << words;
    std::string reason;
    ASSERT_TRUE(TimelineSkipInputs(&reason)) << reason;
    EXPECT_EQ(timeline.head, static_cast<int64_t>(at));
    for (int f = static_cast<int>(at); f < 300; f++) {
        TimelineFrame(kNoDrawing);
    }
    const Recording& now = timeline.history;
    ASSERT_EQ(now.frames.size(), 300u);
    std::vector<GameInput> expected(old.inputs.begin(), old.inputs.begin() + old.frames[at].firstInput);
    expected.insert(expected.end(),
                    old.inputs.begin() + old.frames[at].firstInput + old.frames[at].inputCount,
                    old.inputs.begin() + old.frames.back().firstInput + old.frames.back().inputCount);
    ASSERT_EQ(now.inputs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(now.inputs[i].kind, expected[i].kind) << "input " << i;
        EXPECT_EQ(now.inputs[i].px, expected[i].px) << "input " << i;
    }
    EXPECT_EQ(now.frames[at].inputCount, 0u) << "the skipped inputs were given";
    EXPECT_NE(lab.checksum, oldEnd) << "skipping a re-aim changed nothing";
    uint64_t newEnd = lab.checksum;
    ASSERT_TRUE(GoToFrame(static_cast<int64_t>(at) + 5));
    ASSERT_TRUE(GoToFrame(300));
    EXPECT_EQ(lab.checksum, newEnd);
    // At the newest frame there is nothing to skip
    EXPECT_FALSE(TimelineSkipInputs(&reason));
}

// A row switched in the old future after the skipped frame is switched again at its frame in the new one
TEST_F(LabInterventions, ASkipSwitchesTheOldFuturesRowsAgainAtTheirFrames) {
    const RuleField* bites = FindNamedRule("row.attack-bites");
    ASSERT_NE(bites, nullptr);
    bool switched = false;
    HuntThroughTheTimeline(
        300, [&](int f) { switched = switched || (f == 150 && TimelineRuleChange(*bites, 0.0)); });
    ASSERT_TRUE(switched);
    const Recording old = timeline.history;
    ASSERT_EQ(old.ruleChanges.size(), 1u);
    size_t at = 20;
    while (at < 150 && old.frames[at].inputCount == 0) {
        at++;
    }
    ASSERT_LT(at, 150u) << "the hunter gave no input before the switch";
    ASSERT_TRUE(GoToFrame(static_cast<int64_t>(at)));
    std::string reason;
    ASSERT_TRUE(TimelineSkipInputs(&reason)) << reason;
    for (int f = static_cast<int>(at); f < 300; f++) {
        TimelineFrame(kNoDrawing);
    }
    const Recording& now = timeline.history;
    ASSERT_EQ(now.ruleChanges.size(), 1u) << "the switch was not made again";
    EXPECT_STREQ(NamedRuleAt(now.ruleChanges[0].rule).name, "row.attack-bites");
    EXPECT_EQ(now.ruleChanges[0].frame, old.ruleChanges[0].frame);
    EXPECT_EQ(now.ruleChanges[0].value, 0.0);
    EXPECT_EQ(lab.rules->rowsOff >> bites->bit & 1u, 1u) << "the row is on in the new future";
}

}  // namespace
