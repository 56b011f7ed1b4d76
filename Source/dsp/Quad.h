#pragma once

// Four doubles computed together, and the two instruction-set paths of the chain.
//
// Kalvo::Simd::Baseline is what every x86-64 processor runs: a quad is two SSE2 pairs.
// Kalvo::Simd::Avx2 is the wider-vector path, compiled only into the translation unit built with
// AVX2 and FMA and chosen at run time where the processor has both: a quad is one 256-bit
// register and mulAdd is fused. Code that takes the path as a template argument gets a separate
// instance (and symbol) per path, so the two builds never share an out-of-line function.
// Lane order is memory order: lane 0 is the lowest address of a load.

#include "StereoPair.h"

#if defined(__AVX2__) && KALVO_FMA
#include <immintrin.h>
#define KALVO_QUAD_AVX2 1
#else
#define KALVO_QUAD_AVX2 0
#endif

namespace Kalvo::Simd
{

// Two pairs.
struct PairQuad
{
    Pair lo, hi;

    static constexpr int lanes = 4;
    static KALVO_INLINE PairQuad splat (double x) noexcept { return { Pair::splat (x), Pair::splat (x) }; }
    static KALVO_INLINE PairQuad loadu (const double* p) noexcept { return { Pair::loadu (p), Pair::loadu (p + 2) }; }
    KALVO_INLINE void storeu (double* p) const noexcept
    {
        lo.storeu (p);
        hi.storeu (p + 2);
    }
};

KALVO_INLINE PairQuad operator+ (PairQuad a, PairQuad b) noexcept { return { a.lo + b.lo, a.hi + b.hi }; }
KALVO_INLINE PairQuad operator- (PairQuad a, PairQuad b) noexcept { return { a.lo - b.lo, a.hi - b.hi }; }
KALVO_INLINE PairQuad operator* (PairQuad a, PairQuad b) noexcept { return { a.lo * b.lo, a.hi * b.hi }; }
KALVO_INLINE PairQuad operator/ (PairQuad a, PairQuad b) noexcept { return { a.lo / b.lo, a.hi / b.hi }; }
KALVO_INLINE PairQuad mulAdd (PairQuad a, PairQuad b, PairQuad c) noexcept { return { mulAdd (a.lo, b.lo, c.lo), mulAdd (a.hi, b.hi, c.hi) }; }
KALVO_INLINE PairQuad bitAnd (PairQuad a, PairQuad b) noexcept { return { bitAnd (a.lo, b.lo), bitAnd (a.hi, b.hi) }; }
KALVO_INLINE PairQuad bitOr (PairQuad a, PairQuad b) noexcept { return { bitOr (a.lo, b.lo), bitOr (a.hi, b.hi) }; }
KALVO_INLINE PairQuad bitAndNot (PairQuad n, PairQuad b) noexcept { return { bitAndNot (n.lo, b.lo), bitAndNot (n.hi, b.hi) }; }
KALVO_INLINE PairQuad lessThan (PairQuad a, PairQuad b) noexcept { return { lessThan (a.lo, b.lo), lessThan (a.hi, b.hi) }; }
KALVO_INLINE PairQuad lessEqual (PairQuad a, PairQuad b) noexcept { return { lessEqual (a.lo, b.lo), lessEqual (a.hi, b.hi) }; }
KALVO_INLINE PairQuad greaterThan (PairQuad a, PairQuad b) noexcept { return { greaterThan (a.lo, b.lo), greaterThan (a.hi, b.hi) }; }
KALVO_INLINE PairQuad equal (PairQuad a, PairQuad b) noexcept { return { equal (a.lo, b.lo), equal (a.hi, b.hi) }; }
KALVO_INLINE PairQuad select (PairQuad m, PairQuad a, PairQuad b) noexcept { return { select (m.lo, a.lo, b.lo), select (m.hi, a.hi, b.hi) }; }
KALVO_INLINE bool allLanes (PairQuad m) noexcept { return allLanes (m.lo) && allLanes (m.hi); }
KALVO_INLINE PairQuad shiftLeft52 (PairQuad p) noexcept { return { shiftLeft52 (p.lo), shiftLeft52 (p.hi) }; }
KALVO_INLINE PairQuad shiftRight52 (PairQuad p) noexcept { return { shiftRight52 (p.lo), shiftRight52 (p.hi) }; }

#if KALVO_QUAD_AVX2

// One 256-bit register.
struct WideQuad
{
    __m256d v;

    static constexpr int lanes = 4;
    static KALVO_INLINE WideQuad splat (double x) noexcept { return { _mm256_set1_pd (x) }; }
    static KALVO_INLINE WideQuad loadu (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }
    KALVO_INLINE void storeu (double* p) const noexcept { _mm256_storeu_pd (p, v); }
};

KALVO_INLINE WideQuad operator+ (WideQuad a, WideQuad b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
KALVO_INLINE WideQuad operator- (WideQuad a, WideQuad b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
KALVO_INLINE WideQuad operator* (WideQuad a, WideQuad b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
KALVO_INLINE WideQuad operator/ (WideQuad a, WideQuad b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }
KALVO_INLINE WideQuad mulAdd (WideQuad a, WideQuad b, WideQuad c) noexcept { return { _mm256_fmadd_pd (a.v, b.v, c.v) }; }
KALVO_INLINE WideQuad bitAnd (WideQuad a, WideQuad b) noexcept { return { _mm256_and_pd (a.v, b.v) }; }
KALVO_INLINE WideQuad bitOr (WideQuad a, WideQuad b) noexcept { return { _mm256_or_pd (a.v, b.v) }; }
KALVO_INLINE WideQuad bitAndNot (WideQuad n, WideQuad b) noexcept { return { _mm256_andnot_pd (n.v, b.v) }; }
KALVO_INLINE WideQuad lessThan (WideQuad a, WideQuad b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) }; }
KALVO_INLINE WideQuad lessEqual (WideQuad a, WideQuad b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) }; }
KALVO_INLINE WideQuad greaterThan (WideQuad a, WideQuad b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) }; }
KALVO_INLINE WideQuad equal (WideQuad a, WideQuad b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_EQ_OQ) }; }
KALVO_INLINE WideQuad select (WideQuad m, WideQuad a, WideQuad b) noexcept { return { _mm256_blendv_pd (b.v, a.v, m.v) }; }
KALVO_INLINE bool allLanes (WideQuad m) noexcept { return _mm256_movemask_pd (m.v) == 15; }
KALVO_INLINE WideQuad shiftLeft52 (WideQuad p) noexcept { return { _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (p.v), 52)) }; }
KALVO_INLINE WideQuad shiftRight52 (WideQuad p) noexcept { return { _mm256_castsi256_pd (_mm256_srli_epi64 (_mm256_castpd_si256 (p.v), 52)) }; }

#endif

// The instruction-set paths, as template arguments of the code compiled for each.
struct Baseline
{
    using Quad = PairQuad;
    static constexpr bool fused = false;
};

#if KALVO_QUAD_AVX2
struct Avx2
{
    using Quad = WideQuad;
    static constexpr bool fused = true;
};
#endif

} // namespace Kalvo::Simd
