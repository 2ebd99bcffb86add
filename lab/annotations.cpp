// annotations.cpp -- the annotations in immediate-mode GL, in four batches: hairlines, the thick lay links,
// the radius circles and the state rings, each ring one quad of a ring picture.
#include "lab/annotations.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/frame.h"

#include "world/game_state.h"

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

// Inside a GL_LINES batch
void Line(float x0, float y0, float x1, float y1) {
    glVertex3f(x0, y0, 0.0f);
    glVertex3f(x1, y1, 0.0f);
}

void SetColour(Colour c, float alpha = 1.0f) {
    glColor4f(c.r, c.g, c.b, alpha);
}

// Inside a GL_LINES batch: a step's pull and push, the push up to the rules' detection radius
void StepLines(const StepReport& step, const Rules& rules) {
    StepArrowEnds ends = StepArrows(step, game.fps, rules.detection);
    SetColour(kPullColour);
    Line(ends.from.x, ends.from.y, ends.pull.x, ends.pull.y);
    SetColour(kPushColour);
    Line(ends.from.x, ends.from.y, ends.push.x, ends.push.y);
}

// Inside a GL_LINES batch: the trail from its oldest point to the mosquito, fading with age
void Trail(const TrackedMosquito& t) {
    int32_t points = std::min(t.trailed, kTrailPoints);
    Vec2 to = NewVec2(t.who->x, t.who->y);
    for (int32_t i = 0; i < points; i++) {
        Vec2 from = t.trail[(t.trailed - 1 - i) % kTrailPoints];
        SetColour(kTrailColour, 0.8f * static_cast<float>(points - i) / static_cast<float>(kTrailPoints + 1));
        Line(to.x, to.y, from.x, from.y);
        to = from;
    }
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

// The letter and the id of a mosquito, for its label
void LabelText(const TrackedMosquito& t, const AnnotationSwitches& on, char* text, size_t size) {
    int n = 0;
    if (on.letters) {
        text[n++] = StateLetter(t.who->state);
    }
    text[n] = '\0';
    if (on.ids) {
        std::snprintf(text + n, size - static_cast<size_t>(n), "%d", t.id);
    }
}

}  // namespace

void DrawAnnotations(const AnnotationSwitches& on, int32_t inspected, const Rules& rules) {
    const Pictures& pictures = AnnotationPictures();
    const Agente* agente = game.agentes->first;

    // The hairlines: the goal, targets, steps
    glBindTexture(GL_TEXTURE_2D, pictures.white);
    glTexCoord2f(0.0f, 0.0f);
    glBegin(GL_LINES);
    if (on.goal) {
        SetColour(kGoalColour, 0.9f);
        Line(agente->x, agente->y, agente->targetX, agente->targetY);
    }
    for (const TrackedMosquito& t : observer.tracked) {
        const Mosquito& m = *t.who;
        if (on.trails) {
            Trail(t);
        }
        if (on.targets) {
            SetColour(StateColour(m.state), kTargetAlpha);
            Line(m.x, m.y, m.targetX, m.targetY);
        }
        if (on.steps && t.reported && t.report.stepped) {
            StepLines(t.report.step, rules);
        }
    }
    if (on.steps && observer.agentStepped) {
        StepLines(observer.agentStep, rules);
    }
    glEnd();

    // The lay links, thicker
    if (on.layLinks) {
        glLineWidth(3.0f);
        glBegin(GL_LINES);
        SetColour(kStateColours[MOSQUITO_LAY - 1]);
        for (const TrackedMosquito& t : observer.tracked) {
            if (t.who->state == MOSQUITO_LAY && t.who->poca != nullptr) {
                Line(t.who->x, t.who->y, t.who->poca->x, t.who->poca->y);
            }
        }
        glEnd();
        glLineWidth(1.0f);
    }

    // The circles: the agent's two radii, the goal
    glBindTexture(GL_TEXTURE_2D, pictures.circle);
    glBegin(GL_QUADS);
    if (on.radii) {
        SetColour(kStateColours[MOSQUITO_ATTACK - 1], 0.9f);
        RingQuad(agente->x, agente->y, rules.detection);
        SetColour(Colour{1.0f, 1.0f, 1.0f}, 0.9f);
        RingQuad(agente->x, agente->y, rules.biteRange);
        // In the game both reaches are one circle, drawn once
        if (rules.sprayReach != rules.biteRange) {
            RingQuad(agente->x, agente->y, rules.sprayReach);
        }
    }
    glEnd();

    // The rings last, over every line, so a state's colour is never hidden by another's line
    glBindTexture(GL_TEXTURE_2D, pictures.stateRing);
    glBegin(GL_QUADS);
    if (on.goal) {
        SetColour(kGoalColour, 0.9f);
        RingQuad(game.goalX, game.goalY, kGoalRing);
    }
    for (const TrackedMosquito& t : observer.tracked) {
        if (on.rings) {
            SetColour(StateColour(t.who->state));
            RingQuad(t.who->x, t.who->y, kRingOuter);
        }
        if (t.id == inspected) {
            SetColour(Colour{1.0f, 1.0f, 1.0f});
            RingQuad(t.who->x, t.who->y, kSelectedRing);
        }
    }
    glEnd();

    // The labels over everything, at the ring's upper right
    if (on.letters || on.ids) {
        glBindTexture(GL_TEXTURE_2D, pictures.font);
        glBegin(GL_QUADS);
        SetColour(kLabelColour);
        bool crowd = game.mosquitos->count > kCrowdForLabels;
        for (const TrackedMosquito& t : observer.tracked) {
            if (!crowd || t.id == inspected) {
                char text[16];
                LabelText(t, on, text, sizeof text);
                TextQuads(text, t.who->x + kLabelCorner, t.who->y + kLabelCorner);
            }
        }
        glEnd();
    }

    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
}
