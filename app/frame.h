// frame.h -- the window's projection and the per-frame driver.
#pragma once

#include "world/vec2.h"

// The camera Reshape sets: a vertical field of view of this many degrees, from this far in front of the
// field's plane (z 0), where the sprites lie
constexpr double kCameraFieldOfView = 45.0;
constexpr double kCameraDistance = 5.0;

// The world units one window pixel spans in the field's plane, under that camera in the square window
float CameraWorldPerPixel();
// Where that camera shows a point of the field's plane: window pixels from the top-left corner, unrounded
// (pixel (0, 0) covers [0, 1) both ways).
Vec2 CameraPixel(Vec2 world);

// GLUT reshape callback: keeps the window at 640 x 640 unless one side still is, and sets the camera.
void Reshape(int width, int height);

// GLUT display and idle callback: draws the whole frame and advances the simulation by one step.
void RunFrame();
