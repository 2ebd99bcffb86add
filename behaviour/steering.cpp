// steering.cpp -- the magnitudes of the pull and the pushes, the cap, and the heading of a step.
#include "behaviour/steering.h"

#include <cmath>

// Rounds a magnitude worked out in double to the float that scales its unit vector.
static float TermMagnitude(double magnitude) {
    float rounded = static_cast<float>(magnitude);
    return (rounded > kLargestTerm) ? kLargestTerm : rounded;
}

float PullMagnitude(Pull pull, float d) {
    // At the target there is no direction to pull in; the falling law would scale a zero vector by infinity
    if (d == 0.0f) {
        return 0.0f;
    }
    double power = std::pow(static_cast<double>(d), 1.5);
    return TermMagnitude(pull.law == PULL_RISING ? pull.k * power : pull.k / power);
}

float PushMagnitude(double k, float e) {
    // A record standing exactly on the entity has no direction to push in
    if (e == 0.0f) {
        return 0.0f;
    }
    return TermMagnitude(k / std::pow(static_cast<double>(e), 4.0));
}

Vec2 CapStep(Vec2 sum, float L, float maxStep) {
    if (L > maxStep) {
        // A sum whose length overflows a float would normalise to nothing; shrink it first so its direction
        // survives. Its components are finite, since every term is at most kLargestTerm.
        if (!std::isfinite(L)) {
            float largest = std::fmax(std::fabs(sum.x), std::fabs(sum.y));
            sum = NewVec2(sum.x / largest, sum.y / largest);
        }
        NormalizeVec2(sum);
        ScaleVec2(sum, maxStep);
    }
    return sum;
}

float StepHeading(Vec2 step) {
    // The sprites are drawn facing down the screen, a quarter turn behind the direction of travel
    constexpr float kSpriteTurn = 90.0f;  // degrees
    return Vec2ToPolar(step).x + kSpriteTurn;
}
