#pragma once

// Two doubles, the left and the right channel, computed together: every operation is the IEEE
// double operation of the scalar code applied to each lane, in the same order, so a pair gives
// bit for bit what the two channels computed one after the other give. SSE2 on x86-64 (part of
// the baseline there, no other instruction set is needed); two plain doubles elsewhere.
// Only mulAdd may fuse: it is one rounding where the translation unit is built for FMA (the
// wider-vector build of the chain) and a product then a sum elsewhere. Everything else spells
// out every multiplication and sum.
//
// Every function here is forced inline: the chain is compiled twice (baseline and AVX2), and an
// out-of-line copy of a shared inline function from the wider build could be picked by the linker
// for the baseline code, which would then run instructions the processor may not have.

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define KALVO_PAIR_SSE2 1
#else
#define KALVO_PAIR_SSE2 0
#endif

// FMA where the build has it: GCC and Clang say so with __FMA__, MSVC's /arch:AVX2 implies it.
#if defined(__FMA__) || (defined(_MSC_VER) && defined(__AVX2__))
#include <immintrin.h>
#define KALVO_FMA 1
#else
#define KALVO_FMA 0
#endif

#include <cstdint>
#include <cstring>

#if defined(_MSC_VER) && ! defined(__clang__)
#define KALVO_INLINE __forceinline
#define KALVO_UNROLL_8
#define KALVO_LIKELY(condition) (condition)
#else
// The branch the compiler should lay out as the straight path.
#define KALVO_LIKELY(condition) __builtin_expect (! ! (condition), 1)
#define KALVO_INLINE inline __attribute__ ((always_inline))
// The loop that follows, unrolled eight times (a fixed count of lines or stages).
#define KALVO_UNROLL_8 _Pragma ("GCC unroll 8")
#endif

namespace Kalvo::Simd
{

// a x b + c for single values: fused where the build has FMA.
KALVO_INLINE double mulAdd (double a, double b, double c) noexcept
{
#if KALVO_FMA && (defined(__GNUC__) || defined(__clang__))
    return __builtin_fma (a, b, c); // one instruction where the build has FMA
#elif KALVO_FMA
    return _mm_cvtsd_f64 (_mm_fmadd_sd (_mm_set_sd (a), _mm_set_sd (b), _mm_set_sd (c)));
#else
    return a * b + c;
#endif
}

// The bits of a double and back, and a lane mask (all ones or zero).
namespace Detail
{
KALVO_INLINE std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}
KALVO_INLINE double fromBits (std::uint64_t u) noexcept
{
    double x;
    std::memcpy (&x, &u, sizeof x);
    return x;
}
KALVO_INLINE double maskOf (bool b) noexcept { return fromBits (b ? ~std::uint64_t (0) : 0); }
} // namespace Detail

#if KALVO_PAIR_SSE2

struct Pair
{
    __m128d v;

    static constexpr int lanes = 2;
    static KALVO_INLINE Pair splat (double x) noexcept { return { _mm_set1_pd (x) }; }
    static KALVO_INLINE Pair loadu (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    KALVO_INLINE void storeu (double* p) const noexcept { _mm_storeu_pd (p, v); }
};

KALVO_INLINE Pair pair (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
KALVO_INLINE Pair both (double x) noexcept { return { _mm_set1_pd (x) }; }
KALVO_INLINE Pair load (const double* left, const double* right) noexcept { return { _mm_loadh_pd (_mm_load_sd (left), right) }; }
KALVO_INLINE void store (Pair p, double* left, double* right) noexcept
{
    _mm_storel_pd (left, p.v);
    _mm_storeh_pd (right, p.v);
}
KALVO_INLINE double left (Pair p) noexcept { return _mm_cvtsd_f64 (p.v); }
KALVO_INLINE double right (Pair p) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (p.v, p.v)); }

KALVO_INLINE Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
KALVO_INLINE Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
KALVO_INLINE Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
KALVO_INLINE Pair operator/ (Pair a, Pair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

// a x b + c: fused where the build has FMA.
KALVO_INLINE Pair mulAdd (Pair a, Pair b, Pair c) noexcept
{
#if KALVO_FMA
    return { _mm_fmadd_pd (a.v, b.v, c.v) };
#else
    return { _mm_add_pd (_mm_mul_pd (a.v, b.v), c.v) };
#endif
}

// The lanes exchanged: (right, left).
KALVO_INLINE Pair swapped (Pair p) noexcept { return { _mm_shuffle_pd (p.v, p.v, 1) }; }

// (a's first lane, b's first lane) and (a's second lane, b's second lane).
KALVO_INLINE Pair firstLanes (Pair a, Pair b) noexcept { return { _mm_unpacklo_pd (a.v, b.v) }; }
KALVO_INLINE Pair secondLanes (Pair a, Pair b) noexcept { return { _mm_unpackhi_pd (a.v, b.v) }; }

// Bit patterns and lane masks (all ones where a comparison holds).
KALVO_INLINE Pair bitAnd (Pair a, Pair b) noexcept { return { _mm_and_pd (a.v, b.v) }; }
KALVO_INLINE Pair bitOr (Pair a, Pair b) noexcept { return { _mm_or_pd (a.v, b.v) }; }
KALVO_INLINE Pair bitAndNot (Pair notThis, Pair b) noexcept { return { _mm_andnot_pd (notThis.v, b.v) }; }
KALVO_INLINE Pair lessThan (Pair a, Pair b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
KALVO_INLINE Pair lessEqual (Pair a, Pair b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
KALVO_INLINE Pair greaterThan (Pair a, Pair b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
KALVO_INLINE Pair equal (Pair a, Pair b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }
// mask ? a : b, lane by lane.
KALVO_INLINE Pair select (Pair mask, Pair a, Pair b) noexcept { return { _mm_or_pd (_mm_and_pd (mask.v, a.v), _mm_andnot_pd (mask.v, b.v)) }; }
KALVO_INLINE bool allLanes (Pair mask) noexcept { return _mm_movemask_pd (mask.v) == 3; }
KALVO_INLINE bool anyLane (Pair mask) noexcept { return _mm_movemask_pd (mask.v) != 0; }
// All ones where a lane is +0 exactly (not -0): both of its 32-bit halves zero.
KALVO_INLINE Pair positiveZero (Pair x) noexcept
{
    const __m128i halves = _mm_cmpeq_epi32 (_mm_castpd_si128 (x.v), _mm_setzero_si128());
    return { _mm_castsi128_pd (_mm_and_si128 (halves, _mm_shuffle_epi32 (halves, _MM_SHUFFLE (2, 3, 0, 1)))) };
}
// a > b ? a : b and a < b ? a : b, lane by lane (b where the comparison fails, a NaN included).
KALVO_INLINE Pair maxOf (Pair a, Pair b) noexcept { return { _mm_max_pd (a.v, b.v) }; }
KALVO_INLINE Pair minOf (Pair a, Pair b) noexcept { return { _mm_min_pd (a.v, b.v) }; }

// Integer-valued lanes k (|k| < 2^51) from the bits of k + 2^52 + offset, and back: the exponent
// field arithmetic of the power and logarithm.
KALVO_INLINE Pair shiftLeft52 (Pair p) noexcept { return { _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (p.v), 52)) }; }
KALVO_INLINE Pair shiftRight52 (Pair p) noexcept { return { _mm_castsi128_pd (_mm_srli_epi64 (_mm_castpd_si128 (p.v), 52)) }; }

// y with every lane strictly inside (-limit, limit) and not zero set to +0 (a zero of either sign
// and a NaN pass), as the scalar test (y > -limit && y < 0) || (y > 0 && y < limit) does.
KALVO_INLINE Pair flushInside (Pair y, double limit) noexcept
{
    const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), y.v);
    const __m128d small = _mm_and_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (limit)), _mm_cmpneq_pd (y.v, _mm_setzero_pd()));
    return { _mm_andnot_pd (small, y.v) };
}

#else

struct Pair
{
    double l, r;

    static constexpr int lanes = 2;
    static KALVO_INLINE Pair splat (double x) noexcept { return { x, x }; }
    static KALVO_INLINE Pair loadu (const double* p) noexcept { return { p[0], p[1] }; }
    KALVO_INLINE void storeu (double* p) const noexcept
    {
        p[0] = l;
        p[1] = r;
    }
};

KALVO_INLINE Pair pair (double left, double right) noexcept { return { left, right }; }
KALVO_INLINE Pair both (double x) noexcept { return { x, x }; }
KALVO_INLINE Pair load (const double* left, const double* right) noexcept { return { *left, *right }; }
KALVO_INLINE void store (Pair p, double* left, double* right) noexcept
{
    *left = p.l;
    *right = p.r;
}
KALVO_INLINE double left (Pair p) noexcept { return p.l; }
KALVO_INLINE double right (Pair p) noexcept { return p.r; }

KALVO_INLINE Pair operator+ (Pair a, Pair b) noexcept { return { a.l + b.l, a.r + b.r }; }
KALVO_INLINE Pair operator- (Pair a, Pair b) noexcept { return { a.l - b.l, a.r - b.r }; }
KALVO_INLINE Pair operator* (Pair a, Pair b) noexcept { return { a.l * b.l, a.r * b.r }; }
KALVO_INLINE Pair operator/ (Pair a, Pair b) noexcept { return { a.l / b.l, a.r / b.r }; }
KALVO_INLINE Pair mulAdd (Pair a, Pair b, Pair c) noexcept { return { a.l * b.l + c.l, a.r * b.r + c.r }; }
KALVO_INLINE Pair swapped (Pair p) noexcept { return { p.r, p.l }; }
KALVO_INLINE Pair firstLanes (Pair a, Pair b) noexcept { return { a.l, b.l }; }
KALVO_INLINE Pair secondLanes (Pair a, Pair b) noexcept { return { a.r, b.r }; }

KALVO_INLINE Pair bitAnd (Pair a, Pair b) noexcept
{
    using namespace Detail;
    return { fromBits (bitsOf (a.l) & bitsOf (b.l)), fromBits (bitsOf (a.r) & bitsOf (b.r)) };
}
KALVO_INLINE Pair bitOr (Pair a, Pair b) noexcept
{
    using namespace Detail;
    return { fromBits (bitsOf (a.l) | bitsOf (b.l)), fromBits (bitsOf (a.r) | bitsOf (b.r)) };
}
KALVO_INLINE Pair bitAndNot (Pair notThis, Pair b) noexcept
{
    using namespace Detail;
    return { fromBits (~bitsOf (notThis.l) & bitsOf (b.l)), fromBits (~bitsOf (notThis.r) & bitsOf (b.r)) };
}
KALVO_INLINE Pair lessThan (Pair a, Pair b) noexcept { return { Detail::maskOf (a.l < b.l), Detail::maskOf (a.r < b.r) }; }
KALVO_INLINE Pair lessEqual (Pair a, Pair b) noexcept { return { Detail::maskOf (a.l <= b.l), Detail::maskOf (a.r <= b.r) }; }
KALVO_INLINE Pair greaterThan (Pair a, Pair b) noexcept { return { Detail::maskOf (a.l > b.l), Detail::maskOf (a.r > b.r) }; }
KALVO_INLINE Pair equal (Pair a, Pair b) noexcept { return { Detail::maskOf (a.l == b.l), Detail::maskOf (a.r == b.r) }; }
KALVO_INLINE Pair select (Pair mask, Pair a, Pair b) noexcept { return bitOr (bitAnd (mask, a), bitAndNot (mask, b)); }
KALVO_INLINE bool allLanes (Pair mask) noexcept { return Detail::bitsOf (mask.l) != 0 && Detail::bitsOf (mask.r) != 0; }
KALVO_INLINE bool anyLane (Pair mask) noexcept { return Detail::bitsOf (mask.l) != 0 || Detail::bitsOf (mask.r) != 0; }
KALVO_INLINE Pair positiveZero (Pair x) noexcept
{
    return { Detail::maskOf (Detail::bitsOf (x.l) == 0), Detail::maskOf (Detail::bitsOf (x.r) == 0) };
}
KALVO_INLINE Pair maxOf (Pair a, Pair b) noexcept { return { a.l > b.l ? a.l : b.l, a.r > b.r ? a.r : b.r }; }
KALVO_INLINE Pair minOf (Pair a, Pair b) noexcept { return { a.l < b.l ? a.l : b.l, a.r < b.r ? a.r : b.r }; }
KALVO_INLINE Pair shiftLeft52 (Pair p) noexcept
{
    using namespace Detail;
    return { fromBits (bitsOf (p.l) << 52), fromBits (bitsOf (p.r) << 52) };
}
KALVO_INLINE Pair shiftRight52 (Pair p) noexcept
{
    using namespace Detail;
    return { fromBits (bitsOf (p.l) >> 52), fromBits (bitsOf (p.r) >> 52) };
}

KALVO_INLINE Pair flushInside (Pair y, double limit) noexcept
{
    auto flush = [limit] (double x) { return (x > -limit && x < 0.0) || (x > 0.0 && x < limit) ? 0.0 : x; };
    return { flush (y.l), flush (y.r) };
}

#endif

} // namespace Kalvo::Simd
