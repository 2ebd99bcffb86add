// texture_cap_test.cpp -- the TGA reader's size cap against the GL it runs on: the largest picture the reader
// accepts becomes a texture of its full size, not one the mipmap builder has to shrink to fit.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>

#include "gfx/textures.h"
#include "gfx/tga.h"
#include "tests/support/scratch.h"
#include "tests/support/tga_writer.h"

namespace {

TEST(TextureCap, TheLargestPictureAcceptedUploadsAtItsFullSize) {
    GLint mostTheGlTakes = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &mostTheGlTakes);
    EXPECT_GE(mostTheGlTakes, kTgaMaxSide) << "the reader accepts pictures the GL cannot hold";

    // One colour in runs of 128: half a megabyte of file for 48 MB of pixels
    const SlotColour colour = SlotColourOf(7);
    Bytes file = TgaHeader(10, kTgaMaxSide, kTgaMaxSide, 24);
    for (int packet = 0; packet < kTgaMaxSide * kTgaMaxSide / 128; packet++) {
        file.insert(file.end(), {0xFF, colour.b, colour.g, colour.r});
    }
    ScratchDir dir("cap");
    ASSERT_FALSE(dir.path.empty());
    std::string path = dir.File("largest.tga");
    ASSERT_TRUE(WriteBytes(path, file));

    uint32_t table[1] = {0};
    LoadTexture(table, path.c_str(), 0);
    ASSERT_NE(table[0], 0u);
    glBindTexture(GL_TEXTURE_2D, table[0]);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, kTgaMaxSide);
    EXPECT_EQ(height, kTgaMaxSide);

    // The smallest level holds the colour: the whole picture went through the builder
    int last = 0;
    for (int side = kTgaMaxSide; side > 1; side /= 2) {
        last++;
    }
    GLubyte texel[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, last, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_TRUE(NearColour(texel[0], texel[1], texel[2], colour))
        << int{texel[0]} << " " << int{texel[1]} << " " << int{texel[2]};
    glDeleteTextures(1, table);
}

}  // namespace
