// checksum.h -- one number for the whole world, so a replay can tell at which frame it stops being the game
// it replays.
#pragma once

#include <cstdint>

// FNV-1a, a value at a time, over the bits of every game variable that a frame or an input can change, every
// agent, puddle and mosquito in list order; a mosquito's puddle counts by its place in the puddle list, never
// by its address. The frame-rate meter's own counters and the texture names are left out.
uint64_t WorldChecksum();
