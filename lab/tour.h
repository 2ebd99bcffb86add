// tour.h -- the lab's first tour: a few steps, each naming one part of the window and pointing at it (the
// field, the machine's diagram, the selected mosquito, the rules, stepping back), placed by the window's
// layout so that each step points at a part the window has at its size.
#pragma once

#include "lab/layout.h"

enum TourPart {
    TOUR_FIELD,     // The field, its rings and letters
    TOUR_DIAGRAM,   // The machine's diagram
    TOUR_SELECTED,  // The selected mosquito's read-out
    TOUR_RULES,     // The rules, in the sections that scroll
    TOUR_BACK,      // "< 1 frame"
};

struct TourStep {
    const char* title;
    const char* text;
    TourPart part;
};

inline constexpr TourStep kTourSteps[] = {
    {"The field",
     "The game's own field, as the game draws it. Each mosquito has a ring in its state's colour and its "
     "state's letter beside it: W wander (green), A attack (red), F flee (yellow), L lay (blue). The red "
     "circle around the agent is the detection radius.",
     TOUR_FIELD},
    {"The machine",
     "The diagram of the four-state machine, live: each state with the mosquitoes in it now, and each row "
     "that changes a state as a numbered arrow, lit when a mosquito takes it. The table of rows is under it.",
     TOUR_DIAGRAM},
    {"A mosquito, and why it stays",
     "Middle-click a mosquito in the field to select it. Its why-not read-out says every way out of its "
     "state as its last update tested it: the value, the rule's bound and the margin; under it, the way "
     "back to when its state began and each way out over its life.",
     TOUR_SELECTED},
    {"Changing one rule",
     "The Rules section holds every rule of the game. Type another detection radius and leave the box: the "
     "next frame plays by it, and the diagram shows what changes. One button brings the game's rules back.",
     TOUR_RULES},
    {"Stepping back",
     "Stop time, then '< 1 frame' goes one frame back, to the bit as it was; Run time plays the past again, "
     "and an input there starts another future. The tour button at the top opens this tour again.",
     TOUR_BACK},
};
inline constexpr int kTourStepCount = static_cast<int>(sizeof kTourSteps / sizeof kTourSteps[0]);

// The tour button, at the top of the panel's column, right of where time stands
constexpr ButtonPlace kTourButton = {kFieldSide + 316, 22, 48, 20};

// The tour's card: its size, and its buttons at fixed places within it
constexpr int kTourCardWidth = 340;
constexpr int kTourCardHeight = 170;
constexpr int kTourBarWidth = 4;  // pixels: the frame drawn inside the part a step points at

// The column of sections that scroll under the time controls
constexpr Box SectionsBox(const LabLayout& l) {
    return Box{l.panelX, kSectionsY, kPanelWidth, l.height - kSectionsY};
}

// The part of the window a step points at, at the layout's size: the pinned boxes when the window has
// them, else the sections, where those parts then scroll
constexpr Box TourTarget(const LabLayout& l, TourPart part) {
    switch (part) {
    case TOUR_FIELD:
        return Box{0, 0, l.fieldSide, l.fieldSide};
    case TOUR_DIAGRAM:
        return l.pinned ? l.machine : SectionsBox(l);
    case TOUR_SELECTED:
        return l.pinned ? l.selected : SectionsBox(l);
    case TOUR_RULES:
        return SectionsBox(l);
    case TOUR_BACK:
        return Box{kBackButton.x + l.panelX - kFieldSide, kBackButton.y, kBackButton.width,
                   kBackButton.height};
    }
    return Box{};
}

// Where the card stands: at the foot of the panel's column, whatever it points at (the frame is drawn over
// it); never over the field, which every frame draws anew
constexpr Box TourCard(const LabLayout& l) {
    return Box{l.panelX + (kPanelWidth - kTourCardWidth) / 2, l.height - kTourCardHeight - 8, kTourCardWidth,
               kTourCardHeight};
}

// The card's buttons: 0 back, 1 next (or done at the last step), 2 skip the tour
constexpr ButtonPlace TourCardButton(const Box& card, int which) {
    constexpr int kLeft[3] = {8, 76, 252};
    constexpr int kWidth[3] = {64, 64, 80};
    return ButtonPlace{card.x + kLeft[which], card.y + card.height - 30, kWidth[which], 22};
}
