// lab_twin_test.cpp -- twin runs in the lab's library: each future of a fork (at the newest frame, or after a
// step back) plays frame for frame the game it would have been alone, at one rate with the other, also
// across switches, with B's change a rule, a row or an intervention; the first differing frame is the first
// where those games differ (none for the same world twice); and both futures saved as recordings replay to
// their checksums.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "study/game_figures.h"
#include "study/intervention_script.h"
#include "study/rule_text.h"
#include "study/twin.h"
#include "tests/lab/lab_fixture.h"
#include "tests/support/scratch.h"

namespace {

constexpr uint32_t kSeed = 7;
constexpr int kFrames = 300;

// The rates frame by frame, as a meter might give them
int32_t Rate(int64_t frame) {
    return static_cast<int32_t>(45 + frame * 7 % 40);
}

void Start() {
    ResetLab();
    timeline = Timeline{};
    lab.rate = RATE_MEASURED;
    StartLab(kSeed);
    StartTimeline();
    // A key the game ignores is kept in the history, though no recording holds it
    TimelineInput(KeyInput(KEY_OTHER));
    TimelineInput(KeyInput(KEY_ENTER));
}

void Apply(const TwinChange& change) {
    std::string reason;
    if (change.kind == TWIN_RULE) {
        ASSERT_TRUE(TimelineRuleChange(NamedRuleAt(change.rule), change.value));
    } else if (change.kind == TWIN_INTERVENTION) {
        ASSERT_TRUE(TimelineIntervene(change.intervention, &reason)) << reason;
    }
}

// The checksum after every frame of the game played alone, with `change` made before frame `at`
std::vector<uint64_t> Alone(const TwinChange& change, int64_t at) {
    Start();
    std::vector<uint64_t> sums;
    for (int64_t f = 1; f <= kFrames; f++) {
        if (f == at) {
            Apply(change);
        }
        game.fps = Rate(f);
        TimelineFrame(kNoDrawing);
        sums.push_back(lab.checksum);
    }
    return sums;
}

TwinChange RuleChange(const char* name, double value) {
    TwinChange change;
    change.kind = TWIN_RULE;
    const RuleField* field = FindNamedRule(name);
    EXPECT_NE(field, nullptr) << name;
    change.rule = static_cast<uint16_t>(field != nullptr ? NamedRuleIndex(*field) : 0);
    change.value = value;
    return change;
}

// An intervention as a script's line gives it ("remove 0" before frame `frame`): the one change both the game
// played alone and B make
TwinChange Scripted(int64_t frame, const char* words) {
    InterventionScript script;
    std::string error;
    EXPECT_TRUE(
        ParseInterventionScript(std::to_string(frame) + " " + words + "\n", "script", &script, &error))
        << error;
    TwinChange change;
    change.kind = TWIN_INTERVENTION;
    if (script.lines.size() == 1 && script.lines[0].frame == frame) {
        change.intervention = script.lines[0].intervention;
    }
    return change;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The world a recording's replay leaves after each frame, played in this process from a fresh game
std::vector<uint64_t> Replayed(const std::string& path) {
    static Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(path.c_str(), &recording, &error)) << error;
    ResetLab();
    timeline = Timeline{};
    lab.replay = &recording;
    StartLab(0);
    std::vector<uint64_t> sums;
    while (PlayLabFrame(kNoDrawing) == FRAME_PLAYED) {
        sums.push_back(lab.checksum);
    }
    EXPECT_EQ(lab.divergedAt, 0) << path << " diverged";
    lab.replay = nullptr;
    return sums;
}

class LabTwin : public LabTest {
  protected:
    void TearDown() override {
        ASSERT_TRUE(DropTwin());
        timeline = Timeline{};
        LabTest::TearDown();
    }
};

struct TwinCase {
    const char* what;
    TwinChange change;
    int64_t head;          // Frames played before the fork ...
    int64_t forkAt;        // ... and the frame stepped back to, where it forks
    int64_t switchAt;      // After this frame B and A change places, and back 40 frames later; 0: never
    const char* first;     // What parts first, as the comparison of decisions says; null: not asked
    MosquitoRowId row;     // The row of the first decision that differs, or ROW_NONE for none
    float boundA, boundB;  // ... and the bound each side tested it against
};

TEST_F(LabTwin, EachFuturePlaysTheGameItWouldHaveBeenAloneAndTheyPartWhereThoseDo) {
    const TwinCase cases[] = {
        {"the same world twice never parts", TwinChange{}, 90, 90, 0, "none", ROW_NONE, 0.0f, 0.0f},
        {"detection raised at the newest frame", RuleChange("detection", 1.0), 90, 90, 0, "decision",
         ROW_WANDER_SEES_AGENT, 0.4f, 1.0f},
        {"detection raised after a step back keeps the old future as A", RuleChange("detection", 1.0), 200,
         90, 0, "decision", ROW_WANDER_SEES_AGENT, 0.4f, 1.0f},
        {"every step slower after a step back, switched twice", RuleChange("topSpeed", 0.8), 160, 60, 120,
         "worlds", ROW_NONE, 0.0f, 0.0f},
        {"the bite switched off after a step back", RuleChange("row.attack-bites", 0.0), 200, 90, 0,
         "decision", ROW_ATTACK_BITES, 10.0f, 10.0f},
        // An intervention changes the world before the fork's next frame, so the worlds part right there
        {"the first mosquito removed at the newest frame", Scripted(91, "remove 0"), 90, 90, 0, nullptr,
         ROW_NONE, 0.0f, 0.0f},
        {"a mosquito forced into flee after a step back, switched twice", Scripted(91, "force 1 flee"), 200,
         90, 120, nullptr, ROW_NONE, 0.0f, 0.0f},
        {"a mosquito added after a step back", Scripted(121, "add 320 200"), 200, 120, 0, nullptr, ROW_NONE,
         0.0f, 0.0f},
        {"the agent moved at the newest frame", Scripted(121, "agent 100 500"), 120, 120, 0, nullptr,
         ROW_NONE, 0.0f, 0.0f},
    };
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint64_t> asWas = Alone(TwinChange{}, 0);
        std::vector<uint64_t> changed = Alone(c.change, c.forkAt + 1);
        int64_t parts = 0;
        for (size_t i = 0; i < asWas.size() && parts == 0; i++) {
            parts = asWas[i] != changed[i] ? static_cast<int64_t>(i) + 1 : 0;
        }
        ASSERT_EQ(parts == 0, c.change.kind == TWIN_SAME) << "the case plants no divergence";
        if (c.change.kind == TWIN_INTERVENTION) {
            ASSERT_EQ(parts, c.forkAt + 1) << "the intervention left the world as it was";
        }

        Start();
        for (int64_t f = 1; f <= c.head; f++) {
            game.fps = Rate(f);
            TwinFrame(kNoDrawing);
        }
        ASSERT_TRUE(TwinGoToFrame(c.forkAt));
        ASSERT_TRUE(ForkTwin(c.change)) << twin.refused;
        for (int64_t f = c.forkAt + 1; f <= kFrames; f++) {
            // Frames the old future has played take its rates, whatever the meter says
            game.fps = f <= c.head ? 1000 : Rate(f);
            TwinFrame(kNoDrawing);
            bool bLive = twin.liveName == 'B';
            uint64_t b = bLive ? lab.checksum : OtherRun().session.checksum;
            uint64_t a = bLive ? OtherRun().session.checksum : lab.checksum;
            ASSERT_EQ(b, changed[static_cast<size_t>(f - 1)]) << "B at frame " << f;
            ASSERT_EQ(a, asWas[static_cast<size_t>(f - 1)]) << "A at frame " << f;
            ASSERT_EQ(OtherRun().session.frame, lab.frame);
            if (c.switchAt != 0 && (f == c.switchAt || f == c.switchAt + 40)) {
                SwitchTwin();
            }
        }
        EXPECT_EQ(twin.liveName, 'B');
        EXPECT_EQ(twin.firstDiffers, parts);
        // The comparison of decisions, fed both futures' frames as they played: the worlds part at the same
        // frame, and a rule's change shows first as the decision it turned, each side's value the same
        // distance against its own bound
        const Comparison& d = twin.decisions;
        if (c.first != nullptr) {
            EXPECT_STREQ(FirstToPart(d), c.first);
        }
        EXPECT_EQ(d.worldsParted ? d.worldsPartAt : 0, parts);
        if (c.row != ROW_NONE) {
            ASSERT_TRUE(d.decision.found);
            EXPECT_GT(d.decision.frame, c.forkAt);
            EXPECT_EQ(d.decision.row, c.row);
            EXPECT_EQ(d.decision.sides[SIDE_A].check.bound, c.boundA);
            EXPECT_EQ(d.decision.sides[SIDE_B].check.bound, c.boundB);
            EXPECT_EQ(d.decision.sides[SIDE_A].check.value, d.decision.sides[SIDE_B].check.value);
            EXPECT_NE(TwinReport().find("first decision that differs"), std::string::npos) << TwinReport();
        }
        if (c.change.kind == TWIN_INTERVENTION) {
            char text[160];
            TwinChangeText(c.change, text, sizeof text);
            std::string said = std::string("B: ") + text + " at frame " + std::to_string(c.forkAt);
            EXPECT_NE(TwinReport().find(said), std::string::npos) << TwinReport();
        }

        // Back before the fork and forward again: both futures stand at one frame, the parting unchanged
        ASSERT_TRUE(TwinGoToFrame(c.forkAt - 10));
        EXPECT_EQ(OtherRun().session.frame, c.forkAt - 10);
        EXPECT_EQ(lab.checksum, asWas[static_cast<size_t>(c.forkAt - 11)]);
        ASSERT_TRUE(TwinGoToFrame(kFrames));
        EXPECT_EQ(lab.checksum, changed.back());
        EXPECT_EQ(OtherRun().session.checksum, asWas.back());
        EXPECT_EQ(twin.firstDiffers, parts);

        ScratchDir dir("twin");
        ASSERT_TRUE(SaveTwinRecordings(dir.path.c_str())) << twin.refused;
        EXPECT_EQ(twin.saved[0], dir.File("twin-1-A.rec"));
        EXPECT_EQ(twin.saved[1], dir.File("twin-1-B.rec"));
        // A second save takes the next free names
        ASSERT_TRUE(SaveTwinRecordings(dir.path.c_str())) << twin.refused;
        EXPECT_EQ(twin.saved[1], dir.File("twin-2-B.rec"));
        std::string saved[2] = {twin.saved[0], twin.saved[1]};
        ASSERT_TRUE(DropTwin());
        EXPECT_EQ(Replayed(saved[0]), asWas);
        EXPECT_EQ(Replayed(saved[1]), changed);
        // B's recording holds its intervention as the line a recording made alone would
        if (c.change.kind == TWIN_INTERVENTION) {
            std::string line =
                "\nx " + std::to_string(c.forkAt + 1) + " " + InterventionWords(c.change.intervention) + "\n";
            EXPECT_NE(FileText(saved[1]).find(line), std::string::npos) << line;
            EXPECT_EQ(FileText(saved[0]).find("\nx "), std::string::npos);
        }
    }
}

// An input in the past of one future forks that one anew there: the comparison of decisions starts again
// from that frame, both futures fed from it, and the histories still say where they first parted
TEST_F(LabTwin, AnInputInThePastOfOneFutureStartsTheDecisionsAgainThere) {
    Start();
    for (int64_t f = 1; f <= 60; f++) {
        TwinFrame(kNoDrawing);
    }
    ASSERT_TRUE(ForkTwin(RuleChange("detection", 1.0))) << twin.refused;
    for (int64_t f = 61; f <= 300; f++) {
        TwinFrame(kNoDrawing);
    }
    int64_t parts = twin.firstDiffers;
    ASSERT_GT(parts, 60);
    ASSERT_LT(parts, 250);
    ASSERT_TRUE(TwinGoToFrame(250));
    EXPECT_EQ(twin.decisionsFrom, 60) << "going back in time started the comparison again";
    TimelineInput(PressInput(BUTTON_LEFT, 100, 500));
    for (int64_t f = 251; f <= 270; f++) {
        TwinFrame(kNoDrawing);
    }
    EXPECT_EQ(twin.decisionsFrom, 250);
    EXPECT_EQ(twin.fed[SIDE_A], 270);
    EXPECT_EQ(twin.fed[SIDE_B], 270);
    EXPECT_EQ(twin.firstDiffers, parts);
    EXPECT_EQ(OtherRun().timeline.head, 300) << "the other future lost the frames it had played";
}

// A change the rules refuse, or an intervention the world refuses, forks nothing, and says why
TEST_F(LabTwin, ARefusedChangeForksNothing) {
    Start();
    for (int64_t f = 1; f <= 30; f++) {
        TwinFrame(kNoDrawing);
    }
    ASSERT_FALSE(observer.tracked.empty());
    const TrackedMosquito& first = observer.tracked.front();
    std::string already = "force " + std::to_string(first.id) + " " + StateName(first.who->state);
    const struct {
        const char* what;
        TwinChange change;
        const char* says;  // Among the reasons given
    } cases[] = {
        {"a rule out of its bounds", RuleChange("detection", -1.0), "rules accept"},
        {"a mosquito this game never had", Scripted(31, "remove 100000"), "remove 100000: "},
        {"a mosquito forced into the state it is in", Scripted(31, already.c_str()), already.c_str()},
    };
    uint64_t before = lab.checksum;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ForkTwin(c.change));
        EXPECT_FALSE(twin.on);
        EXPECT_NE(twin.refused.find(c.says), std::string::npos) << twin.refused;
        EXPECT_EQ(lab.checksum, before);
        EXPECT_TRUE(timeline.history.interventions.empty());
        EXPECT_FALSE(SaveTwinRecordings("/nonexistent"));
    }
}

}  // namespace
