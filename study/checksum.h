// checksum.h -- one number for the whole world, so a replay can tell at which frame it stops being the game
// it replays, and the world value by value, to show where two worlds differ once it has.
#pragma once

#include <cstdint>
#include <cstdio>

// FNV-1a, a value at a time, over the bits of every value of the world (world/world_values.h): the game
// variables, every agent, puddle and mosquito in list order.
uint64_t WorldChecksum();

// The same values, one line each ("mosquito.x[3] 0x1.8p-1 (0.75)"), floats in hexadecimal so that two dumps
// differ exactly where the bits do.
void DumpWorld(FILE* out);
