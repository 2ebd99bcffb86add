// annotations.h -- what the lab draws over the field: a ring per mosquito in its state's colour, its state's
// letter and its id beside it, a fading trail of where it was, the line to its target, the link from a
// laying mosquito to its puddle, the agent's detection radius and the bite and spray reach, each entity's
// last step as pull and push, and the agent's goal. World coordinates, in the game's own camera, after the
// game has drawn its frame.
#pragma once

#include <cctype>
#include <cstdint>

#include "inspect/observer.h"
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

// The ring colour of each state, at index state - 1; the legend shows the same.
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
constexpr float kTargetAlpha = 0.45f;  // A target line is its state's colour, this opaque

constexpr float kRingInner = 0.075f;  // world units: just outside a mosquito's sprite
constexpr float kRingOuter = 0.095f;
constexpr float kSelectedRing =
    kRingOuter + 0.03f;  // The selected mosquito's white ring, outside its state's
// A label's lower left corner, a ring's radius up and to the right of its mosquito: on the diagonal that
// is beyond the selected ring too, so that the letter and the id never sit on a ring
constexpr float kLabelCorner = kRingOuter;
static_assert(kLabelCorner * kLabelCorner * 2.0f > kSelectedRing * kSelectedRing, "a label over its ring");
constexpr float kGoalRing = 0.055f;  // The goal's ring
// A ring's inner edge, as a share of its radius; a radius circle's line, as a share of its radius
constexpr float kRingHole = kRingInner / kRingOuter;
constexpr float kCircleWidth = 0.04f;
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

// Draws every switched-on annotation, the agent's radii those of `rules` (the detection radius in the
// attack's colour, the bite's and the spray's reach in white); `inspected` (a tracked id, or -1) gets a
// white ring of its own, and its letter and id also in a crowd, where the others' are left out (above
// kCrowdForLabels).
// Expects the game's camera and texturing on, as the game draws; leaves the colour white, the line width 1
// and no texture bound.
void DrawAnnotations(const AnnotationSwitches& on, int32_t inspected, const Rules& rules);
