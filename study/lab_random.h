// lab_random.h -- the lab's random source: the C library's rand sequence for a seed, drawn from a state of
// the lab's own, so that nothing else in the process (the GL driver, the toolkit) can take a draw from it,
// and computed here rather than by the C library, so that a build without glibc (WebAssembly) draws the
// same numbers and replays the same games.
#pragma once

#include <cstdint>

// Seeds the source and hands it to geraCoord. Seed s gives the sequence glibc's rand gives after srand(s);
// the game, which never seeds, plays seed 1.
void SeedLabRandom(uint32_t seed);

// The draws taken since the last seeding: two builds that replay a game took the same number.
uint64_t LabRandomDraws();

// The whole of the source's state, so that a moment of the game can be taken and given back (the window's
// steps back in time): restored, the source goes on with the very draws it would have given.
struct LabRandomState {
    uint32_t words[31];
    int front, rear;
    uint64_t draws;
};
LabRandomState SaveLabRandom();
void RestoreLabRandom(const LabRandomState& saved);
