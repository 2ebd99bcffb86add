// lab_random.cpp -- glibc's rand, written out: the additive feedback generator of degree 31 that its
// random_r uses for rand's 128-byte state, seeded as its srandom_r seeds it.
#include "study/lab_random.h"

#include <algorithm>
#include <iterator>

#include "world/random.h"

namespace {

constexpr int kDegree = 31;            // Words of state
constexpr int kSeparation = 3;         // The front word runs this far ahead of the rear one
constexpr int kWarmUp = 10 * kDegree;  // Draws thrown away after seeding

struct AdditiveState {
    uint32_t words[kDegree];
    int front;
    int rear;
};
AdditiveState source;
uint64_t draws = 0;

// The next number, 0 to 2^31 - 1: the front word takes the rear one's sum, and its top 31 bits come out.
int32_t Next() {
    uint32_t sum = source.words[source.front] += source.words[source.rear];
    source.front = (source.front + 1) % kDegree;
    source.rear = (source.rear + 1) % kDegree;
    return static_cast<int32_t>(sum >> 1);
}

int LabRandom() {
    draws++;
    return Next();
}

}  // namespace

void SeedLabRandom(uint32_t seed) {
    // glibc takes 1 for 0, and fills the state from the seed with the Park-Miller generator (16807 mod
    // 2^31 - 1, computed without overflow by Schrage's method) on a signed 32-bit word, so that a seed from
    // 2^31 up starts out negative
    int32_t word = static_cast<int32_t>(seed == 0 ? 1 : seed);
    source.words[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < kDegree; i++) {
        int32_t hi = word / 127773;
        int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) {
            word += 2147483647;
        }
        source.words[i] = static_cast<uint32_t>(word);
    }
    source.front = kSeparation;
    source.rear = 0;
    for (int i = 0; i < kWarmUp; i++) {
        Next();
    }
    draws = 0;
    randomSource = LabRandom;
}

uint64_t LabRandomDraws() {
    return draws;
}

LabRandomState SaveLabRandom() {
    static_assert(sizeof LabRandomState{}.words == sizeof source.words, "the saved state holds every word");
    LabRandomState saved;
    std::copy(std::begin(source.words), std::end(source.words), std::begin(saved.words));
    saved.front = source.front;
    saved.rear = source.rear;
    saved.draws = draws;
    return saved;
}

void RestoreLabRandom(const LabRandomState& saved) {
    std::copy(std::begin(saved.words), std::end(saved.words), std::begin(source.words));
    source.front = saved.front;
    source.rear = saved.rear;
    draws = saved.draws;
    randomSource = LabRandom;
}
