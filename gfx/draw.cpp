// draw.cpp -- scene and gauge drawing: one textured immediate-mode quad per item, in painter's order.
//
// Index: the quad shapes of the items; slot choice; DrawQuad and DrawBar, the one piece of code that draws;
// the Draw* operations; the window's frame drawing table.
#include "gfx/draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "gfx/pictures.h"
#include "gfx/textures.h"
#include "world/areas.h"
#include "world/game_state.h"
#include "world/rules.h"

// --- The items' quads ------------------------------------------------------------------------------------

// How a quad is set in the world before its vertices are sent.
enum Placement {
    kUnplaced,  // Vertices are world coordinates; the matrix is not touched
    kPushed,    // Vertices are world coordinates, sent between a push and a pop
    kPlaced,    // Moved to the item's place
    kTurned,    // Moved to the item's place and turned about z by the item's angle
};

// One item's quad around its place. The texture runs from 0 at the left and bottom edges to `extent` at the
// right and top ones; beyond 1 the picture repeats, since the wrap modes stay at repeat.
struct QuadShape {
    Placement placement;
    float left, bottom, right, top;  // World units from the place
    float z;                         // World units
    float extent;
};

constexpr QuadShape Centred(Placement placement, float halfWidth, float halfHeight, float z, float extent) {
    return QuadShape{placement, -halfWidth, -halfHeight, halfWidth, halfHeight, z, extent};
}

// clang-format off
//                                            placement  half-width half-height   z     extent
constexpr QuadShape kBackgroundQuad = Centred(kUnplaced, 3.0f,      3.0f,       -2.0f, 10.0f);
constexpr QuadShape kPocaQuad       = Centred(kPlaced,   0.1f,      0.1f,        0.0f,  1.0f);
constexpr QuadShape kAreaQuad       = Centred(kPlaced,   0.2f,      0.2f,        0.0f,  1.0f);
constexpr QuadShape kGoalQuad       = Centred(kTurned,   0.1f,      0.1f,        0.0f,  1.0f);
constexpr QuadShape kSpriteQuad     = Centred(kTurned,   0.06f,     0.1f,        0.0f,  0.99f);  // Agents, mosquitoes
constexpr QuadShape kSprayQuad      = Centred(kTurned,   0.2f,      0.2f,        0.0f,  1.0f);
constexpr QuadShape kOverlayQuad    = Centred(kPushed,   2.0f,      2.0f,        0.0f,  1.0f);
// clang-format on
// A gauge stands on world y 0 (its place is y 1) and its top follows the value it shows
constexpr QuadShape kBarQuad = QuadShape{kPlaced, -0.02f, -1.0f, 0.02f, -1.0f, 0.0f, 1.0f};

constexpr float kLifeBarX = 2.0f;
constexpr float kSprayBarX = 1.9f;
constexpr float kBarPlaceY = 1.0f;
constexpr float kBarFullValue = 50.0f;    // The value that reaches one world unit up
constexpr float kSpraySpinFactor = 2.0f;  // The spray cloud turns at twice the goal marker's rate

// --- Slot choice -----------------------------------------------------------------------------------------

// Any frame counter of the game lies far inside this. A float beyond it, or NaN, cannot always be converted
// to an integer without undefined behaviour, so it counts as the limit itself: off the table, unless a
// factor of 0 (paused, standing, or a mosquito's scale) makes it frame 0.
constexpr float kFrameLimit = 1.0e6f;

static int64_t TruncatedFrame(float frame) {
    if (!(std::fabs(frame) < kFrameLimit)) {
        return static_cast<int64_t>(kFrameLimit);
    }
    return static_cast<int64_t>(frame);
}

// A slot outside the texture table binds no texture rather than reading past the table.
static int InTable(int64_t slot) {
    return (slot >= 0 && slot < SLOT_COUNT) ? static_cast<int>(slot) : SLOT_COUNT;
}

// Paused or standing, the product is frame 0 whatever the counter says.
int AgenteSlot(const Agente& agente) {
    return InTable(SLOT_AGENTE_STANDING + TruncatedFrame(agente.frame) * game.playingShown * agente.moving);
}

int MosquitoSlot(const Mosquito& mosquito) {
    return InTable(SLOT_MOSQUITO_SPREAD + TruncatedFrame(mosquito.frame) * mosquito.animScale);
}

// --- The one quad ----------------------------------------------------------------------------------------

static void BindSlot(int slot) {
    GLuint name = (slot >= 0 && slot < SLOT_COUNT) ? textureNames[slot] : 0;
    glBindTexture(GL_TEXTURE_2D, name);
}

// Draws `quad` with the texture of `slot` at world (x, y), turned by `angle` degrees when the quad turns.
static void DrawQuad(int slot, const QuadShape& quad, float x, float y, float angle) {
    if (quad.placement != kUnplaced) {
        glPushMatrix();
    }
    if (quad.placement == kPlaced || quad.placement == kTurned) {
        glTranslatef(x, y, 0.0f);
    }
    if (quad.placement == kTurned) {
        glRotatef(angle, 0.0f, 0.0f, 1.0f);
    }
    BindSlot(slot);
    const float e = quad.extent;
    glBegin(GL_QUADS);
    // The web build links a glNormal3f that drops the normal, which its emulation mishandles and no
    // lighting reads (web/platform_web.cpp)
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(quad.left, quad.bottom, quad.z);
    glTexCoord2f(e, 0.0f);
    glVertex3f(quad.right, quad.bottom, quad.z);
    glTexCoord2f(e, e);
    glVertex3f(quad.right, quad.top, quad.z);
    glTexCoord2f(0.0f, e);
    glVertex3f(quad.left, quad.top, quad.z);
    glEnd();
    if (quad.placement != kUnplaced) {
        glPopMatrix();
    }
}

// A gauge bar centred on world x, from world y 0 up to value / kBarFullValue.
static void DrawBar(int slot, float x, float value) {
    QuadShape bar = kBarQuad;
    bar.top = value / kBarFullValue - 1.0f;
    DrawQuad(slot, bar, x, kBarPlaceY, 0.0f);
}

// --- The operations --------------------------------------------------------------------------------------

void DrawBackground() {
    int slot = (game.playingShown == 1) ? SLOT_FIELD_PLAYING : SLOT_FIELD_PAUSED;
    DrawQuad(slot, kBackgroundQuad, 0.0f, 0.0f, 0.0f);
}

void DrawPocas() {
    for (const Poca* poca = game.pocas->first; poca != nullptr; poca = poca->next) {
        DrawQuad(SLOT_POCA, kPocaQuad, poca->x, poca->y, 0.0f);
    }
}

void DrawAreas() {
    DrawQuad(SLOT_HOSPITAL, kAreaQuad, kHospital.centreX, kHospital.centreY, 0.0f);
    DrawQuad(SLOT_MUNICAO, kAreaQuad, kMunicao.centreX, kMunicao.centreY, 0.0f);
}

void DrawGoal() {
    DrawQuad(SLOT_GOAL, kGoalQuad, game.goalX, game.goalY, game.goalSpin);
}

void DrawAgentes() {
    for (const Agente* agente = game.agentes->first; agente != nullptr; agente = agente->next) {
        DrawQuad(AgenteSlot(*agente), kSpriteQuad, agente->x, agente->y, agente->angle);
    }
}

void DrawMosquito(const Mosquito& mosquito) {
    DrawQuad(MosquitoSlot(mosquito), kSpriteQuad, mosquito.x, mosquito.y, mosquito.angle);
}

void DrawLifeGauge(float shown) {
    DrawBar(SLOT_LIFE_GAUGE, kLifeBarX, shown);
}

void DrawSprayGauge(float shown) {
    DrawBar(SLOT_SPRAY_GAUGE, kSprayBarX, shown);
}

void DrawSprayCloud(const Agente& agente, float reach) {
    // The game's quad as it is under the game's reach, to the bit
    float scale = reach / kGameRules.sprayReach;
    QuadShape quad = kSprayQuad;
    quad.left *= scale;
    quad.bottom *= scale;
    quad.right *= scale;
    quad.top *= scale;
    DrawQuad(SLOT_SPRAY_CLOUD, quad, agente.x, agente.y, kSpraySpinFactor * game.goalSpin);
}

void DrawOverlay(int slot) {
    DrawQuad(slot, kOverlayQuad, 0.0f, 0.0f, 0.0f);
}

void DrawEndPicture(EndPicture picture) {
    DrawOverlay(picture == END_GAME_OVER ? SLOT_GAME_OVER : SLOT_VICTORY);
}

// --- The frame's drawing ---------------------------------------------------------------------------------

// The layers under the mosquitoes, in the order they cover one another.
static void DrawScene() {
    DrawBackground();
    DrawPocas();
    DrawAreas();
    DrawGoal();
    DrawAgentes();
}

const FrameDrawing kWindowDrawing = {
    DrawScene, DrawMosquito, DrawLifeGauge, DrawSprayGauge, DrawSprayCloud, DrawEndPicture,
};
