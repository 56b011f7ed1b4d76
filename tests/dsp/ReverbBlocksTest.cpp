#include "dsp/AllPassComb.h"
#include "dsp/DelayFeedback.h"
#include "dsp/Diffuser.h"
#include "dsp/ModulatedLine.h"
#include "dsp/OnePole.h"
#include "dsp/ReverbStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

using namespace Kalvo::ReverbAlgo;
using Kalvo::ReverbAlgo2::Detune;

namespace
{
constexpr double kPi = 3.141592653589793;

// Largest deviation of |H| from 1 over a grid of frequencies, from an impulse response.
double maxMagnitudeDeviation (const std::vector<double>& h)
{
    double worst = 0.0;
    for (int f = 1; f < 64; ++f)
    {
        const double w = kPi * f / 64.0;
        std::complex<double> H = 0.0;
        for (size_t n = 0; n < h.size(); ++n)
            H += h[n] * std::polar (1.0, -w * (double) n);
        worst = std::max (worst, std::abs (std::abs (H) - 1.0));
    }
    return worst;
}
} // namespace

TEST (ReverbBlocks, AllpassesWithAWholeSampleDelayHaveAFlatMagnitude)
{
    constexpr double sr = 48000.0;
    constexpr int n = 16384;

    struct Case
    {
        const char* name;
        double delayMs; // a whole number of samples at 48 kHz
        double gain;
        bool lattice;
    };
    const Case cases[] = {
        { "schroeder 6 samples", 0.125, 0.6, false },
        { "schroeder 48 samples", 1.0, 0.7, false },
        { "schroeder 24 samples, negative gain", 0.5, -0.35, false },
        { "lattice 24 samples", 0.5, -0.71, true },
        { "lattice 96 samples", 2.0, 0.5, true },
    };

    for (const auto& c : cases)
    {
        std::vector<double> h ((size_t) n);
        if (c.lattice)
        {
            // No modulation depth: a fixed lattice allpass of the base delay.
            AllPass3Detuned<1000> ap;
            ap.gain = c.gain;
            ap.baseDelayMs = c.delayMs;
            ap.init (sr);
            for (int i = 0; i < n; ++i)
            {
                double x = i == 0 ? 1.0 : 0.0;
                ap.process (x);
                h[(size_t) i] = x;
                ASSERT_EQ (ap.line.fraction, 0.0) << c.name;
            }
        }
        else
        {
            AllPass<100> ap;
            ap.gain = c.gain;
            ap.delayMs = c.delayMs;
            ap.init (sr);
            ASSERT_EQ (ap.line.fraction, 0.0) << c.name;
            for (int i = 0; i < n; ++i)
                h[(size_t) i] = ap.step (i == 0 ? 1.0 : 0.0);
        }
        EXPECT_LT (maxMagnitudeDeviation (h), 1e-9) << c.name;
    }
}

TEST (ReverbBlocks, ZeroDelayReadsPassTheCurrentInput)
{
    constexpr double sr = 48000.0;
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    // Each block is set to a delay of 0 samples; what comes out must be what goes in.
    struct Case
    {
        const char* name;
        std::function<double (double)> run;
    };

    Kalvo::Delay::Delay<1000> delay;
    delay.feedback = 0.5;
    delay.init (sr);

    Detune detune; // depth 0, oscillator still running
    detune.rateHz = 3.0;
    detune.init (sr);

    ModulatedLine modulated;
    modulated.rateHz = 0.25;
    modulated.init (sr);

    const Case cases[] = {
        { "delay",
          [&] (double x) {
              delay.process (x);
              return x;
          } },
        { "detune",
          [&] (double x) {
              detune.process (x);
              return x;
          } },
        { "modulated line", [&] (double x) { return modulated.process (x); } },
    };

    for (const auto& c : cases)
        for (int i = 0; i < 5000; ++i)
        {
            const double x = noise (rng);
            ASSERT_EQ (c.run (x), x) << c.name << " sample " << i;
        }

    // The feedback delay writes feedback x y + x = 1.5 x.
    double x = 0.25;
    delay.process (x);
    delay.line.setDelaySamples (1.0);
    EXPECT_EQ (delay.line.read (0.0), 1.5 * 0.25);
}

TEST (ReverbBlocks, AllpassWithGainZeroIsAPureDelay)
{
    AllPass<100> ap;
    ap.gain = 0.0;
    ap.delayMs = 0.125; // 6 samples at 48 kHz
    ap.init (48000.0);

    std::vector<double> in;
    for (int i = 0; i < 200; ++i)
    {
        const double x = std::sin (0.37 * i) + 0.1;
        in.push_back (x);
        EXPECT_EQ (ap.step (x), i >= 6 ? in[(size_t) i - 6] : 0.0) << i;
    }
}

TEST (ReverbBlocks, OnePoleGainsAtDcAndNyquist)
{
    constexpr double sr = 48000.0;
    for (double hz : { 20.0, 1000.0, 5000.0, 15000.0, 20000.0 })
    {
        OnePoleLowPass lp (hz);
        OnePoleHighPass hp (hz);
        lp.init (sr);
        hp.init (sr);

        // Settle on DC, then on the alternating signal at Nyquist.
        double lpDc = 0, hpDc = 0, lpNy = 0, hpNy = 0;
        for (int i = 0; i < 96000; ++i)
        {
            lpDc = lp.tick (1.0);
            hpDc = hp.tick (1.0);
        }
        for (int i = 0; i < 96000; ++i)
        {
            const double x = (i & 1) ? -1.0 : 1.0;
            lpNy = std::abs (lp.tick (x));
            hpNy = std::abs (hp.tick (x));
        }
        EXPECT_NEAR (lpDc, 1.0, 1e-9) << hz;
        EXPECT_NEAR (hpDc, 0.0, 1e-9) << hz;
        EXPECT_NEAR (lpNy, 0.0, 1e-9) << hz;
        EXPECT_NEAR (hpNy, 1.0, 1e-9) << hz;
    }
}

TEST (ReverbBlocks, OnePoleFrequenciesAtOrAboveNyquistStayStable)
{
    constexpr double sr = 32000.0;
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    // At 3/4 of the rate the literal coefficient would divide by 1 + sin w = 0.
    for (double ratio : { 0.5, 0.6, 0.625, 0.75, 1.0, 3.0 })
    {
        OnePoleLowPass lp (ratio * sr);
        OnePoleHighPass hp (ratio * sr);
        lp.init (sr);
        hp.init (sr);
        double peak = 0.0;
        for (int i = 0; i < 32000; ++i)
        {
            const double x = noise (rng);
            peak = std::max ({ peak, std::abs (lp.tick (x)), std::abs (hp.tick (x)) });
        }
        EXPECT_TRUE (std::isfinite (peak)) << ratio;
        EXPECT_LT (peak, 4.0) << ratio;
    }

    // Exactly Nyquist (12 kHz at 24 kHz, which the reverb's damping can be set to) computes to a w
    // just above pi at some rates and just below the half of the constant's turn at others: it is
    // pulled like any frequency above Nyquist, with its pole inside the unit circle.
    for (double rate : { 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        OnePoleLowPass atNyquist (rate / 2.0), above (rate);
        OnePoleHighPass atNyquistHp (rate / 2.0);
        atNyquist.init (rate);
        above.init (rate);
        atNyquistHp.init (rate);
        EXPECT_LT (std::abs (atNyquist.a1), 1.0) << rate;
        EXPECT_LT (std::abs (atNyquistHp.a1), 1.0) << rate;
        EXPECT_EQ (atNyquist.a1, above.a1) << rate;
        EXPECT_EQ (atNyquist.b0, above.b0) << rate;
    }

    // Just below Nyquist the coefficients are the exact bilinear ones.
    OnePoleLowPass lp (0.4999 * sr);
    lp.init (sr);
    const double w = 6.28318530718 * (0.4999 * sr) / sr;
    const double b = std::cos (w) / (1.0 + std::sin (w));
    EXPECT_EQ (lp.b0, (1.0 - b) * 0.5);
    EXPECT_EQ (lp.a1, -b);
}

TEST (ReverbBlocks, DetuneSwingsBetweenItsParabolicLimits)
{
    // The single-precision parabola peaks at about 0.9948, so the delay spans about 0.26 % to
    // 99.74 % of the depth.
    Detune d;
    d.depthMs = 10.0;
    d.init (48000.0);
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 48000; ++i)
    {
        double x = 0.0;
        d.process (x);
        lo = std::min (lo, d.currentDelayMs);
        hi = std::max (hi, d.currentDelayMs);
    }
    EXPECT_NEAR (lo, 0.026, 0.001);
    EXPECT_NEAR (hi, 9.974, 0.001);
}

TEST (ReverbBlocks, ReadsStayInsideTheLineForAnyDepthOrDelay)
{
    constexpr double sr = 44100.0;
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    // Depths far beyond the line and negative delays: every read position must stay inside
    // (AddressSanitizer watches the accesses) and the outputs finite.
    struct Case
    {
        const char* name;
        std::function<double (double)> run;
        const Kalvo::Delay::Line* line;
    };

    AllPass3Detuned<1000> wideLattice;
    wideLattice.depthMs = 5000.0;
    wideLattice.baseDelayMs = 900.0;
    wideLattice.gain = 0.5;
    wideLattice.rateHz = 40.0;
    wideLattice.init (sr);

    AllPass3Detuned<1000> negativeLattice;
    negativeLattice.baseDelayMs = -50.0;
    negativeLattice.gain = 0.5;
    negativeLattice.init (sr);

    ModulatedLine wideModulation;
    wideModulation.depthMs = 1000.0;
    wideModulation.rateHz = 30.0;
    wideModulation.init (sr);

    AllPassDampDetuned<10> dampedWide;
    dampedWide.depthMs = 1.0e6;
    dampedWide.gain = 0.5;
    dampedWide.delayMs = 25.0; // beyond its 10 ms line
    dampedWide.init (sr);

    Detune detuneWide, detuneNegative;
    detuneWide.depthMs = 500.0;
    detuneWide.rateHz = 20.0;
    detuneWide.init (sr);
    detuneNegative.depthMs = -500.0;
    detuneNegative.init (sr);

    CombDampLoHi<1000> longComb, negativeComb;
    longComb.delayMs = 2000.0;
    longComb.gain = 0.5;
    longComb.init (sr);
    negativeComb.delayMs = -3.0;
    negativeComb.gain = 0.5;
    negativeComb.init (sr);

    Kalvo::Delay::Delay<1000> longDelay, negativeDelay;
    longDelay.delayMs = 1.0e9;
    longDelay.init (sr);
    negativeDelay.delayMs = -1.0;
    negativeDelay.init (sr);

    const Case cases[] = {
        { "lattice, depth 5 s",
          [&] (double x) {
              wideLattice.process (x);
              return x;
          },
          &wideLattice.line },
        { "lattice, negative base",
          [&] (double x) {
              negativeLattice.process (x);
              return x;
          },
          &negativeLattice.line },
        { "modulated line, depth 1 s", [&] (double x) { return wideModulation.process (x); }, &wideModulation.line },
        { "damped allpass, huge depth", [&] (double x) { return dampedWide.step (x); }, &dampedWide.modulation.line },
        { "damped allpass, delay beyond line", [&] (double x) { return dampedWide.step (x); }, &dampedWide.line },
        { "detune, depth 500 ms",
          [&] (double x) {
              detuneWide.process (x);
              return x;
          },
          &detuneWide.line },
        { "detune, negative depth",
          [&] (double x) {
              detuneNegative.process (x);
              return x;
          },
          &detuneNegative.line },
        { "comb, 2 s",
          [&] (double x) {
              longComb.process (x);
              return x;
          },
          &longComb.line },
        { "comb, negative",
          [&] (double x) {
              negativeComb.process (x);
              return x;
          },
          &negativeComb.line },
        { "delay, 1e9 ms",
          [&] (double x) {
              longDelay.process (x);
              return x;
          },
          &longDelay.line },
        { "delay, negative",
          [&] (double x) {
              negativeDelay.process (x);
              return x;
          },
          &negativeDelay.line },
    };

    for (const auto& c : cases)
        for (int i = 0; i < 20000; ++i)
        {
            const double y = c.run (noise (rng));
            ASSERT_TRUE (std::isfinite (y)) << c.name << " sample " << i;
            ASSERT_GE (c.line->readIndex(), 0) << c.name;
            ASSERT_LT (c.line->readIndex(), c.line->bufferLength) << c.name;
        }
}

TEST (ReverbBlocks, CombPreparedAgainAtALowerRateRestartsItsPositions)
{
    // Well into a 96 kHz line, then prepared for 44.1 kHz: the write position must restart
    // inside the shorter line, and the first echo must come back after exactly the delay.
    CombDampLoHi<1000> comb;
    comb.delayMs = 10.0;
    comb.gain = 0.5;
    comb.init (96000.0);
    for (int i = 0; i < 90000; ++i)
    {
        double x = std::sin (0.01 * i);
        comb.process (x);
    }

    comb.init (44100.0);
    EXPECT_EQ (comb.line.bufferLength, 44100);
    for (int i = 0; i < 882; ++i) // up to the second echo
    {
        double x = i == 0 ? 1.0 : 0.0;
        comb.process (x);
        EXPECT_EQ (x, i == 441 ? 1.0 : 0.0) << i; // 10 ms at 44.1 kHz, the undamped read
    }
}
