// baseline_swap.cpp -- the start-up and memory baseline: a bare GLUT program that opens the game's window
// and shows one cleared frame, with nothing loaded and nothing simulated.
#include <GL/freeglut.h>

#include <cstdlib>

// A colour that is not black, so the start-up probe sees the frame arrive just as it sees the game's
static void ShowOneFrame() {
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

static void Keyboard(unsigned char key, int, int) {
    if (key == 27) {
        std::exit(0);
    }
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(100, 100);
    glutInitWindowSize(640, 640);
    glutCreateWindow("Tavrel FSM Demo");
    glutDisplayFunc(ShowOneFrame);
    glutKeyboardFunc(Keyboard);
    glutMainLoop();
    return 0;
}
