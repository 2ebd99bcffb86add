// quit_test.cpp -- how the real game ends: Esc ends the process at once, its F3 lines still on the console;
// a window closed by the window manager or destroyed from outside ends it quietly with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "gfx/pictures.h"
#include "tests/e2e/game_process.h"
#include "tests/support/picture_tree.h"

namespace {

// The game drawing its paused field in a flat picture tree, the pointer over its window.
struct EndedGame : ::testing::Test {
    void SetUp() override {
        tree = MakeFlatPictureTree();
        ASSERT_FALSE(tree.empty());
        ASSERT_TRUE(game.Start(tree));
        ASSERT_TRUE(game.WaitForWindow()) << game.Stdout() << game.Stderr();
        Xdo("mousemove --window " + std::to_string(game.window) + " 320 320");
        ASSERT_GE(WaitUntilShowing(game.window, FieldPoints(), SLOT_FIELD_PAUSED, 7), 7) << "no paused field";
    }
    void TearDown() override {
        game.Kill();
        RemovePictureTree(tree);
    }
    std::string tree;
    GameProcess game;
};

// What a window manager sends when the player clicks the window's close button.
void AskTheWindowToClose(unsigned long window) {
    Display* display = TestDisplay();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}

TEST_F(EndedGame, EscEndsTheProcessWellWithinASecondAndTheF3LinesLeaveFirst) {
    Xdo("key F3");
    auto pressed = std::chrono::steady_clock::now();
    Xdo("key Escape");
    int status = game.WaitForExit(5);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 1.0) << "from Esc to the end of the process";
    EXPECT_NE(game.Stdout().find("teste geraCoord: "), std::string::npos) << game.Stdout();
    EXPECT_EQ(game.Stderr(), "");
}

TEST_F(EndedGame, AWindowClosedFromOutsideEndsTheGameQuietlyWithStatusZero) {
    // One game per case: the first case's ends the fixture's, and each later one starts its own
    struct Case {
        const char* what;
        void (*close)(unsigned long window);
    };
    const Case cases[] = {
        {"the window manager's close", AskTheWindowToClose},
        {"xdotool windowclose, which destroys the window",
         [](unsigned long window) { Xdo("windowclose " + std::to_string(window)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (game.pid < 0) {
            ASSERT_TRUE(game.Start(tree));
            ASSERT_TRUE(game.WaitForWindow()) << game.Stderr();
            ASSERT_GE(WaitUntilShowing(game.window, FieldPoints(), SLOT_FIELD_PAUSED, 7), 7);
        }
        c.close(game.window);
        EXPECT_EQ(game.WaitForExit(5), 0);
        EXPECT_EQ(game.Stderr(), "") << "no raw X error lines";
    }
}

}  // namespace
