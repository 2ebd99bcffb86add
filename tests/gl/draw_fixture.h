// draw_fixture.h -- what the drawing tests share: the game's textures loaded from a test picture tree, an
// empty field, and pixels read back at world points, named by the slot whose colour they show.
#pragma once

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/frame.h"
#include "gfx/textures.h"
#include "tests/support/picture_tree.h"
#include "world/game_state.h"

// Colours of the quarters of a quartered picture; none of them is the flat colour of any slot.
constexpr SlotColour kQuarterBottomRight = {255, 0, 0};
constexpr SlotColour kQuarterTopLeft = {0, 0, 255};
constexpr SlotColour kQuarterTopRight = {255, 255, 0};

// What a pixel shows when it is none of the slots' colours.
constexpr int kCleared = -1;     // The clear colour, black: nothing drawn there
constexpr int kUntextured = -2;  // Opaque white: a quad drawn with no texture bound
constexpr int kOtherColour = -3;

// A 16 x 16 picture whose bottom-left quarter is the slot's flat colour and whose other quarters are the
// three colours above, so a pixel tells both the slot and which part of the picture landed there. The first
// row written is the bottom one (t = 0), as the reader keeps the file's row order.
inline Bytes QuarteredTga(int slot) {
    constexpr int kSide = 16;
    SlotColour own = SlotColourOf(slot);
    Bytes file = TgaHeader(2, kSide, kSide, 32, 8);
    for (int row = 0; row < kSide; row++) {
        for (int column = 0; column < kSide; column++) {
            bool top = row >= kSide / 2;
            bool right = column >= kSide / 2;
            SlotColour c =
                top ? (right ? kQuarterTopRight : kQuarterTopLeft) : (right ? kQuarterBottomRight : own);
            file.insert(file.end(), {c.b, c.g, c.r, 255});
        }
    }
    return file;
}

// The two test trees, written once per run and removed at its end.
struct PictureTrees {
    std::string flat = MakeFlatPictureTree();
    std::string quartered = MakePictureTree(QuarteredTga);
    ~PictureTrees() {
        RemovePictureTree(flat);
        RemovePictureTree(quartered);
    }
};
inline const PictureTrees& Trees() {
    static PictureTrees trees;
    return trees;
}

// Runs the game's one-time initialisation inside `dir`, so the texture table holds that tree's pictures.
inline void InitGameIn(const std::string& dir) {
    char back[4096];
    ASSERT_NE(getcwd(back, sizeof back), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
    InitGame();
    ASSERT_EQ(chdir(back), 0);
}

struct Rgb {
    int r, g, b;
};

// The GL window pixel (origin bottom-left) that world point (x, y, z) lands on through the current camera.
inline void WorldToWindow(double x, double y, double z, int* wx, int* wy) {
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble winX = 0;
    GLdouble winY = 0;
    GLdouble winZ = 0;
    gluProject(x, y, z, modelview, projection, viewport, &winX, &winY, &winZ);
    *wx = static_cast<int>(std::floor(winX));
    *wy = static_cast<int>(std::floor(winY));
}

// The colour drawn so far at a GL window pixel, from the back buffer.
inline Rgb PixelAtWindow(int wx, int wy) {
    glFinish();
    glReadBuffer(GL_BACK);
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(wx, wy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Rgb{rgba[0], rgba[1], rgba[2]};
}

// A block of the back buffer, rows from the bottom up.
inline std::vector<Rgb> ReadWindow(int wx, int wy, int width, int height) {
    glFinish();
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    glReadPixels(wx, wy, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); i++) {
        pixels[i] = Rgb{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
    }
    return pixels;
}

inline Rgb PixelAtWorld(double x, double y, double z = 0.0) {
    int wx = 0;
    int wy = 0;
    WorldToWindow(x, y, z, &wx, &wy);
    return PixelAtWindow(wx, wy);
}

inline bool Near(Rgb c, SlotColour want) {
    return NearColour(c.r, c.g, c.b, want);
}

// Which slot's colour a pixel shows (slot colours differ by 8 in red), or one of the markers above.
inline int SlotOfColour(Rgb c) {
    int slot = SlotShowing(c.r, c.g, c.b);
    if (slot >= 0) {
        return slot;
    }
    if (Near(c, SlotColour{0, 0, 0})) {
        return kCleared;
    }
    if (Near(c, SlotColour{255, 255, 255})) {
        return kUntextured;
    }
    return kOtherColour;
}

inline int SlotAt(double x, double y, double z = 0.0) {
    return SlotOfColour(PixelAtWorld(x, y, z));
}

// A new game with the flat pictures, the camera of a 640 x 640 window, no puddles and no mosquitoes, the
// agent at a known place and a cleared frame: each test puts on the field only what it looks at.
struct DrawTest : ::testing::Test {
    void SetUp() override { Start(Trees().flat); }

    void Start(const std::string& tree) {
        ASSERT_FALSE(tree.empty()) << "the test picture tree could not be written";
        InitGameIn(tree);
        Reshape(640, 640);
        ListClear(game.pocas, RemovePoca);
        ListClear(game.mosquitos, RemoveMosquito);
        game.goalSpin = 0.0f;
        game.spraying = 0;
        Agente* agente = game.agentes->first;
        agente->x = -1.0f;
        agente->y = 1.0f;
        agente->angle = 0.0f;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    static Agente* FirstAgente() { return game.agentes->first; }
    static Mosquito* AddMosquitoAt(float x, float y, float frame) {
        Mosquito* mosquito = NewMosquito(x, y, 0.0f, frame, x, y, kGameRules.mosquitoLife);
        AddMosquito(game.mosquitos, mosquito);
        return mosquito;
    }
    static void AddPocaAt(float x, float y) { AddPoca(game.pocas, NewPoca(x, y)); }
    static void Clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
};
