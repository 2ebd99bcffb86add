// world_vec2_test.cpp -- plane vector arithmetic and the polar form.
#include <gtest/gtest.h>

#include <cmath>

#include "world/vec2.h"

namespace {

TEST(Vec2, ArithmeticCases) {
    Vec2 a = NewVec2(1, 2);
    Vec2 b = NewVec2(4, -2);
    Vec2 ab = Vec2FromTo(a, b);
    Vec2 ba = Vec2FromTo(b, a);
    EXPECT_EQ(ab.x, 3);
    EXPECT_EQ(ab.y, -4);
    EXPECT_EQ(ba.x, -ab.x);
    EXPECT_EQ(ba.y, -ab.y);
    Vec2 aa = Vec2FromTo(a, a);
    EXPECT_EQ(aa.x, 0);
    EXPECT_EQ(aa.y, 0);
    Vec2 sum = AddVec2(a, b);
    EXPECT_EQ(sum.x, 5);
    EXPECT_EQ(sum.y, 0);
    EXPECT_EQ(Vec2Length(NewVec2(3, 4)), 5);

    Vec2 scaled = NewVec2(3, -4);
    ScaleVec2(scaled, -1);
    EXPECT_EQ(scaled.x, -3);
    EXPECT_EQ(scaled.y, 4);
    ScaleVec2(scaled, 0);
    EXPECT_EQ(Vec2Length(scaled), 0);

    Vec2 freed = NewVec2(7, 8);
    FreeVec2(freed);
    EXPECT_EQ(freed.x, 0);
    EXPECT_EQ(freed.y, 0);
}

TEST(Vec2, NormalizeKeepsDirectionAndLeavesZeroAlone) {
    struct Case {
        Vec2 in, out;
    };
    const Case cases[] = {{{0, 0}, {0, 0}}, {{3, 4}, {0.6f, 0.8f}}, {{0, -2}, {0, -1}}};
    for (Case c : cases) {
        NormalizeVec2(c.in);
        EXPECT_FLOAT_EQ(c.in.x, c.out.x);
        EXPECT_FLOAT_EQ(c.in.y, c.out.y);
    }
}

TEST(Vec2, PolarFormGivesAngleAndLength) {
    struct Case {
        Vec2 v;
        float angle, length;
    };
    const Case cases[] = {
        {{1, 0}, 0, 1},
        {{0, 1}, 90, 1},
        {{0, -1}, -90, 1},
        {{1, 1}, 45, 1.4142135f},
        {{-1, 1}, 135, 1.4142135f},
        {{-1, -1}, -135, 1.4142135f},
        {{3, 4}, 53.1301f, 5},
        // No direction: 0, as atan2(0, 0) gives
        {{0, 0}, 0, 0},
        // The negative x axis: a half turn with the sign of y
        {{-2, 0}, 180, 2},
        {{-2, -0.0f}, -180, 2},
        // y so small beside x that u + 1 rounds to 0 while w does not
        {{-1, 1e-9f}, 180, 1},
        {{-1, -1e-9f}, -180, 1},
    };
    for (const Case& c : cases) {
        Vec2 polar = Vec2ToPolar(c.v);
        SCOPED_TRACE(testing::Message() << "(" << c.v.x << ", " << c.v.y << ")");
        ASSERT_TRUE(std::isfinite(polar.x));
        EXPECT_NEAR(polar.x, c.angle, 1e-3);
        EXPECT_EQ(polar.y, Vec2Length(c.v));
        EXPECT_FLOAT_EQ(polar.y, c.length);
    }
}

TEST(Vec2, PolarAngleMatchesTheTwoArgumentArcTangentAllAround) {
    for (int step = 0; step < 3600; step++) {
        double radians = step * M_PI / 1800.0;
        Vec2 v =
            NewVec2(static_cast<float>(2 * std::cos(radians)), static_cast<float>(2 * std::sin(radians)));
        Vec2 polar = Vec2ToPolar(v);
        double expected = std::atan2(v.y, v.x) * 180.0 / M_PI;
        double difference = std::fabs(polar.x - expected);
        // +180 and -180 are the same heading; near them the half-angle form loses a few thousandths
        EXPECT_LT(std::fmin(difference, std::fabs(difference - 360.0)), 1e-2) << step;
    }
}

}  // namespace
