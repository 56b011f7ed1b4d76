// The bar and beat trackers through processBlock: increments, when a reset is armed, four-four
// phases whatever the host's time signature, and a host's unusable or extreme tempo and position.
#include "processor/DelayTempoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace delaytempotest;

TEST (TempoTracking, IncrementsFollowTempoAndRate)
{
    struct Case
    {
        double rate, bpm, beatIncrement, barIncrement;
    };
    const Case cases[] = { { 48000.0, 120.0, 1.0 / 24000.0, 1.0 / 96000.0 },
                           { 44100.0, 120.0, 1.0 / 22050.0, 1.0 / 88200.0 },
                           { 96000.0, 90.0, 1.0 / 64000.0, 1.0 / 256000.0 } };
    for (const auto& c : cases)
    {
        Rig rig (c.rate);
        rig.setTempo (c.bpm);
        rig.silence (rig.blockSize);
        EXPECT_DOUBLE_EQ (rig.fx().beatPhase.increment, c.beatIncrement) << c.rate << " " << c.bpm;
        EXPECT_DOUBLE_EQ (rig.fx().barPhase.increment, c.barIncrement) << c.rate << " " << c.bpm;
        EXPECT_EQ (rig.fx().msPerBeat, 60000.0 / c.bpm);
        const double p0 = rig.fx().beatPhase.phaseAt (0);
        EXPECT_DOUBLE_EQ (rig.fx().beatPhase.phaseAt (10), p0 + 10 * c.beatIncrement);
    }
    EXPECT_EQ (1.0 / 24000.0, Rig (48000.0).fx().beatPhase.increment) << "exactly 1/24000 at 120 bpm and 48 kHz";
}

TEST (TempoTracking, ResetIsArmedOncePerQuarterNote)
{
    // One-sample blocks, so every arming is seen: 120 bpm at 48 kHz arms at samples 24000, 48000, ...
    Rig rig (48000.0, 1);
    std::vector<long long> armed;
    for (int i = 0; i < 4 * 24000 + 10; ++i)
    {
        const long long at = rig.samplesDone;
        rig.silence (1);
        if (rig.fx().resetPending)
            armed.push_back (at);
    }
    EXPECT_EQ (armed, (std::vector<long long> { 24000, 48000, 72000, 96000 }));
}

TEST (TempoTracking, StoppedTransportNeverArmsAReset)
{
    Rig rig (48000.0, 1);
    rig.locate (2.3);
    rig.setPlaying (false);
    rig.silence (10); // the jump to the new position arms once
    int armed = 0;
    for (int i = 0; i < 48000; ++i)
    {
        rig.silence (1);
        armed += rig.fx().resetPending ? 1 : 0;
    }
    EXPECT_EQ (armed, 0);
    EXPECT_NEAR (rig.fx().beatPhase.phaseAt (0), 0.3, 1e-12);
}

TEST (TempoTracking, AHostTimeSignatureStillGivesFourFourPhases)
{
    // Beat phase wraps on every quarter note and the bar holds four of them, whatever the host says.
    struct Case
    {
        int numerator, denominator;
        double ppq, beat, bar;
    };
    const Case cases[] = { { 3, 4, 3.0, 0.0, 0.75 },     { 3, 4, 4.5, 0.5, 0.125 }, { 6, 8, 3.0, 0.0, 0.75 },
                           { 7, 8, 9.25, 0.25, 0.3125 }, { 5, 4, 6.0, 0.0, 0.5 },   { 4, 4, -0.5, 0.5, 0.875 } };
    for (const auto& c : cases)
    {
        Rig rig (48000.0);
        rig.playHead.numerator = c.numerator;
        rig.playHead.denominator = c.denominator;
        rig.locate (c.ppq);
        rig.silence (rig.blockSize);
        SCOPED_TRACE (testing::Message() << c.numerator << "/" << c.denominator << " at " << c.ppq);
        EXPECT_NEAR (rig.fx().beatPhase.phaseAt (0), c.beat, 1e-12);
        EXPECT_NEAR (rig.fx().barPhase.phaseAt (0), c.bar, 1e-12);
        EXPECT_EQ (rig.fx().barPhase.numerator, 4.0);
        EXPECT_EQ (rig.fx().beatPhase.denominator, 4.0);
    }
}

TEST (TempoTracking, UnusableTempoOrPositionKeepsThePreviousValues)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan ("");
    struct Case
    {
        double bpm, ppq;
        bool keepsTempo; // the delays' read positions and the trackers' tempo
        bool keepsMsPerBeat;
    };
    const Case cases[] = {
        { -120.0, 17.3, true, true }, { nan, 17.3, true, true },    { inf, 17.3, true, true },     { -inf, 17.3, true, true },
        { 100.0, nan, false, false }, { 100.0, inf, false, false }, { 100.0, -inf, false, false }, { nan, nan, true, true },
        { 0.0, 17.3, false, true }, // no tempo: the delays clamp to 5 s, phases and msPerBeat stay
    };
    for (const auto& c : cases)
    {
        Rig rig (48000.0);
        rig.isolateDelay (1);
        rig.fx().delayTwoActive = true;
        rig.setTempo (97.0);
        rig.constant (rig.samples (0.3), 0.1f);
        auto& e = rig.fx();
        const int read = e.delayOne.left.line.readIndex() - e.delayOne.left.line.writeIndex;
        const double fraction = e.delayOne.left.line.fraction;
        const double beatPhase = e.beatPhase.phase, barPhase = e.barPhase.phase, increment = e.beatPhase.increment;
        const double msPerBeat = e.msPerBeat;
        double bars[KalvoEffect::DisplayFifo<double>::capacity];
        e.barPhaseFifo.pop (bars, KalvoEffect::DisplayFifo<double>::capacity);

        rig.forcedBpm = c.bpm;
        rig.forcedPpq = c.ppq;
        const Output out = rig.constant (rig.blockSize * 4, 0.1f);
        SCOPED_TRACE (testing::Message() << "bpm " << c.bpm << " ppq " << c.ppq);

        for (const auto* u : { &e.delayOne.left, &e.delayOne.right, &e.delayTwo.left, &e.delayTwo.right })
        {
            EXPECT_GE (u->line.readIndex(), 0);
            EXPECT_LT (u->line.readIndex(), u->line.bufferLength);
        }
        if (c.keepsTempo)
        {
            EXPECT_EQ (e.delayOne.left.line.readIndex() - e.delayOne.left.line.writeIndex, read);
            EXPECT_EQ (e.delayOne.left.line.fraction, fraction);
            EXPECT_EQ (e.delayTwo.right.bpm, 97.0);
            EXPECT_EQ (e.beatPhase.bpm, 97.0);
        }
        EXPECT_EQ (e.msPerBeat, c.keepsMsPerBeat ? msPerBeat : 600.0);
        // None of these gives a phase: every case keeps the last block's phase and increment.
        EXPECT_EQ (e.beatPhase.phase, beatPhase);
        EXPECT_EQ (e.barPhase.phase, barPhase);
        EXPECT_EQ (e.beatPhase.increment, increment);
        const int got = e.barPhaseFifo.pop (bars, KalvoEffect::DisplayFifo<double>::capacity);
        EXPECT_EQ (got, rig.blockSize * 4);
        for (int i = 0; i < got; ++i)
            ASSERT_TRUE (bars[i] >= 0.0 && bars[i] < 1.0) << bars[i];
        for (float s : out.l)
            ASSERT_TRUE (std::isfinite (s));
    }
}

TEST (TempoTracking, ExtremeButFiniteTempoAndPositionStayInRange)
{
    // Finite values no host sends: the phase fold must not loop for ever, nothing may turn NaN.
    struct Case
    {
        double bpm, ppq;
    };
    const Case cases[] = {
        { 1e308, 3.0 }, { 1e-310, 3.0 }, { 5e-324, 1.0 }, { 120.0, 1e300 }, { 120.0, -1e300 }, { 1e308, 1e308 }, { 120.0, 9.007199254740993e15 }
    };
    for (const auto& c : cases)
    {
        Rig rig (48000.0);
        rig.isolateDelay (1);
        rig.fx().delayReset = true;
        rig.forcedBpm = c.bpm;
        rig.forcedPpq = c.ppq;
        const Output out = rig.constant (rig.blockSize * 8, 0.1f);
        auto& e = rig.fx();
        SCOPED_TRACE (testing::Message() << "bpm " << c.bpm << " ppq " << c.ppq);
        EXPECT_TRUE (std::isfinite (e.msPerBeat));
        for (int i : { 0, 17, 63 })
        {
            const double b = e.beatPhase.phaseAt (i), bar = e.barPhase.phaseAt (i);
            EXPECT_TRUE (b >= 0.0 && b < 1.0) << b;
            EXPECT_TRUE (bar >= 0.0 && bar < 1.0) << bar;
        }
        EXPECT_GE (e.delayOne.left.line.readIndex(), 0);
        EXPECT_LT (e.delayOne.left.line.readIndex(), e.delayOne.left.line.bufferLength);
        for (float s : out.l)
            ASSERT_TRUE (std::isfinite (s));
    }
}

TEST (TempoTracking, PhaseFoldMatchesRepeatedSteps)
{
    // The fold replaces "while v >= 1: v -= 1; while v < 0: v += 1" (whose running time grows with
    // the value and never ends for huge ones). Where those steps finish they must give the very
    // same double; their one result outside 0..1, a tiny negative value rounding up to 1.0, folds
    // to 0, and so does a value less than a thousandth of an increment below the cycle's end.
    auto literal = [] (const KalvoEffect::TempoPhase& p, int i) {
        double v = p.phase + (p.isPlaying ? i : 0) * p.increment;
        while (v >= 1.0)
            v = v - 1.0;
        while (v < 0.0)
            v = v + 1.0;
        if (1.0 - v < 0.001 * p.increment)
            return 0.0;
        return v == 1.0 ? 0.0 : v;
    };
    std::mt19937 rng (99);
    std::uniform_real_distribution<double> phase (-1.0, 1.0), increment (0.0, 0.05), tiny (-1e-17, 0.0);
    std::uniform_int_distribution<int> index (0, 4096);
    KalvoEffect::TempoPhase p;
    for (int k = 0; k < 200000; ++k)
    {
        p.phase = k % 7 == 0 ? tiny (rng) : phase (rng);
        p.increment = k % 5 == 0 ? 0.0 : increment (rng);
        p.isPlaying = k % 11 != 0;
        const int i = index (rng);
        const double got = p.phaseAt (i), want = literal (p, i);
        ASSERT_EQ (std::memcmp (&got, &want, sizeof (double)), 0) << p.phase << " + " << i << " x " << p.increment;
    }
}
