// lab_whatif_test.cpp -- what-if rules and the figures of a game, without a window: rules files read as their
// format says and refused with file, line and reason; a file's rules play the game they say; rules changed
// mid-game are recorded where they apply and replayed bit for bit; the figures of each game follow its
// events.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "study/checksum.h"
#include "study/game_figures.h"
#include "study/record.h"
#include "study/rule_text.h"
#include "study/rules_file.h"
#include "study/timeline.h"
#include "tests/lab/lab_fixture.h"
#include "tests/support/json_read.h"

namespace {

using LabWhatIf = LabTest;

bool SameRules(const Rules& a, const Rules& b, std::string* differ) {
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        const RuleField& field = NamedRuleAt(i);
        if (RuleDiffers(a, b, field)) {
            *differ = field.name;
            return false;
        }
    }
    return true;
}

// --- Rules files -----------------------------------------------------------------------------------------

const BadText kBadRules[] = {
    {"an unknown name", "detection = 0.5\nreach = 1\n", 2, "'reach' is no rule of the game"},
    {"a name in another case", "Detection = 0.5\n", 1, "'Detection' is no rule"},
    {"a value that is no number", "# wider\n\ndetection = far\n", 3, "detection=far: not a number"},
    {"a value with a unit", "detection = 0.5 units\n", 1, "not a number"},
    {"no value", "detection =\n", 1, "not a number"},
    {"a value past the highest", "detection = 4.5\n", 1, "detection=4.5: a number from 0 to 4 world units"},
    {"a value below the lowest", "topSpeed = 0\n", 1, "a number from 0.01 to 20"},
    {"a count that is not whole", "mosquitoesAtStart = 2.5\n", 1, "a whole number from 0 to 10000"},
    {"an infinity", "sprayDamage = inf\n", 1, "not a number"},
    {"a hexadecimal number", "bite = 0x10\n", 1, "not a number"},
    {"a plus sign", "bite = +5\n", 1, "not a number"},
    {"a rule given twice", "bite = 5\ndetection = 0.5\nbite = 6\n", 3, "bite given twice, first on line 1"},
    {"a line with no '='", "detection 0.5\n", 1, "a rule is 'name = value'"},
    {"a line far too long", "# " + std::string(300, 'x') + "\n", 1, "longer than"},
    {"a binary zero", std::string("bite = 5\0", 9) + "\n", 1, "NUL"},
    // What would not show in a message is shown
    {"a byte-order mark before the name",
     "\xEF\xBB\xBF"
     "detection = 0.8\n",
     1, "'<U+FEFF>detection' is no rule"},
    {"a carriage return inside the name", "bite\r = 2\n", 1, "'bite\\r' is no rule"},
    {"a carriage return inside the value", "bite = 2\r5\n", 1, "bite=2\\r5: not a number"},
    {"a control character in the value", "bite = 2\x01\n", 1, "bite=2\\x01: not a number"},
    // One number, one text
    {"a count padded with zeros", "mosquitoesAtStart = 000000000000000000007\n", 1, "without leading zeros"},
    {"a value padded with a zero", "detection = 00.5\n", 1, "without leading zeros"},
    {"a number too large for a double", "detection = 1e999\n", 1, "detection=1e999: a number from 0 to 4"},
    // The rows' switches
    {"a row that keeps the state", "row.lay-waits = off\n", 1,
     "'row.lay-waits' is no switch of the machine's rows"},
    {"a row the machine has not", "row.flee-bites = off\n", 1, "they are row.wander-sees-agent, "},
    {"a switch by number", "row.attack-bites = 0\n", 1, "row.attack-bites=0: a row is on or off"},
    {"a switch in capitals", "row.attack-bites = OFF\n", 1, "a row is on or off"},
    {"a switch given twice", "row.attack-bites = off\n\nrow.attack-bites = on\n", 3,
     "row.attack-bites given twice, first on line 1"},
};

TEST_F(LabWhatIf, BadRulesFilesAreTurnedAwayWithLineAndReason) {
    for (const BadText& bad : kBadRules) {
        Rules rules;
        rules.bite = 99.0f;
        std::string error;
        ExpectRefused(ParseRulesText(bad.text, "what.rules", &rules, &error), error, "what.rules", bad);
        EXPECT_EQ(rules.bite, 99.0f) << bad.what << ": a refused file changed the rules";
        EXPECT_EQ(rules.detection, kGameRules.detection) << bad.what << ": a refused file changed the rules";
    }
}

struct GoodRules {
    const char* what;
    std::string text;
    std::map<std::string, double> set;  // The rules it sets; every other keeps the game's value
};

const GoodRules kGoodRules[] = {
    {"an empty file", "", {}},
    {"comments and blank lines only", "# nothing changed\n\n   \n\t# indented\n", {}},
    {"spaces and tabs as you like",
     "  detection=0.8 \n\t layTime\t=\t40\n",
     {{"detection", 0.8}, {"layTime", 40}}},
    {"a comment after the value", "biteTime = 12   # a little later\n", {{"biteTime", 12}}},
    {"no newline at the end", "bite = 2.5", {{"bite", 2.5}}},
    {"carriage returns", "bite = 2.5\r\nlayTime = 40\r\n", {{"bite", 2.5}, {"layTime", 40}}},
    {"a count, a double and a float",
     "mosquitoesAtStart = 3\nmosquitoPush = 3.3e-7\nnewbornOffset = -0.05\n",
     {{"mosquitoesAtStart", 3}, {"mosquitoPush", 3.3e-7}, {"newbornOffset", -0.05}}},
    {"an exponent with its sign", "cooldownAfterLay = 1.5e+2\n", {{"cooldownAfterLay", 150}}},
    {"the game's own value", "detection = " + RuleValueText(kGameRules, *FindRule("detection")) + "\n", {}},
    {"a number too small for a double, as the nearest", "mosquitoPush = 1e-999\n", {{"mosquitoPush", 0}}},
    {"a number too small for a float rule, as the nearest", "detection = 1e-40\n", {{"detection", 1e-40}}},
    {"minus zero, as zero",
     "newbornOffset = -0\nagenteStart = -1e-999\n",
     {{"newbornOffset", 0}, {"agenteStart", 0}}},
    {"a leading zero before the point",
     "detection = 0.5\nnewbornOffset = -0.5\n",
     {{"detection", 0.5}, {"newbornOffset", -0.5}}},
    {"rows switched off, and one left on as it was",
     "row.attack-bites = off   # no bites\nrow.lay-lays=off\nrow.flee-arrives = on\n",
     {{"row.attack-bites", 0}, {"row.lay-lays", 0}}},
};

TEST_F(LabWhatIf, RulesFilesReadAsTheirFormatSays) {
    for (const GoodRules& good : kGoodRules) {
        Rules rules;
        std::string error;
        ASSERT_TRUE(ParseRulesText(good.text, "good.rules", &rules, &error)) << good.what << ": " << error;
        Rules expected;
        for (const auto& [name, value] : good.set) {
            ASSERT_TRUE(SetRule(expected, *FindNamedRule(name.c_str()), value)) << good.what << ": " << name;
        }
        std::string differ;
        EXPECT_TRUE(SameRules(rules, expected, &differ)) << good.what << ": " << differ;
    }
}

// What --rules-help prints is a rules file, and any rules written so read back to the bit: the game's, every
// rule at its bounds (every row off, every row on), and values no short decimal holds (every other row off)
TEST_F(LabWhatIf, WrittenRulesReadBackToTheBit) {
    Rules lowest, highest, odd;
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        const RuleField& field = NamedRuleAt(i);
        ASSERT_TRUE(SetRule(lowest, field, field.lowest)) << field.name;
        ASSERT_TRUE(SetRule(highest, field, field.highest)) << field.name;
        double third = field.lowest + (field.highest - field.lowest) / 3.0;
        double whole = field.type == RULE_SWITCH ? static_cast<double>(i % 2) : std::trunc(third);
        ASSERT_TRUE(SetRule(odd, field, field.type == RULE_INT || field.type == RULE_SWITCH ? whole : third));
    }
    EXPECT_NE(lowest.rowsOff, 0u);
    EXPECT_NE(odd.rowsOff, lowest.rowsOff);
    for (const Rules* rules : std::initializer_list<const Rules*>{&kGameRules, &lowest, &highest, &odd}) {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        WriteRulesFile(file, *rules);
        std::string text = ReadAll(file);
        std::fclose(file);
        Rules back;
        ASSERT_TRUE(SetRule(back, *FindRule("detection"), 3.0));
        std::string error;
        ASSERT_TRUE(ParseRulesText(text, "written.rules", &back, &error)) << error;
        std::string differ;
        EXPECT_TRUE(SameRules(back, *rules, &differ)) << differ << " in\n" << text;
    }
}

// A value any surface takes plays as the rule holds it wherever the lab sets it again from that float: a
// bound no float holds (0.01), minus zero, a number too small for the rule's type. Each row of `surfaces`
// sets `name` from `value` and gives the rules the run then plays by (a sweep's runs: lab_sweep_test).
TEST_F(LabWhatIf, AValueTakenOncePlaysWhereverItIsSetAgain) {
    struct Surface {
        const char* what;
        std::function<bool(const char* name, const char* value, Rules* played, std::string* error)> take;
    };
    const Surface surfaces[] = {
        {"a rules file",
         [](const char* name, const char* value, Rules* played, std::string* error) {
             return ParseRulesText(std::string(name) + " = " + value + "\n", "taken.rules", played, error);
         }},
        {"a recording's rules, read back",
         [](const char* name, const char* value, Rules* played, std::string* error) {
             Rules rules;
             if (!SetRuleFromText(&rules, name, value, error)) {
                 return false;
             }
             FILE* file = std::tmpfile();
             RecordWriter writer;
             StartRecord(&writer, file, 1, rules);
             std::string text = ReadAll(file);
             std::fclose(file);
             Recording recording;
             bool read = ParseRecording(text + "end 0\n", "taken.rec", &recording, error);
             *played = recording.rules;
             return read;
         }},
        {"the panel's change, recorded and replayed",
         [](const char* name, const char* value, Rules* played, std::string* error) {
             Rules wanted;
             if (!SetRuleFromText(&wanted, name, value, error)) {
                 return false;
             }
             const RuleField& field = *FindRule(name);
             FILE* file = std::tmpfile();
             lab.record.file = file;
             StartLab(3);
             StartLabOutputs();
             bool changed = ChangeLabRule(field, RuleValue(wanted, field));
             Rules live = *lab.rules;
             PlayLabFrame(kNoDrawing);
             lab.record.file = nullptr;
             std::fprintf(file, "end 1\n");
             std::string text = ReadAll(file);
             std::fclose(file);
             Recording recording;
             if (!changed || RuleDiffers(live, wanted, field) ||
                 !ParseRecording(text, "taken.rec", &recording, error)) {
                 *error += " (the panel: " + RuleValueText(live, field) + ")";
                 return false;
             }
             ResetLab();
             lab.replay = &recording;
             StartLab(0);
             bool replayed = PlayLabFrame(kNoDrawing) == FRAME_PLAYED;
             *played = *lab.rules;
             lab.replay = nullptr;
             return replayed;
         }},
    };
    struct Value {
        const char* name;
        const char* value;
        const char* plays;  // As the rule's text gives what it holds
    };
    const Value values[] = {
        {"topSpeed", "0.01", "0.01"},         {"mosquitoLife", "0.01", "0.01"},
        {"newbornOffset", "-0", "0"},         {"mosquitoPush", "1e-999", "0"},
        {"agenteStart", "-2", "-2"},          {"goalSpinRate", "-3600", "-3600"},
        {"mosquitoLife", "100000", "100000"}, {"detection", "1e-40", "1e-40"},
    };
    for (const Surface& surface : surfaces) {
        for (const Value& v : values) {
            ResetLab();
            Rules played;
            std::string error;
            if (!surface.take(v.name, v.value, &played, &error)) {
                ADD_FAILURE() << surface.what << ", " << v.name << "=" << v.value << ": " << error;
                continue;
            }
            EXPECT_EQ(RuleValueText(played, *FindRule(v.name)), v.plays)
                << surface.what << " plays " << v.name << "=" << v.value << " otherwise";
        }
    }
}

// Every value a rule can hold, set again from it, is taken and unchanged: at its bounds, between them
TEST_F(LabWhatIf, EveryRuleTakesAgainTheValueItHolds) {
    for (const RuleField& field : kRuleFields) {
        for (double share : {0.0, 1.0 / 3.0, 0.5, 1.0}) {
            double value = field.lowest + (field.highest - field.lowest) * share;
            value = field.type == RULE_INT ? std::floor(value) : value;
            Rules held;
            ASSERT_TRUE(SetRule(held, field, value)) << field.name << " " << value;
            Rules again;
            EXPECT_TRUE(SetRule(again, field, RuleValue(held, field)) && !RuleDiffers(again, held, field))
                << field.name << " is refused at " << RuleValueText(held, field) << ", the value it holds";
        }
    }
}

// --- A what-if game --------------------------------------------------------------------------------------

// The first wander -> attack of a seeded game by `rules`, and how far the agent was when it came
const LabEvent* FirstAttack(const Rules& rules, uint32_t seed, int frames) {
    lab.rules = &rules;
    static LabEvent found;
    bool seen = false;
    PlayHeadless(seed, PLAYER_IDLE, frames, 0, [&] {
        for (int64_t i = 0; i < observer.logged && !seen; i++) {
            const LabEvent* e = LoggedEvent(i);
            if (e != nullptr && e->kind == EVENT_STATE && e->from == MOSQUITO_WANDER &&
                e->to == MOSQUITO_ATTACK) {
                found = *e;
                seen = true;
            }
        }
    });
    return seen ? &found : nullptr;
}

// A rules file plays the game it says: mosquitoes attack from as far as its detection radius, a new game
// has its mosquitoes, a bite takes its life
TEST_F(LabWhatIf, ARulesFilePlaysTheGameItSays) {
    struct Case {
        const char* text;
        std::function<void(const Rules&)> check;
    };
    const Case cases[] = {
        {"detection = 0.8\n",
         [](const Rules& rules) {
             const LabEvent* attack = FirstAttack(rules, 3, 3000);
             ASSERT_NE(attack, nullptr) << "no attack in 3000 frames";
             EXPECT_GT(attack->value, kGameRules.detection)
                 << "the first attack came from within the game's radius";
             EXPECT_LE(attack->value, rules.detection);
             ResetLab();
             const LabEvent* gameAttack = FirstAttack(kGameRules, 3, 3000);
             ASSERT_NE(gameAttack, nullptr);
             EXPECT_LE(gameAttack->value, kGameRules.detection);
         }},
        {"mosquitoesAtStart = 3\npocasAtStart = 2\n",
         [](const Rules& rules) {
             lab.rules = &rules;
             PlayHeadless(5, PLAYER_IDLE, 1, 0);
             EXPECT_EQ(game.mosquitos->count, 3);
             EXPECT_EQ(game.pocas->count, 2);
         }},
        {"bite = 30  # six times the game's\n",
         [](const Rules& rules) {
             lab.rules = &rules;
             float lifeBefore = -1.0f;
             PlayHeadless(3, PLAYER_IDLE, 3000, 0, [&] {
                 if (lifeBefore < 0.0f && observer.bites > 0) {
                     lifeBefore = game.agentes->first->life;
                 }
             });
             ASSERT_GT(observer.bites, 0) << "no bite in 3000 frames";
             EXPECT_EQ(lifeBefore, kGameRules.fullGauge - rules.bite)
                 << "the first bite took other than the rule";
         }},
    };
    for (const Case& c : cases) {
        Rules rules;
        std::string error;
        ASSERT_TRUE(ParseRulesText(c.text, "case.rules", &rules, &error)) << error;
        ResetLab();
        c.check(rules);
        ResetLab();
    }
}

// A session by `start` at a fixed 60 frames a second from `seed`, recording into the scratch file it returns
// (and tracing into `trace`, when given), its outputs started
FILE* StartRecordedSession(const Rules* start, uint32_t seed, FILE* trace = nullptr) {
    FILE* record = std::tmpfile();
    EXPECT_NE(record, nullptr);
    lab.rules = start;
    lab.rate = RATE_FIXED;
    lab.fixedFps = 60;
    StartLab(seed);
    lab.record.file = record;
    lab.trace = trace;
    StartLabOutputs();
    return record;
}

// The recording replayed from its start leaves the world `sums` gives at every frame
void ExpectReplayedTo(const Recording& recording, const std::vector<uint64_t>& sums) {
    ResetLab();
    lab.replay = &recording;
    StartLab(0);
    for (size_t f = 0; f < sums.size(); f++) {
        ASSERT_EQ(PlayLabFrame(kNoDrawing), FRAME_PLAYED) << "frame " << f + 1;
        ASSERT_EQ(lab.checksum, sums[f]) << "frame " << f + 1;
    }
}

// The recording replayed until it ends or leaves its world: how it ended, lab.divergedAt saying where
FrameResult ReplayedToItsEnd(const Recording& recording) {
    ResetLab();
    lab.replay = &recording;
    StartLab(0);
    FrameResult result = FRAME_PLAYED;
    while (result == FRAME_PLAYED) {
        result = PlayLabFrame(kNoDrawing);
    }
    return result;
}

// Rule changes made mid-game through the session, an input among them: recorded before the frame they apply
// to, in their order among the inputs, told in the trace, and replayed to the same world at every frame; the
// same file without them leaves that world where the first change begins to matter
TEST_F(LabWhatIf, RulesChangedMidGameReplayBitForBit) {
    Rules start;
    std::string error;
    ASSERT_TRUE(ParseRulesText("biteTime = 8\n", "start.rules", &start, &error)) << error;
    FILE* trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    FILE* record = StartRecordedSession(&start, 21, trace);
    ASSERT_NE(record, nullptr);
    std::vector<uint64_t> sums;
    Player player;
    player.kind = PLAYER_HUNTER;
    for (int f = 1; f <= 600; f++) {
        PlayerAct(&player);
        if (f == 101) {
            EXPECT_TRUE(ChangeLabRule(*FindRule("detection"), 0.9));
            EXPECT_FALSE(ChangeLabRule(*FindRule("detection"), 9.0)) << "a value past the rule's bounds";
        }
        if (f == 301) {
            // A new game by a changed rule: the change must come before the input on replay too
            EXPECT_TRUE(ChangeLabRule(*FindRule("mosquitoesAtStart"), 2));
            ApplyLabInput(KeyInput(KEY_SPACE));
            EXPECT_TRUE(ChangeLabRule(*FindRule("mosquitoesAtStart"), 9));
            ApplyLabInput(KeyInput(KEY_ENTER));
        }
        if (f == 451) {
            RestoreGameRules();
        }
        PlayLabFrame(kNoDrawing);
        sums.push_back(lab.checksum);
        if (f == 301) {
            EXPECT_EQ(observer.total, 2) << "the new game was not built by the rule changed before it";
        }
    }
    std::string differ;
    EXPECT_TRUE(SameRules(*lab.rules, kGameRules, &differ)) << "restored, but not " << differ;
    lab.record.file = nullptr;
    std::fprintf(record, "end 600\n");
    std::string text = ReadAll(record);
    std::string traced = ReadAll(trace);
    std::fclose(record);
    std::fclose(trace);
    lab.trace = nullptr;

    EXPECT_NE(text.find("\nrule biteTime 8\n"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\nr 101 detection 0.9\n"), std::string::npos);
    EXPECT_NE(text.find("\nr 301 mosquitoesAtStart 2\ni 301 StartNewGame\nr 301 mosquitoesAtStart 9\n"),
              std::string::npos);
    EXPECT_NE(traced.find("\n100,"), std::string::npos);
    EXPECT_NE(traced.find("\n# from frame 101: detection=0.9\n101,"), std::string::npos)
        << "the trace does not say where the rule changed";

    Recording recording;
    ASSERT_TRUE(ParseRecording(text, "whatif.rec", &recording, &error)) << error;
    EXPECT_EQ(recording.version, 3);
    EXPECT_EQ(recording.rules.biteTime, 8.0f);
    // biteTime, detection and mosquitoesAtStart back to the game's at 451
    ASSERT_EQ(recording.ruleChanges.size(), 6u);
    ExpectReplayedTo(recording, sums);
    EXPECT_EQ(lab.ruleChanges, 6);

    // Without its rule changes, the game leaves the recorded one once the wider radius counts, and at the
    // latest with the new game's two mosquitoes
    Recording unchanged = recording;
    unchanged.ruleChanges.clear();
    EXPECT_EQ(ReplayedToItsEnd(unchanged), FRAME_DIVERGED);
    EXPECT_GT(lab.divergedAt, 100);
    EXPECT_LE(lab.divergedAt, 301);
}

// Rows switched off at the start and switched mid-game: the recording says each as it was written, reads
// back to the same switches and replays to the same world at every frame; the same file without its changes
// leaves that world once the first switch has mattered
TEST_F(LabWhatIf, RowsSwitchedMidGameReplayBitForBit) {
    Rules start;
    std::string error;
    ASSERT_TRUE(ParseRulesText("row.attack-bites = off\n", "start.rules", &start, &error)) << error;
    FILE* record = StartRecordedSession(&start, 21);
    ASSERT_NE(record, nullptr);
    std::vector<uint64_t> sums;
    Player player;
    player.kind = PLAYER_HUNTER;
    int64_t bitesBefore = -1;
    for (int f = 1; f <= 900; f++) {
        PlayerAct(&player);
        if (f == 301) {
            bitesBefore = observer.bites;
            EXPECT_TRUE(ChangeLabRule(*FindNamedRule("row.attack-bites"), 1.0));
            EXPECT_TRUE(ChangeLabRule(*FindNamedRule("row.wander-sees-agent"), 0.0));
            EXPECT_FALSE(ChangeLabRule(*FindNamedRule("row.flee-arrives"), 0.5)) << "a switch is on or off";
        }
        PlayLabFrame(kNoDrawing);
        sums.push_back(lab.checksum);
    }
    EXPECT_EQ(bitesBefore, 0) << "a bite with attack-bites off";
    lab.record.file = nullptr;
    std::fprintf(record, "end 900\n");
    std::string text = ReadAll(record);
    std::fclose(record);

    EXPECT_EQ(text.rfind("tavrel-lab record 3\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\nrule row.attack-bites off\n"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\nr 301 row.attack-bites on\nr 301 row.wander-sees-agent off\n"), std::string::npos);
    Recording recording;
    ASSERT_TRUE(ParseRecording(text, "rows.rec", &recording, &error)) << error;
    EXPECT_EQ(recording.version, 3);
    EXPECT_EQ(recording.rules.rowsOff, start.rowsOff);
    EXPECT_TRUE(RowOff(ROW_ATTACK_BITES, recording.rules));
    ASSERT_EQ(recording.ruleChanges.size(), 2u);
    EXPECT_STREQ(NamedRuleAt(recording.ruleChanges[1].rule).name, "row.wander-sees-agent");
    EXPECT_EQ(recording.ruleChanges[1].value, 0.0);
    ExpectReplayedTo(recording, sums);
    EXPECT_TRUE(RowOff(ROW_WANDER_SEES_AGENT, *lab.rules));
    EXPECT_FALSE(RowOff(ROW_ATTACK_BITES, *lab.rules));

    Recording unchanged = recording;
    unchanged.ruleChanges.clear();
    EXPECT_EQ(ReplayedToItsEnd(unchanged), FRAME_DIVERGED);
    EXPECT_GT(lab.divergedAt, 300);
}

// A replay played with a recording open (a sweep's run reopened in the window with --record) writes the
// recording it plays: its rules, every input and rule change at its frame, the frames, and what came after
// the last frame, once however often the replay's end is reached
TEST_F(LabWhatIf, AReplayRecordedAgainIsTheRecordingItPlays) {
    Rules start;
    std::string error;
    ASSERT_TRUE(ParseRulesText("detection = 0.7\n", "start.rules", &start, &error)) << error;
    FILE* record = StartRecordedSession(&start, 12);
    ASSERT_NE(record, nullptr);
    Player player;
    player.kind = PLAYER_HUNTER;
    for (int f = 1; f <= 240; f++) {
        PlayerAct(&player);
        if (f == 120) {
            EXPECT_TRUE(ChangeLabRule(*FindRule("biteTime"), 6));
        }
        PlayLabFrame(kNoDrawing);
    }
    // With time stopped at the end: a rule change and an input after the last frame
    EXPECT_TRUE(ChangeLabRule(*FindRule("mosquitoesAtStart"), 3));
    ApplyLabInput(KeyInput(KEY_SPACE));
    lab.record.file = nullptr;
    std::fprintf(record, "end 240\n");
    std::string text = ReadAll(record);
    std::fclose(record);
    Recording recording;
    ASSERT_TRUE(ParseRecording(text, "played.rec", &recording, &error)) << error;
    ASSERT_EQ(recording.inputsAfterLastFrame, 1u);
    ASSERT_EQ(recording.ruleChanges.size(), 2u);

    ResetLab();
    FILE* again = std::tmpfile();
    ASSERT_NE(again, nullptr);
    lab.replay = &recording;
    StartLab(0);
    lab.record.file = again;
    StartLabOutputs();
    while (PlayLabFrame(kNoDrawing) == FRAME_PLAYED) {
    }
    EXPECT_EQ(lab.divergedAt, 0);
    EndReplay();
    lab.replayEnded = false;  // As a step back from the end and forward again leaves it
    EndReplay();
    lab.record.file = nullptr;
    std::fprintf(again, "end %" PRId64 "\n", lab.frame);
    EXPECT_EQ(ReadAll(again), text);
    std::fclose(again);
}

// In the window's time, each frame is played again by the rules it was played by: stepping back before a
// rule change gives the old rules, forward again the new, to the same worlds; a change in the past forks a
// new future, in which the later changes are gone
TEST_F(LabWhatIf, SteppingBackAndForthKeepsEachFramesRules) {
    lab.rate = RATE_FIXED;
    lab.fixedFps = 60;
    StartLab(8);
    StartTimeline();
    std::vector<uint64_t> sums = {WorldChecksum()};
    Player player;
    player.kind = PLAYER_HUNTER;
    bool firstFuture = true;
    auto play = [&](int frames) {
        for (int f = 0; f < frames; f++) {
            PlayerAct(&player);
            if (lab.frame == 80 && firstFuture) {
                ASSERT_TRUE(TimelineRuleChange(*FindRule("detection"), 0.9));
            }
            if (lab.frame == 150 && firstFuture) {
                ASSERT_TRUE(TimelineRuleChange(*FindRule("mosquitoesAtStart"), 2));
                TimelineInput(KeyInput(KEY_SPACE));
                TimelineInput(KeyInput(KEY_ENTER));
            }
            ASSERT_EQ(TimelineFrame(kNoDrawing), FRAME_PLAYED);
            sums.resize(static_cast<size_t>(lab.frame));
            sums.push_back(WorldChecksum());
        }
    };
    play(200);
    const struct {
        int64_t frame;
        float detection;
        int32_t mosquitoesAtStart;
    } visits[] = {{50, kGameRules.detection, 7},
                  {120, 0.9f, 7},
                  {200, 0.9f, 2},
                  {10, kGameRules.detection, 7},
                  {151, 0.9f, 2}};
    for (const auto& v : visits) {
        ASSERT_TRUE(GoToFrame(v.frame)) << "frame " << v.frame << " played again left another world";
        EXPECT_EQ(WorldChecksum(), sums[static_cast<size_t>(v.frame)]) << "frame " << v.frame;
        EXPECT_EQ(lab.rules->detection, v.detection) << "frame " << v.frame;
        EXPECT_EQ(lab.rules->mosquitoesAtStart, v.mosquitoesAtStart) << "frame " << v.frame;
    }
    ASSERT_TRUE(GoToFrame(100));
    ASSERT_TRUE(TimelineRuleChange(*FindRule("biteTime"), 12));
    EXPECT_EQ(timeline.head, 100) << "a change in the past did not fork";
    firstFuture = false;
    play(60);
    EXPECT_EQ(lab.rules->mosquitoesAtStart, 7) << "a change of the dropped future still holds";
    EXPECT_EQ(lab.rules->biteTime, 12.0f);
    for (int64_t frame : {90, 101, 160}) {
        ASSERT_TRUE(GoToFrame(frame)) << "frame " << frame;
        EXPECT_EQ(WorldChecksum(), sums[static_cast<size_t>(frame)]) << "frame " << frame;
        EXPECT_EQ(lab.rules->biteTime, frame > 100 ? 12.0f : kGameRules.biteTime) << "frame " << frame;
    }
    timeline = Timeline{};
}

// Version 2 as written: the rules a game began by, and its changes with the inputs they came before; a file
// cut short keeps only the changes of its whole frames
TEST_F(LabWhatIf, RecordingsOfVersion2ReadTheirRules) {
    const std::string text = "tavrel-lab record 2\nseed 7\nrule detection 0.7\nrule mosquitoPush 3.3e-07\n"
                             "i 1 TogglePause\nr 1 bite 2.5\ni 1 PressLeft 3 4\nf 1 60 0123456789abcdef\n"
                             "r 2 layTime 40\nf 2 60 0123456789abcdef\nr 3 bite 1\nend 2\n";
    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, "v2.rec", &recording, &error)) << error;
    EXPECT_EQ(recording.rules.detection, 0.7f);
    EXPECT_EQ(recording.rules.mosquitoPush, 3.3e-7);
    ASSERT_EQ(recording.ruleChanges.size(), 3u);
    EXPECT_EQ(recording.ruleChanges[0].frame, 1);
    EXPECT_EQ(recording.ruleChanges[0].beforeInput, 1u) << "after the first input, before the second";
    EXPECT_STREQ(kRuleFields[recording.ruleChanges[0].rule].name, "bite");
    EXPECT_EQ(recording.ruleChanges[1].frame, 2);
    EXPECT_EQ(recording.ruleChanges[2].frame, 3) << "a change after the last frame";

    Recording cut;
    ASSERT_TRUE(ParseRecording(text.substr(0, text.find("f 2 ")) + "f 2 60", "cut.rec", &cut, &error))
        << error;
    EXPECT_EQ(cut.frames.size(), 1u);
    EXPECT_EQ(cut.ruleChanges.size(), 1u) << "a change for a frame the cut file does not hold was kept";
}

// --- The figures of a game -------------------------------------------------------------------------------

// Per game, the summary's transitions are the state changes the observer told, and its stays those between
// them; a new game starts figures of its own at the frame after its input
TEST_F(LabWhatIf, TheSummaryCountsEachGamesEvents) {
    int64_t counted[2][kStates][kStates] = {};
    int game = 0;
    int64_t logged = 0;
    PlayHeadless(
        17, PLAYER_IDLE, 4000, 0,
        [&] {
            for (; logged < observer.logged; logged++) {
                const LabEvent* e = LoggedEvent(logged);
                ASSERT_NE(e, nullptr) << "the log's ring let an event go";
                if (e->kind == EVENT_NEW_GAME) {
                    game = 1;
                } else if (e->kind == EVENT_STATE) {
                    counted[game][e->from - 1][e->to - 1]++;
                }
            }
        },
        [&] {
            if (lab.frame == 2500) {
                ApplyLabInput(KeyInput(KEY_SPACE));
                ApplyLabInput(KeyInput(KEY_ENTER));
            }
        });
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    char outcome[512];
    OutcomeJson(outcome, sizeof outcome, false);
    WriteSummary(file, lab.seed, *lab.rules, lab.ruleChanges, observer.figures, outcome);
    std::string text = ReadAll(file);
    std::fclose(file);

    Json summary;
    std::string error;
    ASSERT_TRUE(ReadJson(text, &summary, &error)) << error << "\n" << text;
    EXPECT_EQ(summary["seed"].number, 17.0);
    EXPECT_EQ(static_cast<float>(summary["rules"]["detection"].number), kGameRules.detection);
    ASSERT_EQ(summary["games"].items.size(), 2u);
    EXPECT_EQ(summary["games"][0]["first_frame"].number, 1.0);
    EXPECT_EQ(summary["games"][0]["frames"].number, 2500.0);
    EXPECT_EQ(summary["games"][1]["first_frame"].number, 2501.0);
    EXPECT_EQ(summary["games"][1]["frames"].number, 1500.0);
    int64_t transitions = 0;
    for (int g = 0; g < 2; g++) {
        const Json& figures = summary["games"][g];
        for (int from = 0; from < kStates; from++) {
            const char* fromName = StateName(static_cast<int16_t>(from + 1));
            int64_t left = 0;
            for (int to = 0; to < kStates; to++) {
                const Json& count = figures["transitions"][fromName][StateName(static_cast<int16_t>(to + 1))];
                if (to == from) {
                    EXPECT_EQ(count.kind, Json::NUL) << "a change from " << fromName << " to itself";
                    continue;
                }
                EXPECT_EQ(count.number, static_cast<double>(counted[g][from][to]))
                    << "game " << g << ": " << fromName << " -> " << StateName(static_cast<int16_t>(to + 1));
                left += counted[g][from][to];
                transitions += counted[g][from][to];
            }
            // Every stay that ended, ended with one of these changes; its bins hold each once
            const Json& stay = figures["stays"][fromName];
            EXPECT_LE(stay["count"].number, static_cast<double>(left)) << fromName;
            double binned = 0.0;
            for (const Json& bin : stay["histogram"].items) {
                binned += bin.number;
            }
            EXPECT_EQ(binned, stay["count"].number) << fromName;
            EXPECT_EQ(stay["histogram"].items.size(), static_cast<size_t>(kStayBins));
            EXPECT_EQ(stay["mean_seconds"].kind, stay["count"].number > 0 ? Json::NUMBER : Json::NUL);
        }
    }
    EXPECT_GT(transitions, 50) << "too quiet a game to test anything";
}

// A stay is the frames a mosquito stepped in its state: one that enters and leaves at once stays no time,
// and times bin by the doubling edges
TEST_F(LabWhatIf, StaysLastFromTheirEntryToTheChangeThatEndsThem) {
    GameFigures figures;
    StartGameFigures(&figures, 1, 2);
    for (int f = 0; f < 30; f++) {
        CountFrame(&figures, 60);
    }
    CountStateChange(&figures, 0, MOSQUITO_WANDER, MOSQUITO_ATTACK);  // Half a second of wandering
    CountStateChange(&figures, 0, MOSQUITO_ATTACK, MOSQUITO_FLEE);    // None of attacking
    CountBirth(&figures, 2);
    CountDeath(&figures, 1);
    for (int f = 0; f < 60; f++) {
        CountFrame(&figures, 30);
    }
    CountStateChange(&figures, 2, MOSQUITO_WANDER, MOSQUITO_ATTACK);  // Two seconds
    CountStateChange(&figures, 1, MOSQUITO_WANDER, MOSQUITO_ATTACK);  // The dead: counted, but no stay
    CountStateChange(&figures, 9, MOSQUITO_WANDER, MOSQUITO_ATTACK);  // Never seen enter: no stay
    EXPECT_EQ(figures.transitions[MOSQUITO_WANDER - 1][MOSQUITO_ATTACK - 1], 4);
    EXPECT_EQ(figures.stays[MOSQUITO_WANDER - 1], 2);
    double mean = 0.0;
    ASSERT_TRUE(MeanStay(figures, MOSQUITO_WANDER, &mean));
    EXPECT_EQ(mean, 1.25);
    EXPECT_EQ(figures.stayBins[MOSQUITO_WANDER - 1][2], 1) << "0.5 s is in [0.5, 1)";
    EXPECT_EQ(figures.stayBins[MOSQUITO_WANDER - 1][4], 1) << "2 s is in [2, 4)";
    EXPECT_EQ(figures.stayBins[MOSQUITO_ATTACK - 1][0], 1) << "no time is in the first bin";
    EXPECT_FALSE(MeanStay(figures, MOSQUITO_LAY, &mean));
    EXPECT_EQ(figures.seconds, 2.5);
}

}  // namespace
