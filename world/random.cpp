// random.cpp -- geraCoord and the source it draws from.
#include "world/random.h"

#include <cstdlib>

RandomSource randomSource = std::rand;

float geraCoord() {
    int r1 = randomSource();
    int r2 = randomSource();
    float magnitude = static_cast<float>(r1 % 20000) / 10000.0f;
    return (r2 % 2 != 0) ? -magnitude : magnitude;
}
