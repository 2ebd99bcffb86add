// lab_record_test.cpp -- recordings: what the lab writes it reads back, every malformed, foreign or
// impossible file is turned away with its line and reason, and a replay that leaves the recorded world is
// caught at the frame where it does.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "study/checksum.h"
#include "study/record.h"
#include "tests/lab/lab_fixture.h"

namespace {

using LabRecord = LabTest;

const std::string kHead = "tavrel-lab record 1\nseed 7\n";
const std::string kFrame1 = "f 1 60 0123456789abcdef\n";

// The same two lines under the later versions, since a rule line needs version 2 and an
// intervention or a row switch version 3. The line numbers in the table hold for all three heads.
const std::string kHead2 = "tavrel-lab record 2\nseed 7\n";
const std::string kHead3 = "tavrel-lab record 3\nseed 7\n";

// One row per way a file can be wrong
const BadText kBadFiles[] = {
    {"an empty file", "", 0, "empty file"},
    {"another program's file", "P6\n640 640\n255\n", 1, "not a lab recording"},
    {"a newer format version", "tavrel-lab record 4\nseed 7\nend 0\n", 1, "format version 4"},
    {"an older format version", "tavrel-lab record 0\nseed 7\nend 0\n", 1, "versions 1 to 3"},
    {"a version that is no number", "tavrel-lab record one\n", 1, "is not a number"},
    {"a frame before the seed", "tavrel-lab record 1\n" + kFrame1, 2, "before the seed"},
    {"an input before the seed", "tavrel-lab record 1\ni 1 TogglePause\n", 2, "before the seed"},
    {"a seed out of range", "tavrel-lab record 1\nseed 4294967296\n", 2, "seed must be"},
    {"a negative seed", "tavrel-lab record 1\nseed -1\n", 2, "seed must be"},
    {"two seeds", kHead + "seed 8\n", 3, "second seed"},
    {"an unknown command", kHead + "i 1 Jump\n", 3, "unknown command 'Jump'"},
    {"a press outside the field", kHead + "i 1 PressLeft 640 10\n", 3, "outside the 640 x 640 field"},
    {"a press above the window", kHead + "i 1 PressLeft 10 -1\n", 3, "outside the 640 x 640 field"},
    {"a drag beyond any screen", kHead + "i 1 DragTo 40000 10\n", 3, "two whole numbers"},
    {"a press without its pixel", kHead + "i 1 PressLeft 10\n", 3, "takes a pixel"},
    {"a pixel that is no number", kHead + "i 1 DragTo 1e3 5\n", 3, "takes a pixel"},
    {"a release with a pixel", kHead + "i 1 ReleaseButton 3 4\n", 3, "takes nothing"},
    {"an input for a later frame", kHead + "i 2 TogglePause\n", 3, "where the next frame is 1"},
    {"an input for a past frame", kHead + kFrame1 + "i 1 TogglePause\n", 4, "where the next frame is 2"},
    {"a frame out of order", kHead + "f 2 60 0123456789abcdef\n", 3, "frame 1 comes next"},
    {"a repeated frame", kHead + kFrame1 + kFrame1, 4, "frame 2 comes next"},
    {"a rate of 0", kHead + "f 1 0 0123456789abcdef\n", 3, "frame rate '0'"},
    {"a rate past any meter", kHead + "f 1 1000001 0123456789abcdef\n", 3, "frame rate"},
    {"a short checksum", kHead + "f 1 60 0123\n", 3, "16 lower-case hex digits"},
    {"a checksum in capitals", kHead + "f 1 60 0123456789ABCDEF\n", 3, "16 lower-case hex digits"},
    {"a frame line with a word too many", kHead + "f 1 60 0123456789abcdef 5\n", 3, "f FRAME FPS CHECKSUM"},
    {"an unknown line", kHead + "x 1\n", 3, "unknown line 'x'"},
    {"an end that miscounts", kHead + kFrame1 + "end 2\n", 4, "holds 1"},
    {"a line after the end", kHead + kFrame1 + "end 1\n" + kFrame1, 5, "after the end line"},
    {"no seed line", "tavrel-lab record 1\nend 0\n", 2, "before the seed"},
    {"a file that stops before its seed", "tavrel-lab record 1\n# seed to come\n", 3, "before its seed"},
    {"a frame number with a plus sign", kHead + "f +1 60 0123456789abcdef\n", 3, "f FRAME FPS CHECKSUM"},
    {"a frame past the longest run", kHead + "f 100000001 60 0123456789abcdef\n", 3, "frame 1 comes next"},
    {"a line far too long", kHead + "# " + std::string(300, 'x') + "\n", 3, "longer than"},
    {"a binary zero", kHead + std::string("f 1 60\0", 7) + "\n", 3, "NUL"},
    // The rule lines of version 2
    {"a rule in version 1", kHead + "rule detection 0.8\n", 3, "version 1 has no rules"},
    {"a rule change in version 1", kHead + "r 1 detection 0.8\n", 3, "version 1 has no rules"},
    {"a rule the game has not", kHead2 + "rule reach 1\n", 3, "'reach' is no rule"},
    {"a rule past its bounds", kHead2 + "rule detection 9\n", 3, "a number from 0 to 4 world units"},
    {"a rule that is no number", kHead2 + "rule detection near\n", 3, "not a number"},
    {"a rule given twice", kHead2 + "rule bite 1\nrule bite 2\n", 4, "a second value for bite"},
    {"a rule without its value", kHead2 + "rule detection\n", 3, "'rule NAME VALUE'"},
    {"a rule before the seed", "tavrel-lab record 2\nrule bite 1\n", 2, "a rule before the seed"},
    {"a starting rule after a frame", kHead2 + kFrame1 + "rule bite 1\n", 4,
     "come before its inputs and frames"},
    {"a change for a later frame", kHead2 + "r 2 bite 1\n", 3, "where the next frame is 1"},
    {"a change for a past frame", kHead2 + kFrame1 + "r 1 bite 1\n", 4, "where the next frame is 2"},
    {"a change without its value", kHead2 + "r 1 bite\n", 3, "'r FRAME NAME VALUE'"},
    {"a count changed to a fraction", kHead2 + "r 1 mosquitoesAtStart 2.5\n", 3, "a whole number"},
    // The intervention lines of version 3
    {"an intervention in version 2", kHead2 + "x 1 remove 3\n", 3, "version 2 has no interventions"},
    {"an intervention before the seed", "tavrel-lab record 3\nx 1 remove 3\n", 2, "before the seed"},
    {"an intervention for a later frame", kHead3 + "x 2 remove 3\n", 3, "where the next frame is 1"},
    {"an intervention for a past frame", kHead3 + kFrame1 + "x 1 remove 3\n", 4, "where the next frame is 2"},
    {"an intervention without its words", kHead3 + "x 1\n", 3, "'x FRAME WHAT ...'"},
    {"an unknown intervention", kHead3 + "x 1 swat 3\n", 3, "unknown intervention 'swat'"},
    {"a negative id", kHead3 + "x 1 remove -1\n", 3, "an id is a whole number"},
    {"an id past 32 bits", kHead3 + "x 1 force 2147483648 lay\n", 3, "an id is a whole number"},
    {"a state outside the machine", kHead3 + "x 1 force 3 sleep\n", 3, "wander, attack, flee or lay"},
    {"a force without its state", kHead3 + "x 1 force 3\n", 3, "'force ID STATE'"},
    {"a removal with a word too many", kHead3 + "x 1 remove 3 4\n", 3, "'remove ID'"},
    {"an addition outside the field", kHead3 + "x 1 add 640 10\n", 3, "from 0 to 639"},
    {"an agent above the field", kHead3 + "x 1 agent 10 -1\n", 3, "from 0 to 639"},
    {"an addition without its pixel", kHead3 + "x 1 add 10\n", 3, "'add PX PY'"},
    // The row switches of version 3
    {"a row switched off in version 2", kHead2 + "rule row.attack-bites off\n", 3,
     "switches came with version 3"},
    {"a row switched in version 2", kHead2 + "r 1 row.attack-bites off\n", 3, "switches came with version 3"},
    {"a row that has no switch", kHead3 + "rule row.lay-waits off\n", 3, "no switch of the machine's rows"},
    {"a switch by number", kHead3 + "r 1 row.attack-bites 0\n", 3, "row.attack-bites=0: a row is on or off"},
    {"a switch given twice", kHead3 + "rule row.lay-lays off\nrule row.lay-lays off\n", 4,
     "a second value for row.lay-lays"},
    {"a switch without its value", kHead3 + "r 1 row.flee-arrives\n", 3, "'r FRAME NAME VALUE'"},
    {"a switch for a later frame", kHead3 + "r 2 row.flee-arrives on\n", 3, "where the next frame is 1"},
};

// The recording goes in with a seed of 99, which no row of the table uses. Many rows hold a valid
// `seed 7` before their bad line, so a parser that filled the caller's recording as it read,
// rather than only on success, would leave 7 behind and fail here.
TEST_F(LabRecord, MalformedFilesAreTurnedAwayWithLineAndReason) {
    for (const BadText& bad : kBadFiles) {
        Recording recording;
        recording.seed = 99;
        std::string error;
        ExpectRefused(ParseRecording(bad.text, "game.rec", &recording, &error), error, "game.rec", bad);
        EXPECT_EQ(recording.seed, 99u) << bad.what << ": a rejected file changed the recording";
    }
}

TEST_F(LabRecord, CommentsBlankLinesAndCarriageReturnsAreAllowed) {
    // Line endings of both kinds are mixed on purpose. The press sits on the field's corner, 0 and
    // 639 being the last pixels allowed, while the drag may leave the field, as a pointer does
    // with its button held.
    std::string text =
        "tavrel-lab record 1\r\n# a comment\n\nseed 7\ni 1 PressLeft 0 639\ni 1 DragTo -5 9000\n" + kFrame1 +
        "f 2 1 ffffffffffffffff\nend 2\n";
    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, "ok.rec", &recording, &error)) << error;
    EXPECT_EQ(recording.seed, 7u);
    ASSERT_EQ(recording.frames.size(), 2u);
    // Inputs belong to the frame line that follows them: both stand before frame 1, so frame 2 has
    // none.
    EXPECT_EQ(recording.frames[0].inputCount, 2u);
    EXPECT_EQ(recording.frames[1].inputCount, 0u);
    // All 64 bits set, which a parser reading into a signed or narrower number would lose.
    EXPECT_EQ(recording.frames[1].checksum, 0xffffffffffffffffull);
    EXPECT_EQ(recording.inputs[1].kind, INPUT_DRAG);
    EXPECT_EQ(recording.inputs[1].px, -5);
    EXPECT_EQ(recording.inputs[1].py, 9000);
}

struct GoodFile {
    const char* what;
    std::string text;
    size_t frames, inputs;
    uint32_t afterLastFrame;  // Inputs after the last frame, which a replay applies at its end
    int64_t cutAtLine;        // 0: whole
};

// Files the lab writes in the course of things, each read back as what it holds
const GoodFile kGoodFiles[] = {
    {"F3 with the pointer over the panel", kHead + "i 1 DebugLines 900 10\n" + kFrame1 + "end 1\n", 1, 1, 0,
     0},
    {"F3 outside the window", kHead + "i 1 DebugLines -30 700\n" + kFrame1 + "end 1\n", 1, 1, 0, 0},
    {"inputs while time stopped, then Esc",
     kHead + kFrame1 + "i 2 TogglePause\ni 2 PressLeft 5 5\ni 2 ReleaseButton\nend 1\n", 1, 3, 3, 0},
    {"a file cut after a frame", kHead + kFrame1, 1, 0, 0, 4},
    {"a file cut mid-line", kHead + kFrame1 + "f 2 60 0123", 1, 0, 0, 4},
    {"a file cut in its end line", kHead + kFrame1 + "en", 1, 0, 0, 4},
    {"a file cut after inputs", kHead + kFrame1 + "i 2 TogglePause\n", 1, 0, 0, 5},
    {"a file cut after its seed", kHead, 0, 0, 0, 3},
};

TEST_F(LabRecord, EveryFileTheLabMayLeaveReadsBack) {
    for (const GoodFile& good : kGoodFiles) {
        Recording recording;
        std::string error;
        ASSERT_TRUE(ParseRecording(good.text, "game.rec", &recording, &error)) << good.what << ": " << error;
        EXPECT_EQ(recording.frames.size(), good.frames) << good.what;
        EXPECT_EQ(recording.inputs.size(), good.inputs) << good.what;
        EXPECT_EQ(recording.inputsAfterLastFrame, good.afterLastFrame) << good.what;
        EXPECT_EQ(recording.cutAtLine, good.cutAtLine) << good.what;
    }
}

// A scripted game recorded as the lab records it, its text, and the checksum after every frame.
std::string RecordGame(uint32_t seed, PlayerKind kind, int frames, std::vector<uint64_t>* sums) {
    FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    // The game is set up before StartRecord, which writes down the seed and rules it finds in the
    // lab.
    PlayHeadless(seed, kind, 0, 0);
    StartRecord(&lab.record, file, lab.seed, *lab.rules);
    Player player;
    player.kind = kind;
    for (int f = 0; f < frames; f++) {
        // The player acts before the frame is played, so its inputs reach the file ahead of that
        // frame's line, the order the parser demands. The checksum is taken afterwards: sums[f] is
        // the world after frame f + 1.
        PlayerAct(&player);
        PlayLabFrame(kNoDrawing);
        sums->push_back(lab.checksum);
    }
    // FinishRecord would close the file; the end line by hand keeps it open to be read
    lab.record.file = nullptr;
    // The count has to equal the frame lines written, or the parser turns the file away as one
    // that miscounts.
    std::fprintf(file, "end %d\n", frames);
    std::string text = ReadAll(file);
    std::fclose(file);
    // Leaves nothing of the recorded game behind, so that a replay started by the caller has to
    // rebuild the world from the text alone.
    ResetLab();
    return text;
}

// Replays until the replay stops; what stopped it.
FrameResult ReplayToTheEnd(const Recording* recording) {
    // The lab keeps the pointer, not a copy, so the recording must outlive the replay.
    lab.replay = recording;
    // The 0 is not the seed that gets played: under a replay the recording's own seed counts, as
    // the check for seed 31 after a replay confirms.
    StartLab(0);
    FrameResult result = FRAME_PLAYED;
    // Ends on FRAME_REPLAY_OVER when the frames run out or on FRAME_DIVERGED at the first
    // mismatch. Inputs after the last frame are still waiting then, since EndReplay is left to the
    // caller.
    while (result == FRAME_PLAYED) {
        result = PlayLabFrame(kNoDrawing);
    }
    return result;
}

// A hunter's game recorded, read back: the same seed, inputs before their frames, the game's checksums
TEST_F(LabRecord, WhatTheLabWritesItReadsBack) {
    std::vector<uint64_t> sums;
    std::string text = RecordGame(31, PLAYER_HUNTER, 2000, &sums);
    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, "hunter.rec", &recording, &error)) << error;
    EXPECT_EQ(recording.seed, 31u);
    ASSERT_EQ(recording.frames.size(), 2000u);
    // Guards the test itself: a hunter that hardly acted would make the replay below prove little
    // about inputs.
    EXPECT_GT(recording.inputs.size(), 20u);
    for (size_t f = 0; f < sums.size(); f++) {
        ASSERT_EQ(recording.frames[f].checksum, sums[f]) << "frame " << f + 1;
        ASSERT_EQ(recording.frames[f].fps, 60);
    }
    // The player's first act is to set the game going, so the recording has to open with that
    // input.
    EXPECT_STREQ(CommandName(recording.inputs[0]), "TogglePause");

    // Played back, it is the same game at every frame, to the last
    EXPECT_EQ(ReplayToTheEnd(&recording), FRAME_REPLAY_OVER);
    EXPECT_EQ(lab.seed, 31u);
    EXPECT_EQ(lab.frame, 2000);
    EXPECT_EQ(lab.checksum, sums.back());

    // While a replay plays, nobody else's input reaches the game
    uint64_t before = WorldChecksum();
    // Space would start a new game in ordinary play, which makes it the input whose leak would
    // show most.
    EXPECT_FALSE(ApplyLabInput(KeyInput(KEY_SPACE)).newGame);
    EXPECT_EQ(WorldChecksum(), before) << "a new game during a replay";
}

// A session that ends with inputs made after its last frame: the replay applies them at its end, so it
// leaves the world the session left
TEST_F(LabRecord, InputsAfterTheLastFrameApplyAtTheReplaysEnd) {
    std::vector<uint64_t> sums;
    std::string text = RecordGame(4, PLAYER_IDLE, 30, &sums);
    // The lines go in just before the end line, found from the back of the text. They carry 31
    // because 30 frames were played and an input must name the frame that would come next; the end
    // count stays 30, as inputs are not counted.
    text.insert(text.rfind("end "), "i 31 TogglePause\ni 31 DebugLines 900 10\n");
    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, "tail.rec", &recording, &error)) << error;
    ASSERT_EQ(recording.inputsAfterLastFrame, 2u);
    EXPECT_EQ(ReplayToTheEnd(&recording), FRAME_REPLAY_OVER);
    // The last frame's checksum still holds here, so the two trailing inputs have not been applied
    // early, with the last frame.
    EXPECT_EQ(WorldChecksum(), sums.back());
    EXPECT_EQ(game.mode, MODE_PLAYING);
    EndReplay();
    EXPECT_EQ(game.mode, MODE_PAUSED) << "the inputs after the last frame were not applied";
    EXPECT_NE(WorldChecksum(), sums.back());
    uint64_t ended = WorldChecksum();
    // A second TogglePause would set the paused game going again, so the checksum would show a
    // repeat.
    EndReplay();
    EXPECT_EQ(WorldChecksum(), ended) << "applied twice";
}

// Hand edits the lab cannot know about, each reported at the first frame whose world differs
TEST_F(LabRecord, DivergenceIsReportedAtItsFrame) {
    std::vector<uint64_t> sums;
    Recording original;
    std::string error;
    ASSERT_TRUE(ParseRecording(RecordGame(12, PLAYER_HUNTER, 400, &sums), "h.rec", &original, &error))
        << error;
    // The first goal set after frame 100, moved 40 pixels
    uint32_t moved = 0;
    // Frames are numbered from 1, so 0 can mean that nothing was found yet; it also ends the outer
    // loop once a goal turns up.
    int movedFrame = 0;
    for (size_t f = 100; f < original.frames.size() && movedFrame == 0; f++) {
        for (uint32_t i = 0; i < original.frames[f].inputCount; i++) {
            // All inputs lie in one list, and each frame names its stretch of it by a first index
            // and a count. The index found here is the one the "a goal moved" edit uses later, so
            // it must be an index into the whole list.
            uint32_t at = original.frames[f].firstInput + i;
            if (original.inputs[at].kind == INPUT_PRESS && original.inputs[at].control == BUTTON_LEFT) {
                moved = at;
                // Index f holds frame f + 1, so the search that starts at index 100 first looks at
                // frame 101.
                movedFrame = static_cast<int>(f) + 1;
                break;
            }
        }
    }
    ASSERT_GT(movedFrame, 0) << "the hunter set no goal after frame 100";

    struct Edit {
        const char* what;
        int frame;  // The first frame whose world differs
        std::function<void(Recording*)> apply;
    };
    // Each edit spoils one thing a replay depends on. Frame numbers are one above the indices:
    // frames[149] is frame 150. A changed seed shows at frame 1, since the starting world already
    // differs. The moved goal wraps round so that it stays in the field: a px of 620 becomes 660 %
    // 640 = 20.
    const Edit edits[] = {
        {"a checksum changed", 150, [](Recording* r) { r->frames[149].checksum ^= 1; }},
        {"a rate changed", 200, [](Recording* r) { r->frames[199].fps = 61; }},
        {"the seed changed", 1, [](Recording* r) { r->seed = 13; }},
        {"a goal moved", movedFrame,
         [&](Recording* r) { r->inputs[moved].px = (r->inputs[moved].px + 40) % 640; }},
    };
    for (const Edit& edit : edits) {
        // Every edit starts from a fresh copy, so one edit's damage cannot cause the divergence
        // expected of the next.
        Recording edited = original;
        edit.apply(&edited);
        ResetLab();
        EXPECT_EQ(ReplayToTheEnd(&edited), FRAME_DIVERGED) << edit.what;
        EXPECT_EQ(lab.divergedAt, edit.frame) << edit.what;
        // lab.expected is what the recording claims, not what the replayed world gave. For the
        // changed checksum that is the value with its last bit flipped.
        EXPECT_EQ(lab.expected, edited.frames[static_cast<size_t>(edit.frame) - 1].checksum) << edit.what;
    }
    // The control: the same recording without edits plays to its end, so the divergences above
    // come from the edits alone.
    ResetLab();
    EXPECT_EQ(ReplayToTheEnd(&original), FRAME_REPLAY_OVER) << "the unedited recording";
}

// Every input that changes the game has its name in a recording and reads back as one that does the same;
// the ones the game ignores have none and are never written
TEST_F(LabRecord, InputsAreRecordedByTheirCommandsName) {
    struct Case {
        GameInput input;
        const char* name;  // null: not recorded
    };
    // The releases of all three buttons share one command, while a press has a name only for the
    // left and right buttons. Esc has none either: it is no input to the game.
    const Case cases[] = {
        {PressInput(BUTTON_LEFT, 10, 630), "PressLeft"},
        {PressInput(BUTTON_RIGHT, 10, 20), "PressRight"},
        {ReleaseInput(BUTTON_LEFT, 5, 5), "ReleaseButton"},
        {ReleaseInput(BUTTON_MIDDLE), "ReleaseButton"},
        {ReleaseInput(BUTTON_RIGHT), "ReleaseButton"},
        {DragInput(-40, 900), "DragTo"},
        {KeyInput(KEY_ENTER), "TogglePause"},
        {KeyInput(KEY_SPACE), "StartNewGame"},
        {KeyInput(KEY_F3, 7, 8), "DebugLines"},
        {PressInput(BUTTON_MIDDLE, 10, 20), nullptr},
        {PressInput(BUTTON_OTHER, 10, 20), nullptr},
        {KeyInput(KEY_OTHER), nullptr},
        {KeyInput(KEY_ESC), nullptr},
    };
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // A writer of its own rather than lab.record: no game is played, only the lines written and
    // read back matter.
    RecordWriter writer;
    StartRecord(&writer, file, 7, kGameRules);
    for (const Case& c : cases) {
        const char* name = CommandName(c.input);
        EXPECT_STREQ(name, c.name);
        // The unnamed inputs are handed over as well, so that leaving them out is shown to be the
        // writer's doing and not the caller's.
        RecordInput(&writer, 1, c.input);
    }
    // Closes the frame the inputs were written for; without it the end line's count of 1 would be
    // refused. The checksum can be 0 because the file is only parsed, never replayed.
    RecordFrame(&writer, 1, 60, 0);
    std::fprintf(file, "end 1\n");
    std::string text = ReadAll(file);
    std::fclose(file);

    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, "inputs.rec", &recording, &error)) << error << "\n" << text;
    // Moves on only for cases that have a name, so it pairs each of them, in order, with the next
    // input read back.
    size_t read = 0;
    for (const Case& c : cases) {
        if (c.name == nullptr) {
            continue;
        }
        ASSERT_LT(read, recording.inputs.size());
        const GameInput& back = recording.inputs[read++];
        EXPECT_STREQ(CommandName(back), c.name);
        EXPECT_EQ(back.kind, c.input.kind) << c.name;
        // A ReleaseButton line says nothing of which button went up, so the button cannot be
        // expected back.
        if (back.kind != INPUT_RELEASE) {
            EXPECT_EQ(back.control, c.input.control) << c.name;
        }
        // The pixel, where the game reads it: the goal's, the drag's and F3's
        bool pixel = back.kind == INPUT_DRAG || back.control == KEY_F3 ||
                     (back.kind == INPUT_PRESS && back.control == BUTTON_LEFT);
        // A right press and the other keys are left out: their pixel is not compared because the
        // game makes no use of it.
        if (pixel) {
            EXPECT_EQ(back.px, c.input.px) << c.name;
            EXPECT_EQ(back.py, c.input.py) << c.name;
        }
    }
    // Nothing is left over: the nine named cases gave nine inputs, and the four unnamed ones left
    // no line behind.
    EXPECT_EQ(read, recording.inputs.size());
}

}  // namespace
