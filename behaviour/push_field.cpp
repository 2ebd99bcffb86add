// push_field.cpp -- the pass's positions in arrays, and the sum of the pushes from them.
//
// What each kernel is worth (make bench, docs/PERFORMANCE.md): the portable groups sum a pass about 7x as
// fast as the plain list walk, the AVX2 kernel about 1.7x as fast again, and the AVX-512 kernel about 1.5x as
// fast as AVX2. What is left is mostly the sum itself, one dependent float addition per term: it is what
// bounds the pass.
//
// Why it is exact, for every kernel: the list walk adds, for each other mosquito j in list order, the float
// term ((away * factor) * magnitude), magnitude = float(k / pow(e, 4)). The sum must stay a sequential float
// sum in that order, so it does, whatever the kernel: one loop (SumField) adds the terms one after another.
// The mosquito's own term is replaced by -0, and x + -0 is x for every float x, +0 and -0 included, so that
// leaves it out exactly. The terms themselves are independent, and a kernel works them out sixteen at a
// time ahead of the sum: portably (whatever the compiler makes of a loop), or in AVX2's eight, AVX-512's
// sixteen or WebAssembly's four float lanes. Every kernel takes the same float operations in the same
// order, each correctly rounded whether scalar or vector (IEEE 754 subtraction, multiplication, addition,
// division and square root, and conversions between float and double in round-to-nearest, lane by lane),
// except pow: e^4 is taken as (e * e) * (e * e) in double, where e * e is exact, so the product is e^4
// correctly rounded, within 1 ulp of what pow returns (glibc's pow is within 0.52 ulp of the truth). That can
// change the double quotient k / e^4 in its last bits, and the float it rounds to only when the quotient
// lies within about 2^-51 of a rounding boundary between two floats. Every term checks that it does not:
// the quotient moved by 2^-50 either way, room for a pow up to 2 ulp off, must round to the same float. A
// kernel returns the lanes that fail the check as a mask, together with every lane whose distance is 0 or
// whose magnitude meets the cap (or is not a number), and each of them is recomputed the list walk's own
// way (GroupTerms) before the sum reads it. Nothing here trusts luck.
//
// Index: the field; the term, scalar and reference; the kernels (portable, AVX2, AVX-512, WebAssembly);
// the sum; which kernel runs.
//
// Built with -fno-math-errno, so that sqrt may become a vector instruction (errno is never read, and the
// square root of a sum of squares never fails), and -ffp-contract=off, so that no kernel and no clone for a
// newer processor fuses a multiply and an add into one differently rounded step.
#include "behaviour/push_field.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 headers seed their results from deliberately undefined registers and then warn of it
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define TAVREL_PUSH_FIELD_X86 1
#endif
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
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

// A kernel works out the terms of kGroup mosquitoes from `xs`, `ys` on one standing at `at`, and returns as
// a bit mask the lanes it cannot vouch for.
constexpr int kGroup = 16;
using GroupKernel = uint32_t (*)(Vec2 at, const float* xs, const float* ys, double k, float* termX,
                                 float* termY);

// The portable way: a fixed trip count, so the compiler vectorises it at -O2 for whatever the build targets.
uint32_t PortableTerms(Vec2 at, const float* __restrict xs, const float* __restrict ys, double k,
                       float* __restrict termX, float* __restrict termY) {
    alignas(64) int32_t unsure[kGroup];
    int32_t anyUnsure = 0;
    for (int j = 0; j < kGroup; j++) {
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
    if (anyUnsure == 0) {
        return 0;
    }
    uint32_t mask = 0;
    for (int j = 0; j < kGroup; j++) {
        mask |= static_cast<uint32_t>(unsure[j] != 0) << j;
    }
    return mask;
}

#ifdef TAVREL_PUSH_FIELD_X86
// Eight terms at once, the very operations of PortableTerms in the same order.
__attribute__((target("avx2"))) inline uint32_t EightTermsAvx2(__m256 atX, __m256 atY, const float* xs,
                                                               const float* ys, __m256d k, float* termX,
                                                               float* termY) {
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
    return static_cast<uint32_t>(_mm256_movemask_ps(unsure));
}

__attribute__((target("avx2"))) uint32_t Avx2Terms(Vec2 at, const float* xs, const float* ys, double k,
                                                   float* termX, float* termY) {
    const __m256 atX = _mm256_set1_ps(at.x);
    const __m256 atY = _mm256_set1_ps(at.y);
    const __m256d k4 = _mm256_set1_pd(k);
    uint32_t low = EightTermsAvx2(atX, atY, xs, ys, k4, termX, termY);
    uint32_t high = EightTermsAvx2(atX, atY, xs + 8, ys + 8, k4, termX + 8, termY + 8);
    return low | (high << 8);
}

// Two registers of doubles rounded to floats, into one register.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline __m512 JoinAsFloats(__m512d low,
                                                                                      __m512d high) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(low)), _mm512_cvtpd_ps(high), 1);
}

// Sixteen terms at once, the same operations again: the float lanes in one register, their doubles in two.
__attribute__((target("avx512f,avx512dq"))) uint32_t Avx512Terms(Vec2 at, const float* xs, const float* ys,
                                                                 double kScalar, float* termX, float* termY) {
    const __m512d k = _mm512_set1_pd(kScalar);
    __m512 ax = _mm512_sub_ps(_mm512_set1_ps(at.x), _mm512_loadu_ps(xs));
    __m512 ay = _mm512_sub_ps(_mm512_set1_ps(at.y), _mm512_loadu_ps(ys));
    __m512 e = _mm512_sqrt_ps(_mm512_add_ps(_mm512_mul_ps(ax, ax), _mm512_mul_ps(ay, ay)));
    __m512 factor = _mm512_div_ps(_mm512_set1_ps(1.0f), e);
    __m512d eLow = _mm512_cvtps_pd(_mm512_castps512_ps256(e));
    __m512d eHigh = _mm512_cvtps_pd(_mm512_extractf32x8_ps(e, 1));
    __m512d e2Low = _mm512_mul_pd(eLow, eLow);
    __m512d e2High = _mm512_mul_pd(eHigh, eHigh);
    __m512d quotientLow = _mm512_div_pd(k, _mm512_mul_pd(e2Low, e2Low));
    __m512d quotientHigh = _mm512_div_pd(k, _mm512_mul_pd(e2High, e2High));
    __m512 magnitude = JoinAsFloats(quotientLow, quotientHigh);
    const __m512d below = _mm512_set1_pd(kBelow);
    const __m512d above = _mm512_set1_pd(kAbove);
    __m512 low = JoinAsFloats(_mm512_mul_pd(quotientLow, below), _mm512_mul_pd(quotientHigh, below));
    __m512 high = JoinAsFloats(_mm512_mul_pd(quotientLow, above), _mm512_mul_pd(quotientHigh, above));
    _mm512_storeu_ps(termX, _mm512_mul_ps(_mm512_mul_ps(ax, factor), magnitude));
    _mm512_storeu_ps(termY, _mm512_mul_ps(_mm512_mul_ps(ay, factor), magnitude));
    __mmask16 unsure = _mm512_cmp_ps_mask(low, high, _CMP_NEQ_UQ);
    unsure |= _mm512_cmp_ps_mask(e, _mm512_setzero_ps(), _CMP_EQ_OQ);
    unsure |= _mm512_cmp_ps_mask(magnitude, _mm512_set1_ps(kLargestTerm), _CMP_NLT_UQ);
    return unsure;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return has;
}
#endif

#ifdef __wasm_simd128__
// Four terms at once in WebAssembly's 128-bit vectors, the very operations of PortableTerms in the same
// order.
inline uint32_t FourTermsWasm(v128_t atX, v128_t atY, const float* xs, const float* ys, v128_t k,
                              float* termX, float* termY) {
    v128_t ax = wasm_f32x4_sub(atX, wasm_v128_load(xs));
    v128_t ay = wasm_f32x4_sub(atY, wasm_v128_load(ys));
    v128_t e = wasm_f32x4_sqrt(wasm_f32x4_add(wasm_f32x4_mul(ax, ax), wasm_f32x4_mul(ay, ay)));
    v128_t factor = wasm_f32x4_div(wasm_f32x4_splat(1.0f), e);
    v128_t eLow = wasm_f64x2_promote_low_f32x4(e);
    v128_t eHigh = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(e, e, 2, 3, 2, 3));
    v128_t e2Low = wasm_f64x2_mul(eLow, eLow);
    v128_t e2High = wasm_f64x2_mul(eHigh, eHigh);
    v128_t quotientLow = wasm_f64x2_div(k, wasm_f64x2_mul(e2Low, e2Low));
    v128_t quotientHigh = wasm_f64x2_div(k, wasm_f64x2_mul(e2High, e2High));
    auto join = [](v128_t low, v128_t high) {
        return wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(low), wasm_f32x4_demote_f64x2_zero(high), 0, 1,
                                  4, 5);
    };
    v128_t magnitude = join(quotientLow, quotientHigh);
    const v128_t below = wasm_f64x2_splat(kBelow);
    const v128_t above = wasm_f64x2_splat(kAbove);
    v128_t low = join(wasm_f64x2_mul(quotientLow, below), wasm_f64x2_mul(quotientHigh, below));
    v128_t high = join(wasm_f64x2_mul(quotientLow, above), wasm_f64x2_mul(quotientHigh, above));
    wasm_v128_store(termX, wasm_f32x4_mul(wasm_f32x4_mul(ax, factor), magnitude));
    wasm_v128_store(termY, wasm_f32x4_mul(wasm_f32x4_mul(ay, factor), magnitude));
    v128_t unsure = wasm_f32x4_ne(low, high);
    unsure = wasm_v128_or(unsure, wasm_f32x4_eq(e, wasm_f32x4_splat(0.0f)));
    unsure = wasm_v128_or(unsure, wasm_v128_not(wasm_f32x4_lt(magnitude, wasm_f32x4_splat(kLargestTerm))));
    return wasm_i32x4_bitmask(unsure);
}

uint32_t WasmTerms(Vec2 at, const float* xs, const float* ys, double k, float* termX, float* termY) {
    const v128_t atX = wasm_f32x4_splat(at.x);
    const v128_t atY = wasm_f32x4_splat(at.y);
    const v128_t k2 = wasm_f64x2_splat(k);
    uint32_t unsure = 0;
    for (int j = 0; j < kGroup; j += 4) {
        unsure |= FourTermsWasm(atX, atY, xs + j, ys + j, k2, termX + j, termY + j) << j;
    }
    return unsure;
}
#endif

// --- The sum
// -------------------------------------------------------------------------------------------------

// A group's terms, those its kernel could not vouch for redone the list walk's way, lane by lane.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void GroupTerms(Vec2 at, const float* xs, const float* ys, double k,
                                                      float* termX, float* termY) {
    uint32_t unsure = kernel(at, xs, ys, k, termX, termY);
    for (int j = 0; unsure != 0; j++, unsure >>= 1) {
        if (unsure & 1u) {
            ReferenceTerm(at, xs[j], ys[j], k, &termX[j], &termY[j]);
        }
    }
}

// Every term added in list order to (sumX, sumY), one dependent addition after another; in between, the
// kernel works out the next block's terms, which the processor does while the additions are on their way.
// The mosquito's own term becomes -0, which added to any float leaves it as it was, bit for bit: so it is
// left out without a test per term.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void SumField(float& sumX, float& sumY, Vec2 at, int self, double k) {
    alignas(64) float termX[2][kBlock];
    alignas(64) float termY[2][kBlock];
    const float* xs = field.x.data();
    const float* ys = field.y.data();
    int blocks = (field.count + kBlock - 1) / kBlock;
    for (int g = 0; g < kBlock; g += kGroup) {
        GroupTerms<kernel>(at, xs + g, ys + g, k, termX[0] + g, termY[0] + g);
    }
    float x = sumX;
    float y = sumY;
    for (int b = 0; b < blocks; b++) {
        int now = b & 1;
        int start = b * kBlock;
        int count = std::min(kBlock, field.count - start);
        if (self >= start && self < start + kBlock) {
            termX[now][self - start] = -0.0f;
            termY[now][self - start] = -0.0f;
        }
        const float* nextX = xs + start + kBlock;
        const float* nextY = ys + start + kBlock;
        bool more = b + 1 < blocks;
        for (int g = 0; g < kBlock; g += kGroup) {
            if (more) {
                GroupTerms<kernel>(at, nextX + g, nextY + g, k, termX[now ^ 1] + g, termY[now ^ 1] + g);
            }
            int end = std::min(g + kGroup, count);
            for (int j = g; j < end; j++) {
                x = x + termX[now][j];
                y = y + termY[now][j];
            }
        }
    }
    sumX = x;
    sumY = y;
}

// Each kernel's own copy of the sum, with the kernel built into it.
void SumPortable(float& sumX, float& sumY, Vec2 at, int self, double k) {
    SumField<PortableTerms>(sumX, sumY, at, self, k);
}

#ifdef __wasm_simd128__
void SumWasm(float& sumX, float& sumY, Vec2 at, int self, double k) {
    SumField<WasmTerms>(sumX, sumY, at, self, k);
}
#endif

#ifdef TAVREL_PUSH_FIELD_X86
__attribute__((target("avx2"), flatten)) void SumAvx2(float& sumX, float& sumY, Vec2 at, int self, double k) {
    SumField<Avx2Terms>(sumX, sumY, at, self, k);
}

__attribute__((target("avx512f,avx512dq"), flatten)) void SumAvx512(float& sumX, float& sumY, Vec2 at,
                                                                    int self, double k) {
    SumField<Avx512Terms>(sumX, sumY, at, self, k);
}
#endif

using FieldSum = void (*)(float& sumX, float& sumY, Vec2 at, int self, double k);

// The sum for the mode asked for, where this processor runs its kernel; else the portable one.
FieldSum SumFor(PushFieldMode mode) {
#ifdef TAVREL_PUSH_FIELD_X86
    if ((mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_AVX512) && HasAvx512()) {
        return SumAvx512;
    }
    if ((mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_AVX2) && HasAvx2()) {
        return SumAvx2;
    }
#endif
#ifdef __wasm_simd128__
    if (mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_WASM_SIMD) {
        return SumWasm;
    }
#endif
    (void)mode;
    return SumPortable;
}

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
    SumFor(pushFieldMode)(x, y, at, self, k);
    sum = NewVec2(x, y);
    field.lastIndex = self;
    field.steps++;
    return true;
}

bool PushFieldModeRuns(PushFieldMode mode) {
    switch (mode) {
    case PUSH_FIELD_AVX2:
    case PUSH_FIELD_AVX512:
    case PUSH_FIELD_WASM_SIMD:
        return SumFor(mode) != SumPortable;
    default:
        return true;
    }
}

int64_t PushFieldSteps() {
    return field.steps;
}
