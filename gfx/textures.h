// textures.h -- the one-time initialisation: the first world, the render state and the texture table.
#pragma once

#include <cstdint>

#include "world/game_state.h"

// The picture each texture slot holds, relative to the working directory.
extern const char* const kTextureFiles[kTextureSlots];

// Needs a current GL context; runs once, before the event loop.
void InitGame();
