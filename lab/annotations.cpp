// annotations.cpp -- the annotations in immediate-mode GL: rings as triangle strips (a fixed width in
// world units, whatever lines the driver draws), everything else as lines.
#include "lab/annotations.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "world/game_state.h"

namespace {

constexpr int kSegments = 32;
constexpr float kTurn = 6.2831853f;

void Ring(float x, float y, float inner, float outer) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= kSegments; i++) {
        float a = kTurn * static_cast<float>(i) / kSegments;
        float c = std::cos(a);
        float s = std::sin(a);
        glVertex3f(x + inner * c, y + inner * s, 0.0f);
        glVertex3f(x + outer * c, y + outer * s, 0.0f);
    }
    glEnd();
}

void Circle(float x, float y, float radius) {
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < kSegments * 2; i++) {
        float a = kTurn * static_cast<float>(i) / (kSegments * 2);
        glVertex3f(x + radius * std::cos(a), y + radius * std::sin(a), 0.0f);
    }
    glEnd();
}

void Line(float x0, float y0, float x1, float y1) {
    glBegin(GL_LINES);
    glVertex3f(x0, y0, 0.0f);
    glVertex3f(x1, y1, 0.0f);
    glEnd();
}

void SetColour(Colour c, float alpha = 1.0f) {
    glColor4f(c.r, c.g, c.b, alpha);
}

Colour StateColour(int16_t state) {
    return (state >= MOSQUITO_WANDER && state <= MOSQUITO_LAY) ? kStateColours[state - 1]
                                                               : Colour{0.6f, 0.6f, 0.6f};
}

// The pull at its own length, the push scaled up and capped, both from where the step began.
void StepArrows(const StepVectors& step, float x, float y) {
    if (!step.stepped) {
        return;
    }
    float scale = static_cast<float>(game.fps) * kStepSeconds;
    SetColour(kPullColour);
    Line(x, y, x + step.pull.x * scale, y + step.pull.y * scale);
    Vec2 push = NewVec2(step.push.x * scale * kPushGain, step.push.y * scale * kPushGain);
    float length = Vec2Length(push);
    if (length > kLongestPush) {
        ScaleVec2(push, kLongestPush / length);
    }
    SetColour(kPushColour);
    Line(x, y, x + push.x, y + push.y);
}

}  // namespace

void DrawAnnotations(const AnnotationSwitches& on, int32_t inspected) {
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1.5f);
    const Agente* agente = game.agentes->first;

    if (on.radii) {
        SetColour(kStateColours[MOSQUITO_ATTACK - 1], 0.8f);
        Circle(agente->x, agente->y, kDetectionRadius);
        SetColour(Colour{1.0f, 1.0f, 1.0f}, 0.8f);
        Circle(agente->x, agente->y, kReachRadius);
    }
    if (on.goal) {
        SetColour(kGoalColour, 0.9f);
        Line(agente->x, agente->y, agente->targetX, agente->targetY);
        Ring(game.goalX, game.goalY, 0.04f, 0.055f);
    }
    for (const TrackedMosquito& t : observer.tracked) {
        const Mosquito& m = *t.who;
        Colour colour = StateColour(m.state);
        if (on.targets) {
            SetColour(colour, 0.45f);
            Line(m.x, m.y, m.targetX, m.targetY);
        }
        if (on.layLinks && m.state == MOSQUITO_LAY && m.poca != nullptr) {
            glLineWidth(3.0f);
            SetColour(kStateColours[MOSQUITO_LAY - 1]);
            Line(m.x, m.y, m.poca->x, m.poca->y);
            glLineWidth(1.5f);
        }
        if (on.steps) {
            StepArrows(t.step, t.x0, t.y0);
        }
    }
    // The rings last, over every line, so a state's colour is never hidden by another's line
    for (const TrackedMosquito& t : observer.tracked) {
        if (on.rings) {
            SetColour(StateColour(t.who->state));
            Ring(t.who->x, t.who->y, kRingInner, kRingOuter);
        }
        if (t.id == inspected) {
            SetColour(Colour{1.0f, 1.0f, 1.0f});
            Ring(t.who->x, t.who->y, kRingOuter + 0.015f, kRingOuter + 0.03f);
        }
    }
    if (on.steps) {
        StepArrows(observer.agentStep, observer.agentX0, observer.agentY0);
    }

    glLineWidth(1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
}
