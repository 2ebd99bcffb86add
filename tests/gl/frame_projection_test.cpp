// frame_projection_test.cpp -- the camera Reshape sets, in a real GL context.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/frame.h"

namespace {

// Calls Reshape in the live GL context and reads back the matrices and viewport it left there, so
// the checks cover GL's own state. The expected values use GL's column-major order, where element
// 14 is the z translation. The CameraPixel test feeds the same matrices to gluProject and takes
// its answer as the reference for CameraPixel and CameraWorldPerPixel. The context is shared, so
// the camera from one Reshape stays until the next.
struct Matrices {
    GLfloat projection[16];
    GLfloat modelview[16];
    GLint viewport[4];
};

Matrices AfterReshape(int width, int height) {
    Reshape(width, height);
    Matrices m{};
    glGetFloatv(GL_PROJECTION_MATRIX, m.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, m.modelview);
    glGetIntegerv(GL_VIEWPORT, m.viewport);
    return m;
}

TEST(Reshape, ProjectsWithTheAspectOfTheSizeReceived) {
    struct Case {
        int width, height;
        double aspect;
    };
    const Case cases[] = {{640, 640, 1.0}, {800, 640, 800.0 / 640}, {640, 480, 640.0 / 480}};
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);  // cot of half the 45 degree field of view
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Matrices m = AfterReshape(c.width, c.height);
        // Only the horizontal scale depends on the aspect: f is about 2.4142, so 800 x 640 gives
        // 2.4142 / 1.25 = 1.9314 here, while element 5 stays at f.
        EXPECT_NEAR(m.projection[0], f / c.aspect, 1e-5);
        EXPECT_NEAR(m.projection[5], f, 1e-5);
        // Near 1 and far 1000
        EXPECT_NEAR(m.projection[10], -(1000.0 + 1.0) / (1000.0 - 1.0), 1e-5);
        EXPECT_NEAR(m.projection[14], -2.0 * 1000.0 * 1.0 / (1000.0 - 1.0), 1e-5);
        EXPECT_EQ(m.viewport[2], c.width);
        EXPECT_EQ(m.viewport[3], c.height);
    }
}

TEST(Reshape, CameraSitsAtFiveLookingDownMinusZ) {
    Matrices m = AfterReshape(640, 640);
    const GLfloat identityRotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(m.modelview[i], identityRotation[i], 1e-6) << i;
    }
}

// What the companions draw over the field (the page's annotations) must land where GL puts the field's points
TEST(CameraPixel, IsWhereTheCameraShowsAPointOfTheField) {
    Matrices m = AfterReshape(640, 640);
    GLdouble projection[16], modelview[16];
    std::copy(m.projection, m.projection + 16, projection);
    std::copy(m.modelview, m.modelview + 16, modelview);
    // At distance 5 the camera sees 5 * tan(22.5 degrees) = 2.071 each way, so the 2.07 point lies
    // just inside the picture's corner.
    const Vec2 points[] = {{0.0f, 0.0f}, {1.25f, -0.5f}, {-2.0f, 2.0f}, {2.07f, -2.07f}, {0.4f, 0.0f}};
    for (Vec2 p : points) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        GLdouble wx, wy, wz;
        ASSERT_EQ(gluProject(p.x, p.y, 0.0, modelview, projection, m.viewport, &wx, &wy, &wz), GL_TRUE);
        Vec2 pixel = CameraPixel(p);
        // GL counts window rows from the bottom, the pixels from the top
        EXPECT_NEAR(pixel.x, wx, 1e-3);
        EXPECT_NEAR(pixel.y, 640.0 - wy, 1e-3);
    }
    GLdouble x0, x1, y, z;
    gluProject(0.0, 0.0, 0.0, modelview, projection, m.viewport, &x0, &y, &z);
    gluProject(1.0, 0.0, 0.0, modelview, projection, m.viewport, &x1, &y, &z);
    // One world unit spans x1 - x0 pixels, about 154.5 here, so a pixel is about 0.00647 units.
    EXPECT_NEAR(CameraWorldPerPixel(), 1.0 / (x1 - x0), 1e-7);
}

TEST(Reshape, ZeroHeightStaysFinite) {
    Matrices m = AfterReshape(640, 0);
    for (GLfloat v : m.projection) {
        EXPECT_TRUE(std::isfinite(v));
    }
    // Leaves the shared context at a usable size for whatever test runs next.
    Reshape(640, 640);
}

}  // namespace
