// areas.h -- the hospital and ammunition areas near the lower-left corner: where each is drawn and where
// the agent stands to be refilled there. The refill strips are not the drawn squares.
#pragma once

struct Area {
    float centreX, centreY;          // World units: the middle of its 0.4 x 0.4 picture
    float left, right, bottom, top;  // World units: the agent refills within these, bounds included
};

// Both areas share the bottom strip of the field; the border x = -1.61 belongs to both.
constexpr Area kHospital = {-1.87f, -1.87f, -2.0f, -1.61f, -2.0f, -1.62f};
constexpr Area kMunicao = {-1.47f, -1.87f, -1.61f, -1.22f, -2.0f, -1.62f};

// Whether a point stands in the area's refill strip.
constexpr bool InRefillStrip(const Area& area, float x, float y) {
    return x >= area.left && x <= area.right && y >= area.bottom && y <= area.top;
}
