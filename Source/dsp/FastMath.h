#pragma once

// Powers, logarithms, tanh and sine for two or four lanes at once (Simd::Pair and the quads of
// Quad.h) and for single values, accurate to a few units in the last place: a relative error near
// 1e-16, far inside what the chain's outputs, meters and recirculating gains can tell.
//
//   exp2: 2^x = 2^k x p(f), k the nearest integer, |f| <= 1/2, p the Taylor series to degree 13
//   log2: x = 2^e m with m in [sqrt 1/2, sqrt 2), log2 m = s Q(s^2), s = (m - 1) / (m + 1)
//   tanh: |x| < 0.625 a rational form (x + x z P(z) / Q(z), z = x^2); above, 1 - 2 / (e^2|x| + 1)
//   sin: x - k pi/2 in two parts, then the sine or cosine polynomial of the quadrant
// and, for the meters only (a reading, never a gain), a shorter logarithm within 3e-7 dB.
//
// Inputs outside the fast range (NaN, infinities, results that would be subnormal or overflow,
// zero and negative logarithms, huge sine arguments) take the C library function lane by lane, so
// every special value behaves as the library's. Fused multiply-adds are used where the build has
// them (mulAdd), so the last bit may differ between the baseline and the wider build.
// Thread: any. No state, no allocation. Everything is forced inline (see StereoPair.h).

#include "Numeric.h"
#include "Quad.h"

#include <cmath>
#include <cstddef>

namespace Kalvo::FastMath
{
using Simd::bitAnd;
using Simd::bitAndNot;
using Simd::bitOr;
using Simd::mulAdd;
using Simd::select;

// Constants of the formulas the chain writes as powers of 10, 25 and 0.001 and as 20 log10.
inline constexpr double kLog2Of10 = 3.321928094887362;
inline constexpr double kLog2Of25 = 4.643856189774724;
inline constexpr double kLog2OfThousandth = -9.965784284662087; // log2 0.001
inline constexpr double kDbPerOctave = 6.020599913279624;       // 20 log10 2
inline constexpr double kLog2OfE = 1.4426950408889634;

namespace Detail
{
// x + this - this rounds x to the nearest integer for |x| < 2^51.
inline constexpr double kRoundingMagic = 6755399441055744.0; // 1.5 x 2^52
// k + this has k + 1023 in its low mantissa bits: shifted into the exponent field it is 2^k.
inline constexpr double kExponentMagic = 4503599627371519.0; // 2^52 + 1023
inline constexpr double kTwoTo52 = 4503599627370496.0;

template <class V>
KALVO_INLINE V roundNearest (V x) noexcept
{
    const V magic = V::splat (kRoundingMagic);
    return (x + magic) - magic;
}

template <class V>
KALVO_INLINE V signMask() noexcept
{
    return V::splat (-0.0);
}

// The C library's function on every lane: the special values and the ranges the polynomials
// leave out.
template <class V>
KALVO_INLINE V eachLane (V x, double (*f) (double)) noexcept
{
    double t[V::lanes];
    x.storeu (t);
    for (int i = 0; i < V::lanes; ++i)
        t[i] = f (t[i]);
    return V::loadu (t);
}

// The polynomial with coefficients c (highest power first) at x, by Horner's rule.
template <class V, size_t N>
KALVO_INLINE V horner (V x, const double (&c)[N]) noexcept
{
    V p = V::splat (c[0]);
    for (size_t i = 1; i < N; ++i)
        p = mulAdd (p, x, V::splat (c[i]));
    return p;
}

// ln2^n / n!, n = 13 .. 0: 2^f for |f| <= 1/2.
inline constexpr double kExp2Series[] = { 1.3691488853904128e-12, 2.5678435993488206e-11,
                                          4.4455382718708116e-10, 7.054911620801123e-09,
                                          1.01780860092397e-07,   1.321548679014431e-06,
                                          1.5252733804059841e-05, 0.0001540353039338161,
                                          0.0013333558146428443,  0.009618129107628477,
                                          0.05550410866482158,    0.24022650695910072,
                                          0.6931471805599453,     1.0 };

// A positive normal x as 2^e m with m in [sqrt 1/2, sqrt 2).
template <class V>
KALVO_INLINE void split (V x, V& e, V& m) noexcept
{
    // Exponent field as a double (2^52 + field - 2^52), then the bias off.
    e = bitOr (Simd::shiftRight52 (x), V::splat (kTwoTo52)) - V::splat (kTwoTo52 + 1023.0);
    // Mantissa in [1, 2), then in [sqrt 1/2, sqrt 2).
    m = bitOr (bitAndNot (V::splat (-2.0), x), V::splat (1.0)); // -2.0 has every exponent bit and the sign
    const V big = Simd::greaterThan (m, V::splat (1.4142135623730951));
    m = select (big, m * V::splat (0.5), m);
    e = select (big, e + V::splat (1.0), e);
}

inline double libExp2 (double x) { return std::exp2 (x); }
inline double libLog2 (double x) { return std::log2 (x); }
inline double libTanh (double x) { return std::tanh (x); }
inline double libSin (double x) { return std::sin (x); }
} // namespace Detail

// 2^x.
template <class V>
KALVO_INLINE V exp2 (V x) noexcept
{
    // From -1021 on, 2^k and the product stay normal; above 1023 the result overflows.
    if (! Simd::allLanes (bitAnd (Simd::lessEqual (V::splat (-1021.0), x), Simd::lessEqual (x, V::splat (1023.0)))))
        return Detail::eachLane (x, Detail::libExp2);

    const V k = Detail::roundNearest (x);
    const V f = x - k; // exact, |f| <= 1/2

    const V p = Detail::horner (f, Detail::kExp2Series);

    const V twoToK = Simd::shiftLeft52 (k + V::splat (Detail::kExponentMagic));
    return p * twoToK;
}

// log2 x.
template <class V>
KALVO_INLINE V log2 (V x) noexcept
{
    // Positive normal numbers only; zero, negatives, subnormals, infinities and NaN go to the library.
    if (! Simd::allLanes (bitAnd (Simd::lessEqual (V::splat (kSmallestNormal), x), Simd::lessEqual (x, V::splat (1.7976931348623157e308)))))
        return Detail::eachLane (x, Detail::libLog2);

    V e, m;
    Detail::split (x, e, m);
    const V s = (m - V::splat (1.0)) / (m + V::splat (1.0));
    const V z = s * s;
    // 2 / ((2n + 1) ln 2), n = 11 .. 0
    static constexpr double series[] = { 0.12545174268599682, 0.1373995277037108,  0.15186263588304877, 0.16972882833987804,
                                         0.19235933878519512, 0.22195308321368667, 0.2623081892525388,  0.3205988979753252,
                                         0.4121985831111324,  0.5770780163555853,  0.9617966939259756,  2.8853900817779268 };
    const V q = Detail::horner (z, series);
    return mulAdd (s, q, e);
}

// tanh x.
template <class V>
KALVO_INLINE V tanh (V x) noexcept
{
    if (! Simd::allLanes (Simd::equal (x, x))) // a NaN lane
        return Detail::eachLane (x, Detail::libTanh);

    const V sign = bitAnd (x, Detail::signMask<V>());
    const V a = bitAndNot (Detail::signMask<V>(), x);

    // Below 0.625: x + x z P(z) / Q(z).
    const V z = x * x;
    static constexpr double numerator[] = { -9.64399179425052238628e-1, -9.92877231001918586564e1, -1.61468768441708447952e3 };
    static constexpr double denominator[] = { 1.0, 1.12811678491632931402e2, 2.23548839060100448583e3, 4.84406305325125486048e3 };
    const V p = Detail::horner (z, numerator), q = Detail::horner (z, denominator);
    const V near0 = mulAdd (x * z, p / q, x);

    // From 0.625: 1 - 2 / (e^2|x| + 1), which is exactly 1 from |x| = 22 on.
    const V clamped = select (Simd::lessThan (a, V::splat (22.0)), a, V::splat (22.0));
    const V e2x = exp2 (clamped * V::splat (2.0 * kLog2OfE));
    const V far = bitOr (V::splat (1.0) - V::splat (2.0) / (e2x + V::splat (1.0)), sign);

    return select (Simd::lessThan (a, V::splat (0.625)), near0, far);
}

// sin x.
template <class V>
KALVO_INLINE V sin (V x) noexcept
{
    // k pi/2 with k below 2^20 is exact in the first part of pi/2 (33 bits).
    if (! Simd::allLanes (Simd::lessEqual (bitAndNot (Detail::signMask<V>(), x), V::splat (1.0e5))))
        return Detail::eachLane (x, Detail::libSin);

    const V k = Detail::roundNearest (x * V::splat (0.6366197723675814));
    const V r = (x - k * V::splat (1.57079632673412561417e+00)) - k * V::splat (6.07710050650619224932e-11);
    const V quadrant = k - V::splat (4.0) * Detail::roundNearest (k * V::splat (0.25) - V::splat (0.375)); // 0..3

    const V z = r * r;
    static constexpr double sineSeries[] = { 1.58969099521155010221e-10,  -2.50507602534068634195e-08, 2.75573137070700676789e-06,
                                             -1.98412698298579493134e-04, 8.33333333332248946124e-03,  -1.66666666666666324348e-01 };
    static constexpr double cosineSeries[] = { -1.13596475577881948265e-11, 2.08757232129817482790e-09,  -2.75573143513906633035e-07,
                                               2.48015872894767294178e-05,  -1.38888888888741095749e-03, 4.16666666666666019037e-02 };
    const V sine = mulAdd (r * z, Detail::horner (z, sineSeries), r);
    const V c = Detail::horner (z, cosineSeries);
    // 1 - z/2 + z^2 c, with the rounding of 1 - z/2 carried along.
    const V hz = V::splat (0.5) * z;
    const V w = V::splat (1.0) - hz;
    const V cosine = w + (((V::splat (1.0) - w) - hz) + z * z * c);

    const V odd = bitOr (Simd::equal (quadrant, V::splat (1.0)), Simd::equal (quadrant, V::splat (3.0)));
    const V result = select (odd, cosine, sine);
    return select (Simd::lessThan (V::splat (1.5), quadrant), V::splat (0.0) - result, result);
}

// 20 log10 x for a meter's reading, within 3e-7 dB: the shorter series of log2. For positive
// normal numbers only (the meters pass their floor's magnitude or more).
template <class V>
KALVO_INLINE V meterDecibels (V x) noexcept
{
    V e, m;
    Detail::split (x, e, m);
    const V s = (m - V::splat (1.0)) / (m + V::splat (1.0));
    const V z = s * s;
    static constexpr double series[] = { 0.4121985831111324, 0.5770780163555853, 0.9617966939259756, 2.8853900817779268 };
    return mulAdd (s, Detail::horner (z, series), e) * V::splat (kDbPerOctave);
}

// 10^x, 25^x, 0.001^x and 20 log10 x, the forms the chain uses.
template <class V>
KALVO_INLINE V exp10 (V x) noexcept
{
    return exp2 (x * V::splat (kLog2Of10));
}

template <class V>
KALVO_INLINE V decibels (V magnitude) noexcept
{
    return log2 (magnitude) * V::splat (kDbPerOctave);
}

// Single values: one lane of a pair.
KALVO_INLINE double exp2 (double x) noexcept { return Simd::left (exp2 (Simd::both (x))); }
KALVO_INLINE double exp10 (double x) noexcept { return Simd::left (exp10 (Simd::both (x))); }
KALVO_INLINE double log2 (double x) noexcept { return Simd::left (log2 (Simd::both (x))); }
KALVO_INLINE double decibels (double x) noexcept { return Simd::left (decibels (Simd::both (x))); }
KALVO_INLINE double tanh (double x) noexcept { return Simd::left (tanh (Simd::both (x))); }
KALVO_INLINE double sin (double x) noexcept { return Simd::left (sin (Simd::both (x))); }

// b^x for a base given by its log2 (kLog2Of25, kLog2OfThousandth).
KALVO_INLINE double powOfBase (double log2Base, double x) noexcept { return exp2 (x * log2Base); }

} // namespace Kalvo::FastMath
