#include "dsp/Distortion.h"
#include "support/LiteralBlocks.h"
#include "support/ReferenceForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

using Kalvo::Distortion::ClipperStereo;
using Kalvo::Distortion::HardClipping;
using Kalvo::Distortion::SoftClipping;

namespace
{
constexpr double kRate = 48000.0;
const double kDriveGain = std::pow (10.0, 36.0 / 20.0); // A at full drive

std::uint64_t bits (double v)
{
    std::uint64_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

template <typename Clipper>
Clipper prepared (double drive)
{
    Clipper c;
    c.init (kRate);
    c.drive = drive;
    return c;
}

// Runs n frames of a constant pair and returns the last output.
std::pair<double, double> run (ClipperStereo& c, int n, double l, double r)
{
    double ol = l, orr = r;
    for (int i = 0; i < n; ++i)
    {
        ol = l;
        orr = r;
        c.process (ol, orr);
    }
    return { ol, orr };
}

// A curve with a makeup gain, so the makeup path (and its cache) is exercised at all: the two
// product curves both have a makeup of 0 dB.
struct MakeupClipper final : ClipperStereo
{
    void clip (double& x) noexcept override { x = x / (1.0 + std::abs (x)); }
    double getGain (int index) noexcept override { return index == 0 ? 24.0 : (index == 1 ? -6.0 : 0.0); }
    double getSmoothing (int index) noexcept override { return index == 0 ? 0.5 : (index == 1 ? 10.0 : 0.0); }
};
} // namespace

TEST (Clippers, CurvesAndHardCeilingLetNaNThrough)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    HardClipping hard;
    SoftClipping soft;

    struct Case
    {
        double in, hard;
    };
    for (const Case& c : { Case { 0.5, 0.5 }, { 1.0, 1.0 }, { 1.0000001, 1.0 }, { 63.0, 1.0 }, { inf, 1.0 }, { -3.0, -3.0 }, { 0.0, 0.0 } })
    {
        double h = c.in, s = c.in;
        hard.clip (h);
        soft.clip (s);
        EXPECT_EQ (h, c.hard) << c.in;
        EXPECT_EQ (s, std::tanh (c.in)) << c.in;
    }

    double h = nan, s = nan;
    hard.clip (h);
    soft.clip (s);
    EXPECT_TRUE (std::isnan (h)) << "the ceiling must not turn a NaN into 1";
    EXPECT_TRUE (std::isnan (s));
}

TEST (Clippers, InitTakesAttackAndReleaseFromTheCurve)
{
    struct Case
    {
        const char* name;
        ClipperStereo* clipper;
        double releaseMs;
    };
    SoftClipping soft;
    HardClipping hard;
    for (const Case& c : { Case { "soft", &soft, 25.0 }, Case { "hard", &hard, 1.0 } })
        for (double rate : { 44100.0, 96000.0 })
        {
            c.clipper->envelope = -3.0;
            c.clipper->init (rate);
            EXPECT_EQ (c.clipper->attackMs, 0.0) << c.name;
            EXPECT_EQ (c.clipper->attackCoef, 1.0) << c.name;
            EXPECT_EQ (c.clipper->releaseMs, c.releaseMs) << c.name;
            EXPECT_EQ (c.clipper->releaseCoef, 1.0 - std::exp (-4.605 / (c.releaseMs * 0.001 * rate))) << c.name;
            EXPECT_EQ (c.clipper->sampleRate, rate);
            EXPECT_EQ (c.clipper->envelope, -3.0) << "init keeps the envelope";
            EXPECT_EQ (c.clipper->driveSmoother.coefficient, 1.0 - std::exp (-4.605 / (20.0 * 0.001 * rate)));
        }
}

TEST (Clippers, DriveZeroIsBitExactIdentityWhateverTheEnvelope)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> level (-4.0, 4.0);
    std::vector<std::pair<double, double>> frames { { 0.0, 0.0 },      { -0.0, 0.0 }, { 0.0, -0.0 }, { 1e-310, -1e-310 },
                                                    { 1e300, -1e300 }, { 0.5, 0.5 },  { -1.0, 3.0 } };
    for (int i = 0; i < 2000; ++i)
        frames.emplace_back (level (rng) * (i % 3 == 0 ? 1e-4 : 1.0), level (rng));

    auto check = [&] (ClipperStereo& c, const char* name) {
        for (const auto& [l, r] : frames)
        {
            double ol = l, orr = r;
            c.process (ol, orr);
            ASSERT_EQ (bits (ol), bits (l)) << name << " " << l;
            ASSERT_EQ (bits (orr), bits (r)) << name << " " << r;
        }
    };

    for (bool makeup : { true, false })
    {
        // Fresh, and after full drive has set the envelope somewhere else and the drive has
        // glided back (the smoother snaps exactly onto 0).
        SoftClipping soft = prepared<SoftClipping> (0.0);
        HardClipping hard = prepared<HardClipping> (0.0);
        MakeupClipper other = prepared<MakeupClipper> (0.0);
        for (ClipperStereo* c : { (ClipperStereo*) &soft, (ClipperStereo*) &hard, (ClipperStereo*) &other })
            c->makeupOn = makeup;
        check (soft, "soft fresh");
        check (hard, "hard fresh");
        check (other, "makeup fresh");

        for (ClipperStereo* c : { (ClipperStereo*) &soft, (ClipperStereo*) &hard, (ClipperStereo*) &other })
        {
            c->drive = 1.0;
            run (*c, 4800, 0.9, -0.7);
            ASSERT_NE (c->envelope, 0.0);
            c->drive = 0.0;
            run (*c, 480000, 0.2, 0.1); // the decay toward 0 snaps once it stalls
            ASSERT_EQ (c->driveSmoother.current, 0.0);
        }
        check (soft, "soft after drive");
        check (hard, "hard after drive");
        check (other, "makeup after drive");
    }
}

TEST (Clippers, HardClipperAtFullDriveDoublesAConstantHalfLevel)
{
    // Mean level 0.5: A x 0.5 is far above the ceiling, so c = 1 and the ratio is exactly 2.
    const std::pair<double, double> halfLevel[] = { { 0.5, 0.5 }, { 0.7, 0.3 }, { -0.5, 0.5 }, { 0.0, -1.0 }, { 1.0, 0.0 } };

    // Coming from a quieter level the step to the ratio is an attack, which lands on it exactly.
    HardClipping hard = prepared<HardClipping> (1.0);
    run (hard, 9600, 0.3, 0.3); // drive and makeup smoothers snap onto 1
    ASSERT_EQ (hard.driveSmoother.current, 1.0);
    ASSERT_EQ (hard.makeupSmoother.current, 1.0);
    for (auto [l, r] : halfLevel)
    {
        const auto [ol, orr] = run (hard, 1, l, r);
        EXPECT_EQ (ol, 2.0 * l) << l << " " << r;
        EXPECT_EQ (orr, 2.0 * r) << l << " " << r;
        EXPECT_EQ (hard.envelope, -2.0);
    }

    // From a fresh clipper the ratio is reached by the release while the drive glides in; the
    // asymptotic approach ends within rounding of it.
    HardClipping fresh = prepared<HardClipping> (1.0);
    run (fresh, 9600, 0.5, 0.5);
    for (auto [l, r] : halfLevel)
    {
        const auto [ol, orr] = run (fresh, 1, l, r);
        EXPECT_NEAR (ol, 2.0 * l, 1e-14) << l << " " << r;
        EXPECT_NEAR (orr, 2.0 * r, 1e-14) << l << " " << r;
    }
}

TEST (Clippers, QuietInputGetsThirtySixDecibelsAtFullDrive)
{
    struct Case
    {
        const char* name;
        ClipperStereo* clipper;
    };
    SoftClipping soft = prepared<SoftClipping> (1.0);
    HardClipping hard = prepared<HardClipping> (1.0);
    for (const Case& c : { Case { "soft", &soft }, Case { "hard", &hard } })
    {
        const auto [l, r] = run (*c.clipper, 48000, 1e-6, -2e-6);
        EXPECT_NEAR (20.0 * std::log10 (l / 1e-6), 36.0, 1e-6) << c.name;
        EXPECT_NEAR (20.0 * std::log10 (r / -2e-6), 36.0, 1e-6) << c.name;
        EXPECT_NEAR (-c.clipper->envelope, kDriveGain, 1e-6) << c.name;
    }
}

TEST (Clippers, SilenceSettlesTheEnvelopeAtMinusOneAndStaysSilent)
{
    SoftClipping soft = prepared<SoftClipping> (0.6);
    const auto [l, r] = run (soft, 48000, 0.0, 0.0);
    EXPECT_EQ (l, 0.0);
    EXPECT_EQ (r, 0.0);
    EXPECT_NEAR (soft.envelope, -1.0, 1e-12);
}

TEST (Clippers, LoudStepActsInTheSameSampleAndTheRatioRecoversWithTheRelease)
{
    struct Case
    {
        const char* name;
        ClipperStereo* clipper;
        double releaseMs;
    };
    SoftClipping soft = prepared<SoftClipping> (1.0);
    HardClipping hard = prepared<HardClipping> (1.0);
    for (const Case& c : { Case { "soft", &soft, 25.0 }, Case { "hard", &hard, 1.0 } })
    {
        ClipperStereo& clipper = *c.clipper;
        const double quiet = 1e-4;
        run (clipper, 48000, quiet, quiet);
        const double quietRatio = -clipper.envelope; // close to A
        ASSERT_GT (quietRatio, 60.0) << c.name;

        // The first loud frame is already held at the clipped mean level of 1.
        const auto [l, r] = run (clipper, 1, 0.5, 0.5);
        EXPECT_NEAR (clipper.envelope, -2.0, 1e-13) << c.name;
        EXPECT_NEAR (l, 1.0, 1e-13) << c.name;
        EXPECT_NEAR (r, 1.0, 1e-13) << c.name;
        run (clipper, 480, 0.5, 0.5);

        // Back to quiet: the ratio rises from 2 toward quietRatio, 99 % of the way in the release.
        const int n = (int) std::lround (c.releaseMs * 0.001 * kRate);
        auto remaining = [&] { return (-clipper.envelope - quietRatio) / (2.0 - quietRatio); };
        run (clipper, 1, quiet, quiet);
        EXPECT_LT (remaining(), 1.0) << c.name << ": the release starts at once";
        run (clipper, n / 2 - 1, quiet, quiet);
        EXPECT_NEAR (remaining(), 0.1, 0.002) << c.name;
        run (clipper, n - n / 2, quiet, quiet);
        EXPECT_NEAR (remaining(), 0.01, 1e-4) << c.name;
    }
}

TEST (Clippers, CachedDrivePowersMatchTheLiteralBlocksBitForBit)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> uni (-1.0, 1.0);
    std::uniform_real_distribution<double> driveDist (0.0, 1.0);

    auto compare = [&] (ClipperStereo& fast, auto& literal, const char* name) {
        fast.init (44100.0);
        literal.init (44100.0);
        double scale = 1.0;
        for (int i = 0; i < 200000; ++i)
        {
            if (i % 3000 == 0)
            {
                // Drive moves, rests (the cache must hold) and hits its ends.
                const double choices[] = { 0.0, 1.0, driveDist (rng), driveDist (rng) };
                fast.drive = literal.drive = choices[(i / 3000) % 4];
                scale = std::pow (10.0, uni (rng) * 4.0);
            }
            if (i % 7000 == 0)
                fast.makeupOn = literal.makeupOn = ! fast.makeupOn;
            if (i == 100000)
                fast.init (96000.0), literal.init (96000.0);

            double l = uni (rng) * scale, r = (i % 5000 < 200) ? 0.0 : uni (rng) * scale;
            if (i % 4000 < 50)
                l = r = 0.0;
            double fl = l, fr = r, ll = l, lr = r;
            fast.process (fl, fr);
            if constexpr (std::is_base_of_v<ClipperStereo, std::decay_t<decltype (literal)>>)
                ReferenceForms::process (literal, ll, lr);
            else
                literal.process (ll, lr);
            ASSERT_EQ (bits (fl), bits (ll)) << name << " frame " << i;
            ASSERT_EQ (bits (fr), bits (lr)) << name << " frame " << i;
            ASSERT_EQ (bits (fast.envelope), bits (literal.envelope)) << name << " frame " << i;
        }
    };

    // The product curves against the clippers written out literally (support/LiteralBlocks.h).
    SoftClipping soft;
    HardClipping hard;
    Literal::Clipper literalSoft (false), literalHard (true);
    compare (soft, literalSoft, "soft");
    compare (hard, literalHard, "hard");

    // No literal block has a makeup gain: the makeup cache is held to the class's own every-sample
    // form (support/ReferenceForms.h).
    MakeupClipper m1, m2;
    compare (m1, m2, "makeup");
}

TEST (Clippers, ANaNFrameStaysInItsOwnFrame)
{
    // A NaN mean level reads as no level (r = -1), so the envelope stays a number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SoftClipping soft = prepared<SoftClipping> (1.0);
    HardClipping hard = prepared<HardClipping> (1.0);
    for (ClipperStereo* c : { (ClipperStereo*) &soft, (ClipperStereo*) &hard })
    {
        run (*c, 4800, 0.25, 0.25);
        const auto [l, r] = run (*c, 1, nan, 0.25);
        EXPECT_TRUE (std::isnan (l));
        EXPECT_TRUE (std::isfinite (r));
        EXPECT_TRUE (std::isfinite (c->envelope));
        const auto [l2, r2] = run (*c, 1, 0.25, 0.25);
        EXPECT_TRUE (std::isfinite (l2) && std::isfinite (r2));
    }
}
