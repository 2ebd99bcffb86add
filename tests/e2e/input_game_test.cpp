// input_game_test.cpp -- the real game under a private X server, played with real key and mouse events:
// F3's console lines, Enter's change of field, a click that places the goal marker, Esc, and the window
// closed from outside. The game runs in a picture tree where every slot is a flat colour of its own, so a
// pixel on screen names what was drawn.
// Google Test first: the X headers define None and Bool as macros, which its own names would clash with
#include <gtest/gtest.h>

#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/pictures.h"
#include "tests/e2e/game_process.h"
#include "tests/support/picture_tree.h"

namespace {

// The game running in a flat picture tree, with the pointer over its window so keys reach it.
struct PlayedGame : ::testing::Test {
    void SetUp() override {
        tree = MakeFlatPictureTree();
        ASSERT_FALSE(tree.empty());
        ASSERT_TRUE(game.Start(tree));
        ASSERT_TRUE(game.WaitForWindow()) << game.Stdout() << game.Stderr();
        Point(320, 320);
        // The first frames are drawn once the pictures are loaded
        ASSERT_GE(WaitUntilShowing(game.window, FieldPoints(), SLOT_FIELD_PAUSED, 7), 7) << "no paused field";
    }
    void TearDown() override {
        game.Kill();
        RemovePictureTree(tree);
    }

    void Point(int px, int py) {
        Xdo("mousemove --window " + std::to_string(game.window) + " " + std::to_string(px) + " " +
            std::to_string(py));
    }
    // A key typed as the X server's keyboard would: to the window under the pointer.
    static void Type(const char* key) { Xdo(std::string("key ") + key); }

    // The game's standard output once it holds `lines` lines, waiting up to a few seconds.
    std::vector<std::string> StdoutLines(size_t lines) {
        std::vector<std::string> split;
        for (int i = 0; i < 100; i++) {
            split.clear();
            std::string text = game.Stdout();
            size_t start = 0;
            for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
                split.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            if (split.size() >= lines) {
                break;
            }
            Pause(0.05);
        }
        return split;
    }

    std::string tree;
    GameProcess game;
};

// The slowest and fastest rates at which the game showed its frames over any one second of the last
// `seconds`, counted by the X server: each buffer swap puts the whole frame into the window, and the DAMAGE
// extension reports every such change. The game measures its own rate over one of those seconds, and on a
// busy machine the rate changes from second to second, so its figure is held to the range the seconds span.
struct ShownRates {
    double slowest = -1;
    double fastest = -1;
};

ShownRates ShownFramesPerSecond(unsigned long window, double seconds) {
    Display* display = TestDisplay();
    int eventBase = 0;
    int errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        return {};
    }
    // Frames counted in quarter seconds; a second is four slices in a row
    constexpr double kSlice = 0.25;
    constexpr int kSlicesASecond = 4;
    std::vector<long> slices(static_cast<size_t>(seconds / kSlice), 0);
    Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    auto start = std::chrono::steady_clock::now();
    for (size_t slice = 0; slice < slices.size(); ++slice) {
        auto end = start + std::chrono::duration<double>(kSlice * static_cast<double>(slice + 1));
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == eventBase + XDamageNotify) {
                    const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
                    // One report per frame: the one that ends a batch of rectangles
                    slices[slice] += notify->more ? 0 : 1;
                }
            }
            Pause(0.002);
        }
    }
    XDamageDestroy(display, damage);
    XSync(display, False);
    ShownRates rates;
    for (size_t first = 0; first + kSlicesASecond <= slices.size(); ++first) {
        long frames = 0;
        for (int i = 0; i < kSlicesASecond; ++i) {
            frames += slices[first + static_cast<size_t>(i)];
        }
        double rate = static_cast<double>(frames);
        rates.slowest = rates.slowest < 0 ? rate : std::min(rates.slowest, rate);
        rates.fastest = std::max(rates.fastest, rate);
    }
    return rates;
}

// Where the pointer is over the window, as the X server has it.
void PointerInWindow(unsigned long window, int* x, int* y) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int buttons = 0;
    XQueryPointer(TestDisplay(), window, &root, &child, &rootX, &rootY, x, y, &buttons);
}

TEST_F(PlayedGame, F3PrintsThePointerWhereItIsTheMeasuredRateAndOneCoordinate) {
    struct Case {
        int px, py;
    };
    const Case cases[] = {{123, 456}, {0, 0}, {639, 639}, {320, 17}};
    size_t lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer at " << c.px << ", " << c.py);
        Point(c.px, c.py);
        int x = -1;
        int y = -1;
        PointerInWindow(game.window, &x, &y);
        ASSERT_EQ(x, c.px);
        ASSERT_EQ(y, c.py);
        // Counted over the last stretch before the key, which the game's own latest measurement lies in
        ShownRates shown = ShownFramesPerSecond(game.window, 2.5);
        Type("F3");
        lines += 4;
        std::vector<std::string> out = StdoutLines(lines);
        ASSERT_EQ(out.size(), lines) << game.Stdout();

        char want[128];
        std::snprintf(want, sizeof want, "PIXELS: x %d,y %d", x, y);
        EXPECT_EQ(out[lines - 4], want);
        std::snprintf(want, sizeof want, "RELATIVO: x %f,y %f", x * 0.00625 - 2, 2 - y * 0.00625);
        EXPECT_EQ(out[lines - 3], want);

        int fps = -1;
        ASSERT_EQ(std::sscanf(out[lines - 2].c_str(), "FPS: %d", &fps), 1) << out[lines - 2];
        EXPECT_EQ(out[lines - 2], "FPS: " + std::to_string(fps));
        ASSERT_GT(shown.slowest, 0) << "the X server counted no frames in some second";
        EXPECT_GT(fps, 0.6 * shown.slowest) << "the rate the game measured against the frames the server saw";
        EXPECT_LT(fps, 1.6 * shown.fastest) << "the rate the game measured against the frames the server saw";

        double coordinate = 99;
        ASSERT_EQ(std::sscanf(out[lines - 1].c_str(), "teste geraCoord: %lG", &coordinate), 1)
            << out[lines - 1];
        EXPECT_GT(coordinate, -2.0);
        EXPECT_LT(coordinate, 2.0);
    }
}

TEST_F(PlayedGame, EnterSwitchesTheFieldAndBack) {
    std::vector<std::array<int, 2>> field = FieldPoints();
    Type("Return");
    EXPECT_GE(WaitUntilShowing(game.window, field, SLOT_FIELD_PLAYING, 6), 6)
        << "the playing field after Enter";
    SaveWindowPpm(game.window, "e2e_playing.ppm");
    Type("Return");
    EXPECT_GE(WaitUntilShowing(game.window, field, SLOT_FIELD_PAUSED, 6), 6)
        << "the paused field after Enter again";
}

TEST_F(PlayedGame, ALeftClickWhilePlayingPutsTheGoalMarkerUnderThePointer) {
    struct Case {
        int px, py;
    };
    // Away from the agent at the centre, which walks to the goal and would cover it
    const Case cases[] = {{500, 150}, {130, 130}, {560, 500}};
    Type("Return");
    ASSERT_GE(WaitUntilShowing(game.window, FieldPoints(), SLOT_FIELD_PLAYING, 6), 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "click at " << c.px << ", " << c.py);
        // The marker is about 30 pixels wide; look at the pointer and a little around it
        std::vector<std::array<int, 2>> around = {
            {c.px, c.py}, {c.px - 5, c.py}, {c.px + 5, c.py}, {c.px, c.py - 5}, {c.px, c.py + 5}};
        EXPECT_LE(CountShowing(game.window, around, SLOT_GOAL), 0) << "no marker there before the click";
        Point(c.px, c.py);
        Xdo("click 1");
        EXPECT_GE(WaitUntilShowing(game.window, around, SLOT_GOAL, 4, 1.0), 4);
    }
}

TEST_F(PlayedGame, EscEndsTheProcessWellWithinASecondAndTheF3LinesLeaveFirst) {
    Type("F3");
    auto pressed = std::chrono::steady_clock::now();
    Type("Escape");
    int status = game.WaitForExit(5);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 1.0) << "from Esc to the end of the process";
    EXPECT_NE(game.Stdout().find("teste geraCoord: "), std::string::npos) << game.Stdout();
    EXPECT_EQ(game.Stderr(), "");
}

TEST_F(PlayedGame, AWindowClosedFromOutsideEndsTheGameQuietlyWithStatusZero) {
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
