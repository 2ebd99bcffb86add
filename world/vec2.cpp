// vec2.cpp -- the polar form of a plane vector, by the half-angle formula.
#include "world/vec2.h"

Vec2 Vec2ToPolar(Vec2 v) {
    constexpr float kPi = 3.1415927f;
    float length = Vec2Length(v);
    // The zero vector has no direction: call it 0, as the two-argument arc tangent does
    if (length == 0.0f) {
        return Vec2{0.0f, 0.0f};
    }
    float u = v.x / length;
    float w = v.y / length;
    // On the negative x axis u + 1 and w are both 0; the direction is a half turn, signed as y is
    if (u + 1.0f == 0.0f && w == 0.0f) {
        return Vec2{std::copysign(180.0f, v.y), length};
    }
    // tan of half the angle; infinite when y is tiny beside a negative x, which atan maps to 90
    float t = w / (u + 1.0f);
    float angle =
        static_cast<float>(2.0 * std::atan(static_cast<double>(t)) * 180.0 / static_cast<double>(kPi));
    return Vec2{angle, length};
}
