#pragma once

// Two doubles, the left and the right channel, computed together: every operation is the IEEE
// double operation of the scalar code applied to each lane, in the same order, so a pair gives
// bit for bit what the two channels computed one after the other give. SSE2 on x86-64 (part of
// the baseline there, no other instruction set is needed); two plain doubles elsewhere.
// No fused multiply-add is ever formed: the pair code spells out every multiplication and sum.

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define KALVO_PAIR_SSE2 1
#else
#define KALVO_PAIR_SSE2 0
#endif

#include <cstdint>
#include <cstring>

namespace Kalvo::Simd
{

#if KALVO_PAIR_SSE2

struct Pair
{
    __m128d v;
};

inline Pair pair (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
inline Pair both (double x) noexcept { return { _mm_set1_pd (x) }; }
inline Pair load (const double* left, const double* right) noexcept { return { _mm_loadh_pd (_mm_load_sd (left), right) }; }
inline void store (Pair p, double* left, double* right) noexcept
{
    _mm_storel_pd (left, p.v);
    _mm_storeh_pd (right, p.v);
}
inline double left (Pair p) noexcept { return _mm_cvtsd_f64 (p.v); }
inline double right (Pair p) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (p.v, p.v)); }

inline Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
inline Pair operator/ (Pair a, Pair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

// The lanes exchanged: (right, left).
inline Pair swapped (Pair p) noexcept { return { _mm_shuffle_pd (p.v, p.v, 1) }; }

// y with every lane strictly inside (-limit, limit) and not zero set to +0 (a zero of either sign
// and a NaN pass), as the scalar test (y > -limit && y < 0) || (y > 0 && y < limit) does.
inline Pair flushInside (Pair y, double limit) noexcept
{
    const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), y.v);
    const __m128d small = _mm_and_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (limit)), _mm_cmpneq_pd (y.v, _mm_setzero_pd()));
    return { _mm_andnot_pd (small, y.v) };
}

#else

struct Pair
{
    double l, r;
};

inline Pair pair (double left, double right) noexcept { return { left, right }; }
inline Pair both (double x) noexcept { return { x, x }; }
inline Pair load (const double* left, const double* right) noexcept { return { *left, *right }; }
inline void store (Pair p, double* left, double* right) noexcept
{
    *left = p.l;
    *right = p.r;
}
inline double left (Pair p) noexcept { return p.l; }
inline double right (Pair p) noexcept { return p.r; }

inline Pair operator+ (Pair a, Pair b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { a.l * b.l, a.r * b.r }; }
inline Pair operator/ (Pair a, Pair b) noexcept { return { a.l / b.l, a.r / b.r }; }
inline Pair swapped (Pair p) noexcept { return { p.r, p.l }; }

inline Pair flushInside (Pair y, double limit) noexcept
{
    auto flush = [limit] (double x) { return (x > -limit && x < 0.0) || (x > 0.0 && x < limit) ? 0.0 : x; };
    return { flush (y.l), flush (y.r) };
}

#endif

} // namespace Kalvo::Simd
