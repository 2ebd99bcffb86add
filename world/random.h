// random.h -- the random coordinate with which everything is placed, and its source of draws.
#pragma once

// A source of non-negative pseudo-random integers, as the C library's `rand`.
using RandomSource = int (*)();

// The game draws from `rand`, never seeded; a test may hand in a scripted source.
extern RandomSource randomSource;

// A random multiple of 0.0001 in the open interval (-2, 2). Takes two draws: magnitude, then sign.
float geraCoord();
