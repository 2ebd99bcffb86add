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
// The lab's own time, named apart from the game's play and pause (Enter): "Run time" and "Stop time"
constexpr ButtonPlace kRunButton = {kFieldSide + 8, kTimeRowY, 76, 24};
constexpr ButtonPlace kStopButton = {kFieldSide + 88, kTimeRowY, 80, 24};
constexpr ButtonPlace kStepButton = {kFieldSide + 172, kTimeRowY, 76, 24};
constexpr ButtonPlace kStepsButton = {kFieldSide + 252, kTimeRowY, 110, 24};
// Back in time, under them: one frame, N frames, and to the newest frame played; N beside them
constexpr int kBackRowY = kTimeRowY + 30;
constexpr ButtonPlace kBackButton = {kFieldSide + 8, kBackRowY, 70, 24};
constexpr ButtonPlace kBacksButton = {kFieldSide + 82, kBackRowY, 80, 24};
constexpr ButtonPlace kNewestButton = {kFieldSide + 166, kBackRowY, 70, 24};
// Under the two lines of what the game and the lab's time do, a twin run's: fork here into two futures,
// switch which one is live, save both as recordings, drop the other one
constexpr int kTwinRowY = kBackRowY + 56;
constexpr ButtonPlace kForkButton = {kFieldSide + 8, kTwinRowY, 60, 24};
constexpr ButtonPlace kSwitchButton = {kFieldSide + 72, kTwinRowY, 100, 24};
constexpr ButtonPlace kSaveTwinButton = {kFieldSide + 176, kTwinRowY, 90, 24};
constexpr ButtonPlace kDropTwinButton = {kFieldSide + 270, kTwinRowY, 92, 24};
// Below them the panel's sections scroll, from this height to the window's foot
constexpr int kSectionsY = kTwinRowY + 30;
constexpr int kLogHeight = 150;  // pixels: the event log, the last section

// The interventions at the head of the selected mosquito's box when it is pinned: a row forcing the selected
// one into each state, then a row that removes it, adds a mosquito at a click in the field and puts the
// agent down at one. Elsewhere they flow at the head of the panel's "Selected mosquito".
constexpr int kHandTop = 26;  // pixels below the box's top: under its title
constexpr int kHandRowHeight = 20;
constexpr int kHandGap = 4;
constexpr int kHandForceWidth = 52;               // Each of the four states'
constexpr int kHandToolWidths[3] = {54, 66, 78};  // Remove, add and agent

// The place of button `column` of row `row` (0: the states, in the machine's order; 1: remove, add, agent)
// in a box whose top-left corner is (x, y).
constexpr ButtonPlace HandButton(int x, int y, int row, int column) {
    int left = x + 8;
    for (int c = 0; c < column; c++) {
        left += (row == 0 ? kHandForceWidth : kHandToolWidths[c]) + kHandGap;
    }
    return ButtonPlace{left, y + kHandTop + row * (kHandRowHeight + kHandGap),
                       row == 0 ? kHandForceWidth : kHandToolWidths[column], kHandRowHeight};
}

// --- The window at any size ------------------------------------------------------------------------------
//
// The window opens at kLabWidth x kLabHeight, its smallest size: the field, and the panel's one column that
// scrolls. Made wider, the panel gains a column beside it whose boxes stay in view (pinned): the machine's
// diagram, the selected mosquito and the event log, one under the other, the log taking what height is left.
// Made taller, the boxes grow and the field stays at 1:1; only a window the desktop forces below the
// smallest size shows the field scaled.

constexpr int kPinnedLeast = 260;       // pixels: the narrowest pinned column
constexpr int kPinnedGap = 6;           // pixels between the pinned boxes and around them
constexpr int kMachineBoxHeight = 300;  // pixels: the diagram (kDiagramHeight) with its title and last edge
constexpr int kSelectedShare = 45;      // percent of the height under the diagram that the selected one gets

struct Box {
    int x, y, width, height;
    constexpr bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// A twin run (study/twin.h) in a window wide enough for two fields and the panel shows the other future's
// field at 1:1 right of the live one's, the panel and its pinned column moved right of both; in a narrower
// one the other future is drawn faintly over the one field.
constexpr int kTwinFieldsWidth = 2 * kFieldSide + kPanelWidth;

struct LabLayout {
    int width = kLabWidth, height = kLabHeight;  // The window's
    int fieldSide = kFieldSide;                  // The field's square at the top left, as shown
    bool twinField = false;                      // The other future's field right of it, at 1:1
    int panelX = kFieldSide;                     // The column of time controls and scrolling sections
    bool pinned = false;                         // A pinned column beside it, with these boxes:
    Box machine = {}, selected = {}, log = {};
};

constexpr LabLayout LayOutLab(int width, int height, bool twin = false) {
    LabLayout l;
    l.width = width;
    l.height = height;
    int side = width - kPanelWidth < height ? width - kPanelWidth : height;
    l.fieldSide = side < 1 ? 1 : side > kFieldSide ? kFieldSide : side;
    l.twinField = twin && l.fieldSide == kFieldSide && width >= kTwinFieldsWidth;
    l.panelX = l.twinField ? 2 * kFieldSide : l.fieldSide;
    int pinnedX = l.panelX + kPanelWidth;
    l.pinned = width - pinnedX >= kPinnedLeast;
    if (l.pinned) {
        int x = pinnedX + kPinnedGap;
        int w = width - x - kPinnedGap;
        l.machine = Box{x, kPinnedGap, w, kMachineBoxHeight};
        int below = l.machine.y + l.machine.height + kPinnedGap;
        int rest = height - below - 2 * kPinnedGap;
        l.selected = Box{x, below, w, rest * kSelectedShare / 100};
        int logY = l.selected.y + l.selected.height + kPinnedGap;
        l.log = Box{x, logY, w, height - kPinnedGap - logY};
    }
    return l;
}
