// The tempo-synchronised delays through processBlock: every note value's echo at its exact sample,
// both wirings, the damped feedback repeats, a tempo change and a new sample rate.
#include "processor/DelayTempoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace delaytempotest;

TEST (DelayThroughProcessor, ImpulseComesBackAtTheExactSampleForEveryNoteValue)
{
    // Nine note values, three rates, two tempos; delay one at 120 bpm, delay two at 93 bpm (whose
    // delays fall between samples). Each window is longer than the longest delay, so an earlier
    // impulse never reaches a later window.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double bpm : { 120.0, 93.0 })
        {
            const int which = bpm == 120.0 ? 1 : 2;
            Rig rig (rate);
            rig.setTempo (bpm);
            rig.isolateDelay (which);
            rig.settle();
            const int window = (int) noteDelaySamples (bpm, 2, 2, rate) + 8;

            for (const auto& v : noteValues)
            {
                rig.setNote (which, v);
                const Output got = rig.impulse (window);
                const double d = noteDelaySamples (bpm, v.code, v.feel, rate);
                const Output want = expectedEcho (window, d);
                SCOPED_TRACE (testing::Message() << v.name << " at " << bpm << " bpm, " << rate << " Hz, delay " << d << " samples");
                const int badL = firstMismatch (got.l, want.l);
                const int badR = firstMismatch (got.r, want.r);
                EXPECT_EQ (badL, -1) << "got " << got.l[(size_t) std::max (badL, 0)] << " want " << want.l[(size_t) std::max (badL, 0)];
                EXPECT_EQ (badR, -1) << "got " << got.r[(size_t) std::max (badR, 0)] << " want " << want.r[(size_t) std::max (badR, 0)];
            }
        }

    // Two of the delays worked out by hand: 1/8. at 120 bpm and 44.1 kHz is 16537.5 samples, an
    // even split; 1/4 at 93 bpm and 48 kHz is 30967.74... samples.
    EXPECT_EQ (noteDelaySamples (120.0, 3, 2, 44100.0), 16537.5);
    EXPECT_NEAR (noteDelaySamples (93.0, 2, 0, 48000.0), 48000.0 * 60.0 / 93.0, 1e-6);
}

TEST (DelayThroughProcessor, SeriesAndParallelWiringCarryTheReturn)
{
    // With the reverb return faded out both wirings give input + gain x delay return; with the
    // delay return faded out too, the input alone (parallel halves its two dry paths).
    struct Case
    {
        bool parallel;
        bool delayActive;
        double delayGain;
        double echo;
    };
    const Case cases[] = { { true, true, 1.0, 1.0 },  { false, true, 1.0, 1.0 }, { true, true, 0.5, 0.5 },
                           { false, true, 0.5, 0.5 }, { true, false, 1.0, 0.0 }, { false, false, 1.0, 0.0 } };
    for (const auto& c : cases)
    {
        Rig rig (48000.0);
        rig.isolateDelay (2);
        rig.fx().parallelActive = c.parallel;
        rig.fx().delayActive = c.delayActive;
        rig.fx().delayGain = c.delayGain;
        rig.setNote (2, noteValues[4]); // 1/8 at 120 bpm: 12000 samples
        rig.settle();
        const Output got = rig.impulse (12100);
        const Output want = expectedEcho (12100, 12000.0, c.echo);
        SCOPED_TRACE (testing::Message() << (c.parallel ? "parallel" : "serial") << " delayActive " << c.delayActive << " gain " << c.delayGain);
        EXPECT_EQ (firstMismatch (got.l, want.l), -1);
        EXPECT_EQ (firstMismatch (got.r, want.r), -1);
    }
}

TEST (DelayThroughProcessor, FeedbackRepeatsPassTheDampingOnceMoreEachTime)
{
    // 1/4 at 120 bpm and 48 kHz: 24000 samples. The k-th echo is the (k-1)-th one passed through
    // the damping high-pass (20 Hz) and low-pass, times the feedback: a model of the loop built from
    // the same filter sections must match the processor bit for bit on the baseline path (the
    // wider one fuses the sections' multiply-adds: within the chain's 1e-7 there), and each repeat
    // is weaker.
    const double rate = 48000.0, fb = 0.6, dampHz = 1500.0;
    const int n = 24000, length = 6 * n;

    auto run = [&] (KalvoEffect::Path path) {
        Rig rig (rate);
        rig.fx().usePath (path);
        rig.isolateDelay (1);
        rig.setNote (1, noteValues[1]);
        rig.fx().delayOne.setFeedback (fb);
        rig.fx().delayOne.lowPass.setFrequency (dampHz);
        rig.settle();
        return rig.impulse (length);
    };
    const Output got = run (KalvoEffect::Path::baseline);

    Kalvo::FilterIIR::BiquadRBJStereo hp (4, 20.0), lp (3, dampHz);
    hp.init (rate);
    lp.init (rate);
    std::vector<double> lineL ((size_t) length, 0.0), lineR ((size_t) length, 0.0);
    Output want { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    for (int t = 0; t < length; ++t)
    {
        const double readL = t >= n ? lineL[(size_t) (t - n)] : 0.0;
        const double readR = t >= n ? lineR[(size_t) (t - n)] : 0.0;
        const double dampL = lp.processLeft (hp.processLeft (readL));
        const double dampR = lp.processRight (hp.processRight (readR));
        const double inL = t == 0 ? 1.0 : 0.0, inR = t == 0 ? -0.5 : 0.0;
        lineL[(size_t) t] = dampL * fb + inL;
        lineR[(size_t) t] = dampR * fb + inR;
        want.l[(size_t) t] = (float) (inL + readL);
        want.r[(size_t) t] = (float) (inR + readR);
    }
    EXPECT_EQ (firstMismatch (got.l, want.l), -1);
    EXPECT_EQ (firstMismatch (got.r, want.r), -1);
    if (KalvoEffect::widePathAvailable())
    {
        const Output wide = run (KalvoEffect::Path::widest);
        for (size_t t = 0; t < want.l.size(); ++t)
        {
            ASSERT_NEAR (wide.l[t], want.l[t], 1.0e-7 + 1.2e-7 * std::abs (want.l[t])) << t;
            ASSERT_NEAR (wide.r[t], want.r[t], 1.0e-7 + 1.2e-7 * std::abs (want.r[t])) << t;
        }
    }

    EXPECT_EQ (got.l[(size_t) n], 1.0f) << "the first echo is undamped";
    double previous = 1.0;
    for (int k = 2; k <= 5; ++k)
    {
        double energy = 0.0;
        for (int t = (k - 1) * n + n / 2; t < k * n + n / 2; ++t)
            energy += (double) got.l[(size_t) t] * got.l[(size_t) t];
        EXPECT_LT (energy, previous * fb * fb) << "repeat " << k;
        EXPECT_GT (energy, 0.0) << "repeat " << k;
        previous = energy;
    }
}

TEST (DelayThroughProcessor, TempoChangeMovesTheReadPositionAtOnce)
{
    // The impulse is in the line when the tempo changes one block later: its echo comes at the
    // new delay, whole and without a fade, and never at the old one.
    struct Case
    {
        double from, to;
    };
    const Case cases[] = { { 120.0, 60.0 }, { 60.0, 120.0 }, { 120.0, 97.0 } };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        Rig rig (rate);
        rig.setTempo (c.from);
        rig.isolateDelay (1);
        rig.setNote (1, noteValues[1]); // 1/4
        rig.settle();

        const int length = (int) std::max (noteDelaySamples (c.from, 2, 0, rate), noteDelaySamples (c.to, 2, 0, rate)) + 100;
        std::vector<float> inL ((size_t) length, 0.0f), inR ((size_t) length, 0.0f);
        inL[0] = 1.0f;
        inR[0] = -0.5f;
        Output got = rig.run (rig.blockSize, inL.data(), inR.data());
        rig.setTempo (c.to);
        const Output rest = rig.run (length - rig.blockSize, inL.data() + rig.blockSize, inR.data() + rig.blockSize);
        got.l.insert (got.l.end(), rest.l.begin(), rest.l.end());
        got.r.insert (got.r.end(), rest.r.begin(), rest.r.end());

        const Output want = expectedEcho (length, noteDelaySamples (c.to, 2, 0, rate));
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to << " bpm");
        EXPECT_EQ (firstMismatch (got.l, want.l), -1);
        EXPECT_EQ (firstMismatch (got.r, want.r), -1);
    }
}

TEST (DelayThroughProcessor, PrepareAtAnotherRateClearsTheEchoes)
{
    struct Case
    {
        double from, to;
    };
    for (const auto& c : { Case { 48000.0, 44100.0 }, Case { 44100.0, 96000.0 } })
    {
        Rig rig (c.from);
        rig.isolateDelay (1);
        rig.setNote (1, noteValues[4]); // 1/8: 250 ms
        rig.fx().delayOne.setFeedback (0.9);
        rig.settle();
        rig.impulse (rig.samples (0.1));

        rig.reprepare (c.to);
        const Output after = rig.silence (rig.samples (2.0));
        const auto loud = [] (float s) { return s != 0.0f; };
        EXPECT_TRUE (std::none_of (after.l.begin(), after.l.end(), loud)) << c.from << " -> " << c.to;
        EXPECT_TRUE (std::none_of (after.r.begin(), after.r.end(), loud)) << c.from << " -> " << c.to;

        // ...and the line works at the new rate.
        rig.fx().delayOne.setFeedback (0.0);
        const int length = rig.samples (0.3);
        const Output got = rig.impulse (length);
        const Output want = expectedEcho (length, noteDelaySamples (120.0, 3, 0, c.to));
        EXPECT_EQ (firstMismatch (got.l, want.l), -1) << c.from << " -> " << c.to;
    }
}
