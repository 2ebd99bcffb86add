// vec2.h -- plane vectors for seek and separation forces, distances and headings.
// A Vec2 is a value: every operation that yields a vector returns a fresh one; nothing is allocated.
#pragma once

#include <cmath>

struct Vec2 {
    float x;
    float y;
};

inline Vec2 NewVec2(float x, float y) {
    return Vec2{x, y};
}

// The vector that leads from a to b.
inline Vec2 Vec2FromTo(Vec2 a, Vec2 b) {
    return Vec2{b.x - a.x, b.y - a.y};
}

inline Vec2 AddVec2(Vec2 a, Vec2 b) {
    return Vec2{a.x + b.x, a.y + b.y};
}

inline void ScaleVec2(Vec2& v, float s) {
    v.x *= s;
    v.y *= s;
}

inline float Vec2Length(Vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// How far (bx, by) lies from (ax, ay): the game's one measure of distance, which the lab's players share.
inline float Distance(float ax, float ay, float bx, float by) {
    return Vec2Length(Vec2FromTo(NewVec2(ax, ay), NewVec2(bx, by)));
}

// Length 1 in the same direction; the zero vector stays zero, so nothing is ever divided by zero.
inline void NormalizeVec2(Vec2& v) {
    float length = Vec2Length(v);
    float factor = (length == 0.0f) ? 0.0f : 1.0f / length;
    ScaleVec2(v, factor);
}

// (angle in degrees counter-clockwise from +x, within [-180, 180]; length). Always finite.
Vec2 Vec2ToPolar(Vec2 v);

// Ends a vector's life; with value vectors this only clears it.
inline void FreeVec2(Vec2& v) {
    v = Vec2{0.0f, 0.0f};
}
