// frame.h -- the window's projection and the per-frame driver.
#pragma once

// GLUT reshape callback: keeps the window at 640 x 640 unless one side still is, and sets the camera.
void Reshape(int width, int height);

// GLUT display and idle callback: draws the whole frame and advances the simulation by one step.
void RunFrame();
