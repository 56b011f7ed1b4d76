#include "dsp/Metering.h"
#include "dsp/Smoothing.h"

#include <gtest/gtest.h>

using Kalvo::Smoothing::SmootherGeneric;

namespace
{
SmootherGeneric<double> makeSmoother (double timeMs, double current, double sampleRate)
{
    SmootherGeneric<double> s;
    s.timeMs = timeMs;
    s.current = current;
    s.init (sampleRate);
    return s;
}
} // namespace

TEST (Smoother, CoefficientFor20msAt44100)
{
    const auto s = makeSmoother (20.0, 0.0, 44100.0);
    EXPECT_DOUBLE_EQ (s.coefficient, 0.005207482243159367);
}

TEST (Smoother, ZeroTimeJumpsInOneStep)
{
    auto s = makeSmoother (0.0, 0.0, 48000.0);
    EXPECT_EQ (s.step (0.75), 0.75);
    EXPECT_EQ (s.step (0.75), 0.75);
}

TEST (Smoother, ReachesNinetyNinePercentInItsTimeThenSnapsExactlyAndStays)
{
    auto s = makeSmoother (20.0, 0.0, 48000.0);
    const int n = (int) (0.02 * 48000.0);
    double v = 0.0;
    for (int i = 0; i < n; ++i)
        v = s.step (1.0);
    EXPECT_NEAR (v, 0.99, 1.0e-3);

    int steps = n;
    while (v != 1.0 && steps < 1000000)
    {
        v = s.step (1.0);
        ++steps;
    }
    EXPECT_EQ (v, 1.0) << "never snapped";
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (s.step (1.0), 1.0);
}

TEST (Smoother, FirstStepAfterInitNeverSnaps)
{
    // previous is set away from current, so even a step that lands on the old value moves on.
    for (double start : { 0.0, 0.5, -2.0 })
    {
        auto s = makeSmoother (20.0, start, 44100.0);
        EXPECT_NE (s.previous, s.current);
        const double next = s.step (start + 1.0);
        EXPECT_GT (next, start);
        EXPECT_LT (next, start + 1.0);
    }
}

TEST (Smoother, InitKeepsCurrentValue)
{
    auto s = makeSmoother (20.0, 0.25, 44100.0);
    s.init (96000.0);
    EXPECT_EQ (s.current, 0.25);
}

TEST (LevelMeter, InstantAttackSlowReleaseSignSymmetricAndFloor)
{
    Kalvo::Metering::LevelMeter pos, neg;
    pos.init (44100.0);
    neg.init (44100.0);
    pos.process (0.5);
    neg.process (-0.5);
    EXPECT_DOUBLE_EQ (pos.level, 20.0 * std::log10 (0.5));
    EXPECT_EQ (pos.level, neg.level);

    // Below the floor's magnitude reads as the floor; release falls toward it.
    for (int i = 0; i < 44100 * 10; ++i)
        pos.process (1.0e-9);
    EXPECT_NEAR (pos.level, -48.0, 1.0e-6);
    EXPECT_GE (pos.level, -48.0);
}

TEST (ClipDetector, OneIsNotAClipAndTheLightHoldsTwoSeconds)
{
    Kalvo::Metering::ClipDetector<2> d;
    d.init (44100.0);
    d.process (1.0);
    EXPECT_FALSE (d.clipped);

    d.process (1.0000001);
    EXPECT_TRUE (d.clipped);

    // Cleared in the count step of the 2 x 44100 - 1st sample after the clip.
    for (int i = 1; i < 88199; ++i)
    {
        d.process (0.0);
        ASSERT_TRUE (d.clipped) << "cleared early after " << i << " samples";
    }
    d.process (0.0);
    EXPECT_FALSE (d.clipped);
}

TEST (MaxValueDetector, HoldsThePeakForTwoSecondsThenFloor)
{
    Kalvo::Metering::MaxValueDetector<2, -96> d;
    d.init (48000.0);
    const double minus6 = std::pow (10.0, -6.0 / 20.0);
    d.process (minus6);
    EXPECT_NEAR (d.maxDb, -6.0, 1.0e-12);

    for (int i = 1; i < 2 * 48000 - 1; ++i)
        d.process (0.0);
    EXPECT_NEAR (d.maxDb, -6.0, 1.0e-12);
    d.process (0.0);
    EXPECT_EQ (d.maxDb, -96.0);

    // A NaN magnitude neither raises the peak nor poisons it.
    d.process (std::nan (""));
    EXPECT_EQ (d.maxDb, -96.0);
}

TEST (Floors, StoredMagnitudesMatchTheirDecibels)
{
    EXPECT_DOUBLE_EQ (Kalvo::Metering::floorMagnitude (-96.0), 1.584893192461114e-05);
    EXPECT_DOUBLE_EQ (Kalvo::Metering::floorMagnitude (-48.0), 0.003981071705534973);
}

TEST (Floors, LevelOfAMagnitudeBelowOneIsNegative)
{
    // The limiter takes max(level, 0) as 0 for every peak up to 1 without the logarithm; that
    // needs 20 log10(x) to be negative (never a zero of either sign) for every x below 1 and
    // exactly +0 at 1, which this checks on the largest doubles below 1 and across the range.
    EXPECT_TRUE (std::signbit (20.0 * std::log10 (1.0)) == false && 20.0 * std::log10 (1.0) == 0.0);
    double x = 1.0;
    for (int i = 0; i < 100000; ++i)
    {
        x = std::nextafter (x, 0.0);
        ASSERT_LT (20.0 * std::log10 (x), 0.0) << x;
    }
    for (double y = 1.0e-6; y < 1.0; y *= 1.0001)
        ASSERT_LT (20.0 * std::log10 (y), 0.0) << y;
}
