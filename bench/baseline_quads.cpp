// baseline_quads.cpp -- the frame-rate baseline: a bare GLUT loop that draws what a frame of the game draws
// (the tiled background, the puddles, areas, goal, agent, mosquitoes and both gauges, each one textured,
// blended, immediate-mode quad with the game's own pictures) and nothing else: no lists, no simulation.
//   baseline_quads [mosquitoes]           loop forever; F3 prints "FPS: n" as the game does, Esc quits
//   baseline_quads mosquitoes --time N    draw N frames (or for "Ns", N seconds) after a warm-up, print
//                                         "fps <value> frames <timed>" and quit
#include <GL/freeglut.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/stb_textures.h"
#include "bench/timed_frames.h"

namespace {

GLuint textures[SLOT_COUNT] = {};
int mosquitoCount = 7;
int fps = 0;
int frameCount = 0;
int lastFpsTime = 0;
float spin = 0.0f;

void LoadTextures() {
    const char* failed = nullptr;
    if (!LoadTexturesWithStb(textures, &failed)) {
        std::fprintf(stderr, "baseline_quads: cannot read %s\n", failed);
        std::exit(1);
    }
}

// One item: the same transform, bind and quad the game sends for it
void Quad(int slot, float x, float y, float angle, float w, float h, float z, float e) {
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, textures[slot]);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-w, -h, z);
    glTexCoord2f(e, 0.0f);
    glVertex3f(w, -h, z);
    glTexCoord2f(e, e);
    glVertex3f(w, h, z);
    glTexCoord2f(0.0f, e);
    glVertex3f(-w, h, z);
    glEnd();
    glPopMatrix();
}

void DrawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Quad(SLOT_FIELD_PLAYING, 0.0f, 0.0f, 0.0f, 3.0f, 3.0f, -2.0f, 10.0f);
    for (int i = 0; i < 5; i++) {
        Quad(SLOT_POCA, -1.5f + 0.7f * i, 0.9f - 0.4f * i, 0.0f, 0.1f, 0.1f, 0.0f, 1.0f);
    }
    Quad(SLOT_HOSPITAL, -1.87f, -1.87f, 0.0f, 0.2f, 0.2f, 0.0f, 1.0f);
    Quad(SLOT_MUNICAO, -1.47f, -1.87f, 0.0f, 0.2f, 0.2f, 0.0f, 1.0f);
    Quad(SLOT_GOAL, 0.0f, 0.0f, spin, 0.1f, 0.1f, 0.0f, 1.0f);
    Quad(SLOT_AGENTE_STANDING, 0.01f, 0.01f, 0.0f, 0.06f, 0.1f, 0.0f, 0.99f);
    for (int i = 0; i < mosquitoCount; i++) {
        // Spread over the field on a fixed pattern; where they stand does not change what a quad costs
        float x = -1.9f + 3.8f * static_cast<float>((i * 37) % 101) / 100.0f;
        float y = -1.9f + 3.8f * static_cast<float>((i * 59) % 97) / 96.0f;
        Quad(SLOT_MOSQUITO_SPREAD + (i + frameCount) % 2, x, y, spin + 10.0f * i, 0.06f, 0.1f, 0.0f, 0.99f);
    }
    Quad(SLOT_LIFE_GAUGE, 2.0f, 1.0f, 0.0f, 0.02f, 1.0f, 0.0f, 1.0f);
    Quad(SLOT_SPRAY_GAUGE, 1.9f, 1.0f, 0.0f, 0.02f, 1.0f, 0.0f, 1.0f);
    spin += 1.0f;
    frameCount++;
    int now = glutGet(GLUT_ELAPSED_TIME);
    if (now - lastFpsTime > 1000) {
        fps = frameCount * 1000 / (now - lastFpsTime);
        lastFpsTime = now;
        frameCount = 0;
    }
    glutSwapBuffers();
}

void Reshape(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    gluPerspective(45.0, static_cast<double>(width) / (height > 0 ? height : 1), 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0);
}

void Keyboard(unsigned char key, int, int) {
    if (key == 27) {
        std::exit(0);
    }
}

void SpecialKey(int key, int, int) {
    if (key == GLUT_KEY_F3) {
        std::printf("FPS: %d\n", fps);
    }
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(100, 100);
    glutInitWindowSize(640, 640);
    glutCreateWindow("Tavrel FSM Demo");
    if (argc > 1) {
        mosquitoCount = std::atoi(argv[1]);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glShadeModel(GL_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    LoadTextures();

    if (argc > 3 && std::strcmp(argv[2], "--time") == 0) {
        FrameBudget budget = ParseFrameBudget(argv[3], 200);
        Reshape(640, 640);
        WarmUp(budget, DrawFrame);
        int frames = 0;
        double fps = TimeFrames(budget, DrawFrame, &frames);
        std::printf("fps %.2f frames %d\n", fps, frames);
        return 0;
    }
    glutDisplayFunc(DrawFrame);
    glutIdleFunc(DrawFrame);
    glutReshapeFunc(Reshape);
    glutKeyboardFunc(Keyboard);
    glutSpecialFunc(SpecialKey);
    glutMainLoop();
    return 0;
}
