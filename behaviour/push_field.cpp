// push_field.cpp -- the pass's positions in arrays, and the sum of the pushes from them.
//
// What each kernel is worth (make bench, docs/PERFORMANCE.md): the portable groups sum a pass about 7x as
// fast as the plain list walk, the AVX2 kernel about 1.7x as fast again, and the AVX-512 kernel about 1.5x as
// fast as AVX2. What is left on one thread is mostly the sum itself, one dependent float addition per term.
// From 1,500 mosquitoes threads take most of that chain off the pass thread, and the pass to about 2.5-3x
// the AVX2 kernel on one thread (15 cores, AVX2).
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
// With threads (native builds, large passes), each sum is still that one sequence of additions, only some
// of them done on other threads or taken many at once where that is provably the same. Mosquito i's sum is
// ((s + t(0)) + t(1)) + ... + t(n-1) without t(i), where s is what its step holds when the crowd's pushes
// begin and t(j) is j's push on i from where j stands at that moment: where j's own step of this pass left
// it for j < i, and where the pass found it for j > i, since no mosquito moves but in its own step; the
// mosquitoes laid during the pass come last. Let g be the first index of i's group of kBlock. A column
// thread guesses s from i as the pass found it (PushesAhead) and adds t(0), ..., t(g-1) to it in that order,
// each term from i's position as the pass found it and j's where the pass thread published it after j's step.
// At i's step the pass thread takes the column thread's partial sum only if the real s, i's position and k
// are the very ones it started from, bit for bit, and adds t(g), ..., t(i-1) from the field itself. Same
// operands, same operations, same order: the same bits. A term is the same float on any thread and in any
// lane (above); a column thread adds a term to each of sixteen sums lane by lane, one correctly rounded
// addition per sum, which is what the sum itself does.
//
// The rest, t(i+1), ..., t(n-1), a row thread works out from the positions the pass found and plans a block
// at a time in whole units (behaviour/whole_units.h, whose proof says when adding a run of terms is one
// integer addition on the sum's bits): each run for the binade the sum is guessed to stand in there (the
// column thread's partial sum as it stood a group earlier, plus the terms it lacked from where those
// mosquitoes stand by then, plus the runs before). The pass thread takes a run in one step where its real sum
// meets the plan's conditions, which the plan checks against the sum itself; where it does not, it adds that
// run's terms one after another from the field, as it would without threads. A wrong guess costs time, never
// a bit. Then the newborns' terms. Where a guess is missing or wrong, or a thread falls behind, the pass
// thread does that part itself.
//
// Index: the field; the term, scalar and reference; the kernels (portable, AVX2, AVX-512, WebAssembly);
// the sum; which kernel runs; the threads.
//
// Built with -fno-math-errno, so that sqrt may become a vector instruction (errno is never read, and the
// square root of a sum of squares never fails), and -ffp-contract=off, so that no kernel and no clone for a
// newer processor fuses a multiply and an add into one differently rounded step.
#include "behaviour/push_field.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "behaviour/whole_units.h"

#ifndef __EMSCRIPTEN__
// The web build has no threads; every native one does
#define TAVREL_PUSH_FIELD_THREADS 1
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#endif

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
// Below some 1,500 mosquitoes, waking the threads and keeping them in step costs about what they save
PushFieldThreads pushFieldThreads = {1500, false};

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
// a bit mask the lanes it cannot vouch for. Its column form works out the terms of one mosquito at `from`
// on kGroup standing at `atXs`, `atYs`: the same operations on the same operands, lane by lane.
constexpr int kGroup = 16;
using GroupKernel = uint32_t (*)(Vec2 at, const float* xs, const float* ys, double k, float* termX,
                                 float* termY);
using ColumnKernel = uint32_t (*)(const float* atXs, const float* atYs, Vec2 from, double k, float* termX,
                                  float* termY);

// The portable way: a fixed trip count, so the compiler vectorises it at -O2 for whatever the build targets.
// The way from each pusher to its mover comes worked out, in whichever direction the group was given.
__attribute__((always_inline)) inline uint32_t PortableAway(const float* __restrict awayX,
                                                            const float* __restrict awayY, double k,
                                                            float* __restrict termX,
                                                            float* __restrict termY) {
    alignas(64) int32_t unsure[kGroup];
    int32_t anyUnsure = 0;
    for (int j = 0; j < kGroup; j++) {
        float ax = awayX[j];
        float ay = awayY[j];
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

uint32_t PortableTerms(Vec2 at, const float* __restrict xs, const float* __restrict ys, double k,
                       float* __restrict termX, float* __restrict termY) {
    alignas(64) float awayX[kGroup];
    alignas(64) float awayY[kGroup];
    for (int j = 0; j < kGroup; j++) {
        awayX[j] = at.x - xs[j];
        awayY[j] = at.y - ys[j];
    }
    return PortableAway(awayX, awayY, k, termX, termY);
}

uint32_t PortableColumn(const float* __restrict atXs, const float* __restrict atYs, Vec2 from, double k,
                        float* __restrict termX, float* __restrict termY) {
    alignas(64) float awayX[kGroup];
    alignas(64) float awayY[kGroup];
    for (int j = 0; j < kGroup; j++) {
        awayX[j] = atXs[j] - from.x;
        awayY[j] = atYs[j] - from.y;
    }
    return PortableAway(awayX, awayY, k, termX, termY);
}

#ifdef TAVREL_PUSH_FIELD_X86
// Eight terms at once, the very operations of PortableAway in the same order, from the way to the mover.
__attribute__((target("avx2"), always_inline)) inline uint32_t EightTermsAvx2(__m256 ax, __m256 ay, __m256d k,
                                                                              float* termX, float* termY) {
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
    uint32_t low = EightTermsAvx2(_mm256_sub_ps(atX, _mm256_loadu_ps(xs)),
                                  _mm256_sub_ps(atY, _mm256_loadu_ps(ys)), k4, termX, termY);
    uint32_t high = EightTermsAvx2(_mm256_sub_ps(atX, _mm256_loadu_ps(xs + 8)),
                                   _mm256_sub_ps(atY, _mm256_loadu_ps(ys + 8)), k4, termX + 8, termY + 8);
    return low | (high << 8);
}

__attribute__((target("avx2"))) uint32_t Avx2Column(const float* atXs, const float* atYs, Vec2 from, double k,
                                                    float* termX, float* termY) {
    const __m256 fromX = _mm256_set1_ps(from.x);
    const __m256 fromY = _mm256_set1_ps(from.y);
    const __m256d k4 = _mm256_set1_pd(k);
    uint32_t low = EightTermsAvx2(_mm256_sub_ps(_mm256_loadu_ps(atXs), fromX),
                                  _mm256_sub_ps(_mm256_loadu_ps(atYs), fromY), k4, termX, termY);
    uint32_t high = EightTermsAvx2(_mm256_sub_ps(_mm256_loadu_ps(atXs + 8), fromX),
                                   _mm256_sub_ps(_mm256_loadu_ps(atYs + 8), fromY), k4, termX + 8, termY + 8);
    return low | (high << 8);
}

// Two registers of doubles rounded to floats, into one register.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline __m512 JoinAsFloats(__m512d low,
                                                                                      __m512d high) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(low)), _mm512_cvtpd_ps(high), 1);
}

// Sixteen terms at once, the same operations again: the float lanes in one register, their doubles in two.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline uint32_t
SixteenTermsAvx512(__m512 ax, __m512 ay, double kScalar, float* termX, float* termY) {
    const __m512d k = _mm512_set1_pd(kScalar);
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

__attribute__((target("avx512f,avx512dq"))) uint32_t Avx512Terms(Vec2 at, const float* xs, const float* ys,
                                                                 double k, float* termX, float* termY) {
    return SixteenTermsAvx512(_mm512_sub_ps(_mm512_set1_ps(at.x), _mm512_loadu_ps(xs)),
                              _mm512_sub_ps(_mm512_set1_ps(at.y), _mm512_loadu_ps(ys)), k, termX, termY);
}

__attribute__((target("avx512f,avx512dq"))) uint32_t
Avx512Column(const float* atXs, const float* atYs, Vec2 from, double k, float* termX, float* termY) {
    return SixteenTermsAvx512(_mm512_sub_ps(_mm512_loadu_ps(atXs), _mm512_set1_ps(from.x)),
                              _mm512_sub_ps(_mm512_loadu_ps(atYs), _mm512_set1_ps(from.y)), k, termX, termY);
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

// --- The sum ----------------------------------------------------------------------------------------------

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

// Every term from block `first` on added in list order to (sumX, sumY), one dependent addition after
// another; in between, the kernel works out the next block's terms, which the processor does while the
// additions are on their way. The mosquito's own term becomes -0, which added to any float leaves it as it
// was, bit for bit: so it is left out without a test per term.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void SumField(float& sumX, float& sumY, Vec2 at, int self, double k,
                                                    int first) {
    alignas(64) float termX[2][kBlock];
    alignas(64) float termY[2][kBlock];
    const float* xs = field.x.data();
    const float* ys = field.y.data();
    int blocks = (field.count + kBlock - 1) / kBlock;
    for (int g = 0; g < kBlock; g += kGroup) {
        GroupTerms<kernel>(at, xs + first * kBlock + g, ys + first * kBlock + g, k, termX[0] + g,
                           termY[0] + g);
    }
    float x = sumX;
    float y = sumY;
    for (int b = first; b < blocks; b++) {
        int now = (b - first) & 1;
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

// The terms of mosquitoes up to `last` - 1 of `xs`, `ys` added in list order, to x from `firstX` and to y
// from `firstY`, a group at a time; both from `first` in the overload below.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void AddRange(float& x, float& y, Vec2 at, double k, const float* xs,
                                                    const float* ys, int firstX, int firstY, int last) {
    alignas(64) float termX[kGroup];
    alignas(64) float termY[kGroup];
    for (int g = std::min(firstX, firstY) / kGroup * kGroup; g < last; g += kGroup) {
        GroupTerms<kernel>(at, xs + g, ys + g, k, termX, termY);
        for (int j = std::max(g, firstX); j < std::min(g + kGroup, last); j++) {
            x = x + termX[j - g];
        }
        for (int j = std::max(g, firstY); j < std::min(g + kGroup, last); j++) {
            y = y + termY[j - g];
        }
    }
}

template <GroupKernel kernel>
__attribute__((always_inline)) inline void AddRange(float& x, float& y, Vec2 at, double k, const float* xs,
                                                    const float* ys, int first, int last) {
    AddRange<kernel>(x, y, at, k, xs, ys, first, first, last);
}

// One run of a row: the terms of the mosquitoes from `first` to `last` - 1 of one block, planned in whole
// units of each sum's binade as a row thread guessed it. A cache line each, which the pass thread asks for
// whole before it reaches the run.
struct alignas(64) RunPlan {
    RunUnits x;
    RunUnits y;
};
static_assert(sizeof(RunPlan) == 64, "a run's plan is one cache line");

// Where the runs of mosquito `self`'s row begin and end: the run of block b holds the mosquitoes after
// `self` in that block, up to `found`.
inline int RunFirst(int block, int self) {
    return std::max(block * kBlock, self + 1);
}
inline int RunLast(int block, int found) {
    return std::min((block + 1) * kBlock, found);
}

// What the threads took part in, counted on the pass thread (PushFieldStepsByThreads)
PushFieldThreadSteps threadSteps = {0, 0, 0, 0, 0};

// The sum with a row thread's plans (the mosquitoes after `self` up to `found`, as the pass found them): from
// `first` up to itself from the field, then the row a run at a time, each in one step where the sum takes
// its plan and term by term where it does not, then those laid during the pass.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void SumWithPlans(float& sumX, float& sumY, Vec2 at, int self, double k,
                                                        int first, int found, const RunPlan* plans) {
    float x = sumX;
    float y = sumY;
    int blocks = (found + kBlock - 1) / kBlock;
    // The plans were written on another core: ask for them while the terms up to this mosquito are added
    for (int b = (self + 1) / kBlock; b < blocks; b++) {
        __builtin_prefetch(&plans[b]);
    }
    AddRange<kernel>(x, y, at, k, field.x.data(), field.y.data(), first, self);
    for (int b = (self + 1) / kBlock; b < blocks; b++) {
        int doneX = AddRun(x, plans[b].x, kBlock);
        int doneY = AddRun(y, plans[b].y, kBlock);
        if (doneX == kBlock && doneY == kBlock) {
            threadSteps.runsInOneStep++;
            threadSteps.runsAroundOneTerm += (plans[b].x.split >= 0 || plans[b].y.split >= 0) ? 1 : 0;
            continue;
        }
        // What the sums could not take, term by term: from the run's start, or past the part taken
        threadSteps.runsTermByTerm++;
        int runFirst = RunFirst(b, self);
        AddRange<kernel>(x, y, at, k, field.x.data(), field.y.data(), std::max(runFirst, b * kBlock + doneX),
                         std::max(runFirst, b * kBlock + doneY), RunLast(b, found));
    }
    AddRange<kernel>(x, y, at, k, field.x.data(), field.y.data(), found, field.count);
    sumX = x;
    sumY = y;
}

// A row's terms: those of the mosquitoes after `self` up to `found` of `xs`, `ys` on the one at `at`, a block
// at a time into `termX`, `termY` at the block's place, 0 outside the row. They need only the positions the
// pass found, which no step changes before `self`'s own, so a row thread works them out while it waits for
// the row's turn.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void RowTerms(Vec2 at, const float* xs, const float* ys, int self,
                                                    int found, double k, float* termX, float* termY) {
    int blocks = (found + kBlock - 1) / kBlock;
    for (int b = (self + 1) / kBlock; b < blocks; b++) {
        float* blockX = termX + b * kBlock;
        float* blockY = termY + b * kBlock;
        for (int g = 0; g < kBlock; g += kGroup) {
            GroupTerms<kernel>(at, xs + b * kBlock + g, ys + b * kBlock + g, k, blockX + g, blockY + g);
        }
        int first = RunFirst(b, self) - b * kBlock;
        int last = RunLast(b, found) - b * kBlock;
        for (int j = 0; j < kBlock; j++) {
            bool inRun = j >= first && j < last;
            blockX[j] = inRun ? blockX[j] : 0.0f;
            blockY[j] = inRun ? blockY[j] : 0.0f;
        }
    }
}

// A row thread's plans: every run of the row's terms (RowTerms) for the mosquito `self` at `at`, planned for
// the binade its sum is guessed to stand in. The guess is `base`, plus the terms of the `nearCount`
// mosquitoes at `nearX`, `nearY` (those before `self` whose terms `base` lacks), plus the runs before. Where
// the pass thread's real sum differs, it lies in another binade only near an edge of one, and then that run
// is added term by term. Without a base every run is left unplanned.
template <GroupKernel kernel>
__attribute__((always_inline)) inline void
PlanRow(Vec2 at, bool based, Vec2 base, const float* nearX, const float* nearY, int nearCount,
        const float* termX, const float* termY, int self, int found, double k, RunPlan* plans) {
    int blocks = (found + kBlock - 1) / kBlock;
    if (!based) {
        for (int b = (self + 1) / kBlock; b < blocks; b++) {
            plans[b] = RunPlan{};
        }
        return;
    }
    alignas(64) float nearTermX[kGroup];
    alignas(64) float nearTermY[kGroup];
    double guessX = base.x;
    double guessY = base.y;
    for (int g = 0; g < nearCount; g += kGroup) {
        GroupTerms<kernel>(at, nearX + g, nearY + g, k, nearTermX, nearTermY);
        for (int l = 0; l < std::min(kGroup, nearCount - g); l++) {
            guessX += nearTermX[l];
            guessY += nearTermY[l];
        }
    }
    for (int b = (self + 1) / kBlock; b < blocks; b++) {
        plans[b].x = PlanRunUnits<kBlock>(termX + b * kBlock, guessX);
        plans[b].y = PlanRunUnits<kBlock>(termY + b * kBlock, guessY);
    }
}

// A column thread's additions: the terms of mosquitoes first to last - 1 of `xs`, `ys`, in that order, each
// added to the kBlock sums of the mosquitoes standing at `atXs`, `atYs`, one addition per sum.
template <ColumnKernel column>
__attribute__((always_inline)) inline void AddColumns(float* sumX, float* sumY, const float* atXs,
                                                      const float* atYs, const float* xs, const float* ys,
                                                      int first, int last, double k) {
    alignas(64) float termX[kGroup];
    alignas(64) float termY[kGroup];
    for (int g = 0; g < kBlock; g += kGroup) {
        alignas(64) float x[kGroup];
        alignas(64) float y[kGroup];
        std::copy(sumX + g, sumX + g + kGroup, x);
        std::copy(sumY + g, sumY + g + kGroup, y);
        for (int j = first; j < last; j++) {
            Vec2 from = NewVec2(xs[j], ys[j]);
            uint32_t unsure = column(atXs + g, atYs + g, from, k, termX, termY);
            for (int l = 0; unsure != 0; l++, unsure >>= 1) {
                if (unsure & 1u) {
                    ReferenceTerm(NewVec2(atXs[g + l], atYs[g + l]), from.x, from.y, k, &termX[l], &termY[l]);
                }
            }
            for (int l = 0; l < kGroup; l++) {
                x[l] = x[l] + termX[l];
                y[l] = y[l] + termY[l];
            }
        }
        std::copy(x, x + kGroup, sumX + g);
        std::copy(y, y + kGroup, sumY + g);
    }
}

// What one kernel does, built into each of the places it serves.
struct Kernels {
    void (*sum)(float& sumX, float& sumY, Vec2 at, int self, double k, int first);
    void (*sumWithPlans)(float& sumX, float& sumY, Vec2 at, int self, double k, int first, int found,
                         const RunPlan* plans);
    void (*rowTerms)(Vec2 at, const float* xs, const float* ys, int self, int found, double k, float* termX,
                     float* termY);
    void (*planRow)(Vec2 at, bool based, Vec2 base, const float* nearX, const float* nearY, int nearCount,
                    const float* termX, const float* termY, int self, int found, double k, RunPlan* plans);
    // Null where the kernel has no column form: then no thread uses it
    void (*addColumns)(float* sumX, float* sumY, const float* atXs, const float* atYs, const float* xs,
                       const float* ys, int first, int last, double k);
};

// Each kernel's own copy of each, with the kernel built into it (`attributes` name its processor).
#define TAVREL_KERNELS(name, attributes, kernel, column)                                                     \
    attributes void name##Sum(float& sumX, float& sumY, Vec2 at, int self, double k, int first) {            \
        SumField<kernel>(sumX, sumY, at, self, k, first);                                                    \
    }                                                                                                        \
    attributes void name##SumWithPlans(float& sumX, float& sumY, Vec2 at, int self, double k, int first,     \
                                       int found, const RunPlan* plans) {                                    \
        SumWithPlans<kernel>(sumX, sumY, at, self, k, first, found, plans);                                  \
    }                                                                                                        \
    attributes void name##RowTerms(Vec2 at, const float* xs, const float* ys, int self, int found, double k, \
                                   float* termX, float* termY) {                                             \
        RowTerms<kernel>(at, xs, ys, self, found, k, termX, termY);                                          \
    }                                                                                                        \
    attributes void name##PlanRow(Vec2 at, bool based, Vec2 base, const float* nearX, const float* nearY,    \
                                  int nearCount, const float* termX, const float* termY, int self,           \
                                  int found, double k, RunPlan* plans) {                                     \
        PlanRow<kernel>(at, based, base, nearX, nearY, nearCount, termX, termY, self, found, k, plans);      \
    }                                                                                                        \
    attributes void name##AddColumns(float* sumX, float* sumY, const float* atXs, const float* atYs,         \
                                     const float* xs, const float* ys, int first, int last, double k) {      \
        AddColumns<column>(sumX, sumY, atXs, atYs, xs, ys, first, last, k);                                  \
    }                                                                                                        \
    const Kernels k##name = {name##Sum, name##SumWithPlans, name##RowTerms, name##PlanRow, name##AddColumns};

TAVREL_KERNELS(Portable, , PortableTerms, PortableColumn)

#ifdef __wasm_simd128__
// No threads on the web, so no column form
void WasmSum(float& sumX, float& sumY, Vec2 at, int self, double k, int first) {
    SumField<WasmTerms>(sumX, sumY, at, self, k, first);
}
const Kernels kWasm = {WasmSum, nullptr, nullptr, nullptr, nullptr};
#endif

#ifdef TAVREL_PUSH_FIELD_X86
TAVREL_KERNELS(Avx2, __attribute__((target("avx2"), flatten)), Avx2Terms, Avx2Column)
TAVREL_KERNELS(Avx512, __attribute__((target("avx512f,avx512dq"), flatten)), Avx512Terms, Avx512Column)
#endif
#undef TAVREL_KERNELS

// The kernel for the mode asked for, where this processor runs it; else the portable one.
const Kernels& KernelsFor(PushFieldMode mode) {
#ifdef TAVREL_PUSH_FIELD_X86
    if ((mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_AVX512) && HasAvx512()) {
        return kAvx512;
    }
    if ((mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_AVX2) && HasAvx2()) {
        return kAvx2;
    }
#endif
#ifdef __wasm_simd128__
    if (mode == PUSH_FIELD_FASTEST || mode == PUSH_FIELD_WASM_SIMD) {
        return kWasm;
    }
#endif
    (void)mode;
    return kPortable;
}

// --- The threads -------------------------------------------------------------------------------------------
//
// While the pass thread steps mosquito after mosquito, column threads carry every later group's sums along,
// one published position at a time, and row threads plan each coming mosquito's terms from those not yet
// moved, a few mosquitoes ahead of the pass thread, so that their guesses of the sums are near (the proof
// at the top). They start with the first pass large enough, sleep between passes, and
// spin only during one; they read nothing but the copies the pass thread made for them when it opened the
// field and the positions it publishes, so that between passes the world is the pass thread's alone.

#ifdef TAVREL_PUSH_FIELD_THREADS

uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool SameBits(Vec2 a, Vec2 b) {
    return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y);
}

// Two column and six row threads; more make the pass faster alone, but slower in the window, where the
// renderer's own threads want the cores
constexpr int kMostThreads = 8;
// Rows planned ahead of the pass thread, in a ring whose slots each have one writer (a multiple of every row
// thread count); planned no more than kLead ahead, as a guess made further ahead misses its binade more often
constexpr int kRing = 60;
constexpr int kLead = 10;

// Of `threads` (an even number, two or more), the column threads: one in four, at least one. A column
// thread's additions cost about what a row thread's plans do, but the rows must keep up with the pass thread
// a few mosquitoes ahead, where the columns have a whole group to catch up in
constexpr int ColumnThreadsOf(int threads) {
    return threads / 4 > 1 ? threads / 4 : 1;
}
constexpr bool EachSlotHasOneRowThread() {
    for (int threads = 2; threads <= kMostThreads; threads += 2) {
        if (kRing % (threads - ColumnThreadsOf(threads)) != 0) {
            return false;
        }
    }
    return true;
}
static_assert(EachSlotHasOneRowThread(), "the ring's slots divide among the row threads");

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

struct alignas(64) Flag {
    std::atomic<uint64_t> value{0};
};

struct Wave {
    // Written by the pass thread when it opens the field, before it wakes the threads; read-only until close
    uint64_t pass = 0;  // Numbers the passes, so a flag left from an earlier one is never taken as done
    int found = 0;      // The mosquitoes the pass found, and so the sums the threads help with
    int groups = 0;     // Their groups of kBlock
    double k = 0.0;
    bool (*start)(const Mosquito&, const Agente&, const Rules&, Vec2*) = nullptr;
    Rules rules;
    Agente agente{};
    std::vector<Mosquito> asFound;      // The mosquitoes as the pass found them, for the guesses
    std::vector<float> foundX, foundY;  // Their positions, padded far away to whole blocks
    const Kernels* kernels = nullptr;
    int stride = 0;  // Of a row of plans: one per group

    // Written by the pass thread during the pass
    std::vector<float> finalX, finalY;  // Where each mosquito's step left it, for those below `published`
    alignas(64) std::atomic<int> published{0};
    alignas(64) std::atomic<int> finished{0};  // The pass thread is done with every row below this
    alignas(64) std::atomic<bool> stop{false};

    // Written by the column threads: per mosquito its guessed start and the sum carried from it
    std::vector<Vec2> guess;
    std::vector<uint8_t> guessed;
    std::vector<float> carriedX, carriedY;
    std::unique_ptr<Flag[]> groupDone;  // The pass whose sums of that group are carried up to the group
    // Each group's carried sums as they stood once the pass thread was a group away, for the row threads'
    // guesses: taken once per pass, and never written again in it
    std::vector<float> snapX, snapY;
    std::vector<int> snapFrom;         // The positions carried into them
    std::unique_ptr<Flag[]> snapDone;  // The pass whose snapshot of that group is taken
    int groupCapacity = 0;
    // Written by the row threads
    std::vector<RunPlan> plans;  // kRing rows of `stride`
    Flag rowDone[kRing];         // (pass << 32) | the mosquito whose row the slot holds
    // Each row thread's terms of the row it plans next, x then y, `termStride` each
    std::vector<float> rowTerms;
    size_t termStride = 0;

    // The threads themselves
    int columnThreads = 0;
    int rowThreads = 0;
    pthread_t threads[kMostThreads];
    int started = 0;
    bool failed = false;  // They could not be started: every pass goes alone
    std::mutex mutex;
    std::condition_variable wake;
    uint64_t running = 0;  // The pass they are to help with, under `mutex`
    bool quit = false;
    alignas(64) std::atomic<int> busy{0};  // Threads still at work on a pass

    // The pass thread's own
    bool on = false;  // This pass has the threads' help
    int publishedHere = 0;
    std::vector<uint8_t> gaveUp;  // Groups whose sums the pass thread stopped waiting for
};

Wave wave;

// A column thread: the guesses of its groups, then each published position's term added to every sum of
// its groups below which it lies, the nearest group first, until each group has every one before it.
void CarryColumns(int thread) {
    const Kernels& kernels = *wave.kernels;
    const int step = wave.columnThreads;
    for (int group = 1 + thread; group < wave.groups; group += step) {
        for (int i = group * kBlock; i < (group + 1) * kBlock; i++) {
            size_t at = static_cast<size_t>(i);
            Vec2 start = NewVec2(0.0f, 0.0f);
            wave.guessed[at] =
                i < wave.found && wave.start(wave.asFound[at], wave.agente, wave.rules, &start);
            wave.guess[at] = start;
            wave.carriedX[at] = start.x;
            wave.carriedY[at] = start.y;
        }
    }
    int done = 0;  // Positions carried into every sum of this thread's groups
    int next = 1 + thread;
    while (next < wave.groups && !wave.stop.load(std::memory_order_relaxed)) {
        int published = wave.published.load(std::memory_order_acquire);
        if (published <= done) {
            Relax();
            continue;
        }
        for (int group = next; group < wave.groups && !wave.stop.load(std::memory_order_relaxed);
             group += step) {
            size_t first = static_cast<size_t>(group) * kBlock;
            int end = std::min(published, group * kBlock);
            kernels.addColumns(&wave.carriedX[first], &wave.carriedY[first], &wave.foundX[first],
                               &wave.foundY[first], wave.finalX.data(), wave.finalY.data(), done, end,
                               wave.k);
            if (end >= (group - 1) * kBlock &&
                wave.snapDone[group].value.load(std::memory_order_relaxed) != wave.pass) {
                std::copy_n(&wave.carriedX[first], kBlock, &wave.snapX[first]);
                std::copy_n(&wave.carriedY[first], kBlock, &wave.snapY[first]);
                wave.snapFrom[static_cast<size_t>(group)] = end;
                wave.snapDone[group].value.store(wave.pass, std::memory_order_release);
            }
            if (end == group * kBlock) {
                wave.groupDone[group].value.store(wave.pass, std::memory_order_release);
            }
        }
        done = published;
        while (next < wave.groups && next * kBlock <= done) {
            next += step;
        }
    }
}

// A row thread: the terms of each of its mosquitoes from those after it, into the ring, no further ahead of
// the pass thread than the ring holds.
void FillRows(int thread) {
    const Kernels& kernels = *wave.kernels;
    // The positions of those before a row's mosquito that its base lacks: fewer than two groups, padded far
    struct {
        alignas(64) float x[2 * kBlock + kGroup];
        alignas(64) float y[2 * kBlock + kGroup];
    } near;
    std::fill(std::begin(near.x), std::end(near.x), kFarAway);
    std::fill(std::begin(near.y), std::end(near.y), kFarAway);
    float* termX = &wave.rowTerms[static_cast<size_t>(2 * thread) * wave.termStride];
    float* termY = termX + wave.termStride;
    for (int i = thread; i < wave.found; i += wave.rowThreads) {
        size_t self = static_cast<size_t>(i);
        Vec2 at = NewVec2(wave.foundX[self], wave.foundY[self]);
        int slot = i % kRing;
        RunPlan* plans = &wave.plans[static_cast<size_t>(slot) * static_cast<size_t>(wave.stride)];
        // The slot's plans were last read on the pass thread's core: ask for its lines to write meanwhile
        for (int b = (i + 1) / kBlock; b < wave.groups; b++) {
            __builtin_prefetch(&plans[b], 1);
        }
        kernels.rowTerms(at, wave.foundX.data(), wave.foundY.data(), i, wave.found, wave.k, termX, termY);
        while (wave.finished.load(std::memory_order_acquire) <= i - kLead) {
            if (wave.stop.load(std::memory_order_relaxed)) {
                return;
            }
            Relax();
        }
        if (wave.stop.load(std::memory_order_relaxed)) {
            return;
        }
        // The guess of the sum at the row's start: the group's carried sums where a column thread has them,
        // then the terms of those before it not carried, from where they stand now
        int group = i / kBlock;
        Vec2 base = NewVec2(0.0f, 0.0f);
        bool based = false;
        int from = 0;
        if (group == 0) {
            based = wave.start(wave.asFound[self], wave.agente, wave.rules, &base);
        } else {
            while (wave.snapDone[group].value.load(std::memory_order_acquire) != wave.pass) {
                if (wave.stop.load(std::memory_order_relaxed)) {
                    return;
                }
                Relax();
            }
            based = wave.guessed[self] != 0;
            base = NewVec2(wave.snapX[self], wave.snapY[self]);
            from = wave.snapFrom[static_cast<size_t>(group)];
        }
        int stepped = std::min(i, wave.published.load(std::memory_order_acquire));
        for (int j = from; j < i; j++) {
            size_t to = static_cast<size_t>(j - from);
            size_t was = static_cast<size_t>(j);
            near.x[to] = j < stepped ? wave.finalX[was] : wave.foundX[was];
            near.y[to] = j < stepped ? wave.finalY[was] : wave.foundY[was];
        }
        std::fill(near.x + (i - from), near.x + (i - from) + kGroup, kFarAway);
        std::fill(near.y + (i - from), near.y + (i - from) + kGroup, kFarAway);
        kernels.planRow(at, based, base, near.x, near.y, i - from, termX, termY, i, wave.found, wave.k,
                        plans);
        wave.rowDone[slot].value.store(wave.pass << 32 | static_cast<uint32_t>(i), std::memory_order_release);
    }
}

void* Helper(void* argument) {
    int thread = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(wave.mutex);
            wave.wake.wait(lock, [&] { return wave.quit || wave.running != seen; });
            if (wave.quit) {
                return nullptr;
            }
            seen = wave.running;
        }
        if (thread < wave.columnThreads) {
            CarryColumns(thread);
        } else {
            FillRows(thread - wave.columnThreads);
        }
        wave.busy.fetch_sub(1, std::memory_order_release);
    }
}

void StopThreads() {
    {
        std::lock_guard<std::mutex> lock(wave.mutex);
        wave.quit = true;
    }
    wave.stop.store(true, std::memory_order_relaxed);
    wave.wake.notify_all();
    for (int t = 0; t < wave.started; t++) {
        pthread_join(wave.threads[t], nullptr);
    }
    wave.started = 0;
}

// A child of fork() has none of its parent's threads, and may have copied their lock held: it starts afresh,
// with threads of its own should one of its passes want them.
void ForgetThreads() {
    new (&wave.mutex) std::mutex;
    new (&wave.wake) std::condition_variable;
    wave.started = 0;
    wave.running = 0;
    wave.quit = false;
    wave.on = false;
    wave.busy.store(0, std::memory_order_relaxed);
}

// The threads, started the first time a pass wants them; false where the machine has too few cores for
// them to pay, or they could not be started.
bool StartThreads() {
    if (wave.started > 0 || wave.failed) {
        return !wave.failed;
    }
    unsigned cores = std::thread::hardware_concurrency();
    if (cores < 4) {
        wave.failed = true;
        return false;
    }
    int threads = std::min<int>(kMostThreads, static_cast<int>(cores) - 2) / 2 * 2;
    wave.columnThreads = ColumnThreadsOf(threads);
    wave.rowThreads = threads - wave.columnThreads;
    for (int t = 0; t < threads; t++) {
        if (pthread_create(&wave.threads[t], nullptr, Helper,
                           reinterpret_cast<void*>(static_cast<intptr_t>(t))) != 0) {
            StopThreads();
            wave.quit = false;
            wave.failed = true;
            return false;
        }
        wave.started++;
    }
    static bool registered = false;
    if (!registered) {
        std::atexit(StopThreads);
        pthread_atfork(nullptr, nullptr, ForgetThreads);
        registered = true;
    }
    return true;
}

template <typename T> void GrowTo(std::vector<T>& v, size_t size, const T& value) {
    if (v.size() < size) {
        v.resize(size, value);
    }
}

// Waits for the threads to finish an earlier pass, which they do by themselves soon after it closes.
void AwaitThreadsIdle() {
    while (wave.busy.load(std::memory_order_acquire) != 0) {
        std::this_thread::yield();
    }
}

// Hands the threads the pass the field was just opened for, if it is theirs to help with.
void StartWave(const PushesAhead* ahead) {
    wave.on = false;
    if (ahead == nullptr || ahead->start == nullptr || ahead->agente == nullptr || ahead->rules == nullptr ||
        field.count < pushFieldThreads.from || KernelsFor(pushFieldMode).addColumns == nullptr ||
        !StartThreads()) {
        return;
    }
    AwaitThreadsIdle();
    int found = field.count;
    size_t padded = (static_cast<size_t>(found) + kBlock - 1) / kBlock * kBlock + kBlock;
    wave.pass++;
    wave.found = found;
    wave.groups = (found + kBlock - 1) / kBlock;
    wave.k = ahead->k;
    wave.start = ahead->start;
    wave.rules = *ahead->rules;
    wave.agente = *ahead->agente;
    wave.kernels = &KernelsFor(pushFieldMode);
    wave.stride = wave.groups;
    wave.asFound.clear();
    for (const Mosquito* m : field.who) {
        wave.asFound.push_back(*m);
    }
    GrowTo(wave.asFound, padded, Mosquito{});
    GrowTo(wave.foundX, padded, kFarAway);
    GrowTo(wave.foundY, padded, kFarAway);
    std::copy(field.x.begin(), field.x.begin() + static_cast<long>(padded), wave.foundX.begin());
    std::copy(field.y.begin(), field.y.begin() + static_cast<long>(padded), wave.foundY.begin());
    GrowTo(wave.finalX, padded, 0.0f);
    GrowTo(wave.finalY, padded, 0.0f);
    GrowTo(wave.guess, padded, Vec2{0.0f, 0.0f});
    GrowTo(wave.guessed, padded, uint8_t{0});
    GrowTo(wave.carriedX, padded, 0.0f);
    GrowTo(wave.carriedY, padded, 0.0f);
    GrowTo(wave.plans, static_cast<size_t>(wave.groups) * kRing, RunPlan{});
    wave.termStride = padded;
    GrowTo(wave.rowTerms, 2 * static_cast<size_t>(wave.rowThreads) * padded, 0.0f);
    GrowTo(wave.snapX, padded, 0.0f);
    GrowTo(wave.snapY, padded, 0.0f);
    GrowTo(wave.snapFrom, static_cast<size_t>(wave.groups), 0);
    if (wave.groupCapacity < wave.groups) {
        wave.groupDone.reset(new Flag[static_cast<size_t>(wave.groups)]);
        wave.snapDone.reset(new Flag[static_cast<size_t>(wave.groups)]);
        wave.groupCapacity = wave.groups;
    }
    wave.gaveUp.assign(static_cast<size_t>(wave.groups), 0);
    wave.published.store(0, std::memory_order_relaxed);
    wave.finished.store(0, std::memory_order_relaxed);
    wave.stop.store(false, std::memory_order_relaxed);
    wave.publishedHere = 0;
    {
        std::lock_guard<std::mutex> lock(wave.mutex);
        wave.busy.store(wave.started, std::memory_order_relaxed);
        wave.running = wave.pass;
    }
    wave.wake.notify_all();
    wave.on = true;
}

void StopWave() {
    if (wave.on) {
        wave.stop.store(true, std::memory_order_relaxed);
        wave.on = false;
    }
}

// Waits on `flag` for `value`, for a while (or however long it takes, when patient): false when it gave up.
bool Await(const Flag& flag, uint64_t value, std::chrono::microseconds patience) {
    if (flag.value.load(std::memory_order_acquire) == value) {
        return true;
    }
    auto until = std::chrono::steady_clock::now() + patience;
    for (int spin = 1;; spin++) {
        Relax();
        if (flag.value.load(std::memory_order_acquire) == value) {
            return true;
        }
        if (spin % 64 == 0 && !pushFieldThreads.patient && std::chrono::steady_clock::now() > until) {
            return false;
        }
    }
}

// How long the pass thread waits for a group's carried sums once, and for a row: about what a thread late
// by that much would cost it, doing the work itself.
constexpr std::chrono::microseconds kGroupPatience{20};
constexpr std::chrono::microseconds kRowPatience{5};

// The sum of mosquito `self` with the threads' help where it has it; false when the threads have no part in
// it (a mosquito laid in this pass, or one that does not stand where the pass found it).
bool SumWithThreads(const Kernels& kernels, float& x, float& y, Vec2 at, int self, double k) {
    if (!wave.on) {
        return false;
    }
    // Every mosquito before this one has taken its step: publish where they ended
    int upTo = std::min(self, wave.found);
    for (int j = wave.publishedHere; j < upTo; j++) {
        wave.finalX[static_cast<size_t>(j)] = field.x[static_cast<size_t>(j)];
        wave.finalY[static_cast<size_t>(j)] = field.y[static_cast<size_t>(j)];
    }
    if (upTo > wave.publishedHere) {
        wave.publishedHere = upTo;
        wave.published.store(upTo, std::memory_order_release);
    }
    wave.finished.store(upTo, std::memory_order_release);
    size_t i = static_cast<size_t>(self);
    if (self >= wave.found || !SameBits(at, NewVec2(wave.foundX[i], wave.foundY[i])) || k != wave.k) {
        return false;
    }
    int group = self / kBlock;
    int first = 0;
    bool carried = false;
    if (group > 0) {
        uint8_t& gaveUp = wave.gaveUp[static_cast<size_t>(group)];
        if (gaveUp != 0 && !pushFieldThreads.patient) {
            carried = wave.groupDone[group].value.load(std::memory_order_acquire) == wave.pass;
        } else {
            carried = Await(wave.groupDone[group], wave.pass, kGroupPatience);
            gaveUp = carried ? 0 : 1;
        }
    }
    if (carried && wave.guessed[i] != 0 && SameBits(wave.guess[i], NewVec2(x, y))) {
        first = group * kBlock;
        x = wave.carriedX[i];
        y = wave.carriedY[i];
        threadSteps.begun++;
    }

    int slot = self % kRing;
    if (Await(wave.rowDone[slot], wave.pass << 32 | static_cast<uint32_t>(self), kRowPatience)) {
        size_t row = static_cast<size_t>(slot) * static_cast<size_t>(wave.stride);
        // The next mosquito's plans, where they are ready, into this core's outer cache meanwhile
        int nextSlot = (self + 1) % kRing;
        if (wave.rowDone[nextSlot].value.load(std::memory_order_acquire) ==
            (wave.pass << 32 | static_cast<uint32_t>(self + 1))) {
            const RunPlan* next =
                &wave.plans[static_cast<size_t>(nextSlot) * static_cast<size_t>(wave.stride)];
            for (int b = (self + 2) / kBlock; b < wave.groups; b++) {
                __builtin_prefetch(&next[b], 0, 2);
            }
        }
        kernels.sumWithPlans(x, y, at, self, k, first, wave.found, &wave.plans[row]);
        threadSteps.rowsRead++;
    } else {
        kernels.sum(x, y, at, self, k, first / kBlock);
    }
    wave.finished.store(self + 1, std::memory_order_release);
    return true;
}

#else

void StartWave(const PushesAhead*) {}
void StopWave() {}
bool SumWithThreads(const Kernels&, float&, float&, Vec2, int, double) {
    return false;
}

#endif

}  // namespace

PushField* OpenPushField(const MosquitoList* list, const PushesAhead* ahead) {
    StopWave();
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
    StartWave(ahead);
    return &field;
}

void ClosePushField() {
    StopWave();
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
        StopWave();
        field.list = nullptr;
        return false;
    }
    int self = FindIndex(mosquito);
    if (self < 0) {
        StopWave();
        field.list = nullptr;
        return false;
    }
    const Kernels& kernels = KernelsFor(pushFieldMode);
    float x = sum.x;
    float y = sum.y;
    if (!SumWithThreads(kernels, x, y, at, self, k)) {
        kernels.sum(x, y, at, self, k, 0);
    }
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
        return &KernelsFor(mode) != &kPortable;
    default:
        return true;
    }
}

int64_t PushFieldSteps() {
    return field.steps;
}

bool PushFieldHasThreads() {
#ifdef TAVREL_PUSH_FIELD_THREADS
    return std::thread::hardware_concurrency() >= 4;
#else
    return false;
#endif
}

PushFieldThreadSteps PushFieldStepsByThreads() {
    return threadSteps;
}
