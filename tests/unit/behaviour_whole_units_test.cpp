// behaviour_whole_units_test.cpp -- a planned run of terms, taken in one integer step, held to the same terms
// added one after another in float: wherever the step is taken it must give the same bits, and it must be
// taken where nothing stands in its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "behaviour/whole_units.h"

namespace {

uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float SumOneByOne(float sum, const std::vector<float>& terms) {
    for (float t : terms) {
        sum = sum + t;
    }
    return sum;
}

// The run planned for the binade of `guess`, then taken by `sum`: whether it was, and what it gave.
struct Taken {
    bool taken;
    float sum;
};
constexpr int kRun = 64;  // as the push field plans them
Taken TakeRun(float sum, float guess, const std::vector<float>& terms) {
    std::vector<float> run(terms);
    run.resize(kRun, 0.0f);
    UnitsPlan plan = PlanUnits<kRun>(run.data(), BiasedExponent(guess));
    float result = sum;
    bool taken = AddPlanned(result, plan);
    if (!taken) {
        EXPECT_EQ(Bits(result), Bits(sum)) << "a run not taken must leave the sum as it was";
    }
    return {taken, result};
}

// Random runs of the sizes the pushes have, from sums of either sign in many binades, planned for the sum's
// own binade and for its neighbours', some with a term as large as the sum: every run or part of one that is
// taken gives the float sum's bits, and most are taken.
TEST(WholeUnits, EveryRunTakenInOneStepGivesTheFloatSumsBits) {
    std::mt19937 random(20261225);
    int taken = 0;
    int runs = 0;
    int split = 0;
    for (int trial = 0; trial < 200000; trial++) {
        int exponent = std::uniform_int_distribution<int>(-20, 3)(random);
        float sum = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random), exponent);
        // Terms from a few units to a few thousandths of the sum, some of either sign, the odd one large
        int length = std::uniform_int_distribution<int>(1, kRun)(random);
        float scale = std::ldexp(1.0f, exponent - std::uniform_int_distribution<int>(8, 30)(random));
        if (trial % 4 == 0) {
            // A few units from an edge of the binade, where the floats on the other side are finer or coarser
            float edge = std::ldexp(1.0f, exponent + (trial % 8 == 0 ? 1 : 0));
            float unit = std::ldexp(1.0f, exponent - 23);
            sum = edge + unit * static_cast<float>(std::uniform_int_distribution<int>(-6, 6)(random));
            length = std::uniform_int_distribution<int>(1, 4)(random);
            scale = 2.0f * unit;
        }
        sum = (trial & 1) != 0 ? -sum : sum;
        std::vector<float> terms(static_cast<size_t>(length));
        for (float& t : terms) {
            t = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random) * scale;
            if (std::uniform_int_distribution<int>(0, 500)(random) == 0) {
                t *= 4096.0f;
            }
        }
        if (trial % 8 == 3) {
            // One push as large as the sum itself, as a near neighbour's is
            terms[static_cast<size_t>(trial / 8) % terms.size()] =
                std::ldexp(std::uniform_real_distribution<float>(-1.5f, 1.5f)(random), exponent);
        }
        if (trial % 8 == 5) {
            // One push exactly halfway between two units of the sum's binade, as one an eighth or a quarter
            // of the sum often is: its rounding depends on the sum's last bit
            float units = static_cast<float>(std::uniform_int_distribution<int>(-5000, 5000)(random)) + 0.5f;
            terms[static_cast<size_t>(trial / 8) % terms.size()] = std::ldexp(units, exponent - 23);
        }
        int guessShift = std::uniform_int_distribution<int>(0, 9)(random) == 0 ? 1 : 0;
        float guess = std::ldexp(sum, guessShift);
        Taken run = TakeRun(sum, guess, terms);
        runs++;
        if (run.taken) {
            taken++;
            ASSERT_EQ(Bits(run.sum), Bits(SumOneByOne(sum, terms)))
                << "trial " << trial << ": sum " << sum << ", " << length << " terms";
        }
        // The same run planned around its one unfit term where it has one: what the sum takes of it, it takes
        // exactly
        std::vector<float> padded(terms);
        padded.resize(kRun, 0.0f);
        double moved = guess;
        RunUnits plan = PlanRunUnits<kRun>(padded.data(), moved);
        float part = sum;
        int count = std::min(AddRun(part, plan, kRun), length);
        ASSERT_EQ(Bits(part),
                  Bits(SumOneByOne(sum, std::vector<float>(terms.begin(), terms.begin() + count))))
            << "trial " << trial << ": sum " << sum << ", " << count << " of " << length << " terms";
        split += plan.split >= 0 && count == length ? 1 : 0;
    }
    // Runs planned for the wrong binade, or that leave the binade, are not taken; the rest are, and so are
    // many around an unfit term
    EXPECT_GT(taken, runs / 2);
    EXPECT_GT(split, runs / 100);
}

// The runs that must not be taken, and the ones at the edge that may.
TEST(WholeUnits, ARunIsTakenOnlyWhereEveryRunningSumStaysInsideTheBinade) {
    const float unit = 0x1p-23f;  // of the binade [1, 2)
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float sum;
        float guess;
        std::vector<float> terms;
        bool taken;
    };
    const Case cases[] = {
        {"small terms inside the binade", 1.5f, 1.5f, {3.2f * unit, -1.7f * unit, 0.1f * unit}, true},
        {"a negative sum", -1.5f, 1.5f, {3.2f * unit, -1.7f * unit, 0.1f * unit}, true},
        {"a term exactly halfway between two units", 1.5f, 1.5f, {3.2f * unit, 0.5f * unit}, false},
        {"a term a hair past halfway", 1.5f, 1.5f, {std::nextafter(0.5f * unit, 1.0f)}, true},
        {"planned for another binade", 1.5f, 0.75f, {3.2f * unit}, false},
        {"running up to one unit under the top", 2.0f - 2.0f * unit, 1.0f, {0.8f * unit, -0.3f * unit}, true},
        {"running up to the top itself", 2.0f - 2.0f * unit, 1.0f, {1.6f * unit}, false},
        {"running down to one unit over the bottom", 1.0f + 2.0f * unit, 1.0f, {-0.9f * unit}, true},
        {"running down to the bottom itself", 1.0f + 2.0f * unit, 1.0f, {-1.6f * unit}, false},
        // Below 1 the floats are half a unit apart, so 1 + unit - 1.4 units is 1 - unit / 2, not 1
        {"running to the bottom from under it", 1.0f + unit, 1.0f, {-1.4f * unit}, false},
        {"leaving the binade and coming back", 1.0f + 2.0f * unit, 1.0f, {-3.0f * unit, 3.0f * unit}, false},
        {"a negative sum running to its binade's top", -(2.0f - 2.0f * unit), 1.0f, {-1.6f * unit}, false},
        {"a negative sum running to its binade's bottom", -(1.0f + 2.0f * unit), 1.0f, {1.6f * unit}, false},
        {"a sum of zero", 0.0f, 1.0f, {unit}, false},
        {"a subnormal sum", 0x1p-140f, 0x1p-140f, {0x1p-149f}, false},
        {"an infinite sum", inf, inf, {unit}, false},
        {"a term that is not a number", 1.5f, 1.5f, {unit, nan}, false},
        {"a term too large to plan", 1.5f, 1.5f, {0x1p-1f}, false},
        {"a sum too large to plan", 0x1.8p30f, 0x1.8p30f, {1.0f}, false},
        {"no terms at all", 1.5f, 1.5f, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Taken run = TakeRun(c.sum, c.guess, c.terms);
        EXPECT_EQ(run.taken, c.taken);
        if (run.taken) {
            EXPECT_EQ(Bits(run.sum), Bits(SumOneByOne(c.sum, c.terms)));
        }
    }
}

// A run with one term unfit for whole units (too large for them, or exactly halfway between two), or whose
// sum crosses a binade's edge, goes in two parts around that term; the sum may take both, only the first (the
// term moved it out of the binade the second was planned for), or neither.
TEST(WholeUnits, ARunIsTakenInTwoPartsAroundATermApart) {
    const float unit = 0x1p-23f;  // of the binade [1, 2), where a term of 1/2 or more is too large
    struct Case {
        const char* what;
        float sum;
        float guess;
        std::vector<float> terms;
        int split;  // where the plan splits the run, or -1
        int taken;  // the terms the sum takes
    };
    const Case cases[] = {
        // clang-format off
        {"a large term inside the binade", 1.25f, 1.25f,
         {3.2f * unit, 0.5f, -1.7f * unit, 0.4f * unit}, 1, 4},
        {"a large term first", 1.25f, 1.25f, {0.5f, 3.2f * unit, -1.2f * unit}, 0, 3},
        {"a large term last, taking the sum to the binade below", 1.25f, 1.25f,
         {3.2f * unit, -1.2f * unit, -0.5f}, 2, 3},
        {"a large term that takes the sum to the next binade", 1.5f, 1.5f,
         {2.2f * unit, 1.0f, -3.4f * unit}, 1, 3},
        {"the sum in another binade than the one after the large term was planned for", 1.75f, 1.25f,
         {2.2f * unit, 0.5f, -3.4f * unit}, 1, 2},
        {"the sum in another binade than the first part's", 0.75f, 1.25f,
         {2.2f * unit, 0.5f, -3.4f * unit}, 1, 0},
        {"two large terms", 1.25f, 1.25f, {0.5f, 3.2f * unit, -0.5f}, -1, 0},
        {"a halfway term after the large one", 1.25f, 1.25f, {0.5f, 0.5f * unit}, -1, 0},
        // A tie goes to the even float: down from an even sum, up from an odd one, either way once the
        // terms before it have moved the sum
        {"a halfway term on an even sum", 1.25f, 1.25f, {2.5f * unit, -1.2f * unit}, 0, 2},
        {"a halfway term on an odd sum", 1.25f + unit, 1.25f, {2.5f * unit, -1.2f * unit}, 0, 2},
        {"a halfway term after a term", 1.25f, 1.25f, {1.2f * unit, -7.5f * unit, 0.3f * unit}, 1, 3},
        {"a halfway term on a negative sum", -1.25f - unit, 1.25f, {2.5f * unit, -1.2f * unit}, 0, 2},
        {"two halfway terms", 1.25f, 1.25f, {2.5f * unit, -1.2f * unit, 0.5f * unit}, -1, 0},
        // A sum that crosses into another binade on the way: apart goes the term that takes it across
        {"a sum crossing into the binade above", 2.0f - 2.0f * unit, 2.0f - 2.0f * unit,
         {0.8f * unit, 3.3f * unit, 2.2f * unit}, 1, 3},
        {"a sum crossing into the binade below", 1.0f + 2.0f * unit, 1.0f + 2.0f * unit,
         {-0.6f * unit, -3.1f * unit, -0.4f * unit}, 1, 3},
        {"a negative sum crossing", -(2.0f - 2.0f * unit), -(2.0f - 2.0f * unit),
         {-0.8f * unit, -3.3f * unit, -2.2f * unit}, 1, 3},
        {"a sum crossing and coming back", 2.0f - 3.0f * unit, 2.0f - 3.0f * unit, {2.6f * unit, -2.6f * unit},
         0, 1},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> run(c.terms);
        run.resize(kRun, 0.0f);
        double guess = c.guess;
        RunUnits plan = PlanRunUnits<kRun>(run.data(), guess);
        EXPECT_EQ(plan.split, c.split);
        float sum = c.sum;
        int taken = AddRun(sum, plan, kRun);
        EXPECT_EQ(taken == kRun ? static_cast<int>(c.terms.size()) : taken, c.taken);
        std::vector<float> first(c.terms.begin(), c.terms.begin() + std::min<int>(taken, c.terms.size()));
        EXPECT_EQ(Bits(sum), Bits(SumOneByOne(c.sum, first)));
        // The guess moves as the planned terms would move a sum that stood there
        EXPECT_NEAR(guess, SumOneByOne(c.guess, c.terms), 1e-6);
    }
}

}  // namespace
