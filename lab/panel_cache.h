// panel_cache.h -- the lab panel kept as a texture between the passes that draw it anew.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "lab/layout.h"

// The panel changes far more slowly than the field, and drawing its hundreds of small quads costs a
// software renderer as much as the game's frame: it is drawn anew about 30 times a second, and on every
// pass for a while after any input so that no click goes unseen, and copied into a texture that the passes
// in between show as one quad.
constexpr int64_t kPanelRefreshMs = 33;
constexpr int64_t kPanelAfterInputMs = 300;
struct PanelCache {
    GLuint texture = 0;
    bool valid = false;
    int64_t drawnMs = 0;
    int64_t inputMs = 0;        // The latest input event of any kind
    int width = 0, height = 0;  // The texture's, the panel's size when it was last kept
};
extern PanelCache panel;

// The panel's pixels from the back buffer, into the cache
void KeepPanel(const LabLayout& layout);
// The cached panel as one quad over its own viewport; the next pass sets the game's camera again
void ShowKeptPanel(const LabLayout& layout);
