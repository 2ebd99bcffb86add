// push_field.cpp -- the pass's positions in arrays, and the sum of the pushes from them.
//
// What each kernel is worth (make bench, 1,000-2,000 mosquitoes): the portable blocks sum a pass about 3.5x
// as fast as the straightforward list walk, and the AVX2 kernel a further 3.3x.
//
// Why it is exact: the list walk adds, for each other mosquito j in list order, the float term
// ((away * factor) * magnitude), magnitude = float(k / pow(e, 4)). The sum must stay a sequential float
// sum in that order, so it does; but the terms themselves are independent, and are worked out eight or
// four at a time ahead of the sum. Each term is computed with the same float operations, correctly
// rounded whether scalar or vector, except pow: e^4 is taken as (e * e) * (e * e) in double, where e * e
// is exact, so the product is e^4 correctly rounded, within 1 ulp of what pow returns (glibc's pow is
// within 0.52 ulp of the truth). That can change the double quotient k / e^4 in its last bits, and the
// float it rounds to only when the quotient lies within about 2^-51 of a rounding boundary between two
// floats. Every term checks that it does not: the quotient moved by 2^-50 either way, room for a pow up
// to 2 ulp off, must round to the same float. The rare term that fails the check, and every term whose
// distance is 0 or whose magnitude meets the cap, is recomputed the list walk's own way. Nothing here
// trusts luck.
//
// Index: the field; the term, scalar and reference; the block kernels (portable, AVX2); the sum.
//
// Built with -fno-math-errno, so that sqrt may become a vector instruction (errno is never read, and the
// square root of a sum of squares never fails), and -ffp-contract=off, so that no clone for a newer
// processor fuses a multiply and an add into one differently rounded step.
#include "behaviour/push_field.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVREL_PUSH_FIELD_AVX2 1
#endif

PushFieldMode pushFieldMode = PUSH_FIELD_FASTEST;

namespace {

constexpr int kBlock = 64;  // terms worked out ahead of the sum, a multiple of every vector width
// Below this many mosquitoes a walk along the list costs less than filling the arrays
constexpr int kSmallestField = 24;
// Where the padding past the last mosquito stands: so far away that its term is 0, and never summed
constexpr float kFarAway = 1.0e18f;
constexpr double kBelow = 1.0 - 0x1p-50;  // a quotient moved down and up by 2^-50 of itself
constexpr double kAbove = 1.0 + 0x1p-50;

}  // namespace

struct PushField {
    const MosquitoList* list = nullptr;  // The list the field mirrors; null when closed
    std::vector<const Mosquito*> who;    // The mosquitoes in list order
    std::vector<float> x;                // Their positions, padded with kFarAway to whole blocks and one more
    std::vector<float> y;
    int count = 0;       // Mosquitoes in the field
    int lastIndex = -1;  // The mosquito that stepped last; its entry is refreshed before the next step
    int64_t steps = 0;
};

namespace {

// One pass runs at a time, so one field serves them all; its arrays keep their storage from pass to pass.
PushField field;

void Pad(int count) {
    size_t wanted = (static_cast<size_t>(count) + kBlock - 1) / kBlock * kBlock + kBlock;
    if (field.x.size() < wanted) {
        // Growth only: the arrays keep their storage from pass to pass and frame to frame
        field.x.resize(wanted, kFarAway);
        field.y.resize(wanted, kFarAway);
    }
}

void Append(const Mosquito* mosquito) {
    Pad(field.count + 1);
    field.who.push_back(mosquito);
    field.x[static_cast<size_t>(field.count)] = mosquito->x;
    field.y[static_cast<size_t>(field.count)] = mosquito->y;
    field.count++;
}

// The field follows the list as the pass changes it: the mosquito that stepped last has moved, and a
// mosquito laid since is at the tail. Anything else means the list changed behind the field's back.
bool CatchUp() {
    if (field.lastIndex >= 0) {
        const Mosquito* moved = field.who[static_cast<size_t>(field.lastIndex)];
        field.x[static_cast<size_t>(field.lastIndex)] = moved->x;
        field.y[static_cast<size_t>(field.lastIndex)] = moved->y;
    }
    const MosquitoList* list = field.list;
    if (list->count == field.count) {
        return field.count == 0 || list->last == field.who.back();
    }
    if (list->count < field.count || field.count == 0) {
        return false;
    }
    for (const Mosquito* born = field.who.back()->next; born != nullptr; born = born->next) {
        Append(born);
    }
    return list->count == field.count;
}

// The index of `mosquito`, searched forward from the one that stepped last, since the pass goes in list
// order; -1 when it is not in the field.
int FindIndex(const Mosquito* mosquito) {
    for (int i = field.lastIndex + 1; i < field.count; i++) {
        if (field.who[static_cast<size_t>(i)] == mosquito) {
            return i;
        }
    }
    return -1;
}

// --- The term ----------------------------------------------------------------------------------------------

// The list walk's own term, for the few the fast formula cannot vouch for.
void ReferenceTerm(Vec2 at, float x, float y, double k, float* termX, float* termY) {
    Vec2 term = PushTerm(at, NewVec2(x, y), k);
    *termX = term.x;
    *termY = term.y;
}

// One block of terms the portable way: a fixed trip count, so the compiler vectorises it at -O2 for
// whatever the build targets. Marks in `unsure` the terms that need the reference; returns whether any does.
bool BlockTerms(Vec2 at, const float* __restrict xs, const float* __restrict ys, double k,
                float* __restrict termX, float* __restrict termY, int32_t* __restrict unsure) {
    int32_t anyUnsure = 0;
    for (int j = 0; j < kBlock; j++) {
        float ax = at.x - xs[j];
        float ay = at.y - ys[j];
        float e = std::sqrt(ax * ax + ay * ay);
        float factor = 1.0f / e;
        double e2 = static_cast<double>(e) * static_cast<double>(e);
        double quotient = k / (e2 * e2);
        float magnitude = static_cast<float>(quotient);
        float below = static_cast<float>(quotient * kBelow);
        float above = static_cast<float>(quotient * kAbove);
        termX[j] = (ax * factor) * magnitude;
        termY[j] = (ay * factor) * magnitude;
        unsure[j] = (below != above) | (e == 0.0f) | !(magnitude < kLargestTerm);
        anyUnsure |= unsure[j];
    }
    return anyUnsure != 0;
}

// The terms a kernel could not vouch for, lane by lane as its mask marks them, redone the list walk's way.
void FixUnsureLanes(Vec2 at, const float* xs, const float* ys, double k, float* termX, float* termY,
                    uint64_t mask) {
    for (int j = 0; mask != 0; j++, mask >>= 1) {
        if (mask & 1u) {
            ReferenceTerm(at, xs[j], ys[j], k, &termX[j], &termY[j]);
        }
    }
}

// The terms of one block added in order to (sumX, sumY), leaving out the mosquito itself.
inline void SumBlock(float& sumX, float& sumY, const float* termX, const float* termY, int count, int self) {
    for (int j = 0; j < count; j++) {
        if (j != self) {
            sumX = sumX + termX[j];
            sumY = sumY + termY[j];
        }
    }
}

void SumPortable(float& sumX, float& sumY, Vec2 at, int self, double k) {
    alignas(64) float termX[kBlock];
    alignas(64) float termY[kBlock];
    alignas(64) int32_t unsure[kBlock];
    for (int start = 0; start < field.count; start += kBlock) {
        const float* xs = field.x.data() + start;
        const float* ys = field.y.data() + start;
        int count = std::min(kBlock, field.count - start);
        if (BlockTerms(at, xs, ys, k, termX, termY, unsure)) {
            uint64_t mask = 0;
            for (int j = 0; j < count; j++) {
                mask |= static_cast<uint64_t>(unsure[j] != 0) << j;
            }
            FixUnsureLanes(at, xs, ys, k, termX, termY, mask);
        }
        SumBlock(sumX, sumY, termX, termY, count, self - start);
    }
}

#ifdef TAVREL_PUSH_FIELD_AVX2
// Eight terms at once, the very operations of BlockTerms in the same order. Returns the lanes that need
// the reference as a bit mask.
__attribute__((target("avx2"))) inline int
EightTerms(__m256 atX, __m256 atY, const float* xs, const float* ys, __m256d k, float* termX, float* termY) {
    __m256 ax = _mm256_sub_ps(atX, _mm256_loadu_ps(xs));
    __m256 ay = _mm256_sub_ps(atY, _mm256_loadu_ps(ys));
    __m256 e = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ax, ax), _mm256_mul_ps(ay, ay)));
    __m256 factor = _mm256_div_ps(_mm256_set1_ps(1.0f), e);
    __m256d eLow = _mm256_cvtps_pd(_mm256_castps256_ps128(e));
    __m256d eHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(e, 1));
    __m256d e2Low = _mm256_mul_pd(eLow, eLow);
    __m256d e2High = _mm256_mul_pd(eHigh, eHigh);
    __m256d quotientLow = _mm256_div_pd(k, _mm256_mul_pd(e2Low, e2Low));
    __m256d quotientHigh = _mm256_div_pd(k, _mm256_mul_pd(e2High, e2High));
    __m256 magnitude = _mm256_set_m128(_mm256_cvtpd_ps(quotientHigh), _mm256_cvtpd_ps(quotientLow));
    const __m256d below = _mm256_set1_pd(kBelow);
    const __m256d above = _mm256_set1_pd(kAbove);
    __m256 low = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(quotientHigh, below)),
                                 _mm256_cvtpd_ps(_mm256_mul_pd(quotientLow, below)));
    __m256 high = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(quotientHigh, above)),
                                  _mm256_cvtpd_ps(_mm256_mul_pd(quotientLow, above)));
    _mm256_storeu_ps(termX, _mm256_mul_ps(_mm256_mul_ps(ax, factor), magnitude));
    _mm256_storeu_ps(termY, _mm256_mul_ps(_mm256_mul_ps(ay, factor), magnitude));
    __m256 unsure = _mm256_cmp_ps(low, high, _CMP_NEQ_UQ);
    unsure = _mm256_or_ps(unsure, _mm256_cmp_ps(e, _mm256_setzero_ps(), _CMP_EQ_OQ));
    unsure = _mm256_or_ps(unsure, _mm256_cmp_ps(magnitude, _mm256_set1_ps(kLargestTerm), _CMP_NLT_UQ));
    return _mm256_movemask_ps(unsure);
}

// The sum of one block interleaved with the terms of the next, so the processor works the next terms out
// while the sum, one dependent addition after another, is still on its way.
__attribute__((target("avx2"))) void SumAvx2(float& sumX, float& sumY, Vec2 at, int self, double kScalar) {
    alignas(64) float termX[2][kBlock];
    alignas(64) float termY[2][kBlock];
    const __m256 atX = _mm256_set1_ps(at.x);
    const __m256 atY = _mm256_set1_ps(at.y);
    const __m256d k = _mm256_set1_pd(kScalar);
    const float* xs = field.x.data();
    const float* ys = field.y.data();
    int blocks = (field.count + kBlock - 1) / kBlock;
    for (int g = 0; g < kBlock; g += 8) {
        int unsure = EightTerms(atX, atY, xs + g, ys + g, k, termX[0] + g, termY[0] + g);
        if (unsure != 0) {
            FixUnsureLanes(at, xs + g, ys + g, kScalar, termX[0] + g, termY[0] + g,
                           static_cast<uint64_t>(unsure));
        }
    }
    float x = sumX;
    float y = sumY;
    for (int b = 0; b < blocks; b++) {
        int now = b & 1;
        int start = b * kBlock;
        int count = std::min(kBlock, field.count - start);
        const float* nextX = xs + start + kBlock;
        const float* nextY = ys + start + kBlock;
        bool more = b + 1 < blocks;
        int skip = self - start;
        for (int g = 0; g < kBlock; g += 8) {
            if (more) {
                int unsure =
                    EightTerms(atX, atY, nextX + g, nextY + g, k, termX[now ^ 1] + g, termY[now ^ 1] + g);
                if (unsure != 0) {
                    FixUnsureLanes(at, nextX + g, nextY + g, kScalar, termX[now ^ 1] + g, termY[now ^ 1] + g,
                                   static_cast<uint64_t>(unsure));
                }
            }
            int end = std::min(g + 8, count);
            for (int j = g; j < end; j++) {
                if (j != skip) {
                    x = x + termX[now][j];
                    y = y + termY[now][j];
                }
            }
        }
    }
    sumX = x;
    sumY = y;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

PushField* OpenPushField(const MosquitoList* list) {
    field.list = nullptr;
    field.who.clear();
    field.count = 0;
    field.lastIndex = -1;
    if (pushFieldMode == PUSH_FIELD_OFF || list == nullptr || list->count < kSmallestField) {
        return nullptr;
    }
    Pad(list->count);
    for (const Mosquito* m = list->first; m != nullptr; m = m->next) {
        Append(m);
    }
    // The padding after the last mosquito must stand far away again after a larger pass
    std::fill(field.x.begin() + field.count, field.x.end(), kFarAway);
    std::fill(field.y.begin() + field.count, field.y.end(), kFarAway);
    field.list = list;
    return &field;
}

void ClosePushField() {
    field.list = nullptr;
}

PushField* PushFieldOver(const MosquitoList* list) {
    return (list != nullptr && field.list == list) ? &field : nullptr;
}

bool AddFieldPushes(PushField& open, Vec2& sum, Vec2 at, const Mosquito* mosquito, double k) {
    assert(&open == &field && "only OpenPushField hands out a field, and there is one");
    if (open.list == nullptr) {
        return false;
    }
    if (!CatchUp()) {
        field.list = nullptr;
        return false;
    }
    int self = FindIndex(mosquito);
    if (self < 0) {
        field.list = nullptr;
        return false;
    }
    float x = sum.x;
    float y = sum.y;
#ifdef TAVREL_PUSH_FIELD_AVX2
    if (pushFieldMode == PUSH_FIELD_FASTEST && HasAvx2()) {
        SumAvx2(x, y, at, self, k);
    } else {
        SumPortable(x, y, at, self, k);
    }
#else
    SumPortable(x, y, at, self, k);
#endif
    sum = NewVec2(x, y);
    field.lastIndex = self;
    field.steps++;
    return true;
}

int64_t PushFieldSteps() {
    return field.steps;
}
