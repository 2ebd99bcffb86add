// pictures_test.cpp -- the 26 committed pictures under imagens/, read through the game's own TGA reader and
// held to what their slot needs: sizes, alpha, clean edges, the heading, the walk loop, the gauges, the
// field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/pictures.h"
#include "gfx/tga.h"

namespace {

// --- What each slot is for -------------------------------------------------------------------------------

enum Use {
    kCutOut,      // A shape on transparent texels, drawn over the scene on its own quad
    kField,       // A background tile, repeated 10 x 10 under everything; nothing lies beneath it
    kEndPicture,  // Game over or victory, over the whole field
    kGauge,       // Stretched whole over a thin upright bar
};

struct SlotUse {
    PictureSlot slot;
    Use use;
};

// clang-format off
const SlotUse kSlots[] = {
    {SLOT_AGENTE_STANDING,  kCutOut},
    {SLOT_AGENTE_WALK_1,    kCutOut},
    {SLOT_AGENTE_WALK_2,    kCutOut},
    {SLOT_AGENTE_WALK_3,    kCutOut},
    {SLOT_AGENTE_WALK_4,    kCutOut},
    {SLOT_AGENTE_WALK_5,    kCutOut},
    {SLOT_AGENTE_WALK_6,    kCutOut},
    {SLOT_AGENTE_WALK_7,    kCutOut},
    {SLOT_AGENTE_WALK_8,    kCutOut},
    {SLOT_AGENTE_WALK_9,    kCutOut},
    {SLOT_AGENTE_WALK_10,   kCutOut},
    {SLOT_FIELD_PLAYING,    kField},
    {SLOT_GAME_OVER,        kEndPicture},
    {SLOT_SPRAY_CLOUD,      kCutOut},
    {SLOT_VICTORY,          kEndPicture},
    {SLOT_HOSPITAL,         kCutOut},
    {SLOT_MUNICAO,          kCutOut},
    {SLOT_ARROW,            kCutOut},
    {SLOT_GOAL,             kCutOut},
    {SLOT_POCA,             kCutOut},
    {SLOT_LIFE_GAUGE,       kGauge},
    {SLOT_FIELD_PAUSED,     kField},
    {SLOT_HIGHLIGHT,        kCutOut},
    {SLOT_SPRAY_GAUGE,      kGauge},
    {SLOT_MOSQUITO_SPREAD,  kCutOut},
    {SLOT_MOSQUITO_SWEPT,   kCutOut},
};
// clang-format on
static_assert(sizeof kSlots / sizeof kSlots[0] == SLOT_COUNT, "one row per texture slot");

// What a row's picture shows, for the failure messages.
const char* Shows(int slot) {
    return kPictureFiles[slot].shows;
}

// Below this alpha a texel counts as empty: what it shows over the scene cannot be seen
constexpr int kVisibleAlpha = 16;

// --- A picture as the game receives it -------------------------------------------------------------------

struct Texel {
    int r, g, b, a;
};

// The decoded picture, widened to four channels; row 0 is the first row of the file, which the texture
// upload places at t = 0, the bottom of the item's quad (world -y).
struct Picture {
    bool loaded = false;
    std::string why;
    int bytesPerPixel = 0;
    int width = 0;
    int height = 0;
    std::vector<Texel> texels;

    Texel At(int x, int y) const { return texels[static_cast<size_t>(y) * width + x]; }
};

Picture LoadSlot(int slot) {
    Picture picture;
    std::string path = std::string(TAVREL_SOURCE_DIR) + "/" + kPictureFiles[slot].path;
    const char* reason = nullptr;
    TgaImage* image = LoadTGA(path.c_str(), &reason);
    if (image == nullptr) {
        picture.why = path + ": " + (reason != nullptr ? reason : "no reason given");
        return picture;
    }
    picture.loaded = image->pixels != nullptr && image->width > 0 && image->height > 0 &&
                     (image->bytesPerPixel == 3 || image->bytesPerPixel == 4);
    picture.why = path + ": empty or of an unknown pixel size";
    if (picture.loaded) {
        picture.bytesPerPixel = image->bytesPerPixel;
        picture.width = image->width;
        picture.height = image->height;
        const size_t count = static_cast<size_t>(image->width) * image->height;
        picture.texels.resize(count);
        for (size_t i = 0; i < count; i++) {
            const uint8_t* p = image->pixels + i * image->bytesPerPixel;
            picture.texels[i] = Texel{p[0], p[1], p[2], image->bytesPerPixel == 4 ? p[3] : 255};
        }
    }
    FreeTgaImage(image);
    return picture;
}

bool PowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Mean absolute difference per channel (alpha included) between two pictures of one size.
double MeanDifference(const Picture& one, const Picture& other) {
    double sum = 0.0;
    for (size_t i = 0; i < one.texels.size(); i++) {
        const Texel& p = one.texels[i];
        const Texel& q = other.texels[i];
        sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a);
    }
    return sum / (4.0 * static_cast<double>(one.texels.size()));
}

Texel MeanColour(const Picture& picture) {
    long long r = 0, g = 0, b = 0, a = 0;
    for (const Texel& t : picture.texels) {
        r += t.r;
        g += t.g;
        b += t.b;
        a += t.a;
    }
    const long long n = static_cast<long long>(picture.texels.size());
    return Texel{static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n),
                 static_cast<int>(a / n)};
}

// The first row from the bottom (t = 0) and from the top that holds a visible texel.
struct VisibleRows {
    int fromBottom;
    int fromTop;
};
VisibleRows VisibleMargins(const Picture& picture) {
    VisibleRows margins{picture.height, picture.height};
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) {
            if (picture.At(x, y).a >= kVisibleAlpha) {
                margins.fromBottom = std::min(margins.fromBottom, y);
                margins.fromTop = std::min(margins.fromTop, picture.height - 1 - y);
            }
        }
    }
    return margins;
}

// --- Every slot ------------------------------------------------------------------------------------------

TEST(Pictures, EveryFileLoadsWithPowerOfTwoSidesAndAlphaWhereItIsDrawnOverSomething) {
    for (const SlotUse& row : kSlots) {
        SCOPED_TRACE(Shows(row.slot));
        Picture picture = LoadSlot(row.slot);
        ASSERT_TRUE(picture.loaded) << picture.why;
        EXPECT_TRUE(PowerOfTwo(picture.width)) << "width " << picture.width;
        EXPECT_TRUE(PowerOfTwo(picture.height)) << "height " << picture.height;
        if (row.use != kField) {
            EXPECT_EQ(picture.bytesPerPixel, 4) << "drawn over the scene, so it needs its own alpha";
        }
    }
}

TEST(Pictures, CutOutsShowAShapeWithEmptyEdges) {
    for (const SlotUse& row : kSlots) {
        if (row.use != kCutOut) {
            continue;
        }
        SCOPED_TRACE(Shows(row.slot));
        Picture picture = LoadSlot(row.slot);
        ASSERT_TRUE(picture.loaded) << picture.why;
        // Both texture axes repeat, so a visible edge texel would be filtered into the opposite edge
        int visibleEdge = 0;
        for (int x = 0; x < picture.width; x++) {
            visibleEdge += picture.At(x, 0).a >= kVisibleAlpha;
            visibleEdge += picture.At(x, picture.height - 1).a >= kVisibleAlpha;
        }
        for (int y = 0; y < picture.height; y++) {
            visibleEdge += picture.At(0, y).a >= kVisibleAlpha;
            visibleEdge += picture.At(picture.width - 1, y).a >= kVisibleAlpha;
        }
        EXPECT_EQ(visibleEdge, 0) << "visible texels on the picture's edge";
        size_t visible = 0;
        for (const Texel& t : picture.texels) {
            visible += t.a >= kVisibleAlpha;
        }
        EXPECT_GT(visible, picture.texels.size() / 10) << "too little of the picture is visible";
    }
}

// The mipmaps average colour and alpha apart: an empty texel that kept the renderer's black would darken
// the sprite's edge once the sprite is drawn small. Each empty texel must repeat a visible neighbour.
TEST(Pictures, EmptyTexelsBesideAShapeCarryTheColourOfOneOfItsTexels) {
    for (const SlotUse& row : kSlots) {
        SCOPED_TRACE(Shows(row.slot));
        Picture picture = LoadSlot(row.slot);
        ASSERT_TRUE(picture.loaded) << picture.why;
        int wrong = 0;
        int checked = 0;
        for (int y = 0; y < picture.height; y++) {
            for (int x = 0; x < picture.width; x++) {
                const Texel empty = picture.At(x, y);
                if (empty.a >= kVisibleAlpha) {
                    continue;
                }
                const int dx[] = {-1, 1, 0, 0};
                const int dy[] = {0, 0, -1, 1};
                bool besideShape = false;
                bool matches = false;
                for (int k = 0; k < 4; k++) {
                    const int nx = x + dx[k];
                    const int ny = y + dy[k];
                    if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height) {
                        continue;
                    }
                    const Texel n = picture.At(nx, ny);
                    if (n.a >= kVisibleAlpha) {
                        besideShape = true;
                        matches = matches || (n.r == empty.r && n.g == empty.g && n.b == empty.b);
                    }
                }
                checked += besideShape;
                wrong += besideShape && !matches;
            }
        }
        EXPECT_EQ(wrong, 0) << wrong << " of " << checked
                            << " empty texels beside the shape carry another colour";
    }
}

// --- The agent and the mosquito --------------------------------------------------------------------------

// Unrotated, both face world -y, the bottom of their quad, where the texture's first rows go: the agent's
// spray can and the mosquito's proboscis reach nearer that edge than anything reaches the top one.
TEST(Pictures, AgentAndMosquitoFaceTheBottomOfTheirQuad) {
    const int slots[] = {SLOT_AGENTE_STANDING, SLOT_AGENTE_WALK_1, SLOT_AGENTE_WALK_2,  SLOT_AGENTE_WALK_3,
                         SLOT_AGENTE_WALK_4,   SLOT_AGENTE_WALK_5, SLOT_AGENTE_WALK_6,  SLOT_AGENTE_WALK_7,
                         SLOT_AGENTE_WALK_8,   SLOT_AGENTE_WALK_9, SLOT_AGENTE_WALK_10, SLOT_MOSQUITO_SPREAD,
                         SLOT_MOSQUITO_SWEPT};
    for (int slot : slots) {
        SCOPED_TRACE(Shows(slot));
        Picture picture = LoadSlot(slot);
        ASSERT_TRUE(picture.loaded) << picture.why;
        VisibleRows margins = VisibleMargins(picture);
        EXPECT_LT(margins.fromBottom, margins.fromTop) << "the front of the sprite is not toward t = 0";
    }
}

// The ten walk frames repeat 1 -> 10 -> 1: none may stall on its neighbour, and the step from 10 back to 1
// may be no bigger than the biggest step inside the cycle, or the loop would visibly jump.
TEST(Pictures, WalkFramesMoveEveryFrameAndLoopWithoutAJump) {
    std::vector<Picture> frames;
    for (int slot = SLOT_AGENTE_STANDING; slot <= SLOT_AGENTE_WALK_10; slot++) {
        frames.push_back(LoadSlot(slot));
        ASSERT_TRUE(frames.back().loaded) << frames.back().why;
        ASSERT_EQ(frames.back().width, frames[0].width) << Shows(slot);
        ASSERT_EQ(frames.back().height, frames[0].height) << Shows(slot);
    }
    double biggestStep = 0.0;
    for (int frame = 1; frame < SLOT_AGENTE_WALK_10; frame++) {
        double step = MeanDifference(frames[frame], frames[frame + 1]);
        EXPECT_GT(step, 0.0) << "walk frame " << frame << " and the next are the same picture";
        biggestStep = std::max(biggestStep, step);
    }
    double wrap = MeanDifference(frames[SLOT_AGENTE_WALK_10], frames[1]);
    EXPECT_GT(wrap, 0.0) << "walk frames 10 and 1 are the same picture";
    EXPECT_LE(wrap, biggestStep) << "frame 10 does not lead back into frame 1";
    for (int frame = 1; frame <= SLOT_AGENTE_WALK_10; frame++) {
        EXPECT_GT(MeanDifference(frames[SLOT_AGENTE_STANDING], frames[frame]), 0.0)
            << "walk frame " << frame << " is the standing picture";
    }
}

TEST(Pictures, MosquitoWingFramesDiffer) {
    Picture spread = LoadSlot(SLOT_MOSQUITO_SPREAD);
    Picture swept = LoadSlot(SLOT_MOSQUITO_SWEPT);
    ASSERT_TRUE(spread.loaded) << spread.why;
    ASSERT_TRUE(swept.loaded) << swept.why;
    ASSERT_EQ(spread.width, swept.width);
    ASSERT_EQ(spread.height, swept.height);
    EXPECT_GT(MeanDifference(spread, swept), 1.0) << "the wings hardly move between the two frames";
}

// --- Field, gauges, cloud, end pictures ------------------------------------------------------------------

// The paused field is the only sign of the pause, so it must differ plainly, not by a faint tint.
TEST(Pictures, PausedFieldIsPlainlyUnlikeThePlayingField) {
    Picture playing = LoadSlot(SLOT_FIELD_PLAYING);
    Picture paused = LoadSlot(SLOT_FIELD_PAUSED);
    ASSERT_TRUE(playing.loaded) << playing.why;
    ASSERT_TRUE(paused.loaded) << paused.why;
    ASSERT_EQ(playing.width, paused.width);
    ASSERT_EQ(playing.height, paused.height);
    EXPECT_GT(MeanDifference(playing, paused), 16.0);
}

// Before the first Enter the paused field is all there is on screen, and it tells how to start: light words
// and a key cap on a dark field in every tile. At 640 x 640 a tile is about 66 pixels across, so the game
// samples the half-size mipmap; the words must stand out there, where the old faint pause marks and the
// playing field's grass have hardly a light texel.
TEST(Pictures, PausedFieldCarriesLightWordsOnADarkFieldAtTheSizeItIsShown) {
    Picture paused = LoadSlot(SLOT_FIELD_PAUSED);
    ASSERT_TRUE(paused.loaded) << paused.why;
    ASSERT_EQ(paused.width % 2, 0);
    ASSERT_EQ(paused.height % 2, 0);
    int light = 0;
    int dark = 0;
    int texels = 0;
    // Each texel of the half-size mipmap averages a 2 x 2 block, as the mipmap builder does
    for (int y = 0; y < paused.height; y += 2) {
        for (int x = 0; x < paused.width; x += 2) {
            double luma = 0.0;
            for (const Texel& t :
                 {paused.At(x, y), paused.At(x + 1, y), paused.At(x, y + 1), paused.At(x + 1, y + 1)}) {
                luma += (0.299 * t.r + 0.587 * t.g + 0.114 * t.b) / 4.0;
            }
            light += luma >= 160.0;
            dark += luma <= 80.0;
            texels++;
        }
    }
    EXPECT_GE(light, texels / 10) << "too few light texels for words that read at a glance";
    EXPECT_GE(dark, texels / 3) << "too little dark field for the words to stand out against";
}

// The whole texture is stretched over the bar's current height: a transparent part would shorten the bar,
// and the two bars stand side by side, so they must not be told apart by position alone.
TEST(Pictures, GaugesAreOpaqueAndUnlikeEachOther) {
    Picture life = LoadSlot(SLOT_LIFE_GAUGE);
    Picture spray = LoadSlot(SLOT_SPRAY_GAUGE);
    ASSERT_TRUE(life.loaded) << life.why;
    ASSERT_TRUE(spray.loaded) << spray.why;
    for (const Picture* gauge : {&life, &spray}) {
        for (const Texel& t : gauge->texels) {
            ASSERT_EQ(t.a, 255) << (gauge == &life ? "life" : "spray") << " gauge has see-through texels";
        }
    }
    Texel a = MeanColour(life);
    Texel b = MeanColour(spray);
    EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 120);
}

// The cloud (0.4 world units across) is drawn over the agent it surrounds, whose sprite reaches 0.1 from
// its centre in any heading: within that quarter of the cloud's width the agent must show through.
TEST(Pictures, SprayCloudIsSeeThroughOverTheAgent) {
    Picture cloud = LoadSlot(SLOT_SPRAY_CLOUD);
    ASSERT_TRUE(cloud.loaded) << cloud.why;
    const int cx = cloud.width / 2;
    const int cy = cloud.height / 2;
    const int reach = cloud.width / 4;
    int opaque = 0;
    for (int y = 0; y < cloud.height; y++) {
        for (int x = 0; x < cloud.width; x++) {
            const bool overAgent = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= reach * reach;
            opaque += overAgent && cloud.At(x, y).a > 128;
        }
    }
    EXPECT_EQ(opaque, 0) << "texels more than half opaque in the middle of the cloud";
}

// Drawn over the whole 640-pixel field: at least the 512 texels a side that the mipmap chosen there has,
// and opaque enough everywhere for the words to read over any scene.
TEST(Pictures, EndPicturesAreBigAndCoverTheField) {
    for (const SlotUse& row : kSlots) {
        if (row.use != kEndPicture) {
            continue;
        }
        SCOPED_TRACE(Shows(row.slot));
        Picture picture = LoadSlot(row.slot);
        ASSERT_TRUE(picture.loaded) << picture.why;
        EXPECT_GE(picture.width, 512);
        EXPECT_GE(picture.height, 512);
        int thin = 0;
        for (const Texel& t : picture.texels) {
            thin += t.a < 128;
        }
        EXPECT_EQ(thin, 0) << "texels less than half opaque";
    }
}

}  // namespace
