// textures_init_test.cpp -- InitGame and LoadTexture in a real GL context: the render state, every slot's
// texture made from its own file, the upload of packed rows, and the pixel store left as found.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gfx/textures.h"
#include "tests/support/picture_tree.h"
#include "world/game_state.h"

namespace {

// Slot k's test picture: a power-of-two size of its own (no two slots alike), a depth cycling through 32,
// 24 and 16 bits, in the slot's flat colour.
int WidthOf(int slot) {
    return 2 << (slot % 5);
}
int HeightOf(int slot) {
    return 2 << (slot / 5);
}
int DepthOf(int slot) {
    const int depths[] = {32, 24, 16};
    return depths[slot % 3];
}

Bytes FlatTga16(int width, int height, SlotColour c) {
    Bytes file = TgaHeader(2, width, height, 16);
    unsigned word = 0x8000u | (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
    for (int i = 0; i < width * height; i++) {
        file.insert(file.end(), {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
    }
    return file;
}

Bytes SlotPicture(int slot) {
    SlotColour c = SlotColourOf(slot);
    switch (DepthOf(slot)) {
    case 32:
        return FlatTga32(WidthOf(slot), HeightOf(slot), c.r, c.g, c.b, 255);
    case 24:
        return FlatTga24(WidthOf(slot), HeightOf(slot), c.r, c.g, c.b);
    default:
        return FlatTga16(WidthOf(slot), HeightOf(slot), c);
    }
}

// Runs `body` with `dir` as the working directory, then goes back.
template <typename Body> void InsideDirectory(const std::string& dir, Body body) {
    char back[4096];
    ASSERT_NE(getcwd(back, sizeof back), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
    body();
    ASSERT_EQ(chdir(back), 0);
}

GLint LevelParameter(int level, GLenum parameter) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
    return value;
}

// The first texel of level 0 of the bound texture.
std::vector<uint8_t> FirstTexel() {
    std::vector<uint8_t> texels(static_cast<size_t>(LevelParameter(0, GL_TEXTURE_WIDTH)) *
                                static_cast<size_t>(LevelParameter(0, GL_TEXTURE_HEIGHT)) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    texels.resize(4);
    return texels;
}

struct InitGameInTree : ::testing::Test {
    static void SetUpTestSuite() { tree = MakePictureTree(SlotPicture); }
    static void TearDownTestSuite() { RemovePictureTree(tree); }
    void SetUp() override {
        ASSERT_FALSE(tree.empty()) << "the test picture tree could not be written";
        for (uint32_t& name : textureNames) {
            name = 0;
        }
        InsideDirectory(tree, [] { InitGame(); });
    }
    static std::string tree;
};
std::string InitGameInTree::tree;

TEST_F(InitGameInTree, EverySlotHoldsADistinctTextureMadeFromItsOwnFile) {
    // The last texture loaded stays bound: slot 25's
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), textureNames[kTextureSlots - 1]);

    std::set<uint32_t> names;
    for (int slot = 0; slot < kTextureSlots; slot++) {
        SCOPED_TRACE(testing::Message() << "slot " << slot << ", " << kPictureFiles[slot].path);
        uint32_t name = textureNames[slot];
        EXPECT_NE(name, 0u);
        EXPECT_TRUE(glIsTexture(name));
        names.insert(name);
        glBindTexture(GL_TEXTURE_2D, name);
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), WidthOf(slot));
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_HEIGHT), HeightOf(slot));
        // The component count handed to the mipmap builder: 4 for 32-bit files, 3 for 24- and 16-bit ones
        bool rgba = DepthOf(slot) == 32;
        GLint components = LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT);
        EXPECT_TRUE(components == (rgba ? 4 : 3) || components == (rgba ? GL_RGBA : GL_RGB)) << components;
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_ALPHA_SIZE) > 0, rgba);

        // The texel is the file's colour; a 16-bit file keeps the top five bits of each channel
        SlotColour c = SlotColourOf(slot);
        uint8_t mask = DepthOf(slot) == 16 ? 0xF8 : 0xFF;
        EXPECT_EQ(FirstTexel(),
                  (std::vector<uint8_t>{static_cast<uint8_t>(c.r & mask), static_cast<uint8_t>(c.g & mask),
                                        static_cast<uint8_t>(c.b & mask), 255}));

        // The whole mipmap chain down to 1 x 1, filtered as drawing expects
        int levels = 0;
        for (int side = std::max(WidthOf(slot), HeightOf(slot)); side > 1; side /= 2) {
            levels++;
        }
        EXPECT_EQ(LevelParameter(levels, GL_TEXTURE_WIDTH), 1);
        EXPECT_EQ(LevelParameter(levels, GL_TEXTURE_HEIGHT), 1);
        GLint minFilter = 0;
        GLint magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_EQ(magFilter, GL_LINEAR);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kTextureSlots));
}

TEST_F(InitGameInTree, StartsTheFirstGameAndSetsTheRenderStateDrawingReliesOn) {
    ASSERT_NE(game.agentes, nullptr);
    EXPECT_EQ(game.agentes->count, 1);

    GLfloat clear[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0, 0, 0, 0}));
    struct Setting {
        GLenum which;
        GLint want;
    };
    const Setting settings[] = {
        {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
        {GL_SHADE_MODEL, GL_SMOOTH},
        {GL_BLEND_SRC, GL_SRC_ALPHA},
        {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA},
        {GL_TEXTURE_ENV_MODE, GL_MODULATE},
        {GL_UNPACK_ALIGNMENT, 4},
        {GL_UNPACK_ROW_LENGTH, 0},
    };
    for (const Setting& s : settings) {
        GLint value = -1;
        if (s.which == GL_TEXTURE_ENV_MODE) {
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        } else {
            glGetIntegerv(s.which, &value);
        }
        EXPECT_EQ(value, s.want) << "setting 0x" << std::hex << s.which;
    }
    // Blending and 2-D texturing on; nothing else that drawing would notice
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(InitGameInTree, ANewGameCreatesNoTextureAndKeepsTheTable) {
    std::vector<uint32_t> before(textureNames, textureNames + kTextureSlots);
    NewGame(kGameRules);
    EXPECT_EQ(std::vector<uint32_t>(textureNames, textureNames + kTextureSlots), before);
    for (uint32_t name : before) {
        EXPECT_TRUE(glIsTexture(name));
    }
}

// Channel `k` of output texel (x, y) when a 3 x 3 picture is scaled to width x height by a box filter: the
// average of the input pixels under the texel, weighted by the area each covers.
double BoxScaled(const uint8_t* rgb, int width, int height, int x, int y, int k) {
    double x0 = 3.0 * x / width, x1 = 3.0 * (x + 1) / width;
    double y0 = 3.0 * y / height, y1 = 3.0 * (y + 1) / height;
    double sum = 0.0;
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            double w = std::max(0.0, std::min(x1, column + 1.0) - std::max(x0, double(column)));
            double h = std::max(0.0, std::min(y1, row + 1.0) - std::max(y0, double(row)));
            sum += w * h * rgb[3 * (3 * row + column) + k];
        }
    }
    return sum / ((x1 - x0) * (y1 - y0));
}

// A 3 x 3 RGB picture has rows of 9 bytes, which the default row alignment of 4 would misread: rows from the
// wrong starts and past the end of the pixels. The mipmap builder scales it to a power of two, so each texel
// of level 0 must be the box-filtered average of the packed rows, to within the builder's rounding.
TEST(LoadTexture, A3x3RgbPictureUploadsItsPackedRowsAndLeavesThePixelStoreAsFound) {
    // Every pixel distinct, and every row different, so a row read from the wrong start shows
    const uint8_t rgb[27] = {200, 10,  20,  30,  210, 40,  50,  60,  220, 70,  80, 230, 90, 100,
                             240, 110, 120, 130, 140, 150, 160, 170, 180, 190, 5,  15,  25};
    Bytes file = TgaHeader(2, 3, 3, 24);
    for (int i = 0; i < 9; i++) {
        file.insert(file.end(), {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i]});
    }
    std::string pathName = ScratchRoot() + "/tavrel-3x3-XXXXXX";
    char* path = pathName.data();
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(WriteBytes(path, file));

    uint32_t table[1] = {0};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    LoadTexture(table, path, 0);
    unlink(path);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8) << "the pixel store must be left as it was found";
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    ASSERT_NE(table[0], 0u);
    glBindTexture(GL_TEXTURE_2D, table[0]);
    int width = LevelParameter(0, GL_TEXTURE_WIDTH);
    int height = LevelParameter(0, GL_TEXTURE_HEIGHT);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());

    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            for (int k = 0; k < 3; k++) {
                double want = BoxScaled(rgb, width, height, x, y, k);
                int got = texels[3 * (static_cast<size_t>(y) * width + x) + k];
                EXPECT_NEAR(got, want, 1.0) << "texel " << x << ", " << y << " channel " << k;
            }
        }
    }
    // Its corners lie wholly inside the picture's corner pixels, so they come out exact
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 3), (std::vector<uint8_t>{200, 10, 20}));
    size_t last = texels.size() - 3;
    EXPECT_EQ(std::vector<uint8_t>(texels.begin() + last, texels.end()), (std::vector<uint8_t>{5, 15, 25}));
}

TEST(LoadTexture, ANullPathLeavesTheSlotUntouched) {
    uint32_t table[2] = {77, 88};
    LoadTexture(table, nullptr, 1);
    EXPECT_EQ(table[0], 77u);
    EXPECT_EQ(table[1], 88u);
}

}  // namespace
