// textures_blend_test.cpp -- what drawing relies on from InitGame's render state, seen in real pixels: a
// picture's alpha is its transparency, RGB pictures are opaque, and texture coordinates past 1 repeat.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gfx/textures.h"
#include "tests/support/picture_tree.h"
#include "world/game_state.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The game's render state from InitGame in a flat tree, and a camera of one unit per window pixel.
struct RenderState : ::testing::Test {
    static void SetUpTestSuite() { tree = MakeFlatPictureTree(); }
    static void TearDownTestSuite() { RemovePictureTree(tree); }

    void SetUp() override {
        ASSERT_FALSE(tree.empty()) << "the test picture tree could not be written";
        char back[4096];
        ASSERT_NE(getcwd(back, sizeof back), nullptr);
        ASSERT_EQ(chdir(tree.c_str()), 0);
        InitGame();
        ASSERT_EQ(chdir(back), 0);

        glViewport(0, 0, 640, 640);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 640, 0, 640, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

    // A texture made by the game's own loader from `file`.
    static uint32_t Texture(const Bytes& file) {
        std::string pathName = ScratchRoot() + "/tavrel-blend-XXXXXX";
        char* path = pathName.data();
        int fd = mkstemp(path);
        if (fd < 0) {
            return 0;
        }
        close(fd);
        uint32_t table[1] = {0};
        if (WriteBytes(path, file)) {
            LoadTexture(table, path, 0);
        }
        unlink(path);
        return table[0];
    }

    // The quad from (x0, y0) to (x1, y1) in window pixels with `name`, texture coordinates 0 to `repeat`.
    static void Quad(uint32_t name, float x0, float y0, float x1, float y1, float repeat = 1.0f) {
        glBindTexture(GL_TEXTURE_2D, name);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(x0, y0);
        glTexCoord2f(repeat, 0);
        glVertex2f(x1, y0);
        glTexCoord2f(repeat, repeat);
        glVertex2f(x1, y1);
        glTexCoord2f(0, repeat);
        glVertex2f(x0, y1);
        glEnd();
    }

    static Rgb PixelAt(int x, int y) {
        glFinish();
        glReadBuffer(GL_BACK);
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Rgb{rgba[0], rgba[1], rgba[2]};
    }

    static std::string tree;
};
std::string RenderState::tree;

void ExpectNear(Rgb got, Rgb want, int tolerance) {
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << got.r << " for " << want.r;
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << got.g << " for " << want.g;
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << got.b << " for " << want.b;
}

TEST_F(RenderState, ASpriteAlphaIsItsTransparencyOverWhatLiesBeneath) {
    const Rgb under = {40, 200, 100};
    const Rgb sprite = {240, 20, 180};
    struct Case {
        const char* says;
        Bytes file;
        double cover;  // How much of the sprite's colour the pixel shows
    };
    const Case cases[] = {
        {"alpha 0 leaves what lies beneath", FlatTga32(4, 4, 240, 20, 180, 0), 0.0},
        {"alpha 255 replaces it", FlatTga32(4, 4, 240, 20, 180, 255), 1.0},
        {"alpha 64 blends a quarter of the way", FlatTga32(4, 4, 240, 20, 180, 64), 64 / 255.0},
        {"alpha 192 blends three quarters of the way", FlatTga32(4, 4, 240, 20, 180, 192), 192 / 255.0},
        {"a 24-bit picture is opaque", FlatTga24(4, 4, 240, 20, 180), 1.0},
    };
    uint32_t beneath = Texture(FlatTga24(4, 4, 40, 200, 100));
    ASSERT_NE(beneath, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        uint32_t name = Texture(c.file);
        ASSERT_NE(name, 0u);
        glClear(GL_COLOR_BUFFER_BIT);
        Quad(beneath, 100, 100, 300, 300);
        Quad(name, 150, 150, 250, 250);
        auto mix = [&](int a, int b) { return static_cast<int>(a + (b - a) * c.cover + 0.5); };
        ExpectNear(PixelAt(200, 200),
                   Rgb{mix(under.r, sprite.r), mix(under.g, sprite.g), mix(under.b, sprite.b)}, 2);
        // Outside the sprite the picture beneath is untouched
        ExpectNear(PixelAt(120, 120), under, 1);
    }
}

TEST_F(RenderState, TextureCoordinatesPastOneRepeatThePicture) {
    // Four columns, red red blue blue: the left half of every repeat is red, the right half blue
    Bytes file = TgaHeader(2, 4, 1, 24);
    const uint8_t columns[4][3] = {{0, 0, 255}, {0, 0, 255}, {255, 0, 0}, {255, 0, 0}};  // stored b, g, r
    for (const auto& c : columns) {
        file.insert(file.end(), {c[0], c[1], c[2]});
    }
    uint32_t name = Texture(file);
    ASSERT_NE(name, 0u);
    glClear(GL_COLOR_BUFFER_BIT);
    // Coordinates 0 to 4 over 400 pixels: one repeat per 100 pixels
    Quad(name, 100, 100, 500, 140, 4.0f);
    for (int repeat = 0; repeat < 4; repeat++) {
        SCOPED_TRACE(testing::Message() << "repeat " << repeat);
        int left = 100 + 100 * repeat;
        // A quarter into each repeat is red, three quarters in is blue; a clamped texture would be blue
        // everywhere past the first repeat
        ExpectNear(PixelAt(left + 12, 120), Rgb{255, 0, 0}, 2);
        ExpectNear(PixelAt(left + 87, 120), Rgb{0, 0, 255}, 2);
    }
}

}  // namespace
