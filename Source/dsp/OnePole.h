#pragma once

// First-order low-pass and high-pass sections from the bilinear transform (the reverbs' damping),
// their stereo tick on the two lanes of a pair, and a pair held in registers over a block.
// Thread: audio thread (ticks, setFrequency from parameter callbacks, reset); init from prepare.
// Nothing allocates or locks.

#include "Numeric.h"
#include "Quad.h"
#include "StereoPair.h"

#include <cmath>

namespace Kalvo::ReverbAlgo
{

// A frequency at or above half the sample rate would give b = cos w / (1 + sin w) a magnitude
// above 1 (a pole outside the unit circle, infinite at 3/4 of the rate) and the filter would run
// away for good. Such a frequency, and one within a millionth of it, is pulled just below Nyquist;
// every other frequency keeps its exact coefficients. The bound lies below pi, as the biquads'
// does: half of kTwoPi lies above it, and fs / 2 itself computes to a w between the two at 24,
// 48, 96 and 192 kHz.
inline constexpr double kMaxOnePoleOmega = 3.141592653589793 * (1.0 - 1.0e-6);

KALVO_INLINE double onePoleOmega (double frequency, double sampleRate) noexcept
{
    const double w = kTwoPi * frequency / sampleRate;
    return w < kMaxOnePoleOmega ? w : kTwoPi * 0.5 * 0.999; // also catches a NaN frequency
}

// First-order sections from the bilinear transform, b = cos w / (1 + sin w). No denormal flush.
// The low-pass and the high-pass differ only in their numerator.
template <bool IsHighPass>
class OnePole
{
public:
    explicit OnePole (double hz = 1000.0) : frequency (hz) { computeCoefficients(); }

    // Owner's init: new rate, state zeroed, coefficients computed.
    void init (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        computeCoefficients();
    }

    // Keeps the state, so a damping change does not click.
    void setFrequency (double hz) noexcept
    {
        frequency = hz;
        computeCoefficients();
    }

    void computeCoefficients() noexcept
    {
        const double w = onePoleOmega (frequency, sampleRate);
        const double b = std::cos (w) / (1.0 + std::sin (w));
        if constexpr (IsHighPass)
        {
            b0 = (1.0 + b) * 0.5;
            b1 = -b0;
        }
        else
        {
            b0 = (1.0 - b) * 0.5;
            b1 = b0;
        }
        a1 = -b;
    }

    KALVO_INLINE double tick (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void reset() noexcept { x1 = y1 = 0.0; }

    double sampleRate = 44100.0;
    double frequency;
    double b0 = 0.0, b1 = 0.0, a1 = 0.0;
    double x1 = 0.0, y1 = 0.0;
};

using OnePoleLowPass = OnePole<false>;
using OnePoleHighPass = OnePole<true>;

// One tick of a left and a right one-pole section together, each with its own coefficients and
// state: the operations of tick() in its order, so the same bits.
template <class OnePole>
KALVO_INLINE Simd::Pair tickPair (OnePole& left, OnePole& right, Simd::Pair x) noexcept
{
    using Simd::load;
    const Simd::Pair y = load (&left.b0, &right.b0) * x + load (&left.b1, &right.b1) * load (&left.x1, &right.x1)
                         - load (&left.a1, &right.a1) * load (&left.y1, &right.y1);
    Simd::store (x, &left.x1, &right.x1);
    Simd::store (y, &left.y1, &right.y1);
    return y;
}

// A left and a right one-pole section held in registers over a block: b0 x + b1 x1 - a1 y1, with
// the sum fused where the build has FMA. store() hands the state back.
struct OnePolePair
{
    template <class OnePole>
    KALVO_INLINE OnePolePair (const OnePole& left, const OnePole& right) noexcept
        : b0 (Simd::load (&left.b0, &right.b0)), b1 (Simd::load (&left.b1, &right.b1)),
          minusA1 (Simd::load (&left.a1, &right.a1) * Simd::both (-1.0)), x1 (Simd::load (&left.x1, &right.x1)), y1 (Simd::load (&left.y1, &right.y1))
    {
    }

    KALVO_INLINE Simd::Pair tick (Simd::Pair x) noexcept
    {
        const Simd::Pair y = Simd::mulAdd (minusA1, y1, Simd::mulAdd (b0, x, b1 * x1));
        x1 = x;
        y1 = y;
        return y;
    }

    template <class OnePole>
    KALVO_INLINE void store (OnePole& left, OnePole& right) const noexcept
    {
        Simd::store (x1, &left.x1, &right.x1);
        Simd::store (y1, &left.y1, &right.y1);
    }

    Simd::Pair b0, b1, minusA1, x1, y1;
};

// Two OnePolePairs in the lanes of a quad (lo in lanes 0 and 1, hi in 2 and 3): the same tick,
// lane by lane. store() hands the state back to the two.
template <class Quad>
struct OnePoleQuad
{
    KALVO_INLINE OnePoleQuad (const OnePolePair& lo, const OnePolePair& hi) noexcept
        : b0 (Quad::fromPairs (lo.b0, hi.b0)), b1 (Quad::fromPairs (lo.b1, hi.b1)), minusA1 (Quad::fromPairs (lo.minusA1, hi.minusA1)),
          x1 (Quad::fromPairs (lo.x1, hi.x1)), y1 (Quad::fromPairs (lo.y1, hi.y1))
    {
    }

    KALVO_INLINE Quad tick (Quad x) noexcept
    {
        const Quad y = Simd::mulAdd (minusA1, y1, Simd::mulAdd (b0, x, b1 * x1));
        x1 = x;
        y1 = y;
        return y;
    }

    KALVO_INLINE void store (OnePolePair& lo, OnePolePair& hi) const noexcept
    {
        lo.x1 = Simd::lowPair (x1);
        lo.y1 = Simd::lowPair (y1);
        hi.x1 = Simd::highPair (x1);
        hi.y1 = Simd::highPair (y1);
    }

    Quad b0, b1, minusA1, x1, y1;
};

} // namespace Kalvo::ReverbAlgo
