// textures.h -- the one-time initialisation: the first world, the render state and the texture table.
#pragma once

#include <cstdint>

#include "gfx/pictures.h"
#include "world/game_state.h"

// The GL texture names by slot, filled once by InitGame; a new game keeps them.
extern uint32_t textureNames[kTextureSlots];

// Needs a current GL context; runs once, before the event loop. A picture that cannot be loaded ends the
// process with status 1.
void InitGame();

// Reads the picture at `path` into a new texture name stored at table[slot], with its full mipmap chain.
// A null path leaves the slot untouched. A picture that cannot be loaded ends the process with status 1.
void LoadTexture(uint32_t* table, const char* path, int slot);
