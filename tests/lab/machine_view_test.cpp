// machine_view_test.cpp -- the diagram's model against the game it follows: node counts are the world's,
// edge traffic is the events' (in the game and in the last second of game time, at changing frame rates),
// the last edge is the last state change; and the why-not read-out says the values the machine tested.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "study/machine_view.h"
#include "tests/lab/lab_fixture.h"

namespace {

class MachineViewTest : public LabTest {
  protected:
    void SetUp() override {
        LabTest::SetUp();
        machineView = MachineView{};
    }
};

// A seeded game: after every frame each node holds the mosquitoes the list has in its state, each edge's
// totals are the state-change events by its row (the whole game, and those of frames that ended within the
// last second of game time, while the rate changes under it), each row that keeps the state is counted in
// the updates it held, and the last edge is the frame's last state change
TEST_F(MachineViewTest, CountsAndTrafficAreTheGamesEvents) {
    struct Case {
        uint32_t seed;
        PlayerKind kind;
        int extra;
    };
    for (const Case& c : {Case{5, PLAYER_HUNTER, 30}, Case{7, PLAYER_CAMPER, 40}, Case{3, PLAYER_IDLE, 10}}) {
        ResetLab();
        machineView = MachineView{};
        int64_t next = 0;
        int64_t inGame[kMosquitoRowCount] = {};
        struct Taken {
            double seconds;
            MosquitoRowId row;
        };
        std::deque<Taken> recent;
        int64_t changes = 0;
        size_t busiestSecond = 0;
        int frame = 0;
        PlayHeadless(
            c.seed, c.kind, 6000, c.extra,
            [&] {
                const LabEvent* last = nullptr;
                for (; next < observer.logged; next++) {
                    const LabEvent* e = LoggedEvent(next);
                    if (e->kind == EVENT_STATE) {
                        inGame[e->row]++;
                        recent.push_back(Taken{lab.gameSeconds, e->row});
                        last = e;
                        changes++;
                    }
                }
                while (!recent.empty() && recent.front().seconds <= lab.gameSeconds - 1.0) {
                    recent.pop_front();
                }
                busiestSecond = std::max(busiestSecond, recent.size());
                int32_t inState[kStates] = {};
                for (const Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next) {
                    inState[m->state - 1]++;
                }
                for (int s = 0; s < kStates; s++) {
                    ASSERT_EQ(machineView.counts[s], inState[s])
                        << StateName(s + 1) << " at frame " << lab.frame;
                }
                for (int r = 0; r < kMosquitoRowCount; r++) {
                    MosquitoRowId row = static_cast<MosquitoRowId>(r);
                    const MachineEdge& edge = machineView.edges[r];
                    if (!RowChangesState(row)) {
                        ASSERT_EQ(edge.game, observer.rowsHeld[r]) << kMosquitoRows[r].name;
                        continue;
                    }
                    int64_t inSecond = 0;
                    for (const Taken& t : recent) {
                        inSecond += t.row == row ? 1 : 0;
                    }
                    ASSERT_EQ(edge.game, inGame[r]) << kMosquitoRows[r].name << " at frame " << lab.frame;
                    ASSERT_EQ(edge.lastSecond, inSecond)
                        << kMosquitoRows[r].name << " at frame " << lab.frame;
                }
                if (last != nullptr) {
                    ASSERT_EQ(machineView.last, last->row);
                    ASSERT_EQ(machineView.lastBy, last->mosquito);
                    ASSERT_EQ(machineView.lastFrame, lab.frame);
                }
            },
            // The last second holds 20 to 140 frames as the rate changes
            [&] { lab.fixedFps = (frame++ / 150) % 2 == 0 ? 20 : 140; });
        EXPECT_GT(changes, 20) << "seed " << c.seed;
        EXPECT_GT(busiestSecond, 1u) << "seed " << c.seed;
    }
}

// One mosquito in a world of its own, in each state, one frame played: each way out of its state says the
// value its update tested, against the rule in use, with the margin between them, in the game's words
TEST_F(MachineViewTest, WhyNotSaysTheValuesTheMachineTested) {
    struct Case {
        int16_t state;
        float agentX;  // The agent on the x axis; the mosquito at the origin
        float target;  // Its target at (target, 0)
        float biteTimer, layTimer, cooldown;
        bool puddle;        // It holds a puddle at the origin
        MosquitoRowId row;  // The line looked at
        const char* words;  // ... and what it says
        MosquitoRowId off;  // The row the rules switch off, or ROW_NONE
    };
    const Case cases[] = {
        {MOSQUITO_WANDER, 0.52f, -1.5f, 0, 0, 5, false, ROW_WANDER_SEES_AGENT,
         "attack if the agent is within 0.40: it is 0.52 away, bound 0.40 world units: 0.12 too far; did not "
         "hold",
         ROW_NONE},
        {MOSQUITO_WANDER, 0.3f, -1.5f, 0, 0, 5, false, ROW_WANDER_SEES_AGENT,
         "attack if the agent is within 0.40: it is 0.30 away, bound 0.40 world units: 0.10 inside; held",
         ROW_NONE},
        {MOSQUITO_WANDER, 0.3f, -1.5f, 0, 0, 5, false, ROW_WANDER_CLAIMS_PUDDLE,
         "lay if a free puddle is within 0.20: not tested this update", ROW_NONE},
        {MOSQUITO_ATTACK, 0.1f, 0, 6, 0, 0, false, ROW_ATTACK_BITES,
         "flee if then the bite timer is above 10: the bite timer 6.3, bound 10 timer units: 3.7 to go; did "
         "not "
         "hold",
         ROW_NONE},
        {MOSQUITO_FLEE, 1.5f, 1.2f, 0, 0, 50, false, ROW_FLEE_COOLS_DOWN,
         "stays flee if then, arrived or not, its laying cooldown is still running: its laying cooldown "
         "50.0, "
         "still running; held",
         ROW_NONE},
        {MOSQUITO_LAY, 1.5f, 0, 0, 20, 0, true, ROW_LAY_WAITS,
         "stays lay if the lay timer is below 50: the lay timer 20.0, bound 50 timer units: 30.0 to go; "
         "held",
         ROW_NONE},
        {MOSQUITO_LAY, 1.5f, 0, 0, 20, 0, true, ROW_LAY_NO_PUDDLE,
         "wander if it holds no puddle: it does not; did not hold", ROW_NONE},
        // A row switched off: no margin, however near its bound it stands
        {MOSQUITO_WANDER, 0.3f, -1.5f, 0, 0, 5, false, ROW_WANDER_SEES_AGENT,
         "attack if the agent is within 0.40: switched off, never fires; the distance from P0 to the agent "
         "0.30",
         ROW_WANDER_SEES_AGENT},
        {MOSQUITO_ATTACK, 0.1f, 0, 10, 0, 0, false, ROW_ATTACK_BITES,
         "flee if then the bite timer is above 10: switched off, never fires; the bite timer 10.33",
         ROW_ATTACK_BITES},
        {MOSQUITO_WANDER, 1.5f, -1.5f, 0, 0, 5, false, ROW_WANDER_CLAIMS_PUDDLE,
         "lay if a free puddle is within 0.20: switched off, never fires (not reached this update); the "
         "distance "
         "from P0 to the nearest free puddle: there is none",
         ROW_WANDER_CLAIMS_PUDDLE},
    };
    for (const Case& c : cases) {
        ResetLab();
        Rules rules;
        if (c.off != ROW_NONE) {
            ASSERT_TRUE(SetRule(rules, *RowSwitchOf(c.off), 0.0));
        }
        lab.rules = &rules;
        lab.rate = RATE_FIXED;
        lab.fixedFps = 60;
        StartLab(1);
        while (game.mosquitos->first != nullptr) {
            RemoveMosquito(game.mosquitos, game.mosquitos->first);
        }
        while (game.pocas->first != nullptr) {
            RemovePoca(game.pocas, game.pocas->first);
        }
        Agente* agente = game.agentes->first;
        agente->x = agente->targetX = c.agentX;
        agente->y = agente->targetY = 0.0f;
        Mosquito* m = NewMosquito(0, 0, 0, 0, c.target, 0, kGameRules.mosquitoLife);
        m->state = c.state;
        m->biteTimer = c.biteTimer;
        m->layTimer = c.layTimer;
        m->layCooldown = c.cooldown;
        AddMosquito(game.mosquitos, m);
        if (c.puddle) {
            Poca* poca = NewPoca(0, 0);
            poca->occupied = 1;
            AddPoca(game.pocas, poca);
            m->poca = poca;
        }
        game.mode = MODE_PLAYING;
        PlayLabFrame(kNoDrawing);
        ASSERT_EQ(observer.tracked.size(), 1u);
        const TrackedMosquito& t = observer.tracked[0];
        MosquitoMachine machine = ExplainMosquito(t.id, *lab.rules);
        ASSERT_TRUE(machine.found && machine.reported);
        std::string shown;
        int rows = 0;
        for (int i = 0; i < machine.lines; i++) {
            const WhyLine& line = machine.why[i];
            const RowCheck& check = t.report.rows[line.row];
            EXPECT_EQ(kMosquitoRows[line.row].from, c.state);
            EXPECT_EQ(line.value, check.value) << line.text;
            EXPECT_EQ(line.bound, check.bound) << line.text;
            EXPECT_EQ(line.margin, check.value - check.bound) << line.text;
            EXPECT_EQ(line.tested, check.tested) << line.text;
            EXPECT_EQ(line.held, check.held) << line.text;
            EXPECT_EQ(line.off, line.row == c.off) << line.text;
            if (line.row == c.row) {
                shown = line.text;
            }
            rows++;
        }
        int ofState = 0;
        for (const MosquitoRow& row : kMosquitoRows) {
            ofState += row.from == c.state ? 1 : 0;
        }
        EXPECT_EQ(rows, ofState) << "every way out of " << StateName(c.state);
        EXPECT_EQ(shown.rfind(c.words, 0), 0u) << shown;
        EXPECT_NE(std::string(machine.stepText).find(c.state == MOSQUITO_LAY ? "no step" : "after the cap"),
                  std::string::npos)
            << machine.stepText;
    }
}

// The words follow the rules in use: a wider detection radius is the bound the line reads and measures from
TEST_F(MachineViewTest, WhyNotReadsTheRulesInUse) {
    Rules wide = kGameRules;
    wide.detection = 0.6f;
    MosquitoReport report;
    report.from = report.to = MOSQUITO_WANDER;
    report.rows[ROW_WANDER_SEES_AGENT] = RowCheck{0.52f, wide.detection, true, true};
    WhyLine line = ExplainRow(report, ROW_WANDER_SEES_AGENT, wide);
    EXPECT_STREQ(
        line.text,
        "attack if the agent is within 0.60: it is 0.52 away, bound 0.60 world units: 0.08 inside; held");
}

}  // namespace
