// processBlock cost per stereo frame, for the parameter defaults and for every section on with
// each reverb type, width and mix moved by the host every block (moving:1) or held at their
// setting (moving:0), at the rates and block sizes hosts run, on the chain's widest
// instruction-set path (wide:1, AVX2 and FMA where the processor has them) and on the baseline
// one (wide:0).
// Counters: ns_per_frame (nanoseconds of processBlock per stereo frame, the mean), p50_ns_per_frame
// (from the median block, which a busy machine's interruptions barely move), core_pct (percent of
// one core that one instance takes at that rate), realtime_x (seconds of audio per second of CPU).
// On a noisy machine run with --benchmark_repetitions and read the min and median rows.
// Only processBlock is timed: the noise copied into each block and the automation written between
// blocks (what a host does) stay outside.
#include "ChainSetup.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace
{
// reverbType < 0: the parameter defaults; otherwise every section on with that reverb.
void runChain (benchmark::State& state, double sampleRate, int blockSize, int reverbType, bool wide = true, bool moving = true)
{
    HalvexTovrinAudioProcessor processor;
    processor.effect.usePath (wide ? KalvoEffect::Path::widest : KalvoEffect::Path::baseline);
    if (wide && ! processor.effect.runsWidePath())
    {
        state.SkipWithError ("this processor has no AVX2 and FMA");
        return;
    }
    ChainSetup::NoisePlayer player (processor, sampleRate, blockSize);
    if (reverbType >= 0)
        ChainSetup::everySectionOn (processor, reverbType);
    const bool moveHost = reverbType >= 0 && moving;

    // Two seconds first, past the 500 ms glides of a freshly loaded instance.
    for (int i = 0; i < (int) (2.0 * sampleRate / blockSize); ++i)
        player.play (moveHost);

    double seconds = 0.0;
    long long frames = 0;
    std::vector<double> blockSeconds;
    blockSeconds.reserve (1 << 20);
    for (auto _ : state)
    {
        const double s = player.play (moveHost);
        benchmark::DoNotOptimize (player.output().getReadPointer (0));
        state.SetIterationTime (s);
        seconds += s;
        frames += blockSize;
        if (blockSeconds.size() < blockSeconds.capacity())
            blockSeconds.push_back (s);
    }

    const double nsPerFrame = seconds * 1.0e9 / (double) frames;
    std::nth_element (blockSeconds.begin(), blockSeconds.begin() + (long) blockSeconds.size() / 2, blockSeconds.end());
    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["p50_ns_per_frame"] = blockSeconds[blockSeconds.size() / 2] * 1.0e9 / blockSize;
    state.counters["core_pct"] = nsPerFrame * sampleRate * 1.0e-7;
    state.counters["realtime_x"] = 1.0e9 / (nsPerFrame * sampleRate);
}

void BM_Defaults (benchmark::State& state) { runChain (state, (double) state.range (0), (int) state.range (1), -1); }

void BM_EverySectionOn (benchmark::State& state)
{
    runChain (state, (double) state.range (1), (int) state.range (2), (int) state.range (0), state.range (3) != 0, state.range (4) != 0);
}
} // namespace

double smallest (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }

BENCHMARK (BM_Defaults)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })
    ->UseManualTime()
    ->ComputeStatistics ("min", smallest)
    ->Unit (benchmark::kMicrosecond);

// Reverb type 0 hall, 1 plate, 2 spring.
BENCHMARK (BM_EverySectionOn)
    ->ArgNames ({ "reverb", "rate", "block", "wide", "moving" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 48000, 192000 }, { 64, 512 }, { 1, 0 }, { 1, 0 } })
    ->UseManualTime()
    ->ComputeStatistics ("min", smallest)
    ->Unit (benchmark::kMicrosecond);
