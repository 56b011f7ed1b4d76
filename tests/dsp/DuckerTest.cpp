/*
 * Feeds a ducker one key sample at a time and checks the linear gain it returns, the same gain in
 * dB and the positive envelope behind it. The key's level passes through the gain computer, then
 * an envelope that attacks at once, can hold, and releases exponentially. Most cases start from a
 * ducker run on silence until its threshold and ratio smoothers have settled, because a fresh one
 * glides to its settings and would blur the expected numbers. The last test plays one signal
 * through this ducker and a literal version in step, comparing their bits.
 */
#include "dsp/Compression.h"
#include "support/LiteralBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

using Kalvo::Compression::DuckerStereo;

namespace
{
constexpr double kRate = 48000.0;

// Comparing bit patterns is stricter than ==: it tells 0.0 from -0.0, and it lets two identical
// NaNs match.
std::uint64_t bits (double v)
{
    std::uint64_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// Per-sample coefficient of an exponential approach that leaves about 1 % of the distance after
// the given time, since exp(-4.605) is 0.0100. For 250 ms at 48 kHz that is 12000 samples and a
// coefficient of about 0.000384.
double releaseCoefFor (double ms, double rate) { return 1.0 - std::exp (-4.605 / (ms * 0.001 * rate)); }

// A ducker at the given settings whose threshold and ratio smoothers have settled on them.
DuckerStereo settled (double threshold, double ratio, double releaseMs = 250.0, double rate = kRate)
{
    DuckerStereo d;
    d.threshold = threshold;
    d.ratio = ratio;
    d.init (rate);
    d.setRelease (releaseMs);
    // One second is fifty times the smoothers' 20 ms, enough for them to land exactly on their
    // targets. The zero key lies below the level floor, so the envelope stays at 0 meanwhile.
    for (int i = 0; i < (int) rate; ++i)
        d.process (0.0);
    return d;
}
} // namespace

// The exact gains expected elsewhere rest on this: a smoother stopping just short of its target
// would shift each of them.
TEST (Ducker, SettlingLeavesTheSmoothersExactlyOnTheirTargets)
{
    const DuckerStereo d = settled (-20.0, 10.0);
    EXPECT_EQ (d.thresholdSmoother.current, -20.0);
    EXPECT_EQ (d.ratioSmoother.current, 10.0);
    EXPECT_EQ (d.gainDb, 0.0);
}

// Above the threshold the gain is -(level - threshold) * (1 - 1 / ratio). A key of 2.0 is 6.02 dB,
// so with threshold 0 and ratio 4 it gives -6.02 * 0.75 = -4.52 dB. A single call must reach it,
// as the attack has no smoothing.
TEST (Ducker, GainComputerReachesItsValueInTheSameSample)
{
    struct Case
    {
        double threshold, ratio, key, gainDb;
    };
    const Case cases[] = {
        { -20.0, 10.0, dbToGain (-10.0), -9.0 },  // 10 dB over, 1 - 1/10
        { -20.0, 10.0, -dbToGain (-10.0), -9.0 }, // the sign of the key does not matter
        { -20.0, 3.0, 1.0, -40.0 / 3.0 },         // the pulse's peak with the defaults
        { 0.0, 4.0, 2.0, -20.0 * std::log10 (2.0) * 0.75 },
        { 0.0, 1.0, 1.0, 0.0 }, // ratio 1 never reduces
        { 0.0, 1.0, 10.0, 0.0 },
        { -20.0, 2.0, dbToGain (-26.0), 0.0 }, // below the threshold: no gain
        { -60.0, 10.0, 1.0e-5, 0.0 },          // below the -96 dB floor
        { -60.0, 10.0, 0.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        DuckerStereo d = settled (c.threshold, c.ratio);
        const double g = d.process (c.key);
        EXPECT_NEAR (d.gainDb, c.gainDb, 1e-12) << c.threshold << " " << c.ratio << " " << c.key;
        EXPECT_LE (d.gainDb, 0.0);
        // The returned factor has to be exactly the linear form of gainDb, so the two can't drift
        // apart.
        EXPECT_EQ (g, std::pow (10.0, d.gainDb / 20.0));
    }
}

TEST (Ducker, ReleaseStartsOneSampleAfterTheLastAttackAndCoversNinetyNinePercentInItsTime)
{
    for (double rate : { 44100.0, 48000.0 })
        for (double releaseMs : { 0.1, 250.0, 500.0 })
        {
            DuckerStereo d = settled (-20.0, 10.0, releaseMs, rate);
            for (int i = 0; i < 100; ++i)
                d.process (dbToGain (-10.0));
            const double held = -d.gainDb;
            ASSERT_NEAR (held, 9.0, 1e-12);

            // The share of the reduction that survives each release sample.
            const double keep = 1.0 - releaseCoefFor (releaseMs, rate);
            const int n = (int) (releaseMs * 0.001 * rate);

            // Sample 1 of the release repeats the attack's value; sample k is held x keep^(k-1).
            d.process (0.0);
            EXPECT_EQ (-d.gainDb, held) << rate << " " << releaseMs;
            for (int k = 2; k <= n + 1; ++k)
            {
                d.process (0.0);
                // Checks the first sample that falls, the middle and the end. At k = n + 1 the
                // factor has been applied n times, once for each sample of the release time.
                if (k == 2 || k == n / 2 || k == n + 1)
                {
                    EXPECT_NEAR (-d.gainDb, held * std::pow (keep, k - 1), held * 1e-9) << rate << " " << releaseMs << " k " << k;
                }
            }
            // 99 % of the way back at the release time (the -4.605 constant leaves 1.0002 %), where
            // the time is a whole number of samples.
            if (n >= 100)
            {
                // The short 0.1 ms release is left out: at 48 kHz it is 4.8 samples, and cutting
                // that to 4 would miss the 1 % mark by far more than the 5 % allowed.
                EXPECT_NEAR (-d.gainDb / held, 0.01, 0.01 * 0.05) << rate << " " << releaseMs;
            }
        }
}

TEST (Ducker, HoldKeepsTheReductionAndANewAttackRestartsTheCount)
{
    DuckerStereo d;
    d.threshold = -20.0;
    d.ratio = 10.0;
    // Set before init, which turns the time into samples: 5 ms * 48 kHz = 240.
    d.holdMs = 5.0;
    d.init (kRate);
    d.setRelease (250.0);
    for (int i = 0; i < 48000; ++i)
        d.process (0.0);
    const int holdSamples = 240;
    ASSERT_EQ (d.holdSamples, holdSamples);

    for (int i = 0; i < 10; ++i)
        d.process (dbToGain (-10.0));
    const double first = -d.gainDb;

    // Held for holdSamples samples, then released from the held value.
    for (int k = 1; k <= holdSamples; ++k)
    {
        d.process (0.0);
        ASSERT_EQ (-d.gainDb, first) << k;
    }
    d.process (0.0);
    EXPECT_NEAR (-d.gainDb, first * (1.0 - d.releaseCoef), 1e-12);
    EXPECT_FALSE (d.holdActive);

    // Attack, 100 samples into a new hold, then a deeper attack: the hold counts from it.
    for (int i = 0; i < 10; ++i)
        d.process (dbToGain (-10.0));
    for (int k = 1; k <= 100; ++k)
        d.process (0.0);
    ASSERT_TRUE (d.holdActive);
    // 15 dB over the threshold at 10:1 gives 13.5 dB, more than the 9 dB being held, so this
    // counts as an attack even though a hold is running.
    d.process (dbToGain (-5.0));
    const double second = -d.gainDb;
    ASSERT_NEAR (second, 13.5, 1e-12);
    // Starts at 2 because an attack during a running hold is itself the first of the 240 samples.
    // Only 239 silent ones follow before the release, against 240 in the first hold above.
    for (int k = 2; k <= holdSamples; ++k)
    {
        d.process (0.0);
        ASSERT_EQ (-d.gainDb, second) << k;
    }
    d.process (0.0);
    EXPECT_LT (-d.gainDb, second);
    EXPECT_NEAR (-d.gainDb, second * (1.0 - d.releaseCoef), 1e-12);
}

TEST (Ducker, ThresholdAndRatioGlideOverTwentyMilliseconds)
{
    DuckerStereo d; // 0 dB and 1:1 until the smoothers have moved
    d.init (kRate);
    d.setRelease (250.0);
    d.threshold = -20.0;
    d.ratio = 3.0;

    d.process (1.0);
    EXPECT_LT (-d.gainDb, 0.01) << "no jump to the new settings";
    for (int i = 1; i < 960; ++i)
        d.process (1.0);
    // 960 samples are 20 ms, after which 1 % of each distance is left: 0.2 of the 20 dB and 0.02
    // of the ratio's way from 1 to 3. At -19.8 dB and 2.98:1 a full-scale key gives about 13.16
    // dB, between the two bounds below.
    EXPECT_NEAR (d.thresholdSmoother.current, -20.0, 0.2 + 1e-3);
    EXPECT_NEAR (d.ratioSmoother.current, 3.0, 0.02 + 1e-3);
    EXPECT_GT (-d.gainDb, 13.0);
    EXPECT_LT (-d.gainDb, 40.0 / 3.0);
}

// The envelope feeds back into itself, so one NaN let in would stay there for good. A NaN key must
// therefore leave the state untouched, whichever stage it meets.
TEST (Ducker, ANaNKeyHoldsTheReductionUntilTheKeyIsANumberAgain)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // At rest: nothing happens.
    DuckerStereo rest = settled (-20.0, 10.0);
    EXPECT_EQ (rest.process (nan), 1.0);
    EXPECT_EQ (rest.envelope, 0.0);

    // During an attack, and in the middle of a release: the value stays where it was.
    DuckerStereo d = settled (-20.0, 10.0);
    for (int i = 0; i < 10; ++i)
        d.process (dbToGain (-10.0));
    const double attacked = d.gainDb;
    for (int i = 0; i < 50; ++i)
    {
        const double g = d.process (nan);
        ASSERT_EQ (d.gainDb, attacked);
        ASSERT_EQ (g, dbToGain (attacked));
    }
    for (int i = 0; i < 1000; ++i)
        d.process (0.0);
    const double releasing = d.gainDb;
    // Makes sure the release really is under way; otherwise the loop below would only repeat the
    // attack case.
    ASSERT_GT (releasing, attacked);
    for (int i = 0; i < 50; ++i)
    {
        d.process (nan);
        ASSERT_EQ (d.gainDb, releasing);
    }
    d.process (0.0);
    EXPECT_GT (d.gainDb, releasing) << "the release goes on";
    EXPECT_TRUE (std::isfinite (d.envelope));
}

TEST (Ducker, EnvelopeSnapsBelowTheSmallestNormalAndALongReleaseEndsAtUnity)
{
    DuckerStereo d = settled (-20.0, 10.0);
    d.envelope = 3.0e-308;
    // Puts the envelope in mid-release, so the next silent sample halves it at once instead of
    // first repeating the held value.
    d.envelopeState = 2;
    d.releaseCoef = 0.5;
    EXPECT_EQ (d.process (0.0), 1.0);
    EXPECT_EQ (d.envelope, 0.0) << "1.5e-308 would be subnormal";

    DuckerStereo slow = settled (-20.0, 3.0, 500.0);
    slow.process (1.0);
    ASSERT_NEAR (slow.gainDb, -40.0 / 3.0, 1e-12);
    int n = 0;
    // Falling from 13.3 to the smallest normal double takes about 154 release times of 0.5 s.
    // Without the snap to 0, a tiny subnormal times a factor this close to 1 could round back to
    // itself and never end; the 120 s cap keeps such a failure from hanging the test.
    while (slow.envelope != 0.0 && n < 120 * 48000) // about 77 s
    {
        slow.process (0.0);
        ++n;
    }
    EXPECT_EQ (slow.envelope, 0.0);
    EXPECT_EQ (slow.process (0.0), 1.0);
    EXPECT_EQ (slow.gainDb, 0.0);
}

TEST (Ducker, InitRecomputesCoefficientsAndResetsOnlyTheHoldStage)
{
    DuckerStereo d = settled (-20.0, 3.0, 250.0, 48000.0);
    EXPECT_EQ (d.attackCoef, 1.0);
    EXPECT_EQ (d.releaseCoef, releaseCoefFor (250.0, 48000.0));

    // Each field gets a value that differs from its reset state, so a field init clears can be
    // told from one it leaves alone. The envelope must survive, which lets a reduction in progress
    // carry over a change of rate.
    d.envelope = 5.0;
    d.holdActive = true;
    d.holdCounter = 7;
    d.holdValue = 6.0;
    d.envelopeState = 2;
    d.holdMs = 2.5;
    d.init (44100.0);
    EXPECT_EQ (d.releaseCoef, releaseCoefFor (250.0, 44100.0));
    EXPECT_EQ (d.holdSamples, 110); // trunc(110.25)
    EXPECT_EQ (d.envelope, 5.0);
    EXPECT_FALSE (d.holdActive);
    EXPECT_EQ (d.holdCounter, 0);
    EXPECT_EQ (d.holdValue, 0.0);
    EXPECT_EQ (d.envelopeState, 0);
    EXPECT_EQ (d.thresholdSmoother.current, -20.0);
    EXPECT_EQ (d.thresholdSmoother.coefficient, releaseCoefFor (20.0, 44100.0));

    // A time or a rate of 0 gives no smoothing rather than a division by zero.
    d.setRelease (0.0);
    EXPECT_EQ (d.releaseCoef, 1.0);
    // Restores a usable time first, so the coefficient of 1 after the next init comes from the
    // zero rate alone.
    d.setRelease (250.0);
    d.init (0.0);
    EXPECT_EQ (d.releaseCoef, 1.0);
    EXPECT_EQ (d.attackCoef, 1.0);
}

namespace
{
// Hooks: the detector sees half the key; the gain change is limited to -6 dB before the envelope.
struct HookedDucker final : DuckerStereo
{
    void processDetectionSignal (double& l, double& r) noexcept override
    {
        l *= 0.5;
        r *= 0.5;
    }
    // Works on a gain in dB, where a deeper reduction is more negative, so the limit is a lower
    // bound.
    void limitGainRange (double& g) noexcept override { g = g < -6.0 ? -6.0 : g; }
};
} // namespace

TEST (Ducker, HooksActOnTheDetectorInputAndOnTheGainBeforeTheEnvelope)
{
    HookedDucker d;
    d.threshold = -20.0;
    d.ratio = 10.0;
    d.init (kRate);
    d.setRelease (250.0);
    for (int i = 0; i < 48000; ++i)
        d.process (0.0);

    d.process (dbToGain (-14.0)); // -20.02 dB after the detector hook: just below the threshold
    EXPECT_EQ (d.gainDb, 0.0);
    d.process (1.0); // 14 dB over: -12.6 dB, limited to -6
    EXPECT_EQ (d.gainDb, -6.0);
    // Were the limit applied after the envelope, this would read about 12.6 and the release would
    // start from there.
    EXPECT_EQ (d.envelope, 6.0) << "the envelope only ever saw the limited value";
}

TEST (Ducker, PowerCacheMatchesTheLiteralBlockBitForBit)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> uni (0.0, 1.0);

    // Against the ducker written out literally (support/LiteralBlocks.h).
    DuckerStereo fast;
    Literal::Ducker literal;
    // Takes a generic lambda because the two duckers are unrelated types that share member names.
    auto both = [&] (auto&& settle) {
        settle (fast);
        settle (literal);
    };
    both ([] (auto& d) {
        d.threshold = -20.0;
        d.ratio = 3.0;
        d.holdMs = 3.0;
        d.init (44100.0);
        d.setRelease (250.0);
    });

    for (int i = 0; i < 400000; ++i)
    {
        if (i % 20000 == 0)
        {
            // Drawn once, outside the lambda: drawing inside it would advance the generator
            // between the two calls and give the duckers different settings.
            const double t = -60.0 * uni (rng), r = 1.0 + 9.0 * uni (rng), rel = 0.1 + 499.9 * uni (rng);
            const double hold = (i / 20000) % 3 == 0 ? 0.0 : 5.0 * uni (rng);
            both ([&] (auto& d) {
                d.threshold = t;
                d.ratio = r;
                d.setRelease (rel);
                // A new hold time takes effect only through init, so both change together, on
                // every fifth change of settings, with the rate alternating between 48 and 44.1
                // kHz.
                if (i % 100000 == 0)
                {
                    d.holdMs = hold;
                    d.init (i % 200000 == 0 ? 48000.0 : 44100.0);
                }
            });
        }

        // Pulses, bursts of noise, long silences and the odd NaN.
        const int phase = i % 22050;
        // Each period of 22050 samples opens with a pulse rising evenly in dB from 1e-5 (-100 dB)
        // to almost 1, so the key crosses the floor and whatever threshold is set. Noise follows
        // in every other period, then silence for the release.
        double key = 0.0;
        if (phase < 1100)
            key = std::pow (10.0, (phase / 1100.0 - 1.0) * 5.0);
        else if ((i / 22050) % 2 == 0 && phase < 8000)
            key = (uni (rng) * 2.0 - 1.0) * uni (rng);
        if (i % 50000 == 777)
            key = std::numeric_limits<double>::quiet_NaN();

        const double gf = fast.process (key);
        const double gl = literal.process (key);
        ASSERT_EQ (bits (gf), bits (gl)) << i;
        ASSERT_EQ (bits (fast.gainDb), bits (literal.gainDb)) << i;
        // The envelope is compared as well as the gain, so a difference in state shows up even
        // while the output still agrees.
        ASSERT_EQ (bits (fast.envelope), bits (literal.envelope)) << i;
    }
}
