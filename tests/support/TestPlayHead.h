#pragma once

// A play head the tests can steer: every field may be left unset, as hosts do.

#include <juce_audio_processors/juce_audio_processors.h>

struct TestPlayHead final : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! available)
            return {};
        PositionInfo info;
        if (hasBpm)
            info.setBpm (bpm);
        if (hasPpq)
            info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        return info;
    }

    // Moves the position on by one block, as a playing host would.
    void advance (int numSamples, double sampleRate)
    {
        if (playing)
            ppq += numSamples / sampleRate * bpm / 60.0;
    }

    bool available = true;
    bool hasBpm = true;
    bool hasPpq = true;
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
    int numerator = 4;
    int denominator = 4;
};
