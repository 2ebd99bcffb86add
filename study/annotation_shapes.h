// annotation_shapes.h -- what the lab and the page draw over the field, built once as a list of shapes: a
// ring per mosquito in its state's colour, its state's letter and its id beside it, a fading trail of where
// it was, the line to its target, the link from a laying mosquito to its puddle, the agent's detection
// radius and the bite and spray reach, each entity's last step as pull and push, and the agent's goal.
// Every colour, size and rule of what is shown stands here; the lab draws the list with GL
// (lab/annotations.cpp), the page on its 2D canvas (web/page_overlay.js). Free of GL.
#pragma once

#include <cctype>
#include <cstdint>
#include <vector>

#include "study/observer.h"
#include "world/rules.h"

struct AnnotationSwitches {
    bool rings = true;
    bool targets = true;
    bool layLinks = true;
    bool radii = true;
    bool steps = true;
    bool goal = true;
    bool letters = true;  // The state as a letter too, for eyes that do not tell the colours apart
    bool ids = true;
    bool trails = true;
};

// Every switch off: the game's frame alone.
constexpr AnnotationSwitches kNoAnnotations = {false, false, false, false, false, false, false, false, false};

constexpr int kCrowdForLabels = 300;  // Above this many mosquitoes, only the selected one is labelled

// "W", "A", "F", "L": the state name's initial, which tells the four apart; "?" outside the machine.
inline char StateLetter(int16_t state) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(StateName(state)[0])));
}

struct Colour {
    float r, g, b;
};

// The ring colour of each state, at index state - 1; the legends show the same.
inline constexpr Colour kStateColours[kStates] = {
    {0.20f, 0.90f, 0.25f},  // wander: green
    {1.00f, 0.15f, 0.15f},  // attack: red
    {1.00f, 0.85f, 0.10f},  // flee: yellow
    {0.25f, 0.55f, 1.00f},  // lay: blue
};
// The ring colour of a mosquito in `state`; grey for a value outside the machine.
constexpr Colour StateColour(int16_t state) {
    return (state >= MOSQUITO_WANDER && state <= MOSQUITO_LAY) ? kStateColours[state - 1]
                                                               : Colour{0.6f, 0.6f, 0.6f};
}
inline constexpr Colour kPullColour = {1.0f, 1.0f, 1.0f};
inline constexpr Colour kPushColour = {1.0f, 0.30f, 1.0f};
inline constexpr Colour kGoalColour = {0.0f, 1.0f, 1.0f};
inline constexpr Colour kLabelColour = {1.0f, 1.0f, 1.0f};
inline constexpr Colour kTrailColour = {0.85f, 0.85f, 0.85f};
inline constexpr Colour kReachColour = {1.0f, 1.0f, 1.0f};     // The bite's and the spray's reach
inline constexpr Colour kSelectedColour = {1.0f, 1.0f, 1.0f};  // The selected mosquito's ring
// The other future of a twin run (study/twin.h), drawn faintly over the field: its agent and mosquitoes this
// opaque, each mosquito ringed in the twin's colour, inside where its state's ring would be
inline constexpr Colour kTwinColour = {0.72f, 0.52f, 1.0f};
constexpr float kTwinAlpha = 0.4f;
constexpr float kTwinRing = 0.06f;     // world units
constexpr float kTargetAlpha = 0.45f;  // A target line is its state's colour, this opaque
constexpr float kTrailAlpha = 0.8f;    // A trail at its newest; older parts fade
constexpr float kGoalAlpha = 0.9f;
constexpr float kRadiusAlpha = 0.9f;   // The agent's radius circles
constexpr float kLayLinkWidth = 3.0f;  // pixels; every other line is a hairline

constexpr float kRingInner = 0.075f;  // world units: just outside a mosquito's sprite
constexpr float kRingOuter = 0.095f;
constexpr float kSelectedRing =
    kRingOuter + 0.03f;              // The selected mosquito's white ring, outside its state's
constexpr float kGoalRing = 0.055f;  // The goal's ring
// A ring's inner edge, as a share of its radius; a radius circle's line, as a share of its radius
constexpr float kRingHole = kRingInner / kRingOuter;
constexpr float kCircleWidth = 0.04f;
constexpr float kCircleHole = 1.0f - kCircleWidth;
// A label's lower left corner, a ring's radius up and to the right of its mosquito: on the diagonal that
// is beyond the selected ring too, so that the letter and the id never sit on a ring
constexpr float kLabelCorner = kRingOuter;
static_assert(kLabelCorner * kLabelCorner * 2.0f > kSelectedRing * kSelectedRing, "a label over its ring");
// A step vector is drawn as the way it would go in this long at the frame's rate; a push, usually a
// thousandth of the pull, is drawn this many times longer than that, never past the detection radius
constexpr float kStepSeconds = 0.25f;
constexpr float kPushGain = 100.0f;

// What the cap left of a step's sum: the step's length over the sum's, 1 for a step not capped.
inline float CapShare(const StepReport& step) {
    return step.capped && step.L > 0.0f ? Vec2Length(step.step) / step.L : 1.0f;
}

// Where a step's arrows end, both starting where the step began: the pull and the push as the step really
// went, each shortened by the cap as the step was, so together they make the step that moved the entity; the
// pull the way it would go in kStepSeconds at `fps`, the push kPushGain times that, up to `longestPush`: the
// rules' detection radius, the ring the annotations draw around the agent.
struct StepArrowEnds {
    Vec2 from, pull, push;
};
inline StepArrowEnds StepArrows(const StepReport& step, int32_t fps, float longestPush) {
    float scale = static_cast<float>(fps) * kStepSeconds * CapShare(step);
    Vec2 push = NewVec2(step.push.x * scale * kPushGain, step.push.y * scale * kPushGain);
    float length = Vec2Length(push);
    if (length > longestPush) {
        ScaleVec2(push, longestPush / length);
    }
    return StepArrowEnds{step.from,
                         NewVec2(step.from.x + step.pull.x * scale, step.from.y + step.pull.y * scale),
                         NewVec2(step.from.x + push.x, step.from.y + push.y)};
}

enum ShapeKind : uint8_t {
    SHAPE_LINE,   // From `at` to `to`, `width` pixels across
    SHAPE_RING,   // Around `at`, from `hole` of `radius` out to `radius`
    SHAPE_LABEL,  // `text` with its characters' lower left `at`, one field pixel per font pixel
};

struct AnnotationShape {
    ShapeKind kind;
    float r, g, b, alpha;
    float width;   // A line's, in pixels
    Vec2 at, to;   // World units, in the game's own camera
    float radius;  // A ring's, in world units
    float hole;    // A ring's inner edge, as a share of its radius: kRingHole or kCircleHole
    char text[16];
};

// Every switched-on annotation after the last frame, in the order they are drawn, each over those before
// it: the hairlines (the goal, each mosquito's trail, target and step, the agent's step), the thick lay
// links, the agent's radius circles (detection in the attack's colour, the bite's and the spray's reach),
// the rings (the goal's, each mosquito's, the selected one's), the labels. `inspected` (a tracked id, or
// -1) gets a white ring of its own, and its letter and id also in a crowd, where the others' are left out
// (above kCrowdForLabels). `shapes` is refilled in place, so its room is reused from frame to frame.
void BuildAnnotations(const AnnotationSwitches& on, int32_t inspected, const Rules& rules,
                      std::vector<AnnotationShape>* shapes);
