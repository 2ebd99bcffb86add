// annotations.cpp -- the annotations' shapes in immediate-mode GL, one batch per run of shapes that share a
// picture and a line width: hairlines, the thick lay links, the radius circles, the state rings, the labels;
// each ring one quad of a ring picture.
#include "lab/annotations.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "gfx/draw.h"

namespace {

// A software renderer pays for every triangle and for every line wider than a pixel, so each ring is one
// quad of a ring picture, tinted by the colour, and every line is a hairline but the lay links. Texturing
// stays on as the game leaves it; lines are drawn with a white picture bound.
constexpr int kRingTexels = 128;  // texels across a ring picture

// A white ring from `hole` to 1 of the picture's half-width, transparent elsewhere, with its mipmaps.
GLuint RingTexture(float hole) {
    unsigned char texels[kRingTexels][kRingTexels][4];
    for (int y = 0; y < kRingTexels; y++) {
        for (int x = 0; x < kRingTexels; x++) {
            float dx = (x + 0.5f) / (kRingTexels / 2.0f) - 1.0f;
            float dy = (y + 0.5f) / (kRingTexels / 2.0f) - 1.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            bool inRing = r >= hole && r <= 1.0f;
            texels[y][x][0] = texels[y][x][1] = texels[y][x][2] = 255;
            texels[y][x][3] = inRing ? 255 : 0;
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, kRingTexels, kRingTexels, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

// The labels' characters, 5 x 7 pixels each, a row of bits per line from the top. Bitmap fonts cost a
// software renderer a draw per character; these are quads of one small picture, drawn in the ring batch.
constexpr char kFontChars[] = "0123456789WAFL?";
constexpr int kGlyphs = sizeof kFontChars - 1;
constexpr uint8_t kFont[kGlyphs][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
};
constexpr int kGlyphCell = 6;  // texels per glyph across, with a clear column between glyphs
constexpr int kFontWidth = 128;
constexpr int kFontHeight = 8;
static_assert(kGlyphs * kGlyphCell <= kFontWidth, "the font's picture holds every glyph");

GLuint FontTexture() {
    unsigned char texels[kFontHeight][kFontWidth][4] = {};
    for (int g = 0; g < kGlyphs; g++) {
        for (int row = 0; row < 7; row++) {
            for (int col = 0; col < 5; col++) {
                bool on = (kFont[g][row] >> (4 - col)) & 1;
                // Texel row 0 is the picture's bottom: the glyph's top line goes to row 6
                unsigned char* t = texels[6 - row][g * kGlyphCell + col];
                t[0] = t[1] = t[2] = 255;
                t[3] = on ? 255 : 0;
            }
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFontWidth, kFontHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return name;
}

struct Pictures {
    GLuint white = 0;
    GLuint stateRing = 0;
    GLuint circle = 0;
    GLuint font = 0;
};

const Pictures& AnnotationPictures() {
    static Pictures pictures;
    if (pictures.white == 0) {
        const unsigned char white[4] = {255, 255, 255, 255};
        glGenTextures(1, &pictures.white);
        glBindTexture(GL_TEXTURE_2D, pictures.white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        pictures.stateRing = RingTexture(kRingHole);
        pictures.circle = RingTexture(1.0f - kCircleWidth);
        pictures.font = FontTexture();
    }
    return pictures;
}

// Inside a GL_QUADS batch: the bound ring picture scaled to `radius` around (x, y)
void RingQuad(float x, float y, float radius) {
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(x - radius, y - radius, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(x + radius, y - radius, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(x + radius, y + radius, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(x - radius, y + radius, 0.0f);
}

// Inside a GL_QUADS batch with the font bound: `text` from (x, y), its characters' lower left, one field
// pixel per texel
void TextQuads(const char* text, float x, float y) {
    float p = CameraWorldPerPixel();
    for (const char* c = text; *c != '\0'; c++, x += kGlyphCell * p) {
        const char* found = std::strchr(kFontChars, *c);
        int g = found != nullptr ? static_cast<int>(found - kFontChars) : kGlyphs - 1;
        float u0 = static_cast<float>(g * kGlyphCell) / kFontWidth;
        float u1 = static_cast<float>(g * kGlyphCell + 5) / kFontWidth;
        float v1 = 7.0f / kFontHeight;
        glTexCoord2f(u0, 0.0f);
        glVertex3f(x, y, 0.0f);
        glTexCoord2f(u1, 0.0f);
        glVertex3f(x + 5 * p, y, 0.0f);
        glTexCoord2f(u1, v1);
        glVertex3f(x + 5 * p, y + 7 * p, 0.0f);
        glTexCoord2f(u0, v1);
        glVertex3f(x, y + 7 * p, 0.0f);
    }
}

// The picture a shape is drawn with, and the line width of its batch
struct Batch {
    GLuint picture;
    GLenum mode;
    float lineWidth;
};

Batch BatchOf(const AnnotationShape& shape, const Pictures& pictures) {
    switch (shape.kind) {
    case SHAPE_LINE:
        return Batch{pictures.white, GL_LINES, shape.width};
    case SHAPE_RING:
        return Batch{shape.hole == kRingHole ? pictures.stateRing : pictures.circle, GL_QUADS, 1.0f};
    default:
        return Batch{pictures.font, GL_QUADS, 1.0f};
    }
}

}  // namespace

void DrawAnnotations(const AnnotationSwitches& on, int32_t inspected, const Rules& rules) {
    // Refilled in place every frame, so its room is reused
    static std::vector<AnnotationShape> shapes;
    BuildAnnotations(on, inspected, rules, &shapes);
    const Pictures& pictures = AnnotationPictures();
    bool open = false;
    Batch batch{0, GL_LINES, 1.0f};
    for (const AnnotationShape& shape : shapes) {
        Batch next = BatchOf(shape, pictures);
        if (!open || next.picture != batch.picture || next.lineWidth != batch.lineWidth) {
            if (open) {
                glEnd();
            }
            // Neither the picture nor the line width may change inside a batch
            glBindTexture(GL_TEXTURE_2D, next.picture);
            glLineWidth(next.lineWidth);
            if (next.mode == GL_LINES) {
                glTexCoord2f(0.0f, 0.0f);
            }
            glBegin(next.mode);
            open = true;
            batch = next;
        }
        glColor4f(shape.r, shape.g, shape.b, shape.alpha);
        switch (shape.kind) {
        case SHAPE_LINE:
            glVertex3f(shape.at.x, shape.at.y, 0.0f);
            glVertex3f(shape.to.x, shape.to.y, 0.0f);
            break;
        case SHAPE_RING:
            RingQuad(shape.at.x, shape.at.y, shape.radius);
            break;
        case SHAPE_LABEL:
            TextQuads(shape.text, shape.at.x, shape.at.y);
            break;
        }
    }
    if (open) {
        glEnd();
    }
    glLineWidth(1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void DrawTwinFuture(const GameState& other) {
    if (other.agentes == nullptr || other.mosquitos == nullptr) {
        return;
    }
    // The game's own sprites, the colour scaling their opacity; the agent list is the other world's for the
    // length of the call
    glColor4f(1.0f, 1.0f, 1.0f, kTwinAlpha);
    AgenteList* agentes = game.agentes;
    game.agentes = other.agentes;
    DrawAgentes();
    game.agentes = agentes;
    for (const Mosquito* m = other.mosquitos->first; m != nullptr; m = m->next) {
        DrawMosquito(*m);
    }
    glBindTexture(GL_TEXTURE_2D, AnnotationPictures().stateRing);
    glColor4f(kTwinColour.r, kTwinColour.g, kTwinColour.b, 1.0f);
    glBegin(GL_QUADS);
    for (const Mosquito* m = other.mosquitos->first; m != nullptr; m = m->next) {
        RingQuad(m->x, m->y, kTwinRing);
    }
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
}
