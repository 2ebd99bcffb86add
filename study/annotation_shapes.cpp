// annotation_shapes.cpp -- the annotations' shapes from the observer's record of the last frame.
#include "study/annotation_shapes.h"

#include <algorithm>
#include <cstdio>

#include "world/game_state.h"

namespace {

// Turns the observer's record of the last frame, with the world in `game`, into one flat list of
// shapes. Line, Ring and Label each start from Shape, which zeroes what a kind does not use, and
// append one shape. BuildAnnotations empties the list and calls them in a fixed order, and that
// order is the stacking: what is pushed later is drawn over what came before. It reads the globals
// `game` and `observer` directly, so it has to run while each tracked `who` still points at a
// living mosquito.
AnnotationShape Shape(ShapeKind kind, Colour c, float alpha) {
    AnnotationShape shape{};
    shape.kind = kind;
    shape.r = c.r;
    shape.g = c.g;
    shape.b = c.b;
    shape.alpha = alpha;
    shape.width = 1.0f;
    return shape;
}

void Line(std::vector<AnnotationShape>* shapes, Colour c, float alpha, Vec2 from, Vec2 to,
          float width = 1.0f) {
    AnnotationShape shape = Shape(SHAPE_LINE, c, alpha);
    shape.at = from;
    shape.to = to;
    shape.width = width;
    shapes->push_back(shape);
}

void Ring(std::vector<AnnotationShape>* shapes, Colour c, float alpha, Vec2 centre, float radius,
          float hole) {
    AnnotationShape shape = Shape(SHAPE_RING, c, alpha);
    shape.at = centre;
    shape.radius = radius;
    shape.hole = hole;
    shapes->push_back(shape);
}

// A step's pull and push, the push up to the rules' detection radius
void StepLines(std::vector<AnnotationShape>* shapes, const StepReport& step, const Rules& rules) {
    // At 60 frames a second an uncapped pull is drawn 15 times its length (60 * 0.25) and the push
    // 1500 times, cut at the detection radius.
    StepArrowEnds ends = StepArrows(step, game.fps, rules.detection);
    Line(shapes, kPullColour, 1.0f, ends.from, ends.pull);
    Line(shapes, kPushColour, 1.0f, ends.from, ends.push);
}

// The trail from its oldest point to the mosquito, fading with age
void Trail(std::vector<AnnotationShape>* shapes, const TrackedMosquito& t) {
    // `trailed` may exceed the ring buffer's size, so the walk is held to the points still stored.
    // With N slots and trailed = N + 2, i = 0 reads slot 1, the newest, and the last i reads slot
    // 2, the oldest.
    int32_t points = std::min(t.trailed, kTrailPoints);
    Vec2 to = NewVec2(t.who->x, t.who->y);
    for (int32_t i = 0; i < points; i++) {
        Vec2 from = t.trail[(t.trailed - 1 - i) % kTrailPoints];
        // Divided by kTrailPoints + 1, so the oldest stretch still has some opacity. A trail of
        // one point is drawn at 1 / (kTrailPoints + 1) of kTrailAlpha, as faint as the tail of a
        // full one.
        float alpha = kTrailAlpha * static_cast<float>(points - i) / static_cast<float>(kTrailPoints + 1);
        Line(shapes, kTrailColour, alpha, to, from);
        to = from;
    }
}

// The letter and the id of a mosquito, at its ring's upper right
void Label(std::vector<AnnotationShape>* shapes, const TrackedMosquito& t, const AnnotationSwitches& on) {
    AnnotationShape shape = Shape(SHAPE_LABEL, kLabelColour, 1.0f);
    shape.at = NewVec2(t.who->x + kLabelCorner, t.who->y + kLabelCorner);
    int n = 0;
    if (on.letters) {
        shape.text[n++] = StateLetter(t.who->state);
    }
    shape.text[n] = '\0';
    if (on.ids) {
        // The id follows the letter, or starts the text when letters are off. A letter, the 11
        // characters of the longest 32-bit id and the terminator take 13 of the 16 bytes.
        std::snprintf(shape.text + n, sizeof shape.text - static_cast<size_t>(n), "%d", t.id);
    }
    shapes->push_back(shape);
}

}  // namespace

void BuildAnnotations(const AnnotationSwitches& on, int32_t inspected, const Rules& rules,
                      std::vector<AnnotationShape>* shapes) {
    shapes->clear();
    const Agente* agente = game.agentes->first;
    // The zero position is a placeholder: both uses of `agent` below are skipped when there is no
    // agent.
    Vec2 agent = agente != nullptr ? NewVec2(agente->x, agente->y) : NewVec2(0.0f, 0.0f);

    if (on.goal && agente != nullptr) {
        Line(shapes, kGoalColour, kGoalAlpha, agent, NewVec2(agente->targetX, agente->targetY));
    }
    for (const TrackedMosquito& t : observer.tracked) {
        const Mosquito& m = *t.who;
        if (on.trails) {
            Trail(shapes, t);
        }
        if (on.targets) {
            Line(shapes, StateColour(m.state), kTargetAlpha, NewVec2(m.x, m.y),
                 NewVec2(m.targetX, m.targetY));
        }
        if (on.steps && t.reported && t.report.stepped) {
            StepLines(shapes, t.report.step, rules);
        }
    }
    if (on.steps && observer.agentStepped) {
        StepLines(shapes, observer.agentStep, rules);
    }

    // A pass of its own, so the thick links lie over the hairlines of all mosquitoes, not just of
    // those earlier in the list.
    if (on.layLinks) {
        for (const TrackedMosquito& t : observer.tracked) {
            if (t.who->state == MOSQUITO_LAY && t.who->poca != nullptr) {
                Line(shapes, kStateColours[MOSQUITO_LAY - 1], 1.0f, NewVec2(t.who->x, t.who->y),
                     NewVec2(t.who->poca->x, t.who->poca->y), kLayLinkWidth);
            }
        }
    }

    if (on.radii && agente != nullptr) {
        Ring(shapes, kStateColours[MOSQUITO_ATTACK - 1], kRadiusAlpha, agent, rules.detection, kCircleHole);
        Ring(shapes, kReachColour, kRadiusAlpha, agent, rules.biteRange, kCircleHole);
        // In the game both reaches are one circle, drawn once
        if (rules.sprayReach != rules.biteRange) {
            Ring(shapes, kReachColour, kRadiusAlpha, agent, rules.sprayReach, kCircleHole);
        }
    }

    // The rings over every line, so a state's colour is never hidden by another's line
    if (on.goal) {
        // Taken from the game's goal, not the agent's target, so it is drawn without an agent too.
        Ring(shapes, kGoalColour, kGoalAlpha, NewVec2(game.goalX, game.goalY), kGoalRing, kRingHole);
    }
    for (const TrackedMosquito& t : observer.tracked) {
        Vec2 at = NewVec2(t.who->x, t.who->y);
        if (on.rings) {
            Ring(shapes, StateColour(t.who->state), 1.0f, at, kRingOuter, kRingHole);
        }
        if (t.id == inspected) {
            Ring(shapes, kSelectedColour, 1.0f, at, kSelectedRing, kRingHole);
        }
    }

    if (on.letters || on.ids) {
        // At exactly 300 mosquitoes all are still labelled; at 301 just the inspected one is.
        bool crowd = game.mosquitos->count > kCrowdForLabels;
        for (const TrackedMosquito& t : observer.tracked) {
            if (!crowd || t.id == inspected) {
                Label(shapes, t, on);
            }
        }
    }
}
