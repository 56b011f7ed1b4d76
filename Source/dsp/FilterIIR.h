#pragma once

// Second-order RBJ ("Audio EQ Cookbook") sections: the coefficient function, the Direct Form I
// tick, a stereo section and a cascade of four stereo sections (12/24/36/48 dB per octave) that
// crossfades between depths.
//
// Used by the filter section, the delays' feedback damping, the ducker's key filter and the spring
// reverb's input filters. calcCoeffs calls transcendental functions and runs only when a setting
// or the sample rate changes; the ticks are allocation-free.
// Thread: audio thread (ticks, setters from parameter callbacks); init from prepare.

#include "Numeric.h"
#include "Quad.h"
#include "Smoothing.h"
#include "StereoPair.h"

#include <cmath>
#include <cstddef>

namespace Kalvo::FilterIIR
{

// The filter types of calcCoeffs. Any other value, negative ones too, is a band-pass whose peak
// gain is Qe.
namespace FilterType
{
inline constexpr int peaking = 0;
inline constexpr int lowShelf = 1;
inline constexpr int highShelf = 2;
inline constexpr int lowPass = 3;
inline constexpr int highPass = 4;
inline constexpr int bandPass = 5;
} // namespace FilterType

// Single-precision ln 2 / 2 widened to double: q acts as the reciprocal of a bandwidth in octaves.
inline constexpr double kHalfLn2 = 0.3465735912322998;

class BiquadRBJ
{
public:
    struct Coeffs
    {
        double a0 = 1.0; // not normalised; kept, unused by the tick
        double a1 = 0.0;
        double a2 = 0.0;
        double b0 = 1.0;
        double b1 = 0.0;
        double b2 = 0.0;
    };

    // At or above half the sample rate sin(w0) is 0 or negative, alpha turns negative and the
    // poles leave the unit circle: the output runs away to infinity and NaN for good. Just below
    // it cos(w0) rounds to -1 and puts a pole on the circle. So w0 is held to at most
    // pi x (1 - 1e-6), where cos(w0) still lies some ten thousand rounding steps above -1; every
    // frequency below that keeps its exact coefficients. (Half of kTwoPi will not do as the bound: it lies above
    // pi, and fs / 2 itself computes to a w0 just below it at 24, 48, 96 and 192 kHz.)
    static constexpr double kMaxOmega = 3.141592653589793 * (1.0 - 1.0e-6);

    static double limitedOmega (double frequency, double sampleRate) noexcept
    {
        const double w0 = frequency * kTwoPi / sampleRate;
        return w0 < kMaxOmega ? w0 : kMaxOmega; // also catches a NaN frequency
    }

    static Coeffs calcCoeffs (int type, double frequency, double q, double gainDb, double sampleRate) noexcept
    {
        const double w0 = limitedOmega (frequency, sampleRate);
        const double sinW0 = std::sin (w0);
        const double c = std::cos (w0);

        double A = 1.0;
        double alpha = 0.0;
        double Qe = 0.0;

        if (type == FilterType::lowShelf || type == FilterType::highShelf)
        {
            const double qs = (q - 0.2) / 11.8 * 1.2 + 0.3;
            Qe = 1.0 / (2.0 * std::sinh (kHalfLn2 / qs));
            A = std::pow (10.0, gainDb / 40.0);
            const double S = 1.0 / ((1.0 / (Qe * Qe) - 2.0) / (A + 1.0 / A) + 1.0);
            alpha = sinW0 * 0.5 * std::sqrt ((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0);
        }
        else
        {
            Qe = 1.0 / (2.0 * std::sinh (kHalfLn2 / q));
            alpha = sinW0 / (2.0 * Qe);
            if (type == FilterType::peaking)
                A = std::pow (10.0, gainDb / 40.0);
        }

        double b0, b1, b2, a0, a1, a2;
        const double sqrtA2alpha = 2.0 * std::sqrt (A) * alpha;

        switch (type)
        {
            case FilterType::peaking:
                b0 = 1.0 + alpha * A;
                b1 = -2.0 * c;
                b2 = 1.0 - alpha * A;
                a0 = 1.0 + alpha / A;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha / A;
                break;
            case FilterType::lowShelf:
                b0 = A * ((A + 1.0) - (A - 1.0) * c + sqrtA2alpha);
                b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
                b2 = A * ((A + 1.0) - (A - 1.0) * c - sqrtA2alpha);
                a0 = (A + 1.0) + (A - 1.0) * c + sqrtA2alpha;
                a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
                a2 = (A + 1.0) + (A - 1.0) * c - sqrtA2alpha;
                break;
            case FilterType::highShelf:
                b0 = A * ((A + 1.0) + (A - 1.0) * c + sqrtA2alpha);
                b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
                b2 = A * ((A + 1.0) + (A - 1.0) * c - sqrtA2alpha);
                a0 = (A + 1.0) - (A - 1.0) * c + sqrtA2alpha;
                a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
                a2 = (A + 1.0) - (A - 1.0) * c - sqrtA2alpha;
                break;
            case FilterType::lowPass:
                b0 = (1.0 - c) / 2.0;
                b1 = 1.0 - c;
                b2 = (1.0 - c) / 2.0;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
            case FilterType::highPass:
                b0 = (1.0 + c) / 2.0;
                b1 = -(1.0 + c);
                b2 = (1.0 + c) / 2.0;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
            case FilterType::bandPass:
                b0 = alpha;
                b1 = 0.0;
                b2 = -alpha;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
            default:
                b0 = Qe * alpha;
                b1 = 0.0;
                b2 = -Qe * alpha;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
        }

        Coeffs r;
        r.a0 = a0;
        r.a1 = a1 / a0;
        r.a2 = a2 / a0;
        r.b0 = b0 / a0;
        r.b1 = b1 / a0;
        r.b2 = b2 / a0;
        return r;
    }

    // Direct Form I tick.
    KALVO_INLINE double process (double x) noexcept
    {
        double y = coeffs.b0 * x + coeffs.b1 * x1 + coeffs.b2 * x2 - coeffs.a1 * y1 - coeffs.a2 * y2;
        if ((y > -kDenormalLimit && y < 0.0) || (y > 0.0 && y < kDenormalLimit))
            y = 0.0;
        shift (x, y);
        return y;
    }

    // The ducker's key filter flushes everything below the smallest normal double instead.
    KALVO_INLINE double processFlushBelowNormal (double x) noexcept
    {
        double y = coeffs.b0 * x + coeffs.b1 * x1 + coeffs.b2 * x2 - coeffs.a1 * y1 - coeffs.a2 * y2;
        if (std::abs (y) < kSmallestNormal)
            y = 0.0;
        shift (x, y);
        return y;
    }

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    Coeffs coeffs;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

private:
    KALVO_INLINE void shift (double x, double y) noexcept
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
};

// The five settings a section is computed from.
struct BiquadRBJSettings
{
    double sampleRate = 44100.0;
    double frequency = 1000.0;
    double q = 0.5;
    double gainDb = 0.0;
    int type = FilterType::lowPass;

    BiquadRBJ::Coeffs compute() const noexcept { return BiquadRBJ::calcCoeffs (type, frequency, q, gainDb, sampleRate); }
};

class BiquadRBJStereo
{
public:
    BiquadRBJStereo() { recompute(); }

    BiquadRBJStereo (int filterType, double hz, double quality = 0.5, double gain = 0.0)
    {
        settings.type = filterType;
        settings.frequency = hz;
        settings.q = quality;
        settings.gainDb = gain;
        recompute();
    }

    void init (double newSampleRate) noexcept
    {
        settings.sampleRate = newSampleRate;
        left.reset();
        right.reset();
        recompute();
    }

    void setFrequency (double hz) noexcept
    {
        settings.frequency = hz;
        recompute();
    }

    void setQ (double newQ) noexcept
    {
        settings.q = newQ;
        recompute();
    }

    void setType (int newType) noexcept
    {
        settings.type = newType;
        recompute();
    }

    void recompute() noexcept
    {
        left.coeffs = settings.compute();
        right.coeffs = left.coeffs;
    }

    void reset() noexcept
    {
        left.reset();
        right.reset();
    }

    double processLeft (double x) noexcept { return left.process (x); }
    double processRight (double x) noexcept { return right.process (x); }

    // Both channels at once, each with its own coefficients and state: the same operations in
    // the same order as processLeft and processRight, so the same bits.
    KALVO_INLINE Simd::Pair processPair (Simd::Pair x) noexcept
    {
        using Simd::load;
        const Simd::Pair x1 = load (&left.x1, &right.x1), x2 = load (&left.x2, &right.x2);
        const Simd::Pair y1 = load (&left.y1, &right.y1), y2 = load (&left.y2, &right.y2);
        Simd::Pair y = load (&left.coeffs.b0, &right.coeffs.b0) * x + load (&left.coeffs.b1, &right.coeffs.b1) * x1
                       + load (&left.coeffs.b2, &right.coeffs.b2) * x2 - load (&left.coeffs.a1, &right.coeffs.a1) * y1
                       - load (&left.coeffs.a2, &right.coeffs.a2) * y2;
        y = Simd::flushInside (y, kDenormalLimit);
        Simd::store (x1, &left.x2, &right.x2);
        Simd::store (x, &left.x1, &right.x1);
        Simd::store (y1, &left.y2, &right.y2);
        Simd::store (y, &left.y1, &right.y1);
        return y;
    }

    BiquadRBJ left;
    BiquadRBJ right;
    BiquadRBJSettings settings;
};

// A stereo section's coefficients and state held in registers over a block: the operations of
// BiquadRBJStereo::processPair in its order (the same bits on the baseline build; the wider build
// fuses its multiply-adds). store() hands the state back.
struct SectionRun
{
    KALVO_INLINE explicit SectionRun (const BiquadRBJStereo& s) noexcept
        : b0 (load (&s.left.coeffs.b0, &s.right.coeffs.b0)), b1 (load (&s.left.coeffs.b1, &s.right.coeffs.b1)),
          b2 (load (&s.left.coeffs.b2, &s.right.coeffs.b2)), a1 (load (&s.left.coeffs.a1, &s.right.coeffs.a1)),
          a2 (load (&s.left.coeffs.a2, &s.right.coeffs.a2)), x1 (load (&s.left.x1, &s.right.x1)), x2 (load (&s.left.x2, &s.right.x2)),
          y1 (load (&s.left.y1, &s.right.y1)), y2 (load (&s.left.y2, &s.right.y2)), minusA1 (a1 * Simd::both (-1.0)), minusA2 (a2 * Simd::both (-1.0))
    {
    }

    KALVO_INLINE Simd::Pair tick (Simd::Pair x) noexcept { return tickOf (*this, x); }

    // b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed in that order, for a run of pairs or of quads.
    template <class Run, class V>
    static KALVO_INLINE V tickOf (Run& s, V x) noexcept
    {
#if KALVO_FMA
        using Simd::mulAdd;
        V y = mulAdd (s.minusA2, s.y2, mulAdd (s.minusA1, s.y1, mulAdd (s.b2, s.x2, mulAdd (s.b1, s.x1, s.b0 * x))));
#else
        V y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
#endif
        y = Simd::flushInside (y, kDenormalLimit);
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    KALVO_INLINE void store (BiquadRBJStereo& s) const noexcept
    {
        Simd::store (x1, &s.left.x1, &s.right.x1);
        Simd::store (x2, &s.left.x2, &s.right.x2);
        Simd::store (y1, &s.left.y1, &s.right.y1);
        Simd::store (y2, &s.left.y2, &s.right.y2);
    }

    static KALVO_INLINE Simd::Pair load (const double* l, const double* r) noexcept { return Simd::load (l, r); }

    Simd::Pair b0, b1, b2, a1, a2, x1, x2, y1, y2, minusA1, minusA2;
};

// Two SectionRuns in the lanes of a quad (a in lanes 0 and 1, b in 2 and 3): SectionRun::tick
// lane by lane. split() hands the state back to the two.
template <class Quad>
struct SectionQuad
{
    KALVO_INLINE SectionQuad (const SectionRun& a, const SectionRun& b) noexcept
        : b0 (Quad::fromPairs (a.b0, b.b0)), b1 (Quad::fromPairs (a.b1, b.b1)), b2 (Quad::fromPairs (a.b2, b.b2)), a1 (Quad::fromPairs (a.a1, b.a1)),
          a2 (Quad::fromPairs (a.a2, b.a2)), x1 (Quad::fromPairs (a.x1, b.x1)), x2 (Quad::fromPairs (a.x2, b.x2)), y1 (Quad::fromPairs (a.y1, b.y1)),
          y2 (Quad::fromPairs (a.y2, b.y2)), minusA1 (Quad::fromPairs (a.minusA1, b.minusA1)), minusA2 (Quad::fromPairs (a.minusA2, b.minusA2))
    {
    }

    KALVO_INLINE Quad tick (Quad x) noexcept { return SectionRun::tickOf (*this, x); }

    KALVO_INLINE void split (SectionRun& a, SectionRun& b) const noexcept
    {
        a.x1 = Simd::lowPair (x1), a.x2 = Simd::lowPair (x2), a.y1 = Simd::lowPair (y1), a.y2 = Simd::lowPair (y2);
        b.x1 = Simd::highPair (x1), b.x2 = Simd::highPair (x2), b.y1 = Simd::highPair (y1), b.y2 = Simd::highPair (y2);
    }

    Quad b0, b1, b2, a1, a2, x1, x2, y1, y2, minusA1, minusA2;
};

// n stereo samples through section a and then section b, the two in the lanes of one quad with b
// two samples behind a, so that no tick waits for the one before it: a's outputs into (aL, aR)
// unless aL is null, b's into (bL, bR), which may be the input itself. Each section ticks on the
// same values in the same order as one after the other, so the bits are the same.
template <class Path>
KALVO_INLINE void tickInSeries (SectionRun& a, SectionRun& b, const double* inL, const double* inR, double* aL, double* aR, double* bL, double* bR,
                                int n) noexcept
{
    using Quad = typename Path::Quad;
    using Simd::Pair;
    if (n < 3)
    {
        for (int t = 0; t < n; ++t)
        {
            const Pair ya = a.tick (Simd::pair (inL[t], inR[t]));
            if (aL != nullptr)
                Simd::store (ya, aL + t, aR + t);
            Simd::store (b.tick (ya), bL + t, bR + t);
        }
        return;
    }
    Pair older = a.tick (Simd::pair (inL[0], inR[0]));
    Pair newer = a.tick (Simd::pair (inL[1], inR[1]));
    if (aL != nullptr)
    {
        Simd::store (older, aL, aR);
        Simd::store (newer, aL + 1, aR + 1);
    }
    SectionQuad<Quad> q (a, b);
    for (int t = 2; t < n; ++t)
    {
        const Quad y = q.tick (Quad::fromPairs (Simd::pair (inL[t], inR[t]), older));
        const Pair ya = Simd::lowPair (y);
        if (aL != nullptr)
            Simd::store (ya, aL + t, aR + t);
        Simd::store (Simd::highPair (y), bL + t - 2, bR + t - 2);
        older = newer;
        newer = ya;
    }
    q.split (a, b);
    Simd::store (b.tick (older), bL + n - 2, bR + n - 2);
    Simd::store (b.tick (newer), bL + n - 1, bR + n - 1);
}

class FilterCascadedRBJStereo
{
public:
    static constexpr int numStages = 4;

    FilterCascadedRBJStereo()
    {
        for (auto& g : stageGains)
        {
            g.timeMs = 20.0;
            g.current = 0.0;
        }
    }

    // Gives all four stages one filter type (the effect makes one cascade high-pass, one low-pass).
    void setType (int type) noexcept
    {
        for (auto& s : stages)
            s.setType (type);
    }

    void init (double sampleRate) noexcept
    {
        for (auto& s : stages)
            s.init (sampleRate);
        for (auto& g : stageGains)
            g.init (sampleRate);
    }

    void setFrequency (double hz) noexcept
    {
        for (auto& s : stages)
            s.setFrequency (hz);
    }

    void setQ (double q) noexcept
    {
        for (auto& s : stages)
            s.setQ (q);
    }

    void process (double& left, double& right) noexcept
    {
        const Simd::Pair out = process (Simd::pair (left, right));
        left = Simd::left (out);
        right = Simd::right (out);
    }

    // Both channels through the four stages together (each channel's chain of stages is its own).
    Simd::Pair process (Simd::Pair x) noexcept
    {
        Simd::Pair o[numStages];
        for (int i = 0; i < numStages; ++i)
        {
            x = stages[i].processPair (x);
            o[i] = x;
        }

        double g[numStages];
        for (int i = 0; i < numStages; ++i)
            g[i] = stageGains[i].step (i == order ? 1.0 : 0.0);

        using Simd::both;
        return both (g[0]) * o[0] + both (g[1]) * o[1] + both (g[2]) * o[2] + both (g[3]) * o[3];
    }

    // Two cascades in series over a block (the filter section's high-pass then low-pass):
    // (left, right) in, the second cascade's output out. The stages whose gains rest at exactly
    // 0 while neither 12 nor 24 dB is selected (orders 0 and 1) do not run: their outputs are
    // weighted by zero. They resume from the state they had if a deeper order is ever selected.
    template <class Path>
    static void processSeries (FilterCascadedRBJStereo& first, FilterCascadedRBJStereo& second, const double* inL, const double* inR, double* outL,
                               double* outR, int n) noexcept
    {
        constexpr int maxBlock = 64;
        double g1[numStages][maxBlock], g2[numStages][maxBlock];
        const int depth1 = first.stepGains (g1, n), depth2 = second.stepGains (g2, n);

        SectionRun a[numStages] = { SectionRun (first.stages[0]), SectionRun (first.stages[1]), SectionRun (first.stages[2]),
                                    SectionRun (first.stages[3]) };
        SectionRun b[numStages] = { SectionRun (second.stages[0]), SectionRun (second.stages[1]), SectionRun (second.stages[2]),
                                    SectionRun (second.stages[3]) };

        using Simd::both;
        if (depth1 == 2 && depth2 == 2)
        {
            // Each cascade's two stages tick together, the gains weigh their outputs after.
            using Quad = typename Path::Quad;
            double o0L[maxBlock], o0R[maxBlock], o1L[maxBlock], o1R[maxBlock], yL[maxBlock], yR[maxBlock];
            tickInSeries<Path> (a[0], a[1], inL, inR, o0L, o0R, o1L, o1R, n);
            auto weigh = [n] (const double (&g)[numStages][maxBlock], const double* l0, const double* r0, const double* l1, const double* r1,
                              double* l, double* r) {
                Simd::inQuads<Quad> (n, [&] (auto lanes, int i) {
                    using V = decltype (lanes);
                    const V w0 = V::loadu (g[0] + i), w1 = V::loadu (g[1] + i);
                    (w0 * V::loadu (l0 + i) + w1 * V::loadu (l1 + i)).storeu (l + i);
                    (w0 * V::loadu (r0 + i) + w1 * V::loadu (r1 + i)).storeu (r + i);
                });
            };
            weigh (g1, o0L, o0R, o1L, o1R, yL, yR);
            tickInSeries<Path> (b[0], b[1], yL, yR, o0L, o0R, o1L, o1R, n);
            weigh (g2, o0L, o0R, o1L, o1R, outL, outR);
            for (int k = 0; k < 2; ++k)
            {
                a[k].store (first.stages[k]);
                b[k].store (second.stages[k]);
            }
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            Simd::Pair o[numStages];
            Simd::Pair x = Simd::pair (inL[i], inR[i]);
            for (int k = 0; k < depth1; ++k)
                o[k] = x = a[k].tick (x);
            Simd::Pair y = both (g1[0][i]) * o[0] + both (g1[1][i]) * o[1];
            if (depth1 > 2)
                y = y + both (g1[2][i]) * o[2] + both (g1[3][i]) * o[3];

            x = y;
            for (int k = 0; k < depth2; ++k)
                o[k] = x = b[k].tick (x);
            Simd::Pair f = both (g2[0][i]) * o[0] + both (g2[1][i]) * o[1];
            if (depth2 > 2)
                f = f + both (g2[2][i]) * o[2] + both (g2[3][i]) * o[3];

            outL[i] = Simd::left (f);
            outR[i] = Simd::right (f);
        }

        for (int k = 0; k < depth1; ++k)
            a[k].store (first.stages[k]);
        for (int k = 0; k < depth2; ++k)
            b[k].store (second.stages[k]);
    }

    BiquadRBJStereo stages[numStages];
    int order = 0;
    Smoothing::SmootherGeneric<double> stageGains[numStages];

private:
    // Steps the four stage gains over a block; returns how many stages must run (2 or 4).
    template <size_t MaxBlock>
    KALVO_INLINE int stepGains (double (&g)[numStages][MaxBlock], int n) noexcept
    {
        bool quiet = order == 0 || order == 1;
        for (int k = 0; k < numStages; ++k)
        {
            const double target = k == order ? 1.0 : 0.0;
            const bool rests = stageGains[k].stepInto (target, g[k], n);
            if (k >= 2 && ! (rests && target == 0.0))
                quiet = false;
        }
        return quiet ? 2 : numStages;
    }
};

} // namespace Kalvo::FilterIIR
