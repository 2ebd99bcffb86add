// lab_random.cpp -- glibc's random_r over a private state of the same type and size as rand's own.
#include "lab/lab_random.h"

#include <cstdlib>
#include <cstring>

#include "world/random.h"

namespace {

// rand's own state is the 128-byte kind (the degree-31 additive generator); initstate_r picks the kind
// from the buffer's size, so the same size gives the same sequence.
constexpr size_t kStateBytes = 128;
char state[kStateBytes];
random_data source;

int LabRandom() {
    int32_t value = 0;
    random_r(&source, &value);
    return value;
}

}  // namespace

void SeedLabRandom(uint32_t seed) {
    // initstate_r reads the record's old state pointer, so the record must start out cleared
    std::memset(&source, 0, sizeof source);
    std::memset(state, 0, sizeof state);
    initstate_r(seed, state, kStateBytes, &source);
    randomSource = LabRandom;
}
