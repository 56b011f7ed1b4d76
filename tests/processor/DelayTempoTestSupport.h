#pragma once

// Shared pieces of the delay, beat-reset, tempo-tracking and filter tests, which play the chain as a
// host meets it: through processBlock with a playing (or stopped, or misbehaving) play head. The
// delay time choices with their lengths as a musician works them out, a processor on a play head
// whose position is computed exactly from the samples played, and the output an impulse gives.
#include "processor/PluginProcessor.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace delaytempotest
{
// The delay time choice: index -> (time code, feel).
struct NoteValue
{
    const char* name;
    int code;
    int feel;
};
inline constexpr NoteValue noteValues[] = { { "1/4.", 2, 2 }, { "1/4", 2, 0 },   { "1/4t", 2, 1 }, { "1/8.", 3, 2 }, { "1/8", 3, 0 },
                                            { "1/8t", 3, 1 }, { "1/16.", 4, 2 }, { "1/16", 4, 0 }, { "1/16t", 4, 1 } };

// Delay in samples of a note value, as a musician would work it out: beats x feel at the tempo,
// at most 5 s.
inline double noteDelaySamples (double bpm, int code, int feel, double rate)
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
inline int firstMismatch (const std::vector<float>& got, const std::vector<float>& want)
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
inline Output expectedEcho (int length, double delaySamples, double gain = 1.0)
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
} // namespace delaytempotest
