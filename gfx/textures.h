// textures.h -- the one-time initialisation: the first world, the render state and the texture table.
#pragma once

// Needs a current GL context; runs once, before the event loop.
void InitGame();
