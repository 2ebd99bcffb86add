// draw_geometry_test.cpp -- the quads the drawing sends, caught through GL's feedback mode and turned back
// into world corners with their texture coordinates; which way round the pictures land, read from quartered
// pictures; and the matrix every operation must leave as it found it.
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "behaviour/frame_script.h"
#include "behaviour/gauges.h"
#include "gfx/draw.h"
#include "tests/gl/draw_fixture.h"

namespace {

// Checks the drawing in two ways. Feedback runs a drawing call in GL's feedback mode, where
// nothing is rasterised, and turns what was sent into world-space triangles; ExpectQuads then
// compares these with the corners that a WantedQuad works out by itself. The orientation tests do
// rasterise, from quartered pictures, and compare the pixel in the middle of each quarter with the
// colour that belongs there. Both ways rest on the global game state and the GL camera set up by
// the fixture, so what one case's draw function changes can reach the cases after it.
struct Corner {
    double x, y, z;  // World units
    double s, t;     // Texture coordinates
};

// One quad as the drawing should send it: corners around a place, turned, and a texture extent.
struct WantedQuad {
    double cx, cy, angle;  // Place and turn, degrees
    // The edges are offsets from (cx, cy) before the turn, so they need not be symmetric; z is a
    // world height that the turn leaves alone.
    double left, bottom, right, top, z;
    // Texture coordinate at the right and top edges, the left and bottom ones being 0: 1 shows the
    // picture once, 10 repeats it ten times.
    double extent;

    // Turns each offset about the place and then moves it there, going counter-clockwise from the
    // bottom left. For the agent at (0.3, 0.2) turned 45 degrees, the offset (-0.06, -0.1) becomes
    // about (0.028, -0.113), which puts that corner near (0.328, 0.087).
    std::array<Corner, 4> Corners() const {
        const double a = angle * M_PI / 180.0;
        auto at = [&](double x, double y, double s, double t) {
            return Corner{cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a), z,
                          s, t};
        };
        return {at(left, bottom, 0, 0), at(right, bottom, extent, 0), at(right, top, extent, extent),
                at(left, top, 0, extent)};
    }
};

// For items whose place is their middle. The gauges build a WantedQuad directly instead, because
// their top edge moves while the bottom stays on world y 0.
WantedQuad Centred(double cx, double cy, double angle, double halfWidth, double halfHeight, double z,
                   double extent) {
    return WantedQuad{cx, cy, angle, -halfWidth, -halfHeight, halfWidth, halfHeight, z, extent};
}

// A drawn triangle: its corners in world units and whether it turns counter-clockwise on screen.
struct Triangle {
    std::array<Corner, 3> corners;
    // Worked out from window positions rather than world ones, since winding is decided on screen.
    bool counterClockwise;
};

// The triangles `draw` sends, seen through a wide orthographic camera so that nothing is clipped (the
// background reaches past the game's view) and mapped back to world units with the game's own modelview.
std::vector<Triangle> Feedback(const std::function<void()>& draw) {
    // Each triangle takes 35 floats, so there is room for about 468 of them in one call.
    static GLfloat buffer[1 << 14];
    glMatrixMode(GL_PROJECTION);
    // The game's projection is pushed so that the wide camera lasts only for this capture; tests
    // that read pixels need the original back.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-5, 5, -5, 5, 0, 20);
    glMatrixMode(GL_MODELVIEW);
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
    // Read before draw() runs, so this modelview holds the camera without any item's own move and
    // turn. Unprojecting through it therefore gives corners with the item's place and heading
    // still in them.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);

    // The buffer has to be named before feedback mode is entered; GL rejects this call once the
    // mode is on.
    glFeedbackBuffer(sizeof buffer / sizeof buffer[0], GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer overflowed. A negative count skips the loop below, and the empty result then fails
    // the size check in ExpectQuads.
    int count = glRenderMode(GL_RENDER);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Modelview goes back to being the current matrix mode, which the next drawing call and the
    // matrix test rely on.
    glMatrixMode(GL_MODELVIEW);

    std::vector<Triangle> triangles;
    constexpr int kVertexFloats = 3 + 4 + 4;  // Window x y z, colour, texture s t r q
    // The step is made at the end of the body, because a record's length is known only once its
    // header has been accepted.
    for (int i = 0; i < count;) {
        // A record starts with its token and its corner count. Clipping could add corners and
        // other primitives have other tokens; the fixed stride below would misread either, so
        // parsing stops there with a failure.
        if (buffer[i] != GL_POLYGON_TOKEN || buffer[i + 1] != 3) {
            ADD_FAILURE() << "feedback token " << buffer[i] << " with " << buffer[i + 1] << " corners";
            break;
        }
        Triangle triangle{};
        double window[3][2];
        for (int v = 0; v < 3; v++) {
            // Skips the token and the count. Within a corner, 0 to 2 are the window position, 3 to
            // 6 the colour, and 7 and 8 are s and t.
            const GLfloat* f = &buffer[i + 2 + v * kVertexFloats];
            Corner& c = triangle.corners[v];
            gluUnProject(f[0], f[1], f[2], modelview, projection, viewport, &c.x, &c.y, &c.z);
            c.s = f[7];
            c.t = f[8];
            window[v][0] = f[0];
            window[v][1] = f[1];
        }
        // Twice the signed area of the triangle. Window y grows upwards, so corners (0, 0), (1,
        // 0), (0, 1) give 1 * 1 - 0 * 0 = 1, and a positive value means counter-clockwise.
        double area = (window[1][0] - window[0][0]) * (window[2][1] - window[0][1]) -
                      (window[2][0] - window[0][0]) * (window[1][1] - window[0][1]);
        triangle.counterClockwise = area > 0;
        triangles.push_back(triangle);
        // Two header floats and three corners of 11 make 35.
        i += 2 + 3 * kVertexFloats;
    }
    return triangles;
}

// Positions get the wider tolerance because they went through float window coordinates and back.
// Texture coordinates are only passed along, and 1e-5 easily tells an extent of 0.99 from 1.
bool Same(const Corner& a, const Corner& b) {
    constexpr double kTolerance = 1e-3;
    return std::fabs(a.x - b.x) < kTolerance && std::fabs(a.y - b.y) < kTolerance &&
           std::fabs(a.z - b.z) < kTolerance && std::fabs(a.s - b.s) < 1e-5 && std::fabs(a.t - b.t) < 1e-5;
}

// Every quad arrives as two triangles; both must lie on the quad's corners, and the four corners, each with
// its own texture coordinate, must all be there.
void ExpectQuads(const std::vector<Triangle>& drawn, const std::vector<WantedQuad>& wanted) {
    // Stops here on a wrong count, as the loop below indexes two triangles for each wanted quad.
    // It also relies on quads arriving in the order wanted, so a changed drawing order fails too.
    ASSERT_EQ(drawn.size(), 2 * wanted.size()) << "two triangles per quad";
    for (size_t q = 0; q < wanted.size(); q++) {
        SCOPED_TRACE(testing::Message() << "quad " << q);
        std::array<Corner, 4> corners = wanted[q].Corners();
        // Shared by both halves: each triangle has three of the four corners, so only together can
        // they fill it. The same half sent twice would leave one corner unfound.
        bool found[4] = {};
        for (size_t half = 0; half < 2; half++) {
            const Triangle& triangle = drawn[2 * q + half];
            EXPECT_TRUE(triangle.counterClockwise) << "corners are sent counter-clockwise";
            for (const Corner& c : triangle.corners) {
                bool onQuad = false;
                for (int k = 0; k < 4; k++) {
                    if (Same(c, corners[k])) {
                        found[k] = true;
                        onQuad = true;
                    }
                }
                EXPECT_TRUE(onQuad) << "a corner at " << c.x << ", " << c.y << ", " << c.z << " with texture "
                                    << c.s << ", " << c.t;
            }
        }
        for (int k = 0; k < 4; k++) {
            EXPECT_TRUE(found[k]) << "corner " << k << " at " << corners[k].x << ", " << corners[k].y
                                  << " with texture " << corners[k].s << ", " << corners[k].t;
        }
    }
}

using DrawGeometry = DrawTest;

// Gives each item a different place and turn, so a quad drawn with another item's values cannot
// match by chance.
TEST_F(DrawGeometry, EachOperationSendsTheQuadsOfItsItems) {
    AddPocaAt(0.7f, -0.3f);
    AddPocaAt(-1.1f, 1.6f);
    Agente* agente = FirstAgente();
    agente->x = 0.3f;
    agente->y = 0.2f;
    agente->angle = 45.0f;
    // A second agent, added after the first, shows that the whole list is drawn and in which
    // order.
    AddAgente(game.agentes, NewAgente(-0.5f, -1.5f, -120.0f, 1.0f, 0.0f, 0.0f, kGameRules.fullGauge));
    Mosquito* mosquito = AddMosquitoAt(1.25f, -0.75f, 1.0f);
    mosquito->angle = -90.0f;
    game.goalX = 0.5f;
    game.goalY = -0.25f;
    game.goalSpin = 20.0f;

    struct Case {
        const char* what;
        std::function<void()> draw;
        std::vector<WantedQuad> quads;
    };
    // Gauge tops are offsets from a place at y 1: a life of 75 reaches 75 / 50 = 1.5, so its top
    // is 0.5, and a charge of 30 reaches 0.6, so its top is -0.4. A goalSpin of 20 turns the cloud
    // by 40.
    const Case cases[] = {
        {"the background: 6 x 6 behind the field, its picture tiled ten times",
         DrawBackground,
         {Centred(0, 0, 0, 3, 3, -2, 10)}},
        {"every puddle, first to last",
         DrawPocas,
         {Centred(0.7, -0.3, 0, 0.1, 0.1, 0, 1), Centred(-1.1, 1.6, 0, 0.1, 0.1, 0, 1)}},
        {"the hospital, then the ammunition area",
         DrawAreas,
         {Centred(-1.87, -1.87, 0, 0.2, 0.2, 0, 1), Centred(-1.47, -1.87, 0, 0.2, 0.2, 0, 1)}},
        {"the goal marker, turned by goalSpin", DrawGoal, {Centred(0.5, -0.25, 20, 0.1, 0.1, 0, 1)}},
        {"every agent, turned by its heading, its picture up to 0.99",
         DrawAgentes,
         {Centred(0.3, 0.2, 45, 0.06, 0.1, 0, 0.99), Centred(-0.5, -1.5, -120, 0.06, 0.1, 0, 0.99)}},
        {"a mosquito, turned by its heading, its picture up to 0.99",
         [&] { DrawMosquito(*mosquito); },
         {Centred(1.25, -0.75, -90, 0.06, 0.1, 0, 0.99)}},
        {"the life gauge, from y 0 up to life / 50 about x 2",
         [] { ShowLifeGauge(kWindowDrawing, 75.0f); },
         {WantedQuad{2, 1, 0, -0.02, -1, 0.02, 0.5, 0, 1}}},
        {"the spray gauge about x 1.9 and no cloud while not spraying",
         [&] { ShowSprayGauge(kWindowDrawing, 30.0f, agente, kGameRules.sprayReach); },
         {WantedQuad{1.9, 1, 0, -0.02, -1, 0.02, -0.4, 0, 1}}},
        {"the spray gauge, then the cloud turned by twice goalSpin",
         [&] {
             game.spraying = 1;
             ShowSprayGauge(kWindowDrawing, 100.0f, agente, kGameRules.sprayReach);
             // Put back at once so that spraying does not leak out of this case; the gauge case
             // before it expects no cloud.
             game.spraying = 0;
         },
         {WantedQuad{1.9, 1, 0, -0.02, -1, 0.02, 1, 0, 1}, Centred(0.3, 0.2, 40, 0.2, 0.2, 0, 1)}},
        {"the game-over picture over the whole field",
         [] { DrawOverlay(12); },
         {Centred(0, 0, 0, 2, 2, 0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectQuads(Feedback(c.draw), c.quads);
    }
}

TEST_F(DrawGeometry, EveryOperationLeavesTheMatrixAndItsStackAsFoundAndGivesTheNormal) {
    AddPocaAt(0.7f, -0.3f);
    Mosquito* mosquito = AddMosquitoAt(1.25f, -0.75f, 1.0f);
    mosquito->angle = 33.0f;
    FirstAgente()->angle = 12.0f;
    game.goalSpin = 17.0f;
    game.playingShown = 1;
    struct Case {
        const char* what;
        std::function<void()> draw;
    };
    // The order matters, as the state is shared. The life below 0 leaves gameOver set, so the
    // whole frame at the end also goes through its end picture.
    const Case cases[] = {
        {"DrawBackground", DrawBackground},
        {"DrawPocas", DrawPocas},
        {"DrawAreas", DrawAreas},
        {"DrawGoal", DrawGoal},
        {"DrawAgentes", DrawAgentes},
        {"DrawMosquito", [&] { DrawMosquito(*mosquito); }},
        {"DrawLifeBar", [] { ShowLifeGauge(kWindowDrawing, 40.0f); }},
        {"DrawLifeBar below 0", [] { ShowLifeGauge(kWindowDrawing, -1.0f); }},
        {"DrawSprayBar with the cloud",
         [] {
             // Left on for the next case, whose charge below 0 then has a spray to end.
             game.spraying = 1;
             ShowSprayGauge(kWindowDrawing, 40.0f, game.agentes->first, kGameRules.sprayReach);
         }},
        {"DrawSprayBar running out",
         [] { ShowSprayGauge(kWindowDrawing, -1.0f, game.agentes->first, kGameRules.sprayReach); }},
        {"DrawOverlay", [] { DrawOverlay(14); }},
        {"a whole frame", [] { PlayFrame(kWindowDrawing, kGameRules); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A caller's own matrix one level up the stack, which must survive
        glPushMatrix();
        // A move on every axis and a turn, so an operation that loaded a matrix of its own instead
        // of restoring this one would show up in the elements.
        glTranslatef(0.25f, -0.5f, 0.125f);
        glRotatef(10.0f, 0.0f, 0.0f, 1.0f);
        GLfloat before[16];
        GLint depthBefore = 0;
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        // Deliberately a sideways normal: finding (0, 0, 1) afterwards proves that the operation
        // set it.
        glNormal3f(1.0f, 0.0f, 0.0f);
        // glGetError hands out one recorded error per call, so older ones are drained until none
        // is left and the later check sees only this operation's.
        while (glGetError() != GL_NO_ERROR) {
        }

        c.draw();

        GLfloat after[16];
        GLint depthAfter = 0;
        GLint matrixMode = 0;
        GLfloat normal[3];
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        EXPECT_EQ(depthAfter, depthBefore);
        for (int i = 0; i < 16; i++) {
            // Compared exactly: a popped matrix comes back bit for bit, whereas undoing a move and
            // turn with inverse calls would leave rounding.
            EXPECT_EQ(after[i], before[i]) << "matrix element " << i;
        }
        EXPECT_EQ(matrixMode, GL_MODELVIEW);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[1], 0.0f);
        EXPECT_EQ(normal[2], 1.0f) << "every quad faces the camera";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Removes the caller's level again. The checks above do not stop the test, so this runs
        // after a failure as well.
        glPopMatrix();
    }
}

// Drawn with pictures in quarters: the bottom-left quarter in the slot's own colour, bottom-right red,
// top-left blue, top-right yellow.
struct DrawOrientation : DrawTest {
    // Replaces the base set-up rather than adding to it, so the texture table is loaded from the
    // quartered tree.
    void SetUp() override { Start(Trees().quartered); }
};

// The quarter of the picture that should show at a point of the item, given in the item's own unturned axes.
int QuarterAt(int slot, double u, double v) {
    SlotColour c = (v < 0) ? (u < 0 ? SlotColourOf(slot) : kQuarterBottomRight)
                           : (u < 0 ? kQuarterTopLeft : kQuarterTopRight);
    return c.r * 65536 + c.g * 256 + c.b;
}
int ColourKey(Rgb c) {
    return c.r * 65536 + c.g * 256 + c.b;
}

TEST_F(DrawOrientation, PicturesStandUprightOnTheirQuadsAndTurnCounterClockwise) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        int slot;
        double cx, cy, angle, halfWidth, halfHeight;
    };
    Agente* agente = FirstAgente();
    // Half sizes follow the item: a cloud's equal the reach passed in, and the life gauge at 100
    // is 2 high about y 1. Apart from goalSpin, what a case sets stays set for those after it,
    // such as the agent's heading of 150.
    const Case cases[] = {
        {"a puddle", [] { DrawPocas(); }, SLOT_POCA, 0.5, 0.5, 0, 0.1, 0.1},
        {"the hospital area", [] { DrawAreas(); }, SLOT_HOSPITAL, -1.87, -1.87, 0, 0.2, 0.2},
        {"the goal marker unturned", [] { DrawGoal(); }, SLOT_GOAL, -0.5, 0.5, 0, 0.1, 0.1},
        {"the goal marker turned a quarter",
         [] {
             game.goalSpin = 90.0f;
             DrawGoal();
         },
         SLOT_GOAL, -0.5, 0.5, 90, 0.1, 0.1},
        {"the agent heading 150",
         [=] {
             agente->angle = 150.0f;
             DrawAgentes();
         },
         SLOT_AGENTE_STANDING, -1.0, 1.0, 150, 0.06, 0.1},
        {"a mosquito heading -60",
         [] {
             Mosquito* m = AddMosquitoAt(1.0f, -0.5f, 0.0f);
             m->angle = -60.0f;
             DrawMosquito(*m);
             // Taken out again so that the later case that draws the whole world does not include
             // it.
             RemoveMosquito(game.mosquitos, m);
         },
         SLOT_MOSQUITO_SPREAD, 1.0, -0.5, -60, 0.06, 0.1},
        {"the spray cloud at twice a goalSpin of 35",
         [=] {
             game.goalSpin = 35.0f;
             game.spraying = 1;
             ShowSprayGauge(kWindowDrawing, 50.0f, agente, kGameRules.sprayReach);
         },
         SLOT_SPRAY_CLOUD, -1.0, 1.0, 70, 0.2, 0.2},
        {"the spray cloud as far out as a what-if reach of 0.6",
         [=] {
             game.spraying = 1;
             ShowSprayGauge(kWindowDrawing, 50.0f, agente, 0.6f);
         },
         SLOT_SPRAY_CLOUD, -1.0, 1.0, 0, 0.6, 0.6},
        {"the spray cloud of the world drawn as it stands, at a what-if reach of 0.5",
         [] {
             game.spraying = 1;
             // A local set of rules with only the reach changed, which shows that DrawWorld takes
             // the reach from its argument.
             Rules rules;
             rules.sprayReach = 0.5f;
             DrawWorld(kWindowDrawing, rules);
         },
         SLOT_SPRAY_CLOUD, -1.0, 1.0, 0, 0.5, 0.5},
        {"the life gauge, its whole picture over the bar", [] { ShowLifeGauge(kWindowDrawing, 100.0f); },
         SLOT_LIFE_GAUGE, 2.0, 1.0, 0, 0.02, 1},
        {"the victory picture", [] { DrawOverlay(SLOT_VICTORY); }, SLOT_VICTORY, 0, 0, 0, 2, 2},
    };
    AddPocaAt(0.5f, 0.5f);
    game.goalX = -0.5f;
    game.goalY = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that turn something set goalSpin themselves; without this reset the 35 would also
        // turn the clouds in the following cases.
        game.goalSpin = 0.0f;
        Clear();
        c.draw();
        const double a = c.angle * M_PI / 180.0;
        // Samples the middle of each quarter, well away from the edges. With the goal turned 90
        // degrees, u = v = -0.5 is the offset (-0.05, -0.05), which lands at (-0.45, 0.45): the
        // picture's bottom-left quarter is seen at the lower right.
        for (double u : {-0.5, 0.5}) {
            for (double v : {-0.5, 0.5}) {
                double x = u * c.halfWidth;
                double y = v * c.halfHeight;
                double wx = c.cx + x * std::cos(a) - y * std::sin(a);
                double wy = c.cy + x * std::sin(a) + y * std::cos(a);
                EXPECT_EQ(ColourKey(PixelAtWorld(wx, wy)), QuarterAt(c.slot, u, v))
                    << "the " << (v < 0 ? "bottom" : "top") << (u < 0 ? "-left" : "-right") << " quarter";
            }
        }
    }
}

TEST_F(DrawOrientation, BackgroundRepeatsItsPictureTenTimesAlongEachSide) {
    game.playingShown = 1;
    Clear();
    DrawBackground();
    // Texture coordinate s runs from 0 at x = -3 to 10 at x = 3 on the plane z = -2; the view shows tiles
    // 1 to 8 whole along each side
    auto worldOf = [](double s) { return s / 10.0 * 6.0 - 3.0; };
    int checked = 0;
    for (int i = 1; i <= 8; i++) {
        for (int j = 1; j <= 8; j++) {
            for (double u : {0.25, 0.75}) {
                for (double v : {0.25, 0.75}) {
                    // Tile 1 at u 0.25 has s = 1.25 and so x = -2.25; tile 8 at 0.75 has s = 8.75
                    // and x = 2.25. The depth of -2 must be given, since perspective puts the same
                    // x elsewhere on the field's plane.
                    Rgb c = PixelAtWorld(worldOf(i + u), worldOf(j + v), -2.0);
                    // Taking off 0.5 turns a position within the tile into the signed form
                    // QuarterAt expects. It stops at the first wrong pixel, as a bad repeat would
                    // fail nearly everywhere.
                    ASSERT_EQ(ColourKey(c), QuarterAt(SLOT_FIELD_PLAYING, u - 0.5, v - 0.5))
                        << "tile " << i << ", " << j;
                    checked++;
                }
            }
        }
    }
    // 8 x 8 tiles with four samples each; guards against loop bounds that would quietly check
    // less.
    EXPECT_EQ(checked, 256);
}

}  // namespace
