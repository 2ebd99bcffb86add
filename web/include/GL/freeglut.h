// freeglut.h -- the name the desktop's input and frame code include GLUT by; emscripten ships the same
// declarations under freeglut_std.h only, so the web build finds them through this one forwarding line.
#pragma once
#include <GL/freeglut_std.h>
