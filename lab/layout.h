// layout.h -- where the lab's window puts things: the field at the left exactly as the game's window shows
// it, the panel at its right, and the time controls at fixed places in the panel, so that a person's
// muscle memory and the window tests' clicks both find them.
#pragma once

#include "app/window.h"

constexpr int kFieldSide = kWindowSide;  // pixels: the game's whole window
constexpr int kPanelWidth = 372;         // pixels
constexpr int kLabWidth = kFieldSide + kPanelWidth;
constexpr int kLabHeight = kFieldSide;
constexpr int kLabX = 6;  // where the window opens, so that it fits a 1024-pixel-wide screen
constexpr int kLabY = 24;

// A button in window pixels, from the window's top-left corner.
struct ButtonPlace {
    int x, y, width, height;
    constexpr int centreX() const { return x + width / 2; }
    constexpr int centreY() const { return y + height / 2; }
};

constexpr int kTimeRowY = 46;
constexpr ButtonPlace kRunButton = {kFieldSide + 8, kTimeRowY, 70, 24};
constexpr ButtonPlace kPauseButton = {kFieldSide + 82, kTimeRowY, 70, 24};
constexpr ButtonPlace kStepButton = {kFieldSide + 156, kTimeRowY, 80, 24};
constexpr ButtonPlace kStepsButton = {kFieldSide + 240, kTimeRowY, 120, 24};
// Back in time, under them: one frame, N frames, and to the newest frame played; N beside them
constexpr int kBackRowY = kTimeRowY + 30;
constexpr ButtonPlace kBackButton = {kFieldSide + 8, kBackRowY, 70, 24};
constexpr ButtonPlace kBacksButton = {kFieldSide + 82, kBackRowY, 80, 24};
constexpr ButtonPlace kNewestButton = {kFieldSide + 166, kBackRowY, 70, 24};
// Below them the panel's sections scroll, from this height to the window's foot
constexpr int kSectionsY = kBackRowY + 56;
constexpr int kLogHeight = 150;  // pixels: the event log, the last section
