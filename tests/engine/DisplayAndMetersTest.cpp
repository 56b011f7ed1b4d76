/*
 * Checks the display queues and the level-meter getters, first on a bare queue and then through a
 * whole chain run by ChainFixture. The chain pushes into four queues for each frame it processes,
 * and nothing but the test pops them. The meter tests feed constant levels and then query the
 * getters by meter and channel index.
 */
#include "support/ChainFixture.h"

#include <gtest/gtest.h>

TEST (DisplayFifo, HoldsOneLessThanItsCapacityAndDropsTheRest)
{
    KalvoEffect::DisplayFifo<float> q;
    for (int i = 0; i < 20000; ++i)
        q.push ((float) i);
    EXPECT_EQ (q.getNumReady(), 16383);

    std::vector<float> out (20000);
    // Asking for more than is queued is allowed: the return value is the number actually copied.
    ASSERT_EQ (q.pop (out.data(), 20000), 16383);
    // The oldest values were kept; the newest were dropped.
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[16382], 16382.0f);

    // Draining frees the room again, and none of the 3617 dropped values turn up later.
    q.push (7.0f);
    ASSERT_EQ (q.pop (out.data(), 10), 1);
    EXPECT_EQ (out[0], 7.0f);
}

TEST (DisplayFifo, AllFourQueuesStayAlignedWithoutAReader)
{
    ChainFixture f;
    f.run (30000, 0.1, 0.1);
    EXPECT_EQ (f.effect.barPhaseFifo.getNumReady(), 16383);
    EXPECT_EQ (f.effect.dryLevelFifo.getNumReady(), 16383);
    EXPECT_EQ (f.effect.wetLevelFifo.getNumReady(), 16383);
    EXPECT_EQ (f.effect.duckerGainFifo.getNumReady(), 16383);

    // Toggling the power does not skew them: every sample pushes one value into each.
    double bar[16383];
    float other[16383];
    f.effect.barPhaseFifo.pop (bar, 16383);
    f.effect.dryLevelFifo.pop (other, 16383);
    f.effect.wetLevelFifo.pop (other, 16383);
    f.effect.duckerGainFifo.pop (other, 16383);
    // Ten frames powered on plus ten powered off must leave exactly 20 values in each queue.
    f.run (10, 0.1, 0.1);
    f.effect.enabled = false;
    f.run (10, 0.1, 0.1);
    EXPECT_EQ (f.effect.barPhaseFifo.getNumReady(), 20);
    EXPECT_EQ (f.effect.dryLevelFifo.getNumReady(), 20);
    EXPECT_EQ (f.effect.wetLevelFifo.getNumReady(), 20);
    EXPECT_EQ (f.effect.duckerGainFifo.getNumReady(), 20);
}

TEST (MeterGetters, BadChannelsAndMetersAnswerSafely)
{
    ChainFixture f;
    // Level 2.0 makes the valid meters read nonzero and clipped, so an index wrapped onto one of
    // them would show.
    f.run (100, 2.0, 2.0);
    for (auto [meter, channel] : { std::pair { 0, 2 }, { 1, -1 }, { 2, 0 }, { -1, 1 }, { 0, 1000000 } })
    {
        EXPECT_EQ (f.effect.getNormalizedMeterValue (meter, channel), 0.0f);
        EXPECT_FALSE (f.effect.getChannelIsClipped (meter, channel));
        EXPECT_EQ (f.effect.getMaxValue (meter, channel), 0.0f);
    }
}

TEST (MeterGetters, NormalisedValueIsOneAtZeroDecibelsAndAbove)
{
    ChainFixture f;
    // Full scale on the left is not clipped, because only levels above 1.0 count. On the right,
    // 4.0 is about +12.04 dB: the normalised value stops at 1 while the maximum keeps the real
    // level.
    f.run (10, 1.0, 4.0);
    EXPECT_EQ (f.effect.getNormalizedMeterValue (0, 0), 1.0f);
    EXPECT_EQ (f.effect.getNormalizedMeterValue (0, 1), 1.0f);
    EXPECT_TRUE (f.effect.getChannelIsClipped (0, 1));
    EXPECT_FALSE (f.effect.getChannelIsClipped (0, 0));
    EXPECT_NEAR (f.effect.getMaxValue (0, 1), 20.0 * std::log10 (4.0), 1e-5);

    // -24 dB sits in the middle of the 48 dB scale.
    ChainFixture g;
    g.run (1, std::pow (10.0, -24.0 / 20.0), 0.0);
    EXPECT_NEAR (g.effect.getNormalizedMeterValue (0, 0), 0.5f, 1e-6f);
    EXPECT_EQ (g.effect.getNormalizedMeterValue (0, 1), 0.0f);
}
