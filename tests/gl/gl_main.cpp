// gl_main.cpp -- entry of the drawing tests: one real GLUT window on Mesa, kept for the whole run.
#include <gtest/gtest.h>

#include "app/window.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo tests");
    return RUN_ALL_TESTS();
}
