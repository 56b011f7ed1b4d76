// The ducker as the editor's graph sees it: through the processor, a playing host at 120 bpm and
// the ducker display queue.
#include "processor/PluginProcessor.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (DuckerDisplay, PulseKeyGivesFourDipsPerBarAtTheQuarterNotes)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    HalvexTovrinAudioProcessor processor;
    TestPlayHead playHead; // 120 bpm, playing from 0
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> gain;
    std::vector<double> phase;
    float g[blockSize];
    double p[blockSize];

    auto processBlock = [&] {
        buffer.clear();
        processor.processBlock (buffer, midi);
        playHead.advance (blockSize, sampleRate);
        // Drained every block, as the editor's timer does.
        const int n = processor.effect.duckerGainFifo.pop (g, blockSize);
        ASSERT_EQ (processor.effect.barPhaseFifo.pop (p, blockSize), n);
        gain.insert (gain.end(), g, g + n);
        phase.insert (phase.end(), p, p + n);
    };

    // The first block applies whatever the parameters hold; the settings under test come after it.
    processBlock();
    auto& effect = processor.effect;
    effect.duckerInput = true;
    effect.duckerActive = true;
    effect.duckerMix = 1.0;
    effect.ducker.threshold = -20.0;
    effect.ducker.ratio = 3.0;
    effect.ducker.setRelease (250.0);

    const int bar = 4 * 24000;
    const int blocks = (6 * bar) / blockSize;
    for (int b = 0; b < blocks; ++b)
        processBlock();
    ASSERT_EQ ((int) gain.size(), (blocks + 1) * blockSize);

    // Dips: runs below -1 dB. Look at the last two whole bars, where the 500 ms mix has settled.
    struct Dip
    {
        double phase;
        float depth;
    };
    std::vector<Dip> dips;
    const size_t from = gain.size() - (size_t) (2 * bar) - (size_t) bar / 8, to = gain.size() - (size_t) bar / 8;
    for (size_t i = from; i < to; ++i)
    {
        if (gain[i] >= -1.0f)
            continue;
        Dip d { phase[i], gain[i] };
        for (; i < to && gain[i] < -1.0f; ++i)
            if (gain[i] < d.depth)
                d = { phase[i], gain[i] };
        dips.push_back (d);
    }

    ASSERT_EQ (dips.size(), 8u) << "four per bar";
    const float expectedDepth = (float) (-20.0 * (1.0 - 1.0 / 3.0));
    for (size_t k = 0; k < dips.size(); ++k)
    {
        // The deepest point is reached 10 ms (a two-hundredth of the bar) after the quarter note.
        const double quarter = (double) (k % 4) * 0.25;
        const double offset = dips[k].phase - quarter;
        EXPECT_NEAR (offset, 0.005, 0.0005) << k << " at phase " << dips[k].phase;
        EXPECT_NEAR (dips[k].depth, expectedDepth, 1e-4f) << k;
    }
}
