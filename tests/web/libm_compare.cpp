// libm_compare.cpp -- where the C libraries' pow and atan, glibc's natively and musl's in WebAssembly, give
// different results on the arguments the game hands them, by how much, and whether any difference survives
// into the floats the game keeps (the steering magnitudes and the heading).
//   libm_compare write FILE   (native) works every sample out and writes the results
//   libm_compare check FILE   (WebAssembly) works them out again and compares; exits 1 if a kept float
//   differs
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "behaviour/steering.h"
#include "world/vec2.h"

namespace {

constexpr int kSamples = 1 << 21;  // per kind

// A generator both builds run alike, whatever their standard libraries
struct SplitMix {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) from the top 53 bits
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
    // A distance the game sees: 2^-20 to 8, as evenly over the exponents as over the values within
    float Distance() {
        // Two statements: the order in which a call's arguments are worked out differs between compilers
        double mantissa = 1.0 + Unit();
        int exponent = static_cast<int>(Next() % 23) - 20;
        return static_cast<float>(std::ldexp(mantissa, exponent));
    }
    float Signed() { return (Next() & 1) ? Distance() : -Distance(); }
};

// What one sample works out: the library's result in double and the float the game keeps from it.
struct Result {
    double library;
    float kept;
};

enum Kind { kAtan, kPowPull, kPowPush, kKinds };
const char* const kKindNames[kKinds] = {"atan(t), the heading's half-angle tangent", "pow(d, 1.5), the pull",
                                        "pow(e, 4), the push"};

// Sample i of a kind: the argument handed to the library, and the same computation through the game's own
// function, whose float is what the world keeps.
Result Sample(Kind kind, SplitMix& rng, double* argument) {
    if (kind == kAtan) {
        float x = rng.Signed();
        float y = rng.Signed();
        Vec2 step{x, y};
        // The tangent of half the step's angle, as the heading takes it
        float length = Vec2Length(step);
        float t = (step.y / length) / (step.x / length + 1.0f);
        *argument = static_cast<double>(t);
        return Result{std::atan(*argument), Vec2ToPolar(step).x};
    }
    float d = rng.Distance();
    *argument = static_cast<double>(d);
    if (kind == kPowPull) {
        float kept = (rng.Next() & 1) ? PullMagnitude(RisingPull(kGameRules), d)
                                      : PullMagnitude(FallingPull(kGameRules), d);
        return Result{std::pow(*argument, 1.5), kept};
    }
    return Result{std::pow(*argument, 4.0),
                  PushMagnitude((rng.Next() & 1) ? kGameRules.mosquitoPush : kGameRules.fleePush, d)};
}

int64_t UlpsApart(double a, double b) {
    int64_t ia = 0;
    int64_t ib = 0;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    return ia > ib ? ia - ib : ib - ia;
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool writing = argc == 3 && std::strcmp(argv[1], "write") == 0;
    bool checking = argc == 3 && std::strcmp(argv[1], "check") == 0;
    if (!writing && !checking) {
        std::fprintf(stderr, "usage: libm_compare write|check FILE\n");
        return 2;
    }
    FILE* file = std::fopen(argv[2], writing ? "wb" : "rb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 2;
    }
    bool keptAgree = true;
    std::vector<Result> results(kSamples);
    for (int k = 0; k < kKinds; k++) {
        Kind kind = static_cast<Kind>(k);
        SplitMix rng{0x7a77e1u + static_cast<uint64_t>(k)};
        std::vector<double> arguments(kSamples);
        for (int i = 0; i < kSamples; i++) {
            results[i] = Sample(kind, rng, &arguments[i]);
        }
        if (writing) {
            if (std::fwrite(results.data(), sizeof(Result), results.size(), file) != results.size()) {
                std::fprintf(stderr, "libm_compare: cannot write %s\n", argv[2]);
                return 2;
            }
            continue;
        }
        std::vector<Result> native(kSamples);
        if (std::fread(native.data(), sizeof(Result), native.size(), file) != native.size()) {
            std::fprintf(stderr, "libm_compare: %s holds fewer samples than this build works out\n", argv[2]);
            return 2;
        }
        int differ = 0;
        int keptDiffer = 0;
        int64_t worst = 0;
        int example = -1;
        for (int i = 0; i < kSamples; i++) {
            int64_t apart = UlpsApart(native[i].library, results[i].library);
            if (apart != 0) {
                differ++;
                if (apart > worst || example < 0) {
                    worst = apart > worst ? apart : worst;
                    example = i;
                }
            }
            keptDiffer += SameBits(native[i].kept, results[i].kept) ? 0 : 1;
        }
        std::printf("%s: %d arguments, %d library results differ (at most %" PRId64
                    " ulp), %d kept floats differ\n",
                    kKindNames[k], kSamples, differ, worst, keptDiffer);
        if (example >= 0) {
            std::printf("    e.g. at %a: native %a, WebAssembly %a\n", arguments[example],
                        native[example].library, results[example].library);
        }
        keptAgree = keptAgree && keptDiffer == 0;
    }
    std::fclose(file);
    return keptAgree ? 0 : 1;
}
