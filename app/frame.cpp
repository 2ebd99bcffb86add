// frame.cpp -- the projection and RunFrame, the fixed script of phases every frame runs through.
#include "app/frame.h"

#include <GL/freeglut.h>

#include <cmath>

#include "app/window.h"
#include "behaviour/frame_script.h"
#include "gfx/draw.h"
#include "world/game_state.h"

void Reshape(int width, int height) {
    if (width != kWindowSide && height != kWindowSide) {
        glutReshapeWindow(kWindowSide, kWindowSide);
    }
    // A height of 0 has no aspect; treat it as one pixel so the projection stays finite
    int aspectHeight = (height > 0) ? height : 1;
    float aspect = static_cast<float>(static_cast<double>(width) / aspectHeight);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    gluPerspective(kCameraFieldOfView, aspect, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The web build links GLU's own construction in place of emscripten's broken gluLookAt
    // (web/platform_web.cpp)
    gluLookAt(0.0, 0.0, kCameraDistance, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0);
}

float CameraWorldPerPixel() {
    static const float perPixel = static_cast<float>(
        kCameraDistance * std::tan(kCameraFieldOfView / 2.0 * 3.14159265358979323846 / 180.0) /
        (kWindowSide / 2.0));
    return perPixel;
}

Vec2 CameraPixel(Vec2 world) {
    float half = kWindowSide / 2.0f;
    return Vec2{half + world.x / CameraWorldPerPixel(), half - world.y / CameraWorldPerPixel()};
}

void RunFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PlayFrame(kWindowDrawing, kGameRules);
    UpdateFps(glutGet(GLUT_ELAPSED_TIME));
    glutSwapBuffers();
}
