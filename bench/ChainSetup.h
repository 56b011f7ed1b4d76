#pragma once

// What the chain benchmarks play: the processor with a play head at 120 bpm, parameters set
// through the host-facing state as automation would set them, noise copied into every block
// outside the timed region.

#include "processor/PluginProcessor.h"
#include "support/PlainValue.h"
#include "support/TestPlayHead.h"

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
    setParameter (p, "feedbackLink", 0.0f);
    setParameter (p, "delayOneFb", 50.0f);
    setParameter (p, "delayTwoFb", 35.0f);
    setParameter (p, "reverbType", (float) reverbType);
    setParameter (p, "distortionActive", 1.0f);
    setParameter (p, "filterHPFSlope", 1.0f);
    setParameter (p, "filterLPFSlope", 1.0f);
    setParameter (p, "filterHPFFreq", 80.0f);
    setParameter (p, "filterLPFFreq", 8000.0f);
    setParameter (p, "duckerInput", 1.0f);
    setParameter (p, "masterLimiterActive", 1.0f);
    setParameter (p, "masterMix", 50.0f);
}

// Width and mix sweep up and down over three seconds, so their smoothers never settle.
inline void moveWidthAndMix (HalvexTovrinAudioProcessor& p, double seconds)
{
    const double t = std::fmod (seconds, 3.0) / 3.0;
    const double tri = t < 0.5 ? 2.0 * t : 2.0 - 2.0 * t;
    setParameter (p, "masterWidth", (float) (100.0 * tri));
    setParameter (p, "masterMix", (float) (20.0 + 60.0 * tri));
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& rng)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, rng.nextFloat() * 0.5f - 0.25f);
}
} // namespace ChainSetup
