// gl_main.cpp -- entry of the drawing tests: one real GLUT window on Mesa, kept for the whole run.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(100, 100);
    glutInitWindowSize(640, 640);
    glutCreateWindow("Tavrel FSM Demo tests");
    return RUN_ALL_TESTS();
}
