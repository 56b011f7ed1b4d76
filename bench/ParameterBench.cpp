// Cost of the parameter layer: the audio thread's drain, and the state calls a host makes when it
// saves or reopens a project (read, check and apply; write with the values flushed).
#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// Range 0: nothing changed (one look at the queue); 1: one parameter; 49: every parameter. The
// flags are marked directly (a few atomic stores), so the figure is the drain and the callbacks.
void BM_ApplyUpdates (benchmark::State& state)
{
    HalvexTovrinAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto& manager = processor.parameterManager;
    const int changed = (int) state.range (0);
    manager.applyUpdates();

    for (auto _ : state)
    {
        for (int i = 0; i < changed; ++i)
            manager.audioFifo.push (changed == 1 ? 39 : i);
        manager.applyUpdates();
    }
}

juce::MemoryBlock savedState()
{
    HalvexTovrinAudioProcessor processor;
    processor.parameterManager.apvts->getParameter (ParameterIDs::reverbType)->setValueNotifyingHost (1.0f);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void BM_ReadState (benchmark::State& state)
{
    const auto bytes = savedState();
    for (auto _ : state)
        benchmark::DoNotOptimize (StateReader::readState (bytes.getData(), bytes.getSize()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}

void BM_FrameworkReadState (benchmark::State& state)
{
    const auto bytes = savedState();
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}

void BM_SetStateInformation (benchmark::State& state)
{
    const auto a = savedState();
    HalvexTovrinAudioProcessor processor;
    juce::MemoryBlock b;
    processor.getStateInformation (b);
    bool flip = false;
    for (auto _ : state)
    {
        const auto& bytes = (flip = ! flip) ? a : b;
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    }
}

void BM_GetStateInformation (benchmark::State& state)
{
    HalvexTovrinAudioProcessor processor;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}
} // namespace

BENCHMARK (BM_ApplyUpdates)->Arg (0)->Arg (1)->Arg (49)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_ReadState)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FrameworkReadState)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SetStateInformation)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GetStateInformation)->Unit (benchmark::kMicrosecond);
