/*
 * Drives the whole effect with constant stereo input and checks what comes out, along with the
 * meters and display queues. The tests cover silence, power, limiter, dry and wet mixing, width
 * and gain glides. Parameters are smoothed, so a test sets its targets, runs long enough for them
 * to settle and only then compares, often exactly. Shortening those settling runs would compare
 * against values that are still gliding.
 */
#include "support/ChainFixture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (KalvoEffect, SilenceInGivesSilenceOutAndMetersAtTheirFloors)
{
    ChainFixture f;
    // Each frame is checked, not just the last, so a brief start-up transient would fail too.
    for (int i = 0; i < f.ms (500); ++i)
    {
        const auto [l, r] = f.processOne (0.0, 0.0);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
    }
    for (int meter : { 0, 1 })
        for (int ch : { 0, 1 })
        {
            EXPECT_EQ (f.effect.getNormalizedMeterValue (meter, ch), 0.0f);
            EXPECT_FALSE (f.effect.getChannelIsClipped (meter, ch));
            // The maximum bottoms out at -96 dB, while the normalised scale already reads 0 there.
            EXPECT_EQ (f.effect.getMaxValue (meter, ch), -96.0f);
        }
}

TEST (KalvoEffect, PowerOffGivesTheInputTimesInputGain)
{
    ChainFixture f;
    f.effect.masterInputGain = std::pow (10.0, 6.0 / 20.0);
    f.run (f.ms (100), 0.1, -0.2);
    f.effect.enabled = false;

    // About 20 ms to within 1 %, then exactly once the crossfade has snapped.
    auto [l, r] = f.run (f.ms (20), 0.1, -0.2);
    // The input gain is about 1.995, so the target is 0.1995 and the tolerance about 0.003.
    EXPECT_NEAR (l, 0.1 * f.effect.masterInputGain, 0.01 * 0.1 * f.effect.masterInputGain + 1e-3);
    std::tie (l, r) = f.run (f.ms (200), 0.1, -0.2);
    EXPECT_EQ (l, 0.1 * f.effect.masterInputGain);
    EXPECT_EQ (r, -0.2 * f.effect.masterInputGain);
}

TEST (KalvoEffect, PowerOffStillRunsTheChainAndQueuesZeros)
{
    ChainFixture f;
    // Power goes off before the first frame, so the queues must carry zeros from the very start
    // instead of following the crossfade.
    f.effect.enabled = false;
    f.run (100, 0.5, 0.5);

    float dry[200], wet[200], duck[200];
    double bar[200];
    ASSERT_EQ (f.effect.dryLevelFifo.pop (dry, 200), 100);
    ASSERT_EQ (f.effect.wetLevelFifo.pop (wet, 200), 100);
    ASSERT_EQ (f.effect.duckerGainFifo.pop (duck, 200), 100);
    // The bar phase is only counted, to show that it stays aligned; its values are not expected to
    // be zero.
    ASSERT_EQ (f.effect.barPhaseFifo.pop (bar, 200), 100);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (dry[i], 0.0f);
        EXPECT_EQ (wet[i], 0.0f);
        EXPECT_EQ (duck[i], 0.0f);
    }
    // The input meter keeps running behind the crossfade.
    EXPECT_GT (f.effect.getNormalizedMeterValue (0, 0), 0.0f);
}

TEST (KalvoEffect, LimiterBringsAPeakToOneInTheSameSampleAndKeepsClipLightsOff)
{
    ChainFixture f;
    f.bypassSections();
    f.effect.masterMix = 0.0; // output = dry
    f.effect.masterLimiterActive = true;
    f.effect.limiter.active = true;
    f.run (f.ms (5000), 0.0, 0.0); // limiter fully faded in

    // One gain serves both channels: the left peak of 2.0 needs a factor of 0.5, which also takes
    // the right from -0.5 to -0.25 and so keeps the stereo balance.
    const auto [l, r] = f.processOne (2.0, -0.5);
    EXPECT_NEAR (l, 1.0, 1e-12);
    EXPECT_NEAR (r, -0.25, 1e-12);
    EXPECT_FALSE (f.effect.getChannelIsClipped (1, 0));
    EXPECT_TRUE (f.effect.getChannelIsClipped (0, 0)) << "the input meter is not capped";

    // Recovers with the 250 ms release: after 250 ms 99 % of the 6 dB reduction is gone.
    const auto [l2, r2] = f.run (f.ms (250), 0.5, 0.5);
    // An input of 0.5 needs no limiting itself, so what remains is the tail of the release: 1 % of
    // 6 dB is 0.06 dB, giving about 0.4966.
    EXPECT_NEAR (l2, 0.5 * std::pow (10.0, -0.06 / 20.0), 1e-3);
    (void) r2;
}

TEST (KalvoEffect, ClipLightsFollowTheOutputWithoutTheLimiterSwitch)
{
    ChainFixture f;
    f.bypassSections();
    f.effect.masterMix = 0.0;
    f.effect.limiter.active = false;
    f.run (f.ms (5000), 0.0, 0.0);
    // A single frame over full scale on the left is enough to light its clip indicator, and the
    // right must stay dark.
    f.processOne (1.5, 0.0);
    EXPECT_TRUE (f.effect.getChannelIsClipped (1, 0));
    EXPECT_FALSE (f.effect.getChannelIsClipped (1, 1));
}

TEST (KalvoEffect, WetSoloWithDryLockRemovesTheDryPart)
{
    ChainFixture f;
    f.bypassSections();
    f.effect.masterMix = 0.0; // wet part 0, so whatever is left is dry
    f.effect.masterDryLock = true;
    // With the dry locked, a mix of 0 would otherwise let the input through at full level; solo
    // has to take it to exactly zero.
    f.effect.masterWetSolo = true;
    f.effect.limiter.active = false;
    const auto [l, r] = f.run (f.ms (2000), 0.3, -0.3);
    EXPECT_EQ (l, 0.0);
    EXPECT_EQ (r, 0.0);
}

TEST (KalvoEffect, DryLockOffScalesTheDryPartByOneMinusMix)
{
    ChainFixture f;
    f.effect.masterMix = 0.25;
    f.effect.masterDryLock = false;
    f.effect.limiter.active = false;
    f.run (f.ms (5000), 0.4, 0.4);

    float dry[KalvoEffect::DisplayFifo<float>::capacity];
    // The long run has filled the queue, and a full queue drops new values. Without emptying it,
    // the settled frame pushed next would be lost and the test would read an old one.
    f.effect.dryLevelFifo.pop (dry, KalvoEffect::DisplayFifo<float>::capacity);
    f.run (1, 0.4, 0.4);
    ASSERT_EQ (f.effect.dryLevelFifo.pop (dry, 1), 1);
    EXPECT_FLOAT_EQ (dry[0], (float) (0.4 * 0.75));
}

TEST (KalvoEffect, WidthOneMakesTheWetPartMonoAndLeavesTheDryStereo)
{
    ChainFixture f;
    f.bypassSections();
    f.effect.masterMix = 1.0;
    f.effect.masterDryLock = false; // dry gain x (1 - mix) = 0: output is the wet part alone
    f.effect.masterWidth = 1.0;
    f.effect.limiter.active = false;
    auto [l, r] = f.run (f.ms (5000), 0.6, -0.2);
    // The mono value is the average of the two sides: (0.6 - 0.2) / 2 = 0.2.
    EXPECT_DOUBLE_EQ (l, 0.2);
    EXPECT_DOUBLE_EQ (r, 0.2);

    // Width 0 keeps the wet image.
    f.effect.masterWidth = 0.0;
    std::tie (l, r) = f.run (f.ms (200), 0.6, -0.2);
    EXPECT_DOUBLE_EQ (l, 0.6);
    EXPECT_DOUBLE_EQ (r, -0.2);

    // The dry part stays stereo at any width.
    f.effect.masterMix = 0.0;
    f.effect.masterWidth = 1.0;
    std::tie (l, r) = f.run (f.ms (5000), 0.6, -0.2);
    EXPECT_DOUBLE_EQ (l, 0.6);
    EXPECT_DOUBLE_EQ (r, -0.2);
}

TEST (KalvoEffect, ParallelWiringWithBothReturnsOffPassesTheInputOnce)
{
    ChainFixture f;
    f.bypassSections();
    f.effect.masterMix = 1.0;
    f.effect.limiter.active = false;
    const auto [l, r] = f.run (f.ms (5000), 0.3, 0.1);
    // An input summed twice would come out as 0.6 and 0.2.
    EXPECT_DOUBLE_EQ (l, 0.3);
    EXPECT_DOUBLE_EQ (r, 0.1);
}

TEST (KalvoEffect, InputAndOutputGainGlideToTheirTargets)
{
    // Gains that do not cancel, one or both moving from unity: the output leaves 0.25 at once,
    // glides (within 2 % of the step after 20 ms) and then sits exactly on the product.
    struct Case
    {
        double in, out;
    };
    for (const auto& c : { Case { 2.0, 1.0 }, Case { 1.0, 0.25 }, Case { 2.0, 0.75 } })
    {
        // A new fixture for each case makes both gains start from unity again.
        ChainFixture f;
        f.bypassSections();
        f.effect.masterMix = 0.0;
        f.effect.limiter.active = false;
        ASSERT_DOUBLE_EQ (f.run (f.ms (500), 0.25, 0.25).first, 0.25);

        f.effect.masterInputGain = c.in;
        f.effect.masterOutputGain = c.out;
        const double target = 0.25 * c.in * c.out;
        SCOPED_TRACE (testing::Message() << "input gain " << c.in << ", output gain " << c.out);
        const double first = f.run (1, 0.25, 0.25).first;
        EXPECT_GT (std::abs (first - 0.25), 1e-6) << "the glide starts with the first sample";
        // The first frame may cover less than a tenth of the step. For gains 2.0 and 1.0 the
        // output heads from 0.25 to 0.5, so it must still be below 0.275.
        EXPECT_GT (std::abs (target - first), 0.9 * std::abs (target - 0.25)) << "and does not jump";
        // One frame of the glide has already run, so one fewer here ends exactly at 20 ms.
        const double at20ms = f.run (f.ms (20) - 1, 0.25, 0.25).first;
        EXPECT_NEAR (at20ms, target, 0.02 * std::abs (target - 0.25));
        const auto [l, r] = f.run (f.ms (500), 0.25, 0.25);
        EXPECT_DOUBLE_EQ (l, target);
        EXPECT_DOUBLE_EQ (r, target);
    }
}
