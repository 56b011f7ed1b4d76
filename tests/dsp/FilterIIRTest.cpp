#include "dsp/FilterIIR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

using namespace Kalvo::FilterIIR;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The effective Q of a section for the q the parameters give (q is a reciprocal bandwidth in
// octaves), from the true ln 2 / 2.
double effectiveQ (double q) { return 1.0 / (2.0 * std::sinh (std::log (2.0) / 2.0 / q)); }

// Magnitude of the bilinear-transformed analog prototypes the cookbook's low- and high-pass are
// built from, prewarped at the cut-off fc: H(s) = 1 / (s^2 + s/Q + 1) and s^2 / (s^2 + s/Q + 1).
double rbjMagnitude (int type, double f, double fc, double Q, double fs)
{
    const double omega = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    const double den = std::sqrt ((1.0 - omega * omega) * (1.0 - omega * omega) + (omega / Q) * (omega / Q));
    return (type == 4 ? omega * omega : 1.0) / den;
}

// |H(e^jw)| of one normalised section.
double magnitudeAt (const BiquadRBJ::Coeffs& c, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

// Steady-state amplitude of each channel's response to a unit sine (left) and an inverted unit
// sine (right), projected over whole periods.
std::pair<double, double> measuredAmplitude (FilterCascadedRBJStereo& filter, double f, double fs)
{
    const int settle = (int) fs / 2;
    const int measure = (int) fs; // a whole number of periods for every probe frequency used here
    double sl = 0.0, cl = 0.0, sr = 0.0, cr = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double s = std::sin (2.0 * pi * f * n / fs);
        double l = s, r = -s;
        filter.process (l, r);
        if (n >= settle)
        {
            const double c = std::cos (2.0 * pi * f * n / fs);
            sl += l * s;
            cl += l * c;
            sr += r * s;
            cr += r * c;
        }
    }
    const double k = 2.0 / measure;
    return { k * std::hypot (sl, cl), k * std::hypot (sr, cr) };
}

// Both poles strictly inside the unit circle (the stability triangle of a1, a2).
bool isStable (const BiquadRBJ::Coeffs& c)
{
    return std::isfinite (c.a1) && std::isfinite (c.a2) && std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
}
} // namespace

TEST (FilterIIR, CascadeMagnitudeAtTheCutOffAndInTheStopBandFollowsTheCookbook)
{
    // 12 dB (order 0) is one section, 24 dB (order 1) two identical ones in series. Cut-off 1 kHz
    // at 48 kHz; the stop band is probed two octaves away (4 kHz for the low-pass, 250 Hz for the
    // high-pass).
    const double fs = 48000.0, fc = 1000.0;
    struct Case
    {
        int type;
        int order;
        double q;
        double probe;
    };
    const Case cases[] = {
        { 3, 0, 0.5, fc }, { 3, 0, 0.5, 4000.0 }, { 3, 1, 0.5, fc }, { 3, 1, 0.5, 4000.0 }, { 4, 0, 0.5, fc }, { 4, 0, 0.5, 250.0 },
        { 4, 1, 0.5, fc }, { 4, 1, 0.5, 250.0 },  { 3, 0, 5.0, fc }, { 3, 1, 5.0, 4000.0 }, { 4, 0, 5.0, fc }, { 4, 1, 5.0, 250.0 },
    };

    for (const auto& c : cases)
    {
        FilterCascadedRBJStereo filter;
        filter.setType (c.type);
        filter.init (fs);
        filter.setFrequency (fc);
        filter.setQ (c.q);
        filter.order = c.order;

        const double want = std::pow (rbjMagnitude (c.type, c.probe, fc, effectiveQ (c.q), fs), c.order + 1);
        const auto [l, r] = measuredAmplitude (filter, c.probe, fs);
        SCOPED_TRACE (testing::Message() << "type " << c.type << " order " << c.order << " q " << c.q << " at " << c.probe << " Hz");
        EXPECT_NEAR (l, want, 1e-6 * want + 1e-9);
        EXPECT_NEAR (r, want, 1e-6 * want + 1e-9);
    }

    // The figures behind the table: q 0.5 has no resonance (Q 2/3 at the cut-off, -3.5 dB per
    // section); q 5 peaks at about Q 7.2; 24 dB falls twice as steeply as 12 dB.
    EXPECT_NEAR (effectiveQ (0.5), 2.0 / 3.0, 1e-8);
    EXPECT_NEAR (effectiveQ (5.0), 7.2, 0.02);
    EXPECT_LT (std::pow (rbjMagnitude (3, 4000.0, fc, effectiveQ (0.5), fs), 2), 0.005);
}

TEST (FilterIIR, EveryTypeHasItsGainAtTheCentreFrequency)
{
    const double fs = 48000.0, f0 = 2000.0, q = 1.0;
    const double w0 = f0 * 2.0 * pi / fs;
    const double A2 = std::pow (10.0, 6.0 / 20.0); // +6 dB
    struct Case
    {
        int type;
        double gainDb;
        double w;
        double want;
    };
    const Case cases[] = {
        { 0, 0.0, w0, 1.0 },
        { 1, 0.0, 0.3, 1.0 },
        { 2, 0.0, 2.0, 1.0 }, // 0 dB passes unchanged
        { 0, 6.0, w0, A2 },
        { 0, -6.0, w0, 1.0 / A2 }, // peaking
        { 1, 6.0, 0.0, A2 },
        { 1, 6.0, pi, 1.0 }, // low shelf
        { 2, 6.0, 0.0, 1.0 },
        { 2, 6.0, pi, A2 },   // high shelf
        { 5, 12.0, w0, 1.0 }, // band-pass, 0 dB peak
        { 6, 0.0, w0, effectiveQ (q) },
        { -1, 0.0, w0, effectiveQ (q) }, // band-pass, peak Q
        { 3, 0.0, 0.0, 1.0 },
        { 3, 0.0, pi, 0.0 },
        { 4, 0.0, 0.0, 0.0 },
        { 4, 0.0, pi, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto coeffs = BiquadRBJ::calcCoeffs (c.type, f0, q, c.gainDb, fs);
        EXPECT_NEAR (magnitudeAt (coeffs, c.w), c.want, 1e-6) << "type " << c.type << " gain " << c.gainDb << " w " << c.w;
    }

    // 0 dB makes the peaking and shelf types identities at every frequency.
    for (int type : { 0, 1, 2 })
        for (double w : { 0.01, 0.5, 1.5, 3.0 })
            EXPECT_NEAR (magnitudeAt (BiquadRBJ::calcCoeffs (type, 700.0, 3.0, 0.0, fs), w), 1.0, 1e-12) << type << " " << w;
}

TEST (FilterIIR, CoefficientsOfEveryTypeAreTheWrittenFormulas)
{
    // The formulas worked out again here in extended precision, from their written constants: w0
    // with the eleven-decimal 2 pi, Qe from the single-precision ln 2 / 2, the shelves' q mapped
    // to 0.3 .. 1.5 and their alpha through the slope S. A probe of the magnitude at a few
    // frequencies cannot tell these apart from their near neighbours; the coefficients can.
    using Real = long double;
    auto reference = [] (int type, Real f, Real q, Real gainDb, Real fs) {
        const Real w0 = f * 6.28318530718L / fs;
        const Real halfLn2 = (Real) 0.3465735912322998; // (double) (float) (ln 2 / 2)
        const Real s = std::sin (w0), c = std::cos (w0);
        const bool shelf = type == 1 || type == 2;
        const Real qe = 1 / (2 * std::sinh (halfLn2 / (shelf ? (q - 0.2L) / 11.8L * 1.2L + 0.3L : q)));
        const Real A = std::pow ((Real) 10, gainDb / 40);
        Real alpha = s / (2 * qe);
        if (shelf)
        {
            const Real S = 1 / ((1 / (qe * qe) - 2) / (A + 1 / A) + 1);
            alpha = s * 0.5L * std::sqrt ((A + 1 / A) * (1 / S - 1) + 2);
        }
        const Real r = 2 * std::sqrt (A) * alpha;
        Real b[3], a[3];
        switch (type)
        {
            case 0: b[0] = 1 + alpha * A, b[1] = -2 * c, b[2] = 1 - alpha * A, a[0] = 1 + alpha / A, a[1] = -2 * c, a[2] = 1 - alpha / A; break;
            case 1:
                b[0] = A * ((A + 1) - (A - 1) * c + r), b[1] = 2 * A * ((A - 1) - (A + 1) * c), b[2] = A * ((A + 1) - (A - 1) * c - r);
                a[0] = (A + 1) + (A - 1) * c + r, a[1] = -2 * ((A - 1) + (A + 1) * c), a[2] = (A + 1) + (A - 1) * c - r;
                break;
            case 2:
                b[0] = A * ((A + 1) + (A - 1) * c + r), b[1] = -2 * A * ((A - 1) + (A + 1) * c), b[2] = A * ((A + 1) + (A - 1) * c - r);
                a[0] = (A + 1) - (A - 1) * c + r, a[1] = 2 * ((A - 1) - (A + 1) * c), a[2] = (A + 1) - (A - 1) * c - r;
                break;
            case 3: b[0] = (1 - c) / 2, b[1] = 1 - c, b[2] = (1 - c) / 2, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha; break;
            case 4: b[0] = (1 + c) / 2, b[1] = -(1 + c), b[2] = (1 + c) / 2, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha; break;
            case 5: b[0] = alpha, b[1] = 0, b[2] = -alpha, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha; break;
            default: b[0] = qe * alpha, b[1] = 0, b[2] = -qe * alpha, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha; break;
        }
        return std::array<Real, 6> { a[0], a[1] / a[0], a[2] / a[0], b[0] / a[0], b[1] / a[0], b[2] / a[0] };
    };

    struct Point
    {
        double f, q, gainDb, fs;
    };
    // High frequencies, where w0 is large enough for the last digits of 2 pi to show.
    const Point points[] = {
        { 15000.0, 0.7, 9.0, 48000.0 }, { 9000.0, 3.0, -4.5, 48000.0 }, { 30000.0, 5.0, 12.0, 96000.0 }, { 4000.0, 10.0, -15.0, 44100.0 }
    };
    const char* names[] = { "a0", "a1", "a2", "b0", "b1", "b2" };
    double worst = 0.0;
    for (int type : { 0, 1, 2, 3, 4, 5, 6, -1 })
        for (const auto& p : points)
        {
            const auto c = BiquadRBJ::calcCoeffs (type, p.f, p.q, p.gainDb, p.fs);
            const double got[] = { c.a0, c.a1, c.a2, c.b0, c.b1, c.b2 };
            const auto want = reference (type, p.f, p.q, p.gainDb, p.fs);
            for (int k = 0; k < 6; ++k)
            {
                const double error = (double) std::abs ((Real) got[k] - want[(size_t) k]) / std::max (1.0, (double) std::abs (want[(size_t) k]));
                worst = std::max (worst, error);
                EXPECT_LT (error, 1e-14) << names[k] << " of type " << type << " at " << p.f << " Hz, q " << p.q << ", " << p.gainDb << " dB, "
                                         << p.fs << " Hz: " << got[k] << " against " << (double) want[(size_t) k];
            }
        }
    std::printf ("largest coefficient error against the extended-precision formulas: %.3g\n", worst);
}

TEST (FilterIIR, TickFlushesOnlyOutputsBelowTheLimitAndStartsFromZeroState)
{
    // A unit section (b0 = 1, the rest 0) returns its input, so the flush can be seen directly.
    struct Case
    {
        double in;
        double tick;          // the chain's sections: strictly inside +-2.22507e-308 becomes 0
        double flushedNormal; // the ducker's key filter: below the smallest normal double becomes 0
    };
    const double minNormal = 2.2250738585072014e-308;
    const Case cases[] = {
        { 2.22507e-308, 2.22507e-308, 0.0 }, { -2.22507e-308, -2.22507e-308, 0.0 }, { 2.2250e-308, 0.0, 0.0 }, { -1.0e-310, 0.0, 0.0 },
        { minNormal, minNormal, minNormal }, { 1.0e-300, 1.0e-300, 1.0e-300 },      { 0.0, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        BiquadRBJ unit;
        unit.coeffs = BiquadRBJ::Coeffs {};
        EXPECT_EQ (unit.process (c.in), c.tick) << c.in;
        EXPECT_EQ (unit.y1, c.tick) << "the flushed value is what the state keeps";
        BiquadRBJ key;
        EXPECT_EQ (key.processFlushBelowNormal (c.in), c.flushedNormal) << c.in;
    }

    // After init the first output is b0 x, whatever ran before.
    BiquadRBJStereo s (3, 3000.0, 2.0);
    for (int i = 0; i < 100; ++i)
        s.processLeft (std::sin (i * 0.3));
    s.init (96000.0);
    EXPECT_EQ (s.processLeft (0.75), s.left.coeffs.b0 * 0.75);
    EXPECT_EQ (s.processRight (-0.5), s.right.coeffs.b0 * -0.5);

    // A frequency or q change keeps the state (no click), a new rate clears it.
    s.setFrequency (5000.0);
    EXPECT_EQ (s.left.x1, 0.75);
    s.setQ (1.0);
    EXPECT_EQ (s.right.x1, -0.5);
}

TEST (FilterIIR, EveryCoefficientSetIsStableFrom22To192kHz)
{
    // Every type, a sweep over the parameters' 20 Hz to 20 kHz plus half the sample rate itself and
    // its neighbours, at the rates hosts run: both poles inside the unit circle. Half the sample
    // rate exactly is the case a limit against half of the 11-decimal 2 pi lets through at 24, 48,
    // 96 and 192 kHz.
    const double rates[] = { 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    for (double fs : rates)
    {
        std::vector<double> freqs;
        for (int i = 0; i <= 400; ++i)
            freqs.push_back (20.0 * std::pow (1000.0, i / 400.0));
        freqs.push_back (20000.0);
        const double half = fs * 0.5;
        for (double f : { half, std::nextafter (half, 0.0), std::nextafter (half, 1e9), half * (1.0 - 1e-14), half * (1.0 - 1e-9),
                          half * (1.0 - 1e-6), half * (1.0 - 2e-6), half * 0.9999, (double) (float) half })
            freqs.push_back (f);

        for (double f : freqs)
            for (int type : { 0, 1, 2, 3, 4, 5, 6 })
                for (double q : { 0.5, 1.0, 5.0 })
                    for (double gain : { -12.0, 0.0, 12.0 })
                    {
                        const auto c = BiquadRBJ::calcCoeffs (type, f, q, gain, fs);
                        ASSERT_TRUE (isStable (c)) << "fs " << fs << " f " << f << " type " << type << " q " << q << " gain " << gain << " a1 "
                                                   << c.a1 << " a2 " << c.a2;
                    }
    }
}

TEST (FilterIIR, FrequenciesBelowHalfTheSampleRateKeepTheirExactCoefficients)
{
    // The limit only moves a frequency within a millionth of half the rate or above it; every other
    // one computes exactly as the formula says, including 20 kHz at 44.1 kHz.
    struct Case
    {
        double f;
        double fs;
    };
    const Case kept[] = { { 20.0, 22050.0 },    { 11000.0, 22050.0 },  { 20000.0, 44100.0 }, { 20000.0, 40000.1 },
                          { 23999.0, 48000.0 }, { 20000.0, 192000.0 }, { 15999.9, 32000.0 }, { 11024.97, 22050.0 } };
    for (const auto& c : kept)
        EXPECT_EQ (BiquadRBJ::limitedOmega (c.f, c.fs), c.f * Kalvo::kTwoPi / c.fs) << c.f << " at " << c.fs;

    const Case limited[] = { { 20000.0, 22050.0 }, { 20000.0, 32000.0 },   { 16000.0, 32000.0 },  { 12000.0, 24000.0 },
                             { 20000.0, 40000.0 }, { 15999.999, 32000.0 }, { 11024.995, 22050.0 } };
    for (const auto& c : limited)
    {
        const double w = BiquadRBJ::limitedOmega (c.f, c.fs);
        EXPECT_LT (w, pi) << c.f << " at " << c.fs;
        EXPECT_GT (w, 0.999998 * pi) << "pulled to just below half the rate, not to somewhere else";
    }
    EXPECT_LT (BiquadRBJ::limitedOmega (std::nan (""), 48000.0), pi);
}

TEST (FilterIIR, SoakAtLowRatesWithTheFrequencyAtItsMaximumStaysFinite)
{
    // 60 s of full-scale noise through both cascades (both slopes, no and full resonance) and the
    // delays' damping low-pass, all at 20 kHz, at rates whose Nyquist lies below it.
    for (double fs : { 22050.0, 32000.0 })
        for (int type : { 3, 4 })
            for (double q : { 0.5, 5.0 })
            {
                FilterCascadedRBJStereo cascade;
                cascade.setType (type);
                cascade.init (fs);
                cascade.setFrequency (20000.0);
                cascade.setQ (q);
                BiquadRBJStereo damping (type, 20000.0, q);
                damping.init (fs);

                std::mt19937 rng (7);
                std::uniform_real_distribution<double> noise (-1.0, 1.0);
                double peak = 0.0;
                const int n = (int) (60.0 * fs);
                for (int i = 0; i < n; ++i)
                {
                    cascade.order = i < n / 2 ? 0 : 1;
                    double l = noise (rng), r = noise (rng);
                    cascade.process (l, r);
                    const double d = damping.processLeft (noise (rng));
                    const double m = std::max ({ std::abs (l), std::abs (r), std::abs (d) });
                    if (! (m <= peak))
                        peak = m;
                }
                EXPECT_TRUE (std::isfinite (peak)) << fs << " type " << type << " q " << q;
                EXPECT_LT (peak, 100.0) << fs << " type " << type << " q " << q;
            }
}

TEST (FilterIIR, SlopeChangeCrossfadesTheDepthsInAbout20ms)
{
    const double fs = 48000.0;
    FilterCascadedRBJStereo f;
    f.setType (3);
    f.init (fs);
    f.setFrequency (800.0);
    auto run = [&] (int samples) {
        for (int i = 0; i < samples; ++i)
        {
            double l = std::sin (i * 0.05), r = l;
            f.process (l, r);
        }
    };
    run ((int) fs); // order 0 fully faded in
    ASSERT_EQ (f.stageGains[0].current, 1.0);
    ASSERT_EQ (f.stageGains[1].current, 0.0);

    f.order = 1;
    run ((int) (0.005 * fs));
    EXPECT_GT (f.stageGains[0].current, 0.1) << "both depths are heard during the fade";
    EXPECT_GT (f.stageGains[1].current, 0.1);
    run ((int) (0.015 * fs));
    EXPECT_LT (f.stageGains[0].current, 0.011);
    EXPECT_GT (f.stageGains[1].current, 0.989);
    run ((int) fs);
    EXPECT_LT (f.stageGains[0].current, 1e-90) << "a gain gliding to 0 shrinks geometrically";
    EXPECT_EQ (f.stageGains[1].current, 1.0);

    // An order no stage has fades the output to silence.
    f.order = 7;
    run ((int) fs);
    double l = 0.5, r = 0.5;
    f.process (l, r);
    EXPECT_LT (std::abs (l), 1e-90);
    EXPECT_LT (std::abs (r), 1e-90);
}
