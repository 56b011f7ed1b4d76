// Delays, tempo tracking and beat resets as a host meets them: through processBlock with a
// playing (or stopped, or misbehaving) play head.
#include "processor/PluginProcessor.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace
{
// The delay time choice: index -> (time code, feel).
struct NoteValue
{
    const char* name;
    int code;
    int feel;
};
constexpr NoteValue noteValues[] = { { "1/4.", 2, 2 }, { "1/4", 2, 0 },   { "1/4t", 2, 1 }, { "1/8.", 3, 2 }, { "1/8", 3, 0 },
                                     { "1/8t", 3, 1 }, { "1/16.", 4, 2 }, { "1/16", 4, 0 }, { "1/16t", 4, 1 } };

// Delay in samples of a note value, as a musician would work it out: beats x feel at the tempo,
// at most 5 s.
double noteDelaySamples (double bpm, int code, int feel, double rate)
{
    const double beats[] = { 4.0, 2.0, 1.0, 0.5, 0.25 };
    const double factors[] = { 1.0, 0.6666666666666666, 1.5 };
    const double ms = std::min (5000.0, (60000.0 / bpm) * beats[code] * factors[feel]);
    return ms * 0.001 * rate;
}

struct Output
{
    std::vector<float> l, r;
};

// One processor with a play head whose position is computed exactly from the samples played,
// so beats fall on known samples.
struct Rig
{
    explicit Rig (double rate, int block = 64) : sampleRate (rate), blockSize (block), buffer (2, block)
    {
        playHead.bpm = 120.0;
        playHead.ppq = 0.0;
        playHead.playing = true;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, block);
        // The first block applies every parameter's default; settings are written after it.
        silence (block);
    }

    KalvoEffect& fx() { return processor.effect; }

    double position() const
    {
        return originPpq + (playHead.playing ? (double) (samplesDone - originSample) * playHead.bpm / (60.0 * sampleRate) : 0.0);
    }

    void rebase()
    {
        originPpq = position();
        originSample = samplesDone;
    }

    void setTempo (double bpm)
    {
        rebase();
        playHead.bpm = bpm;
    }
    void jumpBy (double beats)
    {
        rebase();
        originPpq += beats;
    }
    void setPlaying (bool playing)
    {
        rebase();
        playHead.playing = playing;
    }
    void locate (double ppq)
    {
        rebase();
        originPpq = ppq;
    }
    void reprepare (double rate)
    {
        rebase();
        sampleRate = rate;
        processor.prepareToPlay (rate, blockSize);
    }

    // Processes the given input (null: silence) in blocks; returns the output.
    Output run (int n, const float* inL = nullptr, const float* inR = nullptr)
    {
        Output out { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        juce::MidiBuffer midi;
        for (int start = 0; start < n; start += blockSize)
        {
            const int len = std::min (blockSize, n - start);
            buffer.setSize (2, len, false, false, true);
            for (int i = 0; i < len; ++i)
            {
                buffer.setSample (0, i, inL != nullptr ? inL[start + i] : 0.0f);
                buffer.setSample (1, i, inR != nullptr ? inR[start + i] : 0.0f);
            }
            if (forcedBpm)
                playHead.bpm = *forcedBpm;
            playHead.ppq = forcedPpq ? *forcedPpq : position();
            processor.processBlock (buffer, midi);
            samplesDone += len;
            for (int i = 0; i < len; ++i)
            {
                out.l[(size_t) (start + i)] = buffer.getSample (0, i);
                out.r[(size_t) (start + i)] = buffer.getSample (1, i);
            }
        }
        return out;
    }

    Output silence (int n) { return run (n); }

    // An impulse (left 1, right -0.5) in the first frame, then silence.
    Output impulse (int n)
    {
        std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        l[0] = 1.0f;
        r[0] = -0.5f;
        return run (n, l.data(), r.data());
    }

    Output constant (int n, float v)
    {
        std::vector<float> in ((size_t) n, v);
        return run (n, in.data(), in.data());
    }

    int samples (double seconds) const { return (int) (seconds * sampleRate); }

    // Only one delay's return reaches the output, next to the dry input that the faded-out reverb
    // return passes: output = input + delay return.
    void isolateDelay (int which)
    {
        auto& e = fx();
        e.enabled = true;
        e.masterMix = 1.0;
        e.masterDryLock = false; // dry gain x (1 - mix) = 0
        e.masterWetSolo = false;
        e.masterWidth = 0.0;
        e.masterInputGain = 1.0;
        e.masterOutputGain = 1.0;
        e.parallelActive = true;
        e.reverbActive = false;
        e.delayActive = true;
        e.delayGain = 1.0;
        e.delayReset = false;
        e.reverbReset = false;
        e.delayOneActive = which == 1;
        e.delayTwoActive = which == 2;
        e.delayOne.setFeedback (0.0);
        e.delayTwo.setFeedback (0.0);
        e.filterActive = false;
        e.duckerActive = false;
        e.distortionRouting = 3;
        e.masterLimiterActive = false;
        e.limiter.active = false;
    }

    void setNote (int which, const NoteValue& v)
    {
        if (which == 1)
        {
            fx().setDelayOneTime (v.code);
            fx().setDelayOneFeel (v.feel);
        }
        else
        {
            fx().setDelayTwoTime (v.code);
            fx().setDelayTwoFeel (v.feel);
        }
    }

    // The 500 ms smoothers snap onto a target of 1 only after about three seconds. One gliding to 0
    // shrinks geometrically and never snaps; below 1e-17 its share of a sample is under half a
    // rounding step, so the outputs are as exact as at 0.
    void settle()
    {
        silence (samples (4.5));
        auto& e = fx();
        const auto settledAt = [] (const KalvoEffect::Smoother& s, double target) {
            return target == 0.0 ? std::abs (s.current) < 1e-17 : s.current == target;
        };
        ASSERT_TRUE (settledAt (e.masterMixSmoother, e.masterMix));
        ASSERT_TRUE (settledAt (e.dryGainSmoother, e.masterWetSolo ? 0.0 : 1.0));
        ASSERT_TRUE (settledAt (e.reverbActiveSmoother, e.reverbActive ? 1.0 : 0.0));
        ASSERT_TRUE (settledAt (e.delayActiveSmoother, e.delayActive ? 1.0 : 0.0));
        ASSERT_TRUE (settledAt (e.delayGainSmoother, e.delayGain));
        ASSERT_TRUE (settledAt (e.filterActiveSmoother, 0.0));
        ASSERT_TRUE (settledAt (e.duckerMixSmoother, 0.0)) << e.duckerMixSmoother.current;
        ASSERT_TRUE (settledAt (e.limiterActiveSmoother, 0.0)) << e.limiterActiveSmoother.current;
        ASSERT_TRUE (settledAt (e.enabledSmoother, 1.0));
    }

    double sampleRate;
    int blockSize;
    juce::AudioBuffer<float> buffer;
    TestPlayHead playHead;
    HalvexTovrinAudioProcessor processor;
    long long samplesDone = 0;
    long long originSample = 0;
    double originPpq = 0.0;
    // What a misbehaving host reports instead of the real tempo and position.
    std::optional<double> forcedBpm, forcedPpq;
};

// First index at which got and want differ (exactly; a signed zero counts as zero), or -1.
int firstMismatch (const std::vector<float>& got, const std::vector<float>& want)
{
    if (got.size() != want.size())
        return 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (! (got[i] == want[i]))
            return (int) i;
    return -1;
}

// The output an impulse gives with one delay isolated: the dry impulse at 0 and the echo split
// between n and n + 1 samples by the fraction of the delay.
Output expectedEcho (int length, double delaySamples, double gain = 1.0)
{
    Output want { std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f) };
    const int n = (int) delaySamples;
    const double f = delaySamples - n;
    want.l[0] = 1.0f;
    want.r[0] = -0.5f;
    want.l[(size_t) n] = (float) (gain * ((1.0 - f) * 1.0));
    want.r[(size_t) n] = (float) (gain * ((1.0 - f) * -0.5));
    want.l[(size_t) n + 1] = (float) (gain * (f * 1.0));
    want.r[(size_t) n + 1] = (float) (gain * (f * -0.5));
    return want;
}
} // namespace

//==============================================================================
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

//==============================================================================
TEST (BeatReset, QuarterNotesAndPositionJumpsClearTheDelayLinesOnlyWhenTheirSwitchIsOn)
{
    // 120 bpm at 48 kHz: a beat is 24000 samples; 1/8 is 12000. The settling time is nine beats,
    // so the impulse enters at beat phase `at` and its echo is due 0.5 beat later.
    struct Case
    {
        const char* what;
        double at;   // beat phase of the impulse
        double jump; // host position jump (beats), 0.2 beat after the impulse; 0: none
        bool delayReset;
        bool reverbReset;
        bool echo;
    };
    const Case cases[] = {
        { "quarter note between, resets off", 0.7, 0.0, false, false, true },
        { "quarter note between, delay reset", 0.7, 0.0, true, false, false },
        { "quarter note between, reverb reset only", 0.7, 0.0, false, true, true },
        { "same beat, delay reset", 0.1, 0.0, true, false, true },
        { "loop back 0.2 beat, delay reset", 0.3, -0.2, true, false, false },
        { "loop back 0.2 beat, resets off", 0.3, -0.2, false, false, true },
        { "small nudge, delay reset", 0.1, 0.05, true, false, true },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        Rig rig (rate);
        rig.isolateDelay (1);
        rig.setNote (1, noteValues[4]);
        rig.fx().delayReset = c.delayReset;
        rig.fx().reverbReset = c.reverbReset;
        rig.silence (9 * 24000 - rig.blockSize); // settles, ends on a beat
        ASSERT_EQ (rig.fx().masterMixSmoother.current, 1.0);

        rig.silence ((int) (c.at * 24000));
        const int length = 12000 + 100;
        std::vector<float> inL ((size_t) length, 0.0f);
        inL[0] = 1.0f;
        Output got;
        if (c.jump != 0.0)
        {
            got = rig.run (4800, inL.data(), inL.data());
            rig.jumpBy (c.jump);
            const Output rest = rig.run (length - 4800);
            got.l.insert (got.l.end(), rest.l.begin(), rest.l.end());
        }
        else
        {
            got = rig.run (length, inL.data(), inL.data());
        }
        EXPECT_EQ (got.l[0], 1.0f) << c.what;
        EXPECT_EQ (got.l[12000], c.echo ? 1.0f : 0.0f) << c.what;
    }
}

TEST (BeatReset, FadesFollowTheStoppedPosition)
{
    // A stopped transport holds the beat phase, so the fade of the delay return can be read off a
    // steady input: output = input x (1 + fade). At 120 bpm a beat is 500 ms: 5 ms after a quarter
    // note the return is halved, 5 ms before it (t = 495 ms) scaled by 4/9, in the last
    // millisecond silent. The reset is armed once by the first jump to the stopped position and
    // never again, so the line keeps filling.
    struct Case
    {
        double ppq;
        double fade;
    };
    const Case cases[] = { { 8.01, 0.5 }, { 8.016, 0.8 }, { 8.5, 1.0 }, { 8.99, 4.0 / 9.0 }, { 8.9985, 0.0 } };
    for (const auto& c : cases)
    {
        Rig rig (48000.0);
        rig.isolateDelay (1);
        rig.setNote (1, noteValues[8]); // 1/16t: 83 ms, refilled long before we look
        rig.fx().delayReset = true;
        rig.setPlaying (false);
        rig.locate (c.ppq);
        rig.settle();

        const auto& line = rig.fx().delayOne.left.line;
        const auto writtenBefore = line.written;
        const Output out = rig.constant (rig.samples (0.2), 0.25f);
        ASSERT_LT (line.written, line.bufferLength);
        EXPECT_EQ (line.written, writtenBefore + rig.samples (0.2)) << "no clear while stopped, ppq " << c.ppq;
        EXPECT_FALSE (rig.fx().resetPending);
        EXPECT_EQ (rig.fx().beatPhase.phaseAt (0), rig.fx().beatPhase.phaseAt (63)) << "the phase stands still";

        for (float s : { out.l.back(), out.r.back(), out.l[6000] })
            EXPECT_NEAR (s / 0.25 - 1.0, c.fade, 1e-6) << "ppq " << c.ppq;
    }
}

TEST (BeatReset, EnvelopesAndPulseAroundTheQuarterNote)
{
    // msPerBeat 500 (120 bpm) and 1000/7 (420 bpm).
    struct Case
    {
        double t, msPerBeat, fade, pulse;
    };
    const double p5 = std::pow (10.0, -2.5);
    const Case cases[] = {
        { 0.0, 500.0, 0.0, 0.0 },       { 5.0, 500.0, 0.5, p5 },          { 10.0, 500.0, 1.0, 1.0 },  { 12.0, 500.0, 1.0, 1.0 },
        { 15.0, 500.0, 1.0, 1.0 },      { 20.0, 500.0, 1.0, p5 },         { 25.0, 500.0, 1.0, 0.0 },  { 250.0, 500.0, 1.0, 0.0 },
        { 490.0, 500.0, 1.0, 0.0 },     { 495.0, 500.0, 4.0 / 9.0, 0.0 }, { 499.0, 500.0, 0.0, 0.0 }, { 499.5, 500.0, 0.0, 0.0 },
        { 5.0, 1000.0 / 7.0, 0.5, p5 }, { 0.0, 0.0, 0.0, 1.0 }, // before any tempo: returns silent, pulse held at 1
    };
    for (const auto& c : cases)
    {
        const auto s = KalvoEffect::beatShape (c.t, c.msPerBeat);
        EXPECT_NEAR (s.fade, c.fade, 1e-12) << "t " << c.t << " of " << c.msPerBeat;
        EXPECT_NEAR (s.pulse(), c.pulse, 1e-12) << "t " << c.t << " of " << c.msPerBeat;
    }
}

//==============================================================================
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

//==============================================================================
namespace
{
// Makes a line read and write as a plain array that a clear zero-fills: called after every
// one-sample block, it turns the lazy clear that just happened (if any) into a literal one.
void literalClearAfterBlock (Kalvo::Delay::Line& line)
{
    if (line.written < line.bufferLength)
    {
        std::fill (line.buffer - 1, line.buffer + line.bufferLength, 0.0); // the slot before slot 0 repeats the last
        line.written = line.bufferLength;
    }
}
} // namespace

TEST (BeatReset, ConstantTimeClearIsBitIdenticalToAZeroFillInTheChain)
{
    // Two processors, the same noise, the same play head: both delays with feedback and damping,
    // resets on, 1/8. and 1/16t (both shorter than a beat, so echoes cross every clear). In one of
    // them every clear is turned into a literal zero fill of the whole line. Ten seconds at
    // 22.05 kHz: six with resets off (each 5 s line fills and wraps), then four with resets on,
    // a loop jump and a tempo change.
    const double rate = 22050.0;
    auto configure = [] (HalvexTovrinAudioProcessor& p) {
        auto& e = p.effect;
        e.masterMix = 0.7;
        e.delayReset = false; // on from six seconds in, once the lines have wrapped
        e.reverbReset = false;
        e.parallelActive = true;
        e.reverbActive = false;
        e.filterActive = false;
        e.duckerActive = false;
        e.distortionRouting = 3;
        e.setDelayOneTime (3);
        e.setDelayOneFeel (2);
        e.setDelayTwoTime (4);
        e.setDelayTwoFeel (1);
        e.delayOne.setFeedback (0.8);
        e.delayTwo.setFeedback (0.5);
        e.delayOne.lowPass.setFrequency (3000.0);
    };

    TestPlayHead playHead;
    playHead.bpm = 120.0;
    HalvexTovrinAudioProcessor lazy, literal;
    for (auto* p : { &lazy, &literal })
    {
        p->setPlayHead (&playHead);
        p->prepareToPlay (rate, 1);
    }
    auto linesOf = [] (KalvoEffect& e) {
        return std::array<Kalvo::Delay::Line*, 4> { &e.delayOne.left.line, &e.delayOne.right.line, &e.delayTwo.left.line, &e.delayTwo.right.line };
    };
    auto literalLines = [&] {
        for (auto* d : { &literal.effect.delayOne, &literal.effect.delayTwo })
        {
            literalClearAfterBlock (d->left.line);
            literalClearAfterBlock (d->right.line);
        }
    };
    literalLines();

    juce::AudioBuffer<float> a (2, 1), b (2, 1);
    juce::MidiBuffer midi;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const int total = (int) (10.0 * rate);
    int clears = 0;
    bool wrapped = false;
    for (int i = 0; i < total; ++i)
    {
        if (i == (int) (6.0 * rate))
            wrapped = lazy.effect.delayOne.left.line.written >= lazy.effect.delayOne.left.line.bufferLength;
        if (i == 1)
            for (auto* p : { &lazy, &literal })
                configure (*p);
        if (i == (int) (6.0 * rate))
            for (auto* p : { &lazy, &literal })
                p->effect.delayReset = p->effect.reverbReset = true;
        if (i == (int) (7.3 * rate))
            playHead.ppq -= 0.4; // loop jump
        if (i == (int) (8.1 * rate))
            playHead.bpm = 137.0;

        const float l = noise (rng), r = noise (rng);
        a.setSample (0, 0, l);
        a.setSample (1, 0, r);
        b.setSample (0, 0, l);
        b.setSample (1, 0, r);
        lazy.processBlock (a, midi);
        literal.processBlock (b, midi);
        clears += lazy.effect.delayOne.left.line.written == 0 ? 1 : 0;
        literalLines();
        playHead.advance (1, rate);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = a.getSample (ch, 0), y = b.getSample (ch, 0);
            ASSERT_EQ (std::memcmp (&x, &y, sizeof (float)), 0) << "sample " << i << " channel " << ch;
        }
        if (i % (int) rate == 0 || i == total - 1)
        {
            const auto x = linesOf (lazy.effect), y = linesOf (literal.effect);
            for (size_t k = 0; k < x.size(); ++k)
                for (int s = 0; s < x[k]->bufferLength; ++s)
                {
                    const double v = x[k]->slot (s), w = y[k]->buffer[(size_t) s];
                    ASSERT_EQ (std::memcmp (&v, &w, sizeof (double)), 0) << "line " << k << " slot " << s << " at sample " << i;
                }
        }
    }
    EXPECT_TRUE (wrapped) << "the first clear came after the line had filled";
    EXPECT_GE (clears, 8) << "four seconds at 120 and 137 bpm, plus the jump";
}

TEST (FilterChain, FiltersAtTheirMaximumStayFiniteAtLowRates)
{
    // Every biquad of the chain at 20 kHz (filter section both slopes and full resonance, the
    // delays' damping, the ducker's key filter) with full feedback, 20 s of loud noise at rates
    // whose Nyquist lies below 20 kHz: the output stays finite and bounded.
    for (double rate : { 22050.0, 32000.0 })
    {
        Rig rig (rate);
        auto& e = rig.fx();
        e.filterActive = true;
        e.filterHPF.setFrequency (20000.0);
        e.filterLPF.setFrequency (20000.0);
        e.filterHPF.setQ (5.0);
        e.filterLPF.setQ (5.0);
        e.filterLPF.order = 1;
        e.delayOne.lowPass.setFrequency (20000.0);
        e.delayTwo.lowPass.setFrequency (20000.0);
        e.delayOne.setFeedback (0.99);
        e.delayTwo.setFeedback (0.99);
        e.setDuckerFilterFrequency (20000.0);
        e.masterMix = 1.0;
        e.limiter.active = false;

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> in ((size_t) rig.samples (20.0));
        for (auto& s : in)
            s = noise (rng);
        const Output out = rig.run ((int) in.size(), in.data(), in.data());
        float peak = 0.0f;
        for (size_t i = 0; i < out.l.size(); ++i)
            peak = std::max ({ peak, std::abs (out.l[i]), std::abs (out.r[i]) });
        EXPECT_TRUE (std::isfinite (peak)) << rate;
        EXPECT_LT (peak, 1.0e4f) << rate;
        EXPECT_TRUE (std::isfinite (e.duckerFilter.y1)) << rate;
    }
}
