// lab_gl_test.cpp -- the annotations in a real GL context (Mesa under Xvfb): over the game's own frame,
// with the game's pictures, each state's ring colour shows around a mosquito of that state and nowhere
// else among them; with every switch off the frame is exactly the game's; with other rules the radius
// drawn and the attack told are those rules'.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/window.h"
#include "behaviour/commands.h"
#include "gfx/draw.h"
#include "gfx/textures.h"
#include "study/session.h"
#include "lab/annotations.h"
#include "world/game_state.h"

namespace {

struct Pixel {
    int r, g, b;
};

// The window pixel, from the top-left, at which the game's camera shows world point (x, y) on the field
void WorldToPixel(float x, float y, int* px, int* py) {
    double halfView = 5.0 * std::tan(22.5 * M_PI / 180.0);
    *px = static_cast<int>(std::floor((x / halfView + 1.0) * 320.0));
    *py = static_cast<int>(std::floor((1.0 - y / halfView) * 320.0));
}

std::vector<unsigned char> ReadFrame() {
    std::vector<unsigned char> rgb(kWindowSide * kWindowSide * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowSide, kWindowSide, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

Pixel At(const std::vector<unsigned char>& rgb, int px, int py) {
    size_t i = (static_cast<size_t>(kWindowSide - 1 - py) * kWindowSide + static_cast<size_t>(px)) * 3;
    return Pixel{rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool Shows(Pixel p, Colour c) {
    return std::abs(p.r - static_cast<int>(std::lround(c.r * 255))) <= 3 &&
           std::abs(p.g - static_cast<int>(std::lround(c.g * 255))) <= 3 &&
           std::abs(p.b - static_cast<int>(std::lround(c.b * 255))) <= 3;
}

// Points on the middle of a mosquito's ring, all the way round
int RingPointsShowing(const std::vector<unsigned char>& rgb, float x, float y, Colour c) {
    int n = 0;
    for (int i = 0; i < 16; i++) {
        float a = 6.2831853f * static_cast<float>(i) / 16.0f;
        float r = (kRingInner + kRingOuter) / 2.0f;
        int px = 0;
        int py = 0;
        WorldToPixel(x + r * std::cos(a), y + r * std::sin(a), &px, &py);
        n += Shows(At(rgb, px, py), c) ? 1 : 0;
    }
    return n;
}

// The game's frame, paused, so drawing it changes nothing; then the annotations over it
std::vector<unsigned char> DrawFrame(const AnnotationSwitches& on) {
    Reshape(kWindowSide, kWindowSide);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PlayLabFrame(kWindowDrawing);
    DrawAnnotations(on, -1, kGameRules);
    glFinish();
    return ReadFrame();
}

struct Placed {
    int16_t state;
    float x, y;
};

// One mosquito of each state, far from each other, the agent and the areas; the others off the field
void PlaceMosquitos(const Placed* placed, int n) {
    int i = 0;
    for (Mosquito* m = game.mosquitos->first; m != nullptr; m = m->next, i++) {
        m->state = i < n ? placed[i].state : static_cast<int16_t>(MOSQUITO_WANDER);
        m->x = i < n ? placed[i].x : 50.0f;
        m->y = i < n ? placed[i].y : 50.0f;
        m->targetX = m->x;
        m->targetY = m->y;
    }
}

// One mosquito of each state, far from each other, the agent and the areas
constexpr Placed kOneOfEachState[4] = {
    {MOSQUITO_WANDER, -1.2f, 1.2f},
    {MOSQUITO_ATTACK, 1.2f, 1.2f},
    {MOSQUITO_FLEE, -1.0f, -0.6f},
    {MOSQUITO_LAY, 1.0f, -0.8f},
};

// One switch on, every other off
AnnotationSwitches Only(bool AnnotationSwitches::*on) {
    AnnotationSwitches only = kNoAnnotations;
    only.*on = true;
    return only;
}

TEST(LabAnnotations, EachStatesRingColourShowsAtAMosquitoOfThatState) {
    StartLab(1);
    const Placed(&placed)[4] = kOneOfEachState;
    PlaceMosquitos(placed, 4);
    const AnnotationSwitches ringsOnly = Only(&AnnotationSwitches::rings);
    std::vector<unsigned char> frame = DrawFrame(ringsOnly);
    for (const Placed& p : placed) {
        for (int s = 0; s < kStates; s++) {
            int showing = RingPointsShowing(frame, p.x, p.y, kStateColours[s]);
            if (s == p.state - 1) {
                EXPECT_GE(showing, 14)
                    << StateName(p.state) << "'s ring is not " << StateName(p.state) << "'s colour";
            } else {
                EXPECT_EQ(showing, 0) << StateName(static_cast<int16_t>(s + 1))
                                      << "'s colour at a mosquito that " << StateName(p.state) << "s";
            }
        }
    }
    // A mosquito changes state: its ring follows
    game.mosquitos->first->state = MOSQUITO_FLEE;
    frame = DrawFrame(ringsOnly);
    EXPECT_GE(RingPointsShowing(frame, placed[0].x, placed[0].y, kStateColours[MOSQUITO_FLEE - 1]), 14);
    EXPECT_EQ(RingPointsShowing(frame, placed[0].x, placed[0].y, kStateColours[MOSQUITO_WANDER - 1]), 0);
}

// Without its colour, a mosquito's state still shows: each state's label is a shape of its own, and a
// mosquito's label changes with its state
TEST(LabAnnotations, EachStateShowsAsALetterOfItsOwn) {
    StartLab(1);
    const Placed(&placed)[4] = kOneOfEachState;
    PlaceMosquitos(placed, 4);
    const AnnotationSwitches lettersOnly = Only(&AnnotationSwitches::letters);
    std::vector<unsigned char> plain = DrawFrame(kNoAnnotations);
    std::vector<unsigned char> lettered = DrawFrame(lettersOnly);
    // The pixels the label made white, in a box above and to the right of the ring
    auto mask = [&](const std::vector<unsigned char>& frame, const Placed& p) {
        std::vector<bool> white;
        int px = 0;
        int py = 0;
        WorldToPixel(p.x + kLabelCorner, p.y + kLabelCorner, &px, &py);
        for (int dy = -14; dy <= 2; dy++) {
            for (int dx = -2; dx <= 10; dx++) {
                Pixel c = At(frame, px + dx, py + dy);
                Pixel was = At(plain, px + dx, py + dy);
                white.push_back(c.r > 230 && c.g > 230 && c.b > 230 && (c.r != was.r || c.g != was.g));
            }
        }
        return white;
    };
    std::vector<std::vector<bool>> masks;
    for (const Placed& p : placed) {
        masks.push_back(mask(lettered, p));
        EXPECT_GE(std::count(masks.back().begin(), masks.back().end(), true), 6) << StateName(p.state);
    }
    for (size_t a = 0; a < masks.size(); a++) {
        for (size_t b = a + 1; b < masks.size(); b++) {
            EXPECT_NE(masks[a], masks[b])
                << StateName(placed[a].state) << " and " << StateName(placed[b].state)
                << " look the same without their colours";
        }
    }
    game.mosquitos->first->state = MOSQUITO_LAY;
    EXPECT_EQ(mask(DrawFrame(lettersOnly), placed[0]), masks[3]) << "the label did not follow the state";
}

TEST(LabAnnotations, EverySwitchOffLeavesTheGamesFrame) {
    StartLab(2);
    AnnotationSwitches off = kNoAnnotations;
    Reshape(kWindowSide, kWindowSide);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PlayFrame(kWindowDrawing, kGameRules);
    glFinish();
    std::vector<unsigned char> plain = ReadFrame();
    EXPECT_EQ(DrawFrame(off), plain);
    // And with them on, the frame is not the game's alone
    EXPECT_NE(DrawFrame(AnnotationSwitches{}), plain);
}

// Handed rules with a wider detection radius, the lab draws that radius around the agent, not the game's,
// and a mosquito between the two attacks with the distance the machine measured and the wider radius told
TEST(LabAnnotations, ARecordWithAnotherDetectionRadiusIsDrawnAndTold) {
    Rules wide = kGameRules;
    wide.detection = 2.0f * kGameRules.detection;
    lab.rules = &wide;
    StartLab(1);
    ApplyLabInput(KeyInput(KEY_ENTER));
    const Agente& agente = *game.agentes->first;
    float between = (kGameRules.detection + wide.detection) / 2.0f;
    const Placed placed[] = {{MOSQUITO_WANDER, agente.x + between, agente.y}};
    PlaceMosquitos(placed, 1);
    game.mosquitos->first->targetX = 1.9f;
    float distance = Vec2Length(Vec2FromTo(NewVec2(agente.x, agente.y), NewVec2(placed[0].x, placed[0].y)));
    int64_t logged = observer.logged;
    PlayLabFrame(kNoDrawing);

    const LabEvent* attack = nullptr;
    for (int64_t i = logged; i < observer.logged; i++) {
        if (LoggedEvent(i)->kind == EVENT_STATE) {
            attack = LoggedEvent(i);
        }
    }
    ASSERT_NE(attack, nullptr) << "no mosquito attacked within the wider radius";
    EXPECT_EQ(attack->row, ROW_WANDER_SEES_AGENT);
    EXPECT_EQ(attack->to, MOSQUITO_ATTACK);
    EXPECT_EQ(attack->value, distance);
    EXPECT_GT(attack->value, kGameRules.detection);
    char text[200];
    EventText(*attack, *lab.rules, text, sizeof text);
    char radius[32];
    FormatRuleValue(*FindRule("detection"), wide, radius, sizeof radius);
    EXPECT_NE(std::string(text).find(radius), std::string::npos) << text;

    // The world as it stands, bare and with the radii: on the wider circle the attack's colour is laid over
    // the field; on the game's, nothing is
    auto draw = [](bool radii) {
        Reshape(kWindowSide, kWindowSide);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawWorld(kWindowDrawing, *lab.rules);
        if (radii) {
            DrawAnnotations(AnnotationSwitches{false, false, false, true, false, false}, -1, *lab.rules);
        }
        glFinish();
        return ReadFrame();
    };
    std::vector<unsigned char> bare = draw(false);
    std::vector<unsigned char> drawn = draw(true);
    const Colour red = kStateColours[MOSQUITO_ATTACK - 1];
    int onWide = 0;
    int onGames = 0;
    for (int i = 0; i < 16; i++) {
        float a = 6.2831853f * static_cast<float>(i) / 16.0f;
        for (float r : {wide.detection, kGameRules.detection}) {
            int px = 0;
            int py = 0;
            WorldToPixel(agente.x + 0.98f * r * std::cos(a), agente.y + 0.98f * r * std::sin(a), &px, &py);
            Pixel under = At(bare, px, py);
            // The circle is drawn at 0.9 alpha over what lies beneath
            Colour blended = {0.9f * red.r + 0.1f * under.r / 255.0f, 0.9f * red.g + 0.1f * under.g / 255.0f,
                              0.9f * red.b + 0.1f * under.b / 255.0f};
            bool shows = Shows(At(drawn, px, py), blended);
            (r == wide.detection ? onWide : onGames) += shows ? 1 : 0;
        }
    }
    EXPECT_GE(onWide, 14) << "the wider detection radius is not drawn";
    EXPECT_EQ(onGames, 0) << "the game's detection radius is drawn, not the one in use";
    lab.rules = &kGameRules;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The game's pictures, read from the project root as the game reads them
    if (chdir(TAVREL_SOURCE_DIR) != 0) {
        return 1;
    }
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo lab tests");
    InitGame();
    return RUN_ALL_TESTS();
}
