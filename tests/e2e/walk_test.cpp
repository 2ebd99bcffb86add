// walk_test.cpp -- the real game under a private X server: after Enter and a left click the agent walks to
// the goal. The game runs in a picture tree where every slot is a flat colour of its own, so the agent's
// pixels can be found on screen; screenshots before and after the walk are left in the working directory.
// Google Test first: the X headers define None and Bool as macros, which its own names would clash with
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/pictures.h"
#include "tests/e2e/game_process.h"
#include "tests/support/picture_tree.h"

namespace {

constexpr int kWindowSide = 640;

// The camera sees the plane z = 0 out to this many world units from the centre of the square window.
const double kHalfView = 5.0 * std::tan(22.5 * M_PI / 180.0);

double PixelToWorldX(double px) {
    return (px / 320.0 - 1.0) * kHalfView;
}
double PixelToWorldY(double py) {
    return (1.0 - py / 320.0) * kHalfView;
}
int WorldToPixelX(double x) {
    int px = 0;
    int py = 0;
    WorldToPixel(x, 0.0, 0.0, &px, &py);
    return px;
}
int WorldToPixelY(double y) {
    int px = 0;
    int py = 0;
    WorldToPixel(0.0, y, 0.0, &px, &py);
    return py;
}

int SlotOf(unsigned long colour) {
    return SlotOf(Rgb{static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                      static_cast<int>(colour & 0xFF)});
}

// Every window pixel's slot, read in one request: a frame's worth of the screen at one moment.
struct Screen {
    std::vector<int> slots;

    static Screen Read(unsigned long window) {
        Screen screen;
        screen.slots.assign(kWindowSide * kWindowSide, -1);
        XImage* image = XGetImage(TestDisplay(), window, 0, 0, kWindowSide, kWindowSide, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return screen;
        }
        for (int y = 0; y < kWindowSide; y++) {
            for (int x = 0; x < kWindowSide; x++) {
                screen.slots[y * kWindowSide + x] = SlotOf(XGetPixel(image, x, y));
            }
        }
        XDestroyImage(image);
        return screen;
    }
    int At(int x, int y) const { return slots[y * kWindowSide + x]; }
};

// Where the agent stands on screen, in world units, from the centre of its pixels; false when none shows.
struct Seen {
    bool found = false;
    double x = 0, y = 0;
    bool walking = false;  // Drawn with one of its walking pictures
};

Seen AgentOn(const Screen& screen) {
    Seen seen;
    long n = 0;
    double sx = 0;
    double sy = 0;
    for (int y = 0; y < kWindowSide; y++) {
        for (int x = 0; x < kWindowSide; x++) {
            int slot = screen.At(x, y);
            if (slot >= SLOT_AGENTE_STANDING && slot <= SLOT_AGENTE_WALK_10) {
                n++;
                sx += x + 0.5;
                sy += y + 0.5;
                seen.walking = seen.walking || slot != SLOT_AGENTE_STANDING;
            }
        }
    }
    // A whole agent covers some 18 x 31 pixels; a mosquito on top may hide part of it
    if (n >= 60) {
        seen.found = true;
        seen.x = PixelToWorldX(sx / n);
        seen.y = PixelToWorldY(sy / n);
    }
    return seen;
}

// Of a few goals well inside the field, away from the centre and the lower-left areas, the one farthest
// from every puddle, so that no puddle's push keeps the agent off it.
void PickGoal(const Screen& screen, double* goalX, double* goalY) {
    const double goals[][2] = {{1.0, 1.0}, {-1.0, 1.0}, {1.0, -1.0}, {-0.9, 0.2}, {0.3, -1.2}, {0.2, 1.2}};
    double best = -1;
    for (const auto& goal : goals) {
        double nearest = 1e9;
        for (int y = 0; y < kWindowSide; y++) {
            for (int x = 0; x < kWindowSide; x++) {
                if (screen.At(x, y) == SLOT_POCA) {
                    nearest = std::fmin(nearest,
                                        std::hypot(PixelToWorldX(x) - goal[0], PixelToWorldY(y) - goal[1]));
                }
            }
        }
        if (nearest > best) {
            best = nearest;
            *goalX = goal[0];
            *goalY = goal[1];
        }
    }
}

// How many of a few background points show `slot`.
int FieldShowing(unsigned long window, int slot) {
    const double places[][2] = {{-1.5, 1.5}, {0.0, 1.5}, {1.2, 1.5},  {-1.5, 0.2}, {-0.7, -0.8},
                                {0.8, -0.8}, {1.2, 0.4}, {0.0, -1.5}, {1.2, -1.5}};
    int n = 0;
    for (const auto& p : places) {
        Rgb c = PixelAt(window, WorldToPixelX(p[0]), WorldToPixelY(p[1]));
        n += SlotOf(c) == slot ? 1 : 0;
    }
    return n;
}

bool WaitForField(unsigned long window, int slot, double seconds) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         std::chrono::steady_clock::now() < end; Pause(0.05)) {
        if (FieldShowing(window, slot) >= 6) {
            return true;
        }
    }
    return false;
}

TEST(Walk, AfterEnterAndALeftClickTheAgentWalksToTheGoal) {
    std::string tree = MakeFlatPictureTree();
    PictureTreeRemover removeTree{tree};
    ASSERT_FALSE(tree.empty());
    GameProcess game;
    ASSERT_TRUE(game.Start(tree));
    ASSERT_TRUE(game.WaitForWindow()) << game.Stdout() << game.Stderr();
    const std::string window = std::to_string(game.window);
    Xdo("mousemove --window " + window + " 320 320");
    ASSERT_TRUE(WaitForField(game.window, SLOT_FIELD_PAUSED, 10)) << "no paused field";

    // Before: the agent stands at the centre, where a new game puts it
    Screen before = Screen::Read(game.window);
    EXPECT_TRUE(SaveWindowPpm(game.window, "walk_before.ppm"));
    Seen start = AgentOn(before);
    ASSERT_TRUE(start.found) << "no agent on screen";
    EXPECT_NEAR(start.x, 0.01, 0.05);
    EXPECT_NEAR(start.y, 0.01, 0.05);
    EXPECT_FALSE(start.walking) << "paused, the agent shows its standing picture";

    double goalX = 0;
    double goalY = 0;
    PickGoal(before, &goalX, &goalY);
    Xdo("key Return");
    ASSERT_TRUE(WaitForField(game.window, SLOT_FIELD_PLAYING, 5)) << "Enter did not start play";
    Xdo("mousemove --window " + window + " " + std::to_string(WorldToPixelX(goalX)) + " " +
        std::to_string(WorldToPixelY(goalY)) + " click 1");

    // The agent walks there at up to 1.5 units a second, slowing as it nears the goal
    Seen last;
    bool sawWalking = false;
    double farthestFromStart = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < end; Pause(0.1)) {
        last = AgentOn(Screen::Read(game.window));
        if (!last.found) {
            continue;
        }
        sawWalking = sawWalking || last.walking;
        farthestFromStart = std::fmax(farthestFromStart, std::hypot(last.x - start.x, last.y - start.y));
        if (std::hypot(last.x - goalX, last.y - goalY) < 0.15) {
            break;
        }
    }
    EXPECT_TRUE(SaveWindowPpm(game.window, "walk_after.ppm"));
    ASSERT_TRUE(last.found) << "the agent is gone from the screen";
    EXPECT_NEAR(last.x, goalX, 0.15) << "goal (" << goalX << ", " << goalY << ")";
    EXPECT_NEAR(last.y, goalY, 0.15) << "goal (" << goalX << ", " << goalY << ")";
    EXPECT_GT(farthestFromStart, 1.0);
    EXPECT_TRUE(sawWalking) << "the agent never showed a walking picture on its way";

    game.Kill();
}

}  // namespace
