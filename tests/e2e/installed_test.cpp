// installed_test.cpp -- the game as make install lays it out: this build installed into a scratch prefix,
// the installed command started from another directory, and its window showing the paused field exactly as
// the game run from the source tree shows it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/e2e/game_process.h"

namespace {

// Pixels spread over the whole window, the gauges and the areas among them.
std::vector<std::array<int, 2>> Grid() {
    std::vector<std::array<int, 2>> pixels;
    for (int y = 10; y < 640; y += 40) {
        for (int x = 10; x < 640; x += 40) {
            pixels.push_back({x, y});
        }
    }
    return pixels;
}

// What the window shows once the same picture has held for a while: while paused nothing moves, so the
// first frames drawn with the pictures loaded are the picture every later frame draws.
std::vector<int> SteadyPicture(unsigned long window) {
    std::vector<int> last;
    for (int polls = 0; polls < 100; polls++) {
        std::vector<int> now;
        for (const auto& p : Grid()) {
            Rgb c = PixelAt(window, p[0], p[1]);
            now.push_back(c.r << 16 | c.g << 8 | c.b);
        }
        bool drawn = false;
        for (int pixel : now) {
            drawn = drawn || pixel != 0;
        }
        if (drawn && now == last) {
            break;
        }
        last = now;
        Pause(0.1);
    }
    return last;
}

TEST(InstalledGame, StartsFromAnyDirectoryAndShowsThePausedField) {
    ScratchDir scratch("installed");
    ASSERT_FALSE(scratch.path.empty());
    std::string prefix = scratch.File("prefix");
    std::string elsewhere = scratch.File("elsewhere");
    ASSERT_EQ(Shell("mkdir -p '" + elsewhere +
                    "' && '" CMAKE_COMMAND "' --install '" TAVREL_BUILD_DIR "' --prefix '" + prefix +
                    "' > '" + scratch.File("install.log") + "' 2>&1"),
              0)
        << ReadText(scratch.File("install.log"));

    // The game from the source tree, where imagens/ lies beside it: the picture to match
    std::vector<int> fromTheSource;
    {
        GameProcess game;
        ASSERT_TRUE(game.Start(TAVREL_SOURCE_DIR));
        ASSERT_TRUE(game.WaitForWindow()) << game.Stderr();
        fromTheSource = SteadyPicture(game.window);
    }
    GameProcess installed;
    ASSERT_TRUE(installed.Start(elsewhere, kStdoutToFile, prefix + "/bin/tavrel"));
    ASSERT_TRUE(installed.WaitForWindow()) << installed.Stdout() << installed.Stderr();
    std::vector<int> shown = SteadyPicture(installed.window);
    EXPECT_EQ(shown, fromTheSource) << "the installed game's paused field";
    EXPECT_EQ(installed.Stderr(), "");
    // The launcher ran the game in the data directory, and nothing was written where it was started
    EXPECT_EQ(Shell("[ -z \"$(ls -A '" + elsewhere + "')\" ]"), 0);
    Xdo("mousemove --window " + std::to_string(installed.window) + " 320 320");
    Xdo("key Escape");
    EXPECT_EQ(installed.WaitForExit(5), 0);
}

}  // namespace
