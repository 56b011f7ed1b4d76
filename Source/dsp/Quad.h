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

#include <cmath>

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
    // Lanes 0 and 1 from lo, 2 and 3 from hi.
    static KALVO_INLINE PairQuad fromPairs (Pair lo, Pair hi) noexcept { return { lo, hi }; }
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

KALVO_INLINE PairQuad maxOf (PairQuad a, PairQuad b) noexcept { return { maxOf (a.lo, b.lo), maxOf (a.hi, b.hi) }; }
KALVO_INLINE PairQuad minOf (PairQuad a, PairQuad b) noexcept { return { minOf (a.lo, b.lo), minOf (a.hi, b.hi) }; }
// Whole part of lanes in 0 .. 2^31: the nearest integer, one less where that lies above.
KALVO_INLINE PairQuad wholePart (PairQuad x) noexcept
{
    const PairQuad magic = PairQuad::splat (6755399441055744.0); // 1.5 x 2^52
    const PairQuad nearest = (x + magic) - magic;
    const PairQuad r = nearest - bitAnd (greaterThan (nearest, x), PairQuad::splat (1.0));
    // A zero takes x's sign, as std::floor's (only x = -0 gives a zero below 0).
    return select (equal (r, PairQuad::splat (0.0)), bitAnd (x, PairQuad::splat (-0.0)), r);
}

// Lanes 0 and 1, and lanes 2 and 3.
KALVO_INLINE Pair lowPair (PairQuad q) noexcept { return q.lo; }
KALVO_INLINE Pair highPair (PairQuad q) noexcept { return q.hi; }
// (lanes 2, 3, 0, 1) and (lanes 1, 0, 3, 2).
KALVO_INLINE PairQuad swapHalves (PairQuad q) noexcept { return { q.hi, q.lo }; }
KALVO_INLINE PairQuad swapWithinPairs (PairQuad q) noexcept { return { swapped (q.lo), swapped (q.hi) }; }
// Four pairs as the quad of their first lanes and the quad of their second lanes.
KALVO_INLINE void transpose (Pair p0, Pair p1, Pair p2, Pair p3, PairQuad& firsts, PairQuad& seconds) noexcept
{
    firsts = { firstLanes (p0, p1), firstLanes (p2, p3) };
    seconds = { secondLanes (p0, p1), secondLanes (p2, p3) };
}
namespace Detail
{
// The four lanes converted to T, one by one.
template <class T>
KALVO_INLINE void storeLanesAs (PairQuad q, T* out) noexcept
{
    double v[4];
    q.storeu (v);
    for (int i = 0; i < 4; ++i)
        out[i] = (T) v[i];
}
} // namespace Detail

// Lanes holding whole numbers within the range of int, as ints.
KALVO_INLINE void storeInts (PairQuad q, int* out) noexcept
{
#if KALVO_PAIR_SSE2
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (out), _mm_cvttpd_epi32 (q.lo.v));
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + 2), _mm_cvttpd_epi32 (q.hi.v));
#else
    Detail::storeLanesAs (q, out);
#endif
}

#if KALVO_QUAD_AVX2

// One 256-bit register.
struct WideQuad
{
    __m256d v;

    static constexpr int lanes = 4;
    static KALVO_INLINE WideQuad splat (double x) noexcept { return { _mm256_set1_pd (x) }; }
    static KALVO_INLINE WideQuad loadu (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }
    static KALVO_INLINE WideQuad fromPairs (Pair lo, Pair hi) noexcept { return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (lo.v), hi.v, 1) }; }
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

KALVO_INLINE WideQuad maxOf (WideQuad a, WideQuad b) noexcept { return { _mm256_max_pd (a.v, b.v) }; }
KALVO_INLINE WideQuad minOf (WideQuad a, WideQuad b) noexcept { return { _mm256_min_pd (a.v, b.v) }; }
KALVO_INLINE WideQuad wholePart (WideQuad x) noexcept { return { _mm256_round_pd (x.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
KALVO_INLINE Pair lowPair (WideQuad q) noexcept { return { _mm256_castpd256_pd128 (q.v) }; }
KALVO_INLINE Pair highPair (WideQuad q) noexcept { return { _mm256_extractf128_pd (q.v, 1) }; }
KALVO_INLINE WideQuad swapHalves (WideQuad q) noexcept { return { _mm256_permute2f128_pd (q.v, q.v, 1) }; }
KALVO_INLINE WideQuad swapWithinPairs (WideQuad q) noexcept { return { _mm256_permute_pd (q.v, 5) }; }
KALVO_INLINE void transpose (Pair p0, Pair p1, Pair p2, Pair p3, WideQuad& firsts, WideQuad& seconds) noexcept
{
    const __m256d a = WideQuad::fromPairs (p0, p2).v, b = WideQuad::fromPairs (p1, p3).v;
    firsts = { _mm256_unpacklo_pd (a, b) };
    seconds = { _mm256_unpackhi_pd (a, b) };
}
KALVO_INLINE void storeInts (WideQuad q, int* out) noexcept { _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), _mm256_cvttpd_epi32 (q.v)); }

#endif

// One double with a quad's operations: the last frames of a loop that runs a quad of frames at
// a time, with the scalar forms of the same operations (the same bits lane for lane).
struct Single
{
    double v;

    static constexpr int lanes = 1;
    static KALVO_INLINE Single splat (double x) noexcept { return { x }; }
    static KALVO_INLINE Single loadu (const double* p) noexcept { return { *p }; }
    KALVO_INLINE void storeu (double* p) const noexcept { *p = v; }
};

namespace Detail
{
KALVO_INLINE Single singleMask (bool b) noexcept { return { maskOf (b) }; }
} // namespace Detail

KALVO_INLINE Single operator+ (Single a, Single b) noexcept { return { a.v + b.v }; }
KALVO_INLINE Single operator- (Single a, Single b) noexcept { return { a.v - b.v }; }
KALVO_INLINE Single operator* (Single a, Single b) noexcept { return { a.v * b.v }; }
KALVO_INLINE Single operator/ (Single a, Single b) noexcept { return { a.v / b.v }; }
KALVO_INLINE Single mulAdd (Single a, Single b, Single c) noexcept { return { mulAdd (a.v, b.v, c.v) }; }
KALVO_INLINE Single bitAnd (Single a, Single b) noexcept { return { Detail::fromBits (Detail::bitsOf (a.v) & Detail::bitsOf (b.v)) }; }
KALVO_INLINE Single bitOr (Single a, Single b) noexcept { return { Detail::fromBits (Detail::bitsOf (a.v) | Detail::bitsOf (b.v)) }; }
KALVO_INLINE Single bitAndNot (Single n, Single b) noexcept { return { Detail::fromBits (~Detail::bitsOf (n.v) & Detail::bitsOf (b.v)) }; }
KALVO_INLINE Single lessThan (Single a, Single b) noexcept { return Detail::singleMask (a.v < b.v); }
KALVO_INLINE Single lessEqual (Single a, Single b) noexcept { return Detail::singleMask (a.v <= b.v); }
KALVO_INLINE Single greaterThan (Single a, Single b) noexcept { return Detail::singleMask (a.v > b.v); }
KALVO_INLINE Single equal (Single a, Single b) noexcept { return Detail::singleMask (a.v == b.v); }
KALVO_INLINE Single select (Single m, Single a, Single b) noexcept { return Detail::bitsOf (m.v) != 0 ? a : b; }
KALVO_INLINE bool allLanes (Single m) noexcept { return Detail::bitsOf (m.v) != 0; }
KALVO_INLINE bool anyLane (Single m) noexcept { return Detail::bitsOf (m.v) != 0; }
// All ones where a lane is +0 exactly (not -0).
KALVO_INLINE Single positiveZero (Single x) noexcept { return Detail::singleMask (Detail::bitsOf (x.v) == 0); }
KALVO_INLINE void storeFloats (Single x, float* p) noexcept { *p = (float) x.v; }
KALVO_INLINE Single floorOf (Single x) noexcept { return { std::floor (x.v) }; }

KALVO_INLINE bool anyLane (PairQuad m) noexcept { return anyLane (bitOr (m.lo, m.hi)); }
KALVO_INLINE PairQuad flushInside (PairQuad y, double limit) noexcept { return { flushInside (y.lo, limit), flushInside (y.hi, limit) }; }
// std::floor lane by lane: below 2^51 in magnitude wholePart (which is the floor there), the
// library's for any other lane (a NaN included).
KALVO_INLINE PairQuad floorOf (PairQuad x) noexcept
{
    if (! allLanes (lessThan (bitAndNot (PairQuad::splat (-0.0), x), PairQuad::splat (2251799813685248.0))))
    {
        double v[4];
        x.storeu (v);
        for (double& lane : v)
            lane = std::floor (lane);
        return PairQuad::loadu (v);
    }
    return wholePart (x);
}
KALVO_INLINE PairQuad positiveZero (PairQuad x) noexcept { return { positiveZero (x.lo), positiveZero (x.hi) }; }
KALVO_INLINE void storeFloats (PairQuad x, float* p) noexcept
{
#if KALVO_PAIR_SSE2
    _mm_storeu_ps (p, _mm_movelh_ps (_mm_cvtpd_ps (x.lo.v), _mm_cvtpd_ps (x.hi.v)));
#else
    Detail::storeLanesAs (x, p);
#endif
}

#if KALVO_QUAD_AVX2
KALVO_INLINE bool anyLane (WideQuad m) noexcept { return _mm256_movemask_pd (m.v) != 0; }
KALVO_INLINE WideQuad floorOf (WideQuad x) noexcept { return { _mm256_floor_pd (x.v) }; }
// Pair's flushInside lane by lane.
KALVO_INLINE WideQuad flushInside (WideQuad y, double limit) noexcept
{
    const __m256d magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), y.v);
    const __m256d small =
        _mm256_and_pd (_mm256_cmp_pd (magnitude, _mm256_set1_pd (limit), _CMP_LT_OQ), _mm256_cmp_pd (y.v, _mm256_setzero_pd(), _CMP_NEQ_UQ));
    return { _mm256_andnot_pd (small, y.v) };
}
KALVO_INLINE WideQuad positiveZero (WideQuad x) noexcept
{
    return { _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_castpd_si256 (x.v), _mm256_setzero_si256())) };
}
KALVO_INLINE void storeFloats (WideQuad x, float* p) noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (x.v)); }
#endif

// body (V, i) for i = 0 .. n - 1: a quad of them at a time (V = Quad, lanes i .. i + 3), the
// last few one at a time (V = Single).
template <class Quad, class Body>
KALVO_INLINE void inQuads (int n, Body&& body) noexcept
{
    int i = 0;
    for (; i + Quad::lanes <= n; i += Quad::lanes)
        body (Quad {}, i);
    for (; i < n; ++i)
        body (Single {}, i);
}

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
