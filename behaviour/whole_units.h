// whole_units.h -- a run of float terms added to a sum in one integer step, where that is exactly what adding
// them one after another in float gives; the push field's threads plan the runs, the pass thread takes them.
//
// Why it is exact. Let the sum s be a normal float whose magnitude lies in the binade [2^e, 2^(e+1)), and
// call a unit its last place there, u = 2^(e-23): s is a whole number of units, between 2^23 and 2^24. Adding
// a term t rounds the real s + t to the nearest float. If that real value lies strictly inside the same
// binade, the floats around it are the whole numbers of units, so the float sum is s + t rounded to whole
// units; and since s is whole, that is s plus t rounded to whole units on its own, unless t is exactly
// halfway between two whole units (then the tie goes to the even float, which depends on s). So a run of
// terms, none halfway, each rounded to whole units r(t), adds up to s + r(t1) + r(t2) + ... provided every
// running sum stays inside the binade. A planned run keeps a bound below and above its running sums in units:
// the sum of its negative rounded terms and of its positive ones (0 lies between them, the start). The sum
// takes the run in one step only where s plus each bound stands at least one unit inside the binade on both
// sides: then each real running sum, within half a unit of its rounded one, is strictly inside, and so is
// every float sum on the way. In a negative sum the magnitude moves the other way. The unit of a run's plan
// is fixed when it is planned, from a guess of the sum's binade; a sum in any other binade, zero, subnormal
// or not finite, does not take it, and adds the run's terms one after another instead. A run with one term
// unfit for whole units (too large for them, or exactly halfway between two, whose rounding depends on the
// sum) is planned in two parts, the terms before it and those after, and that term is added between them as
// a float, as it would be anyway; so is a run whose guessed sum would cross into another binade, around the
// term that takes it across, the part after it planned for the binade it takes the sum to.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// One run of terms in whole units of one binade. `exponent` is the binade's biased exponent, as in the
// float's bits, or 0 for a run that cannot be taken in one step (a halfway term, or one too large).
struct UnitsPlan {
    int32_t least;     // The negative terms in whole units, summed: at most the least running sum from 0
    int32_t greatest;  // The positive ones: at least the greatest running sum
    uint32_t exponent;
};

// The run's terms in whole units, summed.
inline int32_t Delta(const UnitsPlan& plan) {
    return plan.least + plan.greatest;
}

// The binades a plan may be made for: a unit that a float scales to exactly and every term fits in.
constexpr uint32_t kLowestPlannedExponent = 24;
constexpr uint32_t kHighestPlannedExponent = 150;  // a unit of 1: sums of 2^23 and more are never planned

// The biased exponent of `value`: 0 for zero and subnormals, 255 for infinities and NaN.
inline uint32_t BiasedExponent(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 23) & 0xffu;
}

// A unit of the binade of biased exponent `exponent` (in the planned range), 2^(e - 150), as a double.
inline double UnitOf(uint32_t exponent) {
    uint64_t bits = static_cast<uint64_t>(exponent - 150u + 1023u) << 52;
    double unit = 0.0;
    std::memcpy(&unit, &bits, sizeof unit);
    return unit;
}

// Whether plans are made for the binade of biased exponent `exponent`.
inline bool Planned(uint32_t exponent) {
    return exponent >= kLowestPlannedExponent && exponent <= kHighestPlannedExponent;
}

// 2^(23 - e) for the binade of biased exponent `exponent` (planned): a power of two that makes its unit 1, so
// that scaling a term by it is exact.
inline float UnitsPerValue(uint32_t exponent) {
    uint32_t bits = (277u - exponent) << 23;
    float scale = 0.0f;
    std::memcpy(&scale, &bits, sizeof scale);
    return scale;
}

// A term fits whole units below this many of them, where rounding it as below is exact
constexpr float kLargestUnits = 0x1p22f;

// Adding and taking away 1.5 * 2^23 rounds a float under 2^22 in magnitude to the nearest whole number, ties
// to even; the difference from it is then exact, so a halfway term shows as a difference of 1/2.
constexpr float kRounder = 0x1.8p23f;

// 1 where a term of `units` whole units cannot be planned: too large for them, exactly halfway between two,
// or not a number; else 0. Without a branch, for the vectorised loop below.
__attribute__((always_inline)) inline int32_t UnfitUnits(float units) {
    float off = std::fabs(units - ((units + kRounder) - kRounder));
    return (std::fabs(units) < kLargestUnits ? 0 : 1) | (off == 0.5f ? 1 : 0);
}

// `terms[0..kCount)` planned in whole units of the binade of biased exponent `exponent`. A fixed count, so
// that the loop is vectorised; a shorter run is planned with zeros after it, which change nothing.
template <int kCount>
__attribute__((always_inline)) inline UnitsPlan PlanUnits(const float* __restrict terms, uint32_t exponent) {
    // Its running sums, of terms under 2^22 units each, stay within an int32_t
    static_assert(kCount > 0 && kCount <= 256, "a run of at most 256 terms");
    UnitsPlan plan = {0, 0, 0};
    if (!Planned(exponent)) {
        return plan;
    }
    float scale = UnitsPerValue(exponent);
    // Written without a branch, so that the loop is vectorised
    int32_t unfit = 0;
    int32_t down = 0;
    int32_t up = 0;
    uint32_t rounderBits = 0;
    std::memcpy(&rounderBits, &kRounder, sizeof rounderBits);
    for (int j = 0; j < kCount; j++) {
        float units = terms[j] * scale;
        float shifted = units + kRounder;
        int32_t fits = std::fabs(units) < kLargestUnits ? 1 : 0;
        unfit |= UnfitUnits(units);
        // The whole number sits in the shifted float's last bits where the term fits; where it does not, the
        // run is not planned, and 0 keeps the sums below from overflowing meanwhile
        uint32_t shiftedBits = 0;
        std::memcpy(&shiftedBits, &shifted, sizeof shiftedBits);
        int32_t rounded = static_cast<int32_t>((shiftedBits - rounderBits) * static_cast<uint32_t>(fits));
        down += rounded < 0 ? rounded : 0;
        up += rounded > 0 ? rounded : 0;
    }
    if (unfit != 0) {
        return plan;
    }
    plan.least = down;
    plan.greatest = up;
    plan.exponent = exponent;
    return plan;
}

// Adds the planned run to `sum` in one step and returns true, where that is exactly what adding its terms
// one after another would give; false, with `sum` untouched, where it is not known to be.
__attribute__((always_inline)) inline bool AddPlanned(float& sum, const UnitsPlan& plan) {
    uint32_t bits = 0;
    std::memcpy(&bits, &sum, sizeof bits);
    uint32_t exponent = (bits >> 23) & 0xffu;
    if (plan.exponent == 0 || exponent != plan.exponent) {
        return false;
    }
    // The magnitude in units, and where the run takes it: up with a positive sum, down with a negative one
    int32_t units = static_cast<int32_t>((bits & 0x7fffffu) | 0x800000u);
    bool negative = (bits >> 31) != 0;
    int32_t lowest = negative ? units - plan.greatest : units + plan.least;
    int32_t highest = negative ? units - plan.least : units + plan.greatest;
    if (lowest < (1 << 23) + 1 || highest > (1 << 24) - 1) {
        return false;
    }
    uint32_t delta = static_cast<uint32_t>(Delta(plan));
    bits = negative ? bits - delta : bits + delta;
    std::memcpy(&sum, &bits, sizeof sum);
    return true;
}

// The index of the only term of `terms[0..kCount)` unfit for whole units of the binade of biased exponent
// `exponent` (in the planned range), or -1 where there is none or more than one.
template <int kCount> inline int OnlyUnfitTerm(const float* terms, uint32_t exponent) {
    float scale = UnitsPerValue(exponent);
    // Without a branch, so that the loop is vectorised: a count, and the last index, of the unfit terms
    int32_t unfit = 0;
    int32_t last = -1;
    for (int j = 0; j < kCount; j++) {
        int32_t here = UnfitUnits(terms[j] * scale);
        unfit += here;
        last = std::max(last, here != 0 ? j : -1);
    }
    return unfit == 1 ? last : -1;
}

// The index of the term that first takes `from`, moved by the terms one after another, out of the binade of
// biased exponent `exponent`; -1 where none does.
template <int kCount> inline int LeavingTerm(const float* terms, double from, uint32_t exponent) {
    for (int j = 0; j < kCount; j++) {
        from += terms[j];
        if (BiasedExponent(static_cast<float>(from)) != exponent) {
            return j;
        }
    }
    return -1;
}

// A run of terms planned in whole units, around at most one term added apart as a float: one unfit for them,
// or the one that takes the sum across a binade's edge.
struct RunUnits {
    UnitsPlan before;  // The terms before the one apart, or all of them where there is none
    UnitsPlan after;   // Those after it, in the binade it takes the sum to
    float apart;       // The term apart itself
    int32_t split;     // Its index in the run, or -1 where there is none
};

// The run planned in two parts around the term at `apart`, for a sum `guess` in the binade of biased
// exponent `exponent`: true, with `guess` moved past the run, where both parts could be planned.
template <int kCount>
inline bool PlanAround(const float* terms, int apart, uint32_t exponent, double& guess, RunUnits& run) {
    float part[kCount];
    for (int j = 0; j < kCount; j++) {
        part[j] = j < apart ? terms[j] : 0.0f;
    }
    UnitsPlan before = PlanUnits<kCount>(part, exponent);
    double past = guess + static_cast<double>(Delta(before)) * UnitOf(exponent) + terms[apart];
    uint32_t then = BiasedExponent(static_cast<float>(past));
    for (int j = 0; j < kCount; j++) {
        part[j] = j > apart ? terms[j] : 0.0f;
    }
    UnitsPlan after = PlanUnits<kCount>(part, then);
    if (before.exponent == 0 || after.exponent == 0) {
        return false;
    }
    guess = past + static_cast<double>(Delta(after)) * UnitOf(then);
    run = {before, after, terms[apart], apart};
    return true;
}

// `terms[0..kCount)` planned for the binade `guess` stands in, and `guess` moved to where the run takes it
// (term by term where no plan could be made). A run whose guessed sum would leave that binade on the way is
// planned in two parts around the term that takes it out. The terms are left as 0 outside the run.
template <int kCount> inline RunUnits PlanRunUnits(const float* terms, double& guess) {
    RunUnits run = {{0, 0, 0}, {0, 0, 0}, 0.0f, -1};
    uint32_t exponent = BiasedExponent(static_cast<float>(guess));
    if (Planned(exponent)) {
        run.before = PlanUnits<kCount>(terms, exponent);
        if (run.before.exponent == 0) {
            int unfit = OnlyUnfitTerm<kCount>(terms, exponent);
            if (unfit >= 0 && PlanAround<kCount>(terms, unfit, exponent, guess, run)) {
                return run;
            }
        } else {
            float at = static_cast<float>(guess);
            int leaving = AddPlanned(at, run.before) ? -1 : LeavingTerm<kCount>(terms, guess, exponent);
            if (leaving < 0 || !PlanAround<kCount>(terms, leaving, exponent, guess, run)) {
                guess += static_cast<double>(Delta(run.before)) * UnitOf(exponent);
            }
            return run;
        }
    }
    // No plan: the guess moves as the terms one after another would move it
    for (int j = 0; j < kCount; j++) {
        guess += terms[j];
    }
    return run;
}

// Adds what it can of a planned run of `count` terms to `sum`, exactly as adding them one after another, and
// returns how many of the first terms that was: all of them, none, or, where the sum could not take the
// part after the term apart, those up to and with it.
inline int AddRun(float& sum, const RunUnits& run, int count) {
    if (!AddPlanned(sum, run.before)) {
        return 0;
    }
    if (run.split < 0) {
        return count;
    }
    sum = sum + run.apart;
    return AddPlanned(sum, run.after) ? count : run.split + 1;
}
