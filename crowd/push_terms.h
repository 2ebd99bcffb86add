// push_terms.h -- the push of sixteen mosquitoes on one, worked out at once: portably, and in AVX2's eight,
// AVX-512's sixteen or WebAssembly's four float lanes. For crowd/push_field.cpp alone, which sums them.
//
// Every kernel takes the float operations of the list walk's PushTerm (behaviour/steering.h) in the same
// order, each correctly rounded whether scalar or vector (IEEE 754 subtraction, multiplication, addition,
// division and square root, and conversions between float and double in round-to-nearest, lane by lane),
// except pow: e^4 is taken as (e * e) * (e * e) in double, where e * e is exact, so the product is e^4
// correctly rounded, within 1 ulp of what pow returns (glibc's pow is within 0.52 ulp of the truth). That can
// change the double quotient k / e^4 in its last bits, and the float it rounds to only when the quotient
// lies within about 2^-51 of a rounding boundary between two floats. Every term checks that it does not:
// the quotient moved by 2^-50 either way, room for a pow up to 2 ulp off, must round to the same float. A
// kernel returns the lanes that fail the check as a mask, together with every lane whose distance is 0 or
// whose magnitude meets the cap (or is not a number), and the sum redoes each of them the list walk's own
// way (ReferenceTerm) before it reads it. Nothing here trusts luck.
//
// Index: the term, scalar and reference; the portable kernel; AVX2 and AVX-512 (x86-64, chosen at run
// time); WebAssembly SIMD.
#pragma once

#include <cmath>
#include <cstdint>

#include "behaviour/steering.h"
#include "world/vec2.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 headers seed their results from deliberately undefined registers and then warn of it
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define TAVREL_PUSH_TERMS_X86 1
#endif
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

constexpr double kBelow = 1.0 - 0x1p-50;  // a quotient moved down and up by 2^-50 of itself
constexpr double kAbove = 1.0 + 0x1p-50;

// --- The term, scalar and reference -----------------------------------------------------------------

// The list walk's own term, for the few the fast formula cannot vouch for.
inline void ReferenceTerm(Vec2 at, float x, float y, double k, float* termX, float* termY) {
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
// The way from each pusher to its mover comes worked out.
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

inline uint32_t PortableTerms(Vec2 at, const float* __restrict xs, const float* __restrict ys, double k,
                              float* __restrict termX, float* __restrict termY) {
    alignas(64) float awayX[kGroup];
    alignas(64) float awayY[kGroup];
    for (int j = 0; j < kGroup; j++) {
        awayX[j] = at.x - xs[j];
        awayY[j] = at.y - ys[j];
    }
    return PortableAway(awayX, awayY, k, termX, termY);
}

#ifdef TAVREL_PUSH_TERMS_X86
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

__attribute__((target("avx2"))) inline uint32_t Avx2Terms(Vec2 at, const float* xs, const float* ys, double k,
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

__attribute__((target("avx512f,avx512dq"))) inline uint32_t
Avx512Terms(Vec2 at, const float* xs, const float* ys, double k, float* termX, float* termY) {
    return SixteenTermsAvx512(_mm512_sub_ps(_mm512_set1_ps(at.x), _mm512_loadu_ps(xs)),
                              _mm512_sub_ps(_mm512_set1_ps(at.y), _mm512_loadu_ps(ys)), k, termX, termY);
}

inline bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

inline bool HasAvx512() {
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

inline uint32_t WasmTerms(Vec2 at, const float* xs, const float* ys, double k, float* termX, float* termY) {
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
