#pragma once

// What the chain benchmarks play: the processor with a play head at 120 bpm, parameters set
// through the host-facing state as automation would set them, one second of noise replayed block
// after block, copied into each block outside the timed call.

#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"
#include "support/PlainValue.h"
#include "support/TestPlayHead.h"

#include <chrono>
#include <cmath>

namespace ChainSetup
{
inline void setParameter (HalvexTovrinAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameterManager.apvts->getParameter (id);
    jassert (parameter != nullptr);
    setPlain (*parameter, plainValue);
}

// Every section doing work: both delays with feedback (and their beat resets), the reverb of the
// given type with its resets, the soft clipper before the delays, both filters at 24 dB, the
// ducker keyed by the pulse, the limiter, half wet. The other parameters keep their defaults.
inline void everySectionOn (HalvexTovrinAudioProcessor& p, int reverbType)
{
    setParameter (p, ParameterIDs::feedbackLink, 0.0f);
    setParameter (p, ParameterIDs::delayOneFb, 50.0f);
    setParameter (p, ParameterIDs::delayTwoFb, 35.0f);
    setParameter (p, ParameterIDs::reverbType, (float) reverbType);
    setParameter (p, ParameterIDs::distortionActive, 1.0f);
    setParameter (p, ParameterIDs::filterHPFSlope, 1.0f);
    setParameter (p, ParameterIDs::filterLPFSlope, 1.0f);
    setParameter (p, ParameterIDs::filterHPFFreq, 80.0f);
    setParameter (p, ParameterIDs::filterLPFFreq, 8000.0f);
    setParameter (p, ParameterIDs::duckerInput, 1.0f);
    setParameter (p, ParameterIDs::masterLimiterActive, 1.0f);
    setParameter (p, ParameterIDs::masterMix, 50.0f);
}

// Width and mix sweep up and down over three seconds, so their smoothers never settle.
inline void moveWidthAndMix (HalvexTovrinAudioProcessor& p, double seconds)
{
    const double t = std::fmod (seconds, 3.0) / 3.0;
    const double tri = t < 0.5 ? 2.0 * t : 2.0 - 2.0 * t;
    setParameter (p, ParameterIDs::masterWidth, (float) (100.0 * tri));
    setParameter (p, ParameterIDs::masterMix, (float) (20.0 + 60.0 * tri));
}

// Plays the processor block by block as a host does: prepares it on the play head and runs the
// first block (which applies the parameter defaults) on silence; then each block gets the next
// stretch of the noise (seed 42, replayed from its start once it runs out) and, when asked, the
// host's width and mix for the block's time, before processBlock, the one call it times.
class NoisePlayer
{
public:
    NoisePlayer (HalvexTovrinAudioProcessor& p, double rate, int samplesPerBlock) : processor (p), sampleRate (rate), blockSize (samplesPerBlock)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);
        // After the chain's lines, as a host's buffers would be.
        buffer = juce::AudioBuffer<float> (2, blockSize);
        noise = juce::AudioBuffer<float> (2, (int) sampleRate);
        juce::Random rng (42);
        for (int ch = 0; ch < noise.getNumChannels(); ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, rng.nextFloat() * 0.5f - 0.25f);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    ~NoisePlayer() { processor.setPlayHead (nullptr); }

    // One block, with width and mix moved first when `moveWidthAndMix`; returns the seconds
    // processBlock took.
    double play (bool moveWidthAndMix)
    {
        if (offset + blockSize > noise.getNumSamples())
            offset = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, offset, blockSize);
        offset += blockSize;
        if (moveWidthAndMix)
            ChainSetup::moveWidthAndMix (processor, (double) blocks * blockSize / sampleRate);

        const auto t0 = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto t1 = std::chrono::steady_clock::now();
        playHead.advance (blockSize, sampleRate);
        ++blocks;
        return std::chrono::duration<double> (t1 - t0).count();
    }

    // The block just played.
    const juce::AudioBuffer<float>& output() const noexcept { return buffer; }

    TestPlayHead playHead;

private:
    HalvexTovrinAudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    juce::AudioBuffer<float> buffer, noise;
    juce::MidiBuffer midi;
    int offset = 0;
    long long blocks = 0;
};
} // namespace ChainSetup
