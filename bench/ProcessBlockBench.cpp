// processBlock cost: ns per stereo frame and real-time factor (seconds of audio per second of
// CPU) for the sample rates and block sizes hosts run.
#include "processor/PluginProcessor.h"
#include "support/TestPlayHead.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& rng)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, rng.nextFloat() * 0.5f - 0.25f);
}

void BM_ProcessBlock (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);

    // Its own empty preset root: neither the user's folders nor their default preset.
    const auto presetRoot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ht-bench-presets-" + juce::Uuid().toString());
    const juce::ScopeGuard removeRoot { [presetRoot] { presetRoot.deleteRecursively (false); } };
    HalvexTovrinAudioProcessor processor (presetRoot);
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random rng (42);
    fillNoise (buffer, rng);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        playHead.advance (blockSize, sampleRate);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double frames = (double) state.iterations() * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
