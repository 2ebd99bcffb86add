// checksum.h -- one number for the whole world, so a replay can tell at which frame it stops being the game
// it replays.
#pragma once

#include <cstdint>

// FNV-1a, a value at a time, over the bits of every value of the world (world/world_values.h): the game
// variables, every agent, puddle and mosquito in list order.
uint64_t WorldChecksum();
