// draw_items_test.cpp -- which picture each item shows and where, read back from a real GL frame drawn with
// a picture tree in which every slot is a flat colour of its own.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "behaviour/frame_script.h"
#include "behaviour/gauges.h"
#include "gfx/draw.h"
#include "tests/gl/draw_fixture.h"

namespace {

using DrawItems = DrawTest;

// Checks what ends up on screen by setting fields of the global game, clearing the back buffer,
// drawing one item or a whole frame, and reading pixels back as slot numbers. Since each slot has
// a flat colour of its own, one pixel tells which picture was drawn there, or that nothing or an
// untextured quad was. The earlier tests call single drawing functions, and GaugeTop measures how
// high a bar reaches; the later ones run PlayFrame to check layering, end pictures and the state a
// frame leaves behind. Clearing before each draw matters, because a leftover picture could
// otherwise pass for a new one.
TEST_F(DrawItems, BackgroundFollowsTheModeShownAndFillsTheWindow) {
    struct Case {
        uint8_t playingShown;
        int slot;
    };
    const Case cases[] = {{0, SLOT_FIELD_PAUSED}, {1, SLOT_FIELD_PLAYING}};
    // The window's corners and centre: the field's picture reaches past every edge of the view
    const int pixels[][2] = {{0, 0}, {639, 0}, {0, 639}, {639, 639}, {320, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "playingShown " << int{c.playingShown});
        game.playingShown = c.playingShown;
        Clear();
        DrawBackground();
        for (const auto& p : pixels) {
            EXPECT_EQ(SlotOfColour(PixelAtWindow(p[0], p[1])), c.slot) << "pixel " << p[0] << ", " << p[1];
        }
    }
}

TEST_F(DrawItems, AgenteShowsItsWalkingFrameOnlyWhilePlayingAndMoving) {
    struct Case {
        const char* what;
        uint8_t playingShown, moving;
        float frame;
        int slot;
    };
    // The counter's fraction is dropped, not rounded: 7.9 shows frame 7 and 10.99 still frame 10.
    // The walking picture needs both flags; with either off the counter is ignored.
    const Case cases[] = {
        {"walking on frame 7.9 shows frame 7", 1, 1, 7.9f, SLOT_AGENTE_WALK_7},
        {"walking on frame 10.99 shows the last frame", 1, 1, 10.99f, SLOT_AGENTE_WALK_10},
        {"walking on frame 1 shows frame 1", 1, 1, 1.0f, SLOT_AGENTE_WALK_1},
        {"walking on frame 0.5 shows frame 0", 1, 1, 0.5f, SLOT_AGENTE_STANDING},
        {"standing shows frame 0 whatever its counter", 1, 0, 7.9f, SLOT_AGENTE_STANDING},
        {"paused shows frame 0 even while moving", 0, 1, 7.9f, SLOT_AGENTE_STANDING},
        {"paused and standing shows frame 0", 0, 0, 3.2f, SLOT_AGENTE_STANDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.playingShown = c.playingShown;
        Agente* agente = FirstAgente();
        agente->x = 0.5f;
        agente->y = -0.5f;
        agente->moving = c.moving;
        agente->frame = c.frame;
        Clear();
        DrawAgentes();
        // The chosen slot and the drawn pixel are checked separately, so a failure tells a wrong
        // choice from a wrong draw or texture.
        EXPECT_EQ(AgenteSlot(*agente), c.slot);
        EXPECT_EQ(SlotAt(0.5, -0.5), c.slot);
    }
}

TEST_F(DrawItems, MosquitoAlternatesItsTwoWingFramesWhateverTheMode) {
    struct Case {
        const char* what;
        uint8_t playingShown;
        float frame;
        int slot;
    };
    // Here too the fraction is dropped, so 1.99 is wing frame 1. Unlike the agent, a paused
    // mosquito does not fall back to its first picture.
    const Case cases[] = {
        {"frame 1.99 shows the second wing picture", 1, 1.99f, SLOT_MOSQUITO_SWEPT},
        {"frame 0.5 shows the first", 1, 0.5f, SLOT_MOSQUITO_SPREAD},
        {"frame 0 shows the first", 1, 0.0f, SLOT_MOSQUITO_SPREAD},
        {"paused keeps the last frame: 1.5 shows the second", 0, 1.5f, SLOT_MOSQUITO_SWEPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.playingShown = c.playingShown;
        Mosquito* mosquito = AddMosquitoAt(-0.5f, 0.5f, c.frame);
        Clear();
        DrawMosquito(*mosquito);
        EXPECT_EQ(MosquitoSlot(*mosquito), c.slot);
        EXPECT_EQ(SlotAt(-0.5, 0.5), c.slot);
        // Removed so that each case starts with an empty mosquito list.
        RemoveMosquito(game.mosquitos, mosquito);
    }
}

TEST_F(DrawItems, FrameCountersOffTheirRangeDrawWithNoTextureAndReadNothingPastTheTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        bool mosquito;
        float frame;
        uint8_t animScale;
        int slot;
        // What the pixel shows, which differs from the slot when that is SLOT_COUNT: the quad is
        // still drawn, but opaque white.
        int shown;
    };
    // The mosquito's pictures start at slot 24, and the counter times animScale is added with its
    // fraction dropped. So 2.5 asks for 26, past the table, while -1.5 asks for 23, a real slot
    // that is shown as it is. A scale of 0 gives the first picture even for an infinite counter.
    const Case cases[] = {
        {"a mosquito on frame 2.5 would need slot 26", true, 2.5f, 1, SLOT_COUNT, kUntextured},
        {"a mosquito on frame -1.5 would need slot 23", true, -1.5f, 1, SLOT_SPRAY_GAUGE, SLOT_SPRAY_GAUGE},
        {"a mosquito on frame -30 would need slot -6", true, -30.0f, 1, SLOT_COUNT, kUntextured},
        {"a mosquito on a huge frame", true, 1e30f, 1, SLOT_COUNT, kUntextured},
        {"a mosquito on a NaN frame", true, nan, 1, SLOT_COUNT, kUntextured},
        {"a mosquito with scale 0 shows its first frame whatever the counter", true, inf, 0,
         SLOT_MOSQUITO_SPREAD, SLOT_MOSQUITO_SPREAD},
        {"a mosquito with scale 255 on frame 1", true, 1.0f, 255, SLOT_COUNT, kUntextured},
        {"an agent walking on frame 26", false, 26.0f, 1, SLOT_COUNT, kUntextured},
        {"an agent walking on frame -1", false, -1.0f, 1, SLOT_COUNT, kUntextured},
        {"an agent walking on an infinite frame", false, -inf, 1, SLOT_COUNT, kUntextured},
    };
    // Needed for the agent cases, along with moving: a paused agent shows its standing picture
    // whatever the counter, and a bad frame would go unnoticed.
    game.playingShown = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        if (c.mosquito) {
            Mosquito* mosquito = AddMosquitoAt(0.0f, 0.0f, c.frame);
            // Set after creation, as AddMosquitoAt takes no scale.
            mosquito->animScale = c.animScale;
            EXPECT_EQ(MosquitoSlot(*mosquito), c.slot);
            DrawMosquito(*mosquito);
            RemoveMosquito(game.mosquitos, mosquito);
        } else {
            Agente* agente = FirstAgente();
            agente->x = 0.0f;
            agente->y = 0.0f;
            agente->moving = 1;
            agente->frame = c.frame;
            EXPECT_EQ(AgenteSlot(*agente), c.slot);
            DrawAgentes();
        }
        EXPECT_EQ(SlotAt(0.0, 0.0), c.shown);
    }
}

TEST_F(DrawItems, AnOverlaySlotOffTheTableOrASprayWithNoAgentDrawsSafely) {
    struct Case {
        const char* what;
        int slot;
        int shown;
    };
    // Covers both ends just outside the table and a value far beyond it. The valid slot at the end
    // shows that the white comes from the slot and not from the overlay itself.
    const Case cases[] = {
        {"one past the table", SLOT_COUNT, kUntextured},
        {"a negative slot", -1, kUntextured},
        {"a slot far off", 1 << 30, kUntextured},
        {"the victory slot itself", SLOT_VICTORY, SLOT_VICTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        DrawOverlay(c.slot);
        EXPECT_EQ(SlotAt(0.0, 0.0), c.shown);
    }
    // Spraying is on and the charge is full, so the missing agent is the only reason for there
    // being no cloud.
    game.spraying = 1;
    Clear();
    ShowSprayGauge(kWindowDrawing, 100.0f, nullptr, kGameRules.sprayReach);
    // A missing agent does not end the spray; only a charge below 0 does.
    EXPECT_EQ(game.spraying, 1);
    EXPECT_EQ(SlotAt(1.9, 1.0), SLOT_SPRAY_GAUGE) << "the gauge is still drawn";
    EXPECT_EQ(SlotAt(0.0, 0.0), kCleared) << "with no agent there is no cloud to place";
}

// The highest world y at x where the gauge's colour shows, scanning the window's rows; -10 when none does.
double GaugeTop(double x, int slot) {
    int wx = 0;
    int wy = 0;
    // Only the column is used; the row that comes back is ignored because the whole height is
    // scanned.
    WorldToWindow(x, 0.0, 0.0, &wx, &wy);
    // The 640 rows match the window size the fixture passes to Reshape.
    std::vector<Rgb> column = ReadWindow(wx, 0, 1, 640);
    int topRow = -1;
    // Runs from the bottom up and keeps overwriting, so the last match is the highest one. A gap
    // lower in the bar is not noticed here.
    for (int row = 0; row < 640; row++) {
        if (SlotOfColour(column[row]) == slot) {
            topRow = row;
        }
    }
    if (topRow < 0) {
        return -10.0;
    }
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The plane z = 0 sits at the depth the world origin projects to
    GLdouble ox = 0, oy = 0, oz = 0;
    // Unprojecting needs a window depth as well as a pixel, and with perspective a wrong depth
    // would scale the resulting height.
    gluProject(0, 0, 0, modelview, projection, viewport, &ox, &oy, &oz);
    GLdouble worldX = 0, worldY = 0, worldZ = 0;
    // Half a pixel across aims at the column's centre; a whole pixel up gives the upper edge of
    // the top row, which is where the bar ends.
    gluUnProject(wx + 0.5, topRow + 1.0, oz, modelview, projection, viewport, &worldX, &worldY, &worldZ);
    return worldY;
}

TEST_F(DrawItems, LifeBarRisesToLifeOverFiftyAndABelowZeroLifeEndsTheGame) {
    struct Case {
        const char* what;
        float life;
        double top;  // World y the bar reaches; it always stands on 0
        uint8_t gameOver;
    };
    // The value GaugeTop returns when it finds no bar, so a missing bar goes through the same
    // comparison as the others.
    const double kNone = -10.0;
    // The top is life / 50, so 25 gives 0.5 and 100 gives 2. Exactly 0 is a bar without height,
    // which covers no pixel but does not end the game; only a value below 0 does.
    const Case cases[] = {
        {"a full life reaches the top of the field", 100.0f, 2.0, 0},
        {"half a life reaches halfway", 50.0f, 1.0, 0},
        {"a quarter reaches a quarter", 25.0f, 0.5, 0},
        {"a life of exactly 0 draws nothing and plays on", 0.0f, kNone, 0},
        {"a life below 0 draws nothing and ends the game", -0.5f, kNone, 1},
    };
    // 4 / 640 = 0.00625, so the tolerance of two pixels is 0.0125 world units, far less than the
    // 0.5 between neighbouring cases.
    const double kPixel = 4.0 / 640;  // World units per pixel, about
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that a 1 afterwards can only come from this call.
        game.gameOver = 0;
        Clear();
        ShowLifeGauge(kWindowDrawing, c.life);
        EXPECT_EQ(game.gameOver, c.gameOver);
        // x 1.99 lies inside the bar, which spans 1.98 to 2.02.
        double top = GaugeTop(1.99, SLOT_LIFE_GAUGE);
        EXPECT_NEAR(top, c.top, 2 * kPixel);
        // Cases without a bar have a top of -10 and skip the checks of its foot and width.
        if (c.top > 0) {
            EXPECT_EQ(SlotAt(1.99, 2 * kPixel), SLOT_LIFE_GAUGE) << "the bar stands on world y 0";
            EXPECT_EQ(SlotAt(1.99, -2 * kPixel), kCleared) << "and not below it";
            EXPECT_EQ(SlotAt(2.015, c.top / 2), SLOT_LIFE_GAUGE) << "it is 0.04 wide about x 2";
            EXPECT_EQ(SlotAt(1.975, c.top / 2), kCleared);
        }
    }
}

// One frame must both notice the negative life and show its picture, so the check on life has to
// come before the end picture is chosen. The life itself is not clamped to 0.
TEST_F(DrawItems, ALifeBelowZeroInTheFrameEndsItWithTheGameOverPictureAndKeepsTheStoredLife) {
    FirstAgente()->life = -0.5f;
    Clear();
    PlayFrame(kWindowDrawing, kGameRules);
    EXPECT_EQ(game.gameOver, 1);
    EXPECT_FLOAT_EQ(FirstAgente()->life, -0.5f);
    EXPECT_EQ(SlotAt(0.0, 0.0), SLOT_GAME_OVER);
}

TEST_F(DrawItems, SprayBarBelowZeroEndsTheSprayBeforeItsCloudIsDrawn) {
    struct Case {
        const char* what;
        float spray;
        // The flag is compared after the call because drawing the gauge can itself end the spray.
        uint8_t sprayingBefore, sprayingAfter;
        double top;
        int atAgente;  // What shows at the agent's place, just off its sprite
    };
    const double kNone = -10.0;
    // A charge of 60 reaches 60 / 50 = 1.2. At exactly 0 there is no bar, yet the spray goes on
    // and the cloud is drawn; at -3 the flag is cleared first, so even this call shows no cloud.
    const Case cases[] = {
        {"a charge of -3 draws no bar, ends the spray and no cloud", -3.0f, 1, 0, kNone, kCleared},
        {"a charge of 0 draws no bar and keeps spraying", 0.0f, 1, 1, kNone, SLOT_SPRAY_CLOUD},
        {"a full charge reaches the top, with the cloud", 100.0f, 1, 1, 2.0, SLOT_SPRAY_CLOUD},
        {"not spraying, a full charge draws no cloud", 100.0f, 0, 0, 2.0, kCleared},
        {"a charge of 60 reaches 1.2", 60.0f, 1, 1, 1.2, SLOT_SPRAY_CLOUD},
    };
    const double kPixel = 4.0 / 640;
    Agente* agente = FirstAgente();
    agente->x = 0.5f;
    agente->y = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.spraying = c.sprayingBefore;
        Clear();
        ShowSprayGauge(kWindowDrawing, c.spray, agente, kGameRules.sprayReach);
        EXPECT_EQ(game.spraying, c.sprayingAfter);
        EXPECT_NEAR(GaugeTop(1.9, SLOT_SPRAY_GAUGE), c.top, 2 * kPixel);
        // The cloud is 0.4 wide around the agent
        EXPECT_EQ(SlotAt(0.5 + 0.15, 0.5 - 0.15), c.atAgente);
        // 0.25 from the centre is beyond the half width of 0.2. This holds because goalSpin is 0
        // here; a turned cloud would reach up to about 0.28 with its corners.
        EXPECT_EQ(SlotAt(0.5 + 0.25, 0.5), kCleared);
    }
}

// The same rule seen through a whole frame: the flag goes off, but the negative charge stays as it
// was. The point read lies outside the agent's picture, which reaches 0.06 by 0.1 from its centre,
// so only a cloud could cover the field there.
TEST_F(DrawItems, ASprayChargeBelowZeroInTheFrameLeavesTheStoredChargeAndShowsNoCloud) {
    Agente* agente = FirstAgente();
    agente->spray = -3.0f;
    agente->x = 0.5f;
    agente->y = 0.5f;
    game.spraying = 1;
    Clear();
    PlayFrame(kWindowDrawing, kGameRules);
    EXPECT_EQ(game.spraying, 0);
    EXPECT_FLOAT_EQ(agente->spray, -3.0f);
    EXPECT_EQ(SlotAt(0.5 + 0.15, 0.5 - 0.15), SLOT_FIELD_PAUSED) << "the paused field, with no cloud over it";
}

TEST_F(DrawItems, EachItemShowsItsPictureAtItsPlace) {
    struct Case {
        const char* what;
        double x, y;
        int slot;
    };
    AddPocaAt(1.0f, -1.0f);
    AddPocaAt(-1.2f, 0.3f);
    game.goalX = 0.8f;
    game.goalY = 0.8f;
    Agente* agente = FirstAgente();
    agente->x = -0.4f;
    agente->y = -0.6f;
    AddMosquitoAt(1.2f, 1.4f, 0.0f);
    // Points are taken off centre, some close to a corner, so the size is checked along with the
    // place. The two areas touch: -1.87 + 0.2 and -1.47 - 0.2 both give -1.67, and points 0.01 to
    // either side must show different pictures.
    const Case cases[] = {
        {"the first puddle", 1.0, -1.0, SLOT_POCA},
        {"the second puddle", -1.2, 0.3, SLOT_POCA},
        {"the hospital area", -1.87 + 0.15, -1.87 + 0.15, SLOT_HOSPITAL},
        {"the ammunition area", -1.47 + 0.15, -1.87 + 0.15, SLOT_MUNICAO},
        {"the gap between the areas' centres is theirs, hospital first", -1.67 - 0.01, -1.87, SLOT_HOSPITAL},
        {"and ammunition after", -1.67 + 0.01, -1.87, SLOT_MUNICAO},
        {"the goal marker", 0.8 + 0.08, 0.8 - 0.08, SLOT_GOAL},
        {"the agent", -0.4 + 0.05, -0.6 + 0.09, SLOT_AGENTE_STANDING},
        {"the mosquito", 1.2 - 0.05, 1.4 - 0.09, SLOT_MOSQUITO_SPREAD},
        {"the field elsewhere", 0.0, 1.5, SLOT_FIELD_PAUSED},
    };
    Clear();
    // All items come from this one frame, so it also shows that none is hidden by another at the
    // points read.
    PlayFrame(kWindowDrawing, kGameRules);
    for (const Case& c : cases) {
        EXPECT_EQ(SlotAt(c.x, c.y), c.slot) << c.what;
    }
}

TEST_F(DrawItems, LaterItemsCoverEarlierOnesInTheFramesOrder) {
    // Everything piled on one point: the last layer drawn there is the one seen
    struct Case {
        const char* what;
        bool poca, goal, agente, mosquito, spray;
        int seen;
    };
    // Each row adds one layer to the pile of the row before, so a changed colour can only come
    // from the new layer.
    const Case cases[] = {
        {"a puddle covers the field", true, false, false, false, false, SLOT_POCA},
        {"the goal marker covers a puddle", true, true, false, false, false, 18},
        {"the agent covers the goal marker", true, true, true, false, false, SLOT_AGENTE_STANDING},
        {"a mosquito covers the agent", true, true, true, true, false, SLOT_MOSQUITO_SPREAD},
        {"the spray cloud covers a mosquito", true, true, true, true, true, SLOT_SPRAY_CLOUD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puddles and mosquitoes from the previous case would stay in the pile, so both lists are
        // rebuilt.
        ListClear(game.pocas, RemovePoca);
        ListClear(game.mosquitos, RemoveMosquito);
        if (c.poca) {
            AddPocaAt(0.3f, 0.3f);
        }
        // The goal and the agent are drawn in each frame and cannot be left out, so when not
        // wanted they are moved well away from the pile.
        game.goalX = c.goal ? 0.3f : -1.5f;
        game.goalY = c.goal ? 0.3f : 1.5f;
        FirstAgente()->x = c.agente ? 0.3f : -1.5f;
        FirstAgente()->y = c.agente ? 0.3f : -1.0f;
        if (c.mosquito) {
            AddMosquitoAt(0.3f, 0.3f, 0.0f);
        }
        // The cloud is centred on the agent, so it joins the pile only because the agent is there
        // in that case too.
        game.spraying = c.spray ? 1 : 0;
        Clear();
        PlayFrame(kWindowDrawing, kGameRules);
        // A point 0.01 off the centre lies inside even the smallest item here, whose half width is
        // 0.06.
        EXPECT_EQ(SlotAt(0.31, 0.31), c.seen);
    }
}

TEST_F(DrawItems, EndPicturesCoverTheGaugesAndTheCloudAndGameOverWinsOverVictory) {
    struct Case {
        const char* what;
        uint8_t gameOver, victory;
        int seen;
    };
    const Case cases[] = {
        {"game over", 1, 0, SLOT_GAME_OVER},
        {"victory", 0, 1, SLOT_VICTORY},
        {"both: game over wins", 1, 1, SLOT_GAME_OVER},
    };
    Agente* agente = FirstAgente();
    // With the agent at the origin, its cloud lies under the point (0.15, 0.15), so the end
    // picture has something to cover there.
    agente->x = 0.0f;
    agente->y = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.gameOver = c.gameOver;
        game.victory = c.victory;
        // Set again for each case, so every frame starts with a cloud to draw.
        game.spraying = 1;
        game.playingShown = 1;
        Clear();
        PlayFrame(kWindowDrawing, kGameRules);
        EXPECT_EQ(SlotAt(0.15, 0.15), c.seen) << "over the spray cloud";
        EXPECT_EQ(SlotAt(1.9, 1.0), c.seen) << "over the spray gauge";
        EXPECT_EQ(SlotAt(1.99, 1.0), c.seen) << "over the half of the life gauge inside the field";
        // The end picture stops at 2 while the gauge goes on to 2.02, so x 2.015 still shows the
        // bar.
        EXPECT_EQ(SlotAt(2.015, 1.0), SLOT_LIFE_GAUGE) << "the other half of the life gauge sticks out";
        EXPECT_EQ(SlotAt(-1.99, 1.99), c.seen) << "to the field's corner";
        EXPECT_EQ(SlotAt(-2.03, 1.0), SLOT_FIELD_PLAYING) << "beyond the field the background shows";
        EXPECT_EQ(game.playingShown, 1) << "a frame with an end picture keeps the mode shown";
    }
}

TEST_F(DrawItems, EmptyListsDrawNothingOfThemButTheRestOfTheFrameIsDrawn) {
    FirstAgente()->x = 0.5f;
    FirstAgente()->y = 0.5f;
    Clear();
    PlayFrame(kWindowDrawing, kGameRules);
    // Without puddles or mosquitoes every pixel shows one of the items always drawn
    const int always[] = {SLOT_FIELD_PAUSED,    SLOT_HOSPITAL,   SLOT_MUNICAO,    SLOT_GOAL,
                          SLOT_AGENTE_STANDING, SLOT_LIFE_GAUGE, SLOT_SPRAY_GAUGE};
    // One flag per slot, filled from the whole window and then compared in both directions: listed
    // pictures must appear somewhere, and no other may.
    bool seen[SLOT_COUNT] = {};
    std::vector<Rgb> window = ReadWindow(0, 0, 640, 640);
    for (int i = 0; i < 640 * 640; i++) {
        int slot = SlotOfColour(window[i]);
        // Rejects the negative markers, so a single black, white or blended pixel stops the test
        // and is named by its column and row.
        ASSERT_GE(slot, 0) << "pixel " << i % 640 << ", " << i / 640;
        seen[slot] = true;
    }
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        bool expected = false;
        for (int a : always) {
            expected = expected || a == slot;
        }
        EXPECT_EQ(seen[slot], expected) << "slot " << slot;
    }
}

// A frame draws the field from playingShown and takes over the new mode only afterwards, so a
// change of mode is seen one frame late.
TEST_F(DrawItems, ThePlayingFieldShowsOneFrameAfterEnter) {
    game.mode = MODE_PLAYING;
    Clear();
    PlayFrame(kWindowDrawing, kGameRules);
    EXPECT_EQ(SlotAt(0.0, 1.5), SLOT_FIELD_PAUSED) << "the first frame still draws the paused field";
    EXPECT_EQ(game.playingShown, 1);
    // Without this, the second check could be reading the first frame's pixels.
    Clear();
    PlayFrame(kWindowDrawing, kGameRules);
    EXPECT_EQ(SlotAt(0.0, 1.5), SLOT_FIELD_PLAYING) << "the next one the playing field";
}

}  // namespace
