// input_handlers_test.cpp -- the keyboard and mouse callbacks on the game state, with the cursor read back
// from the real GLUT test window.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/input.h"
#include "tests/support/scripted_random.h"
#include "world/game_state.h"

namespace {

// Short names for GLUT's button and state codes, so the case tables below stay readable. The tests
// also pass raw numbers where they want a button or state that has no such name.
constexpr int kLeft = GLUT_LEFT_BUTTON;
constexpr int kMiddle = GLUT_MIDDLE_BUTTON;
constexpr int kRight = GLUT_RIGHT_BUTTON;
constexpr int kDown = GLUT_DOWN;
constexpr int kUp = GLUT_UP;

// Asks GLUT for the cursor of the current window, so it reports what the handlers really set. It
// needs the window that main opens before the tests run.
int Cursor() {
    return glutGet(GLUT_WINDOW_CURSOR);
}

// A fresh world with a second agent, so "every agent" can be told from "the first", and the handlers'
// lasting state (kept across new games) put back to how a process starts.
struct InputTest : ::testing::Test {
    // NewGame leaves one agent and a paused game, so a test that needs play calls Play() itself.
    // NewGame does not touch the drag mode, the spray or the cursor; without the three resets
    // here, a press in one test would leak into the next.
    void SetUp() override {
        ScriptedRandom draws({1234});
        NewGame(kGameRules);
        AddAgente(game.agentes, NewAgente(1.0f, 1.0f, 0.0f, 1.0f, 0.5f, -0.5f, kGameRules.fullGauge));
        game.dragMode = DRAG_NONE;
        game.spraying = 0;
        // The handlers set NONE, SPRAY or LEFT_ARROW in these tests, so a later reading of INHERIT
        // means that no handler changed the cursor.
        glutSetCursor(GLUT_CURSOR_INHERIT);
    }
    // The window outlives each test, so its cursor is put back for whatever runs next.
    void TearDown() override { glutSetCursor(GLUT_CURSOR_INHERIT); }

    static void Play() { game.mode = MODE_PLAYING; }
    // Writes the goal alone and leaves the agents' targets as they were. Tests that compare
    // targets as well must set those separately.
    static void SetGoal(float x, float y) {
        game.goalX = x;
        game.goalY = y;
    }
    // Every agent steers at (x, y)
    static void ExpectTargets(float x, float y) {
        int n = 0;
        for (const Agente* a = game.agentes->first; a != nullptr; a = a->next, n++) {
            EXPECT_FLOAT_EQ(a->targetX, x) << "agent " << n;
            EXPECT_FLOAT_EQ(a->targetY, y) << "agent " << n;
        }
        // One agent from NewGame plus the one added in SetUp. The count also keeps the loop from
        // passing on an empty or shortened list.
        EXPECT_EQ(n, 2);
    }
};

// The expected values follow x = px / 160 - 2 and y = 2 - py / 160: 640 pixels span the 4 units
// from -2 to 2. Pixel 700 gives 4.375 - 2 = 2.375, and row 700 gives 2 - 4.375 = -2.375.
TEST(PixelToWorld, MapsTheWindowOntoTheFieldUnclamped) {
    struct Case {
        int px, py;
        float x, y;
    };
    const Case cases[] = {
        {0, 0, -2.0f, 2.0f},              // The top-left pixel is the field's top-left corner
        {320, 320, 0.0f, 0.0f},           // The middle pixel is the centre
        {639, 639, 1.99375f, -1.99375f},  // The last pixel stops one pixel short of the far corner
        {700, 640, 2.375f, -2.0f},        // A window widened to 800 maps past the field
        {-50, 700, -2.3125f, -2.375f},    // Outside the window, nothing is clamped
        {160, 480, -1.0f, -1.0f},         // Pixel rows grow downward, world y upward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.px << ", " << c.py);
        Vec2 world = PixelToWorld(c.px, c.py);
        EXPECT_FLOAT_EQ(world.x, c.x);
        EXPECT_FLOAT_EQ(world.y, c.y);
    }
}

// The scripted players' aim: the pixel whose world point lies nearest, and the window's edge for a point
// beyond it
TEST(WorldToPixel, FindsTheNearestPixelInsideTheWindow) {
    // Every column and every row makes the round trip once. The column rises while the row falls,
    // and since 639 is odd the two never meet, so swapped axes would fail at each step. ASSERT
    // stops at the first mismatch instead of reporting hundreds.
    for (int p = 0; p < 640; p++) {
        Pixel back = WorldToPixel(PixelToWorld(p, 639 - p));
        ASSERT_EQ(back.x, p);
        ASSERT_EQ(back.y, 639 - p);
    }
    struct Case {
        float x, y;
        int px, py;
    };
    // One pixel is 0.00625 units wide, so the rounding turns at 0.003125. 0.003 lies 0.48 of a
    // pixel from the centre and stays at 320; 0.0033 lies 0.528 away and goes to 321. The corner
    // (2, -2) works out to pixel 640 on both axes and is held at 639.
    const Case cases[] = {
        {0.0f, 0.0f, 320, 320},
        {0.003f, -0.003f, 320, 320},    // Less than half a pixel from the centre pixel's point
        {0.0033f, -0.0033f, 321, 321},  // More than half, toward the next one, rounded rather than cut
        {-2.0f, 2.0f, 0, 0},
        {2.0f, -2.0f, 639, 639},  // The far corner is one pixel past the last one
        {-7.5f, 40.0f, 0, 0},     // Beyond the window: its edge
        {1.9999f, 1.9999f, 639, 0},
    };
    for (const Case& c : cases) {
        Pixel pixel = WorldToPixel(Vec2{c.x, c.y});
        EXPECT_EQ(pixel.x, c.px) << c.x << ", " << c.y;
        EXPECT_EQ(pixel.y, c.py) << c.x << ", " << c.y;
    }
}

TEST_F(InputTest, LeftPressWhilePlayingSetsTheGoalAndEveryTargetUnclampedAndHidesTheCursor) {
    struct Case {
        int px, py;
        float x, y;
    };
    const Case cases[] = {
        {0, 0, -2.0f, 2.0f},
        {320, 320, 0.0f, 0.0f},
        {639, 639, 1.99375f, -1.99375f},
        {700, 100, 2.375f, 1.375f},  // In a window widened to 800 a press lands past the field's edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at " << c.px << ", " << c.py);
        Play();
        // Start from a drag mode and a cursor that a left press must replace. Otherwise the values
        // left by the previous round would satisfy the checks even if this press did nothing.
        game.dragMode = DRAG_SPRAY;
        glutSetCursor(GLUT_CURSOR_LEFT_ARROW);
        MouseButton(kLeft, kDown, c.px, c.py);
        EXPECT_FLOAT_EQ(game.goalX, c.x);
        EXPECT_FLOAT_EQ(game.goalY, c.y);
        ExpectTargets(c.x, c.y);
        EXPECT_EQ(game.dragMode, DRAG_GOAL);
        EXPECT_EQ(Cursor(), GLUT_CURSOR_NONE);
    }
}

TEST_F(InputTest, PressesWhilePausedArmOnlyTheDragAndTheSpray) {
    SetGoal(0.25f, 0.75f);
    // Taken before the press, because the check below is that the agent's target stays what it
    // was, not that it equals the goal.
    const float targetX = game.agentes->first->targetX;

    MouseButton(kLeft, kDown, 10, 10);
    EXPECT_EQ(game.dragMode, DRAG_GOAL) << "a left press arms dragging in any mode";
    EXPECT_FLOAT_EQ(game.goalX, 0.25f) << "but moves no goal while paused";
    EXPECT_FLOAT_EQ(game.goalY, 0.75f);
    EXPECT_FLOAT_EQ(game.agentes->first->targetX, targetX);
    EXPECT_EQ(Cursor(), GLUT_CURSOR_INHERIT) << "and leaves the cursor alone";

    // The press above has armed the drag, so only the paused mode can be what holds the goal here.
    MouseMotion(600, 600);
    EXPECT_FLOAT_EQ(game.goalX, 0.25f) << "dragging while paused does nothing";

    // Resuming with the left button still held drags at once
    Keyboard(13, 0, 0);
    // Pixel (600, 40) is 600 / 160 - 2 = 1.75 across and 2 - 40 / 160 = 1.75 up. No new press
    // comes first: the drag mode armed while paused is still in force.
    MouseMotion(600, 40);
    EXPECT_FLOAT_EQ(game.goalX, 1.75f);
    EXPECT_FLOAT_EQ(game.goalY, 1.75f);
    ExpectTargets(1.75f, 1.75f);

    // The second Enter pauses again, so the right press below really happens in a paused game.
    Keyboard(13, 0, 0);
    MouseButton(kRight, kDown, 10, 10);
    EXPECT_EQ(game.spraying, 1) << "the right press sprays also while paused";
    EXPECT_EQ(game.dragMode, DRAG_SPRAY);
    EXPECT_EQ(Cursor(), GLUT_CURSOR_SPRAY);
}

// Unlike a press, a drag clamps the goal to -2..2, each axis by itself. Pixel (-50, 700) maps to
// (-2.3125, -2.375) and is held at (-2, -2); (320, 2000) keeps x at 0 and only y is pulled from
// -10.5 to -2.
TEST_F(InputTest, DraggingFollowsTheLastPressAndStaysOnTheField) {
    struct Case {
        const char* what;
        int mode;
        DragMode dragMode;
        int px, py;
        float goalX, goalY;  // After the motion; the goal starts at (0.5, 0.5)
    };
    // The goal moves only when the mode is playing and the drag mode is DRAG_GOAL together. The
    // last three rows break one of these conditions each, with a pixel that would otherwise give
    // (1, 1).
    const Case cases[] = {
        {"a drag while playing after a left press moves the goal", MODE_PLAYING, DRAG_GOAL, 480, 160, 1.0f,
         1.0f},
        {"a drag outside the window is held to the field's corner", MODE_PLAYING, DRAG_GOAL, -50, 700, -2.0f,
         -2.0f},
        {"a drag past the top right is held to that corner", MODE_PLAYING, DRAG_GOAL, 900, -30, 2.0f, 2.0f},
        {"a drag past one side only is held on that side", MODE_PLAYING, DRAG_GOAL, 320, 2000, 0.0f, -2.0f},
        {"the field's edge itself is kept", MODE_PLAYING, DRAG_GOAL, 640, 0, 2.0f, 2.0f},
        {"before any press the goal stays", MODE_PLAYING, DRAG_NONE, 480, 160, 0.5f, 0.5f},
        {"after a right press the goal stays", MODE_PLAYING, DRAG_SPRAY, 480, 160, 0.5f, 0.5f},
        {"while paused the goal stays", MODE_PAUSED, DRAG_GOAL, 480, 160, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.mode = static_cast<int16_t>(c.mode);
        game.dragMode = c.dragMode;
        SetGoal(0.5f, 0.5f);
        // The targets start equal to the goal, so one ExpectTargets call serves both kinds of row:
        // those where the drag moves everything and those where nothing may change.
        for (Agente* a = game.agentes->first; a != nullptr; a = a->next) {
            a->targetX = 0.5f;
            a->targetY = 0.5f;
        }
        MouseMotion(c.px, c.py);
        EXPECT_FLOAT_EQ(game.goalX, c.goalX);
        EXPECT_FLOAT_EQ(game.goalY, c.goalY);
        ExpectTargets(c.goalX, c.goalY);
    }
}

TEST_F(InputTest, PassiveMotionChangesNothing) {
    Play();
    // Playing with DRAG_GOAL is the state in which MouseMotion would move the goal, here to (-2,
    // 2). That makes an unchanged goal meaningful.
    game.dragMode = DRAG_GOAL;
    SetGoal(0.5f, 0.5f);
    PassiveMotion(0, 0);
    EXPECT_FLOAT_EQ(game.goalX, 0.5f);
    EXPECT_FLOAT_EQ(game.goalY, 0.5f);
    EXPECT_EQ(Cursor(), GLUT_CURSOR_INHERIT);
}

TEST_F(InputTest, MiddleButtonDragsOnlyOnceALeftPressHasArmedIt) {
    Play();
    SetGoal(0.5f, 0.5f);
    // A middle press neither arms a drag nor clears one. The first half of the test shows the
    // former, the second half the latter.
    MouseButton(kMiddle, kDown, 100, 100);
    EXPECT_EQ(game.dragMode, DRAG_NONE) << "a middle press arms nothing";
    MouseMotion(480, 160);
    EXPECT_FLOAT_EQ(game.goalX, 0.5f) << "before any left or right press the goal stays";

    MouseButton(kLeft, kDown, 320, 320);
    // A release does not reset the drag mode, so motion with the middle button held still counts
    // as a goal drag. The left press put the goal at (0, 0), so the 1.0 below can only come from
    // the motion.
    MouseButton(kLeft, kUp, 320, 320);
    MouseButton(kMiddle, kDown, 320, 320);
    MouseMotion(480, 160);
    EXPECT_FLOAT_EQ(game.goalX, 1.0f) << "the released left press still arms the middle drag";
    EXPECT_FLOAT_EQ(game.goalY, 1.0f);
}

TEST_F(InputTest, RightPressDuringALeftDragTakesOverUntilAnyRelease) {
    struct Case {
        const char* what;
        int released;
    };
    const Case cases[] = {{"releasing the right button stops the spray", kRight},
                          {"releasing the left button stops the spray too", kLeft},
                          {"so does the middle one", kMiddle},
                          {"and any other button GLUT reports", 7}};
    // Each round opens with a left press, which sets DRAG_GOAL again; the round before ended in
    // DRAG_SPRAY, where the drag to (1, 1) would be ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play();
        MouseButton(kLeft, kDown, 320, 320);
        MouseMotion(480, 160);
        ASSERT_FLOAT_EQ(game.goalX, 1.0f);

        MouseButton(kRight, kDown, 480, 160);
        EXPECT_EQ(game.spraying, 1);
        EXPECT_EQ(game.dragMode, DRAG_SPRAY);
        EXPECT_EQ(Cursor(), GLUT_CURSOR_SPRAY);
        // This pixel maps to (-1, -1), so a drag still in force would show at once.
        MouseMotion(160, 480);
        EXPECT_FLOAT_EQ(game.goalX, 1.0f) << "the spray stops the drag";

        // Only the up state matters, not which button: the spray ends even when the released
        // button is not the one that started it.
        MouseButton(c.released, kUp, 160, 480);
        EXPECT_EQ(game.spraying, 0);
        EXPECT_EQ(Cursor(), GLUT_CURSOR_LEFT_ARROW);
        EXPECT_EQ(game.dragMode, DRAG_SPRAY) << "a release leaves the last press in charge";
    }
}

TEST_F(InputTest, OtherButtonsAndStatesDoNothing) {
    struct Case {
        const char* what;
        int button, state;
    };
    const Case cases[] = {{"a middle press", kMiddle, kDown},
                          {"a wheel step", 3, kDown},
                          {"a button GLUT has no name for", 42, kDown},
                          {"a state that is neither up nor down", kLeft, 5},
                          {"a negative button", -1, kDown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play();
        // Spraying starts on because a release would switch it off, and the drag mode starts at
        // none because a left or right press would set it. Either kind of mistaken handling
        // therefore shows.
        game.spraying = 1;
        game.dragMode = DRAG_NONE;
        SetGoal(0.5f, 0.5f);
        MouseButton(c.button, c.state, 10, 10);
        EXPECT_EQ(game.spraying, 1);
        EXPECT_EQ(game.dragMode, DRAG_NONE);
        EXPECT_FLOAT_EQ(game.goalX, 0.5f);
        EXPECT_EQ(Cursor(), GLUT_CURSOR_INHERIT);
    }
}

TEST_F(InputTest, EnterTogglesTheModeAndLeavesTheEndPictures) {
    struct Case {
        const char* what;
        int before, after;
    };
    // Only MODE_PAUSED leads to playing; each other value falls to paused, as the 7 shows.
    const Case cases[] = {{"paused resumes", MODE_PAUSED, MODE_PLAYING},
                          {"playing pauses", MODE_PLAYING, MODE_PAUSED},
                          {"any other value pauses", 7, MODE_PAUSED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.mode = static_cast<int16_t>(c.before);
        Keyboard(13, 0, 0);
        EXPECT_EQ(game.mode, c.after);
    }

    // Enter changes the mode alone. The end flags are set by hand and must survive both presses.
    game.mode = MODE_PAUSED;
    game.gameOver = 1;
    game.victory = 1;
    Keyboard(13, 0, 0);
    Keyboard(13, 0, 0);
    EXPECT_EQ(game.mode, MODE_PAUSED) << "twice is back where it started";
    EXPECT_EQ(game.gameOver, 1);
    EXPECT_EQ(game.victory, 1);
}

TEST_F(InputTest, SpaceStartsAPausedWorldAndKeepsTheSprayTheDragAndTheCursor) {
    Play();
    // This press sets the spray, the drag mode and the cursor, the three things the end of the
    // test expects to outlast the new game.
    MouseButton(kRight, kDown, 200, 200);
    game.gameOver = 1;
    game.agentes->first->life = -3.0f;
    // Installed only now, so taken() counts the draws of this new game and not those made in
    // SetUp.
    ScriptedRandom draws({1234});
    Keyboard(32, 0, 0);

    // A puddle has two coordinates and so costs 4 draws; a mosquito has four and costs 8. With 3
    // puddles and 5 mosquitoes, for example, that would be 2 * (6 + 20) = 52. The agent takes
    // none.
    EXPECT_EQ(draws.taken(), 2 * (2 * kGameRules.pocasAtStart + 4 * kGameRules.mosquitoesAtStart))
        << "two draws a coordinate: a position for each puddle, a position and a target for each mosquito";
    EXPECT_EQ(game.mode, MODE_PAUSED);
    EXPECT_EQ(game.gameOver, 0);
    // The second agent added by SetUp is gone, so the list was rebuilt rather than refilled.
    EXPECT_EQ(game.agentes->count, 1);
    EXPECT_FLOAT_EQ(game.agentes->first->life, kGameRules.fullGauge);
    EXPECT_EQ(game.mosquitos->count, kGameRules.mosquitoesAtStart);
    EXPECT_EQ(game.pocas->count, kGameRules.pocasAtStart);
    EXPECT_EQ(game.spraying, 1);
    EXPECT_EQ(game.dragMode, DRAG_SPRAY);
    EXPECT_EQ(Cursor(), GLUT_CURSOR_SPRAY);
}

TEST_F(InputTest, OtherKeysDoNothing) {
    // 10 is line feed, which must not pass for Enter, code 13. The values 0 and 255 are the ends
    // of the range a key can have.
    const unsigned char keys[] = {'a', 'p', 0, 10, 127, 255};
    for (unsigned char key : keys) {
        SCOPED_TRACE(testing::Message() << "key " << int{key});
        Agente* agente = game.agentes->first;
        Keyboard(key, 0, 0);
        EXPECT_EQ(game.mode, MODE_PAUSED);
        EXPECT_EQ(game.agentes->first, agente) << "no new game";
    }
}

// What the handlers write to standard output while `action` runs; the descriptor itself is redirected, so
// printf's buffer must be flushed by the handler for anything to arrive.
template <typename Action> std::string StdoutOf(Action action) {
    // Empties text buffered earlier to the real output; otherwise it would land in the capture at
    // the next flush.
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    // Keeps a second descriptor on the real output, the only way back once dup2 has replaced the
    // standard one.
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    action();
    // Restored before anything is read or checked, so the test framework's own messages go to the
    // real output again.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    // The redirected descriptor shares its file position with the capture file, so after the
    // action it stands at the end of the text. Without the rewind nothing would be read.
    std::rewind(capture);
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(capture);
    return text;
}

TEST_F(InputTest, F3PrintsThePointerTheRateAndOneRandomCoordinateInEveryMode) {
    struct Case {
        const char* what;
        int mode;
        uint8_t gameOver, victory;
        int x, y, fps;
        int magnitude, sign;  // The two draws of geraCoord
        const char* printed;
    };
    // The last line of each text comes from the two draws: the first is divided by 10000, and a
    // second of 1 or 3 makes the result negative while 0 leaves it positive. 12345 with 1 prints
    // -1.2345, and 5000 with 0 prints 0.5. The pointer's world position is printed unclamped, as
    // -2.312500 for pixel -50.
    const Case cases[] = {
        {"paused, at the top-left pixel", MODE_PAUSED, 0, 0, 0, 0, 10, 12345, 1,
         "PIXELS: x 0,y 0\nRELATIVO: x -2.000000,y 2.000000\nFPS: 10\nteste geraCoord: -1.2345\n"},
        {"playing, at the last pixel", MODE_PLAYING, 0, 0, 639, 639, 59, 5000, 0,
         "PIXELS: x 639,y 639\nRELATIVO: x 1.993750,y -1.993750\nFPS: 59\nteste geraCoord: 0.5\n"},
        {"under the game-over picture, outside the window", MODE_PLAYING, 1, 0, -50, 700, 123, 0, 0,
         "PIXELS: x -50,y 700\nRELATIVO: x -2.312500,y -2.375000\nFPS: 123\nteste geraCoord: 0\n"},
        {"under the victory picture", MODE_PAUSED, 0, 1, 3, 1, 60, 19999, 3,
         "PIXELS: x 3,y 1\nRELATIVO: x -1.981250,y 1.993750\nFPS: 60\nteste geraCoord: -1.9999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.mode = static_cast<int16_t>(c.mode);
        game.gameOver = c.gameOver;
        game.victory = c.victory;
        game.fps = c.fps;
        // A new script for each case starts the count at zero and puts the magnitude first, then
        // the sign, in the order they are drawn.
        ScriptedRandom draws({c.magnitude, c.sign});
        EXPECT_EQ(StdoutOf([&] { SpecialKey(GLUT_KEY_F3, c.x, c.y); }), c.printed);
        EXPECT_EQ(draws.taken(), 2) << "one geraCoord";
    }
}

TEST_F(InputTest, OtherSpecialKeysPrintNothingAndDrawNoRandomValue) {
    const int keys[] = {GLUT_KEY_F1,   GLUT_KEY_F2,   GLUT_KEY_F4, GLUT_KEY_F12,
                        GLUT_KEY_LEFT, GLUT_KEY_HOME, 0,           -7};
    for (int key : keys) {
        SCOPED_TRACE(testing::Message() << "special key " << key);
        // A script is installed although no draw is expected, because it is what counts them.
        ScriptedRandom draws({1});
        EXPECT_EQ(StdoutOf([&] { SpecialKey(key, 5, 5); }), "");
        EXPECT_EQ(draws.taken(), 0);
    }
}

TEST(InputEsc, EndsTheProcessWithStatusZero) {
    // A fresh copy of the test binary runs the key, so this process keeps its window
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The key must end the process itself: if Keyboard returned, the child would not count as
    // having exited and the test would fail. It uses no fixture, since nothing of the game state
    // is looked at.
    EXPECT_EXIT(Keyboard(27, 0, 0), testing::ExitedWithCode(0), "");
}

}  // namespace
