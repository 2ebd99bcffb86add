// window_test.cpp -- the real game's window: title, place, size, and how it answers a resize.
#include <gtest/gtest.h>

#include "tests/e2e/game_process.h"
#include "tests/support/picture_tree.h"

namespace {

// The game started in a tree of flat test pictures, so it runs whatever the state of the real ones.
struct RunningGame : ::testing::Test {
    void SetUp() override {
        tree = MakeFlatPictureTree();
        ASSERT_FALSE(tree.empty()) << "the test picture tree could not be written";
        ASSERT_TRUE(game.Start(tree));
        ASSERT_TRUE(game.WaitForWindow()) << game.Stdout() << game.Stderr();
    }
    void TearDown() override {
        game.Kill();
        RemovePictureTree(tree);
    }
    std::string tree;
    GameProcess game;
};

// The size the window settles on within a few seconds, polled as the server sees it.
void SettledSize(unsigned long window, int wantWidth, int wantHeight, int* width, int* height) {
    for (int i = 0; i < 100; i++) {
        WindowSize(window, width, height);
        if (*width == wantWidth && *height == wantHeight) {
            return;
        }
        Pause(0.05);
    }
}

TEST_F(RunningGame, OpensOneTitledWindowOf640At100) {
    int width = 0;
    int height = 0;
    WindowSize(game.window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 640);
    int x = 0;
    int y = 0;
    WindowPosition(game.window, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(Xdo("getwindowname " + std::to_string(game.window)), "Tavrel FSM Demo");
}

TEST_F(RunningGame, ResizeKeepsASideOf640OrComesBack) {
    struct Case {
        int width, height;     // asked for through the X server
        int settleW, settleH;  // what the game leaves it at
    };
    const Case cases[] = {{800, 600, 640, 640}, {800, 640, 800, 640}, {640, 480, 640, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Xdo("windowsize " + std::to_string(game.window) + " 640 640");
        Pause(0.3);
        Xdo("windowsize " + std::to_string(game.window) + " " + std::to_string(c.width) + " " +
            std::to_string(c.height));
        int width = 0;
        int height = 0;
        // The request back to 640 x 640 follows the resize; give it time, then check it holds
        Pause(0.5);
        SettledSize(game.window, c.settleW, c.settleH, &width, &height);
        EXPECT_EQ(width, c.settleW);
        EXPECT_EQ(height, c.settleH);
    }
}

TEST(NoDisplay, SaysHowToRunInsteadOfFailing) {
    ScratchDir scratch("nodisplay");
    ASSERT_FALSE(scratch.path.empty());
    int status = Shell("cd '" TAVREL_SOURCE_DIR "' && env -u DISPLAY '" TAVREL_BINARY "' > '" +
                       scratch.File("out") + "' 2> '" + scratch.File("err") + "'");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Shell("grep -q 'xvfb-run' '" + scratch.File("err") + "'"), 0);
}

}  // namespace
