// Worst-case processBlock time with the beat resets on: both delays and the reverbs are emptied
// on every quarter note, inside the block that holds it. Every section is on (each reverb type in
// turn, width and mix moving); plays 30 s of noise in 64-sample blocks at 120 bpm and prints the
// p50, p99 and maximum block time next to the block's own duration and the deadline of a quarter
// of it, the worst block that held a quarter note, and for comparison what one literal zero fill
// of the delays' lines costs, on the widest instruction-set path (wide:1) and on the baseline one
// (wide:0). Timing is printed, not asserted.
#include "ChainSetup.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double microseconds (Clock::duration d) { return std::chrono::duration<double, std::micro> (d).count(); }

void BM_BeatResetBlocks (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    constexpr int blockSize = 64;
    const int blocks = (int) std::ceil (30.0 * sampleRate / blockSize);

    HalvexTovrinAudioProcessor processor;
    const bool wide = state.range (2) != 0;
    processor.effect.usePath (wide ? KalvoEffect::Path::widest : KalvoEffect::Path::baseline);
    if (wide && ! processor.effect.runsWidePath())
    {
        state.SkipWithError ("this processor has no AVX2 and FMA");
        return;
    }
    ChainSetup::NoisePlayer player (processor, sampleRate, blockSize);
    const int reverbType = (int) state.range (1);
    ChainSetup::everySectionOn (processor, reverbType);
    ChainSetup::setParameter (processor, ParameterIDs::delayReset, 1.0f);
    ChainSetup::setParameter (processor, ParameterIDs::reverbReset, 1.0f);
    ChainSetup::setParameter (processor, ParameterIDs::delayOneTime, 3.0f); // 1/8.
    ChainSetup::setParameter (processor, ParameterIDs::delayTwoTime, 8.0f); // 1/16t
    ChainSetup::setParameter (processor, ParameterIDs::delayOneFb, 70.0f);
    auto& e = processor.effect;

    std::vector<double> times ((size_t) blocks), resetTimes;
    resetTimes.reserve ((size_t) blocks);

    for (auto _ : state)
    {
        double total = 0.0;
        resetTimes.clear();
        for (int b = 0; b < blocks; ++b)
        {
            const double ppqBefore = player.playHead.ppq;
            const double us = player.play (true) * 1.0e6;
            benchmark::DoNotOptimize (player.output().getReadPointer (0));
            times[(size_t) b] = us;
            total += us;
            if (std::floor (player.playHead.ppq) != std::floor (ppqBefore))
                resetTimes.push_back (us);
        }
        state.SetIterationTime (total * 1.0e-6);
    }

    std::vector<double> sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const auto percentile = [&] (double p) {
        return sorted[(size_t) std::min ((double) sorted.size() - 1.0, std::floor (p * (double) sorted.size()))];
    };

    // What the clear would cost as a zero fill of the four delay lines alone (the reverbs' lines
    // would come on top).
    double fillUs = 0.0;
    for (int k = 0; k < 5; ++k)
    {
        const auto t0 = Clock::now();
        for (auto* d : { &e.delayOne, &e.delayTwo })
            for (auto* u : { &d->left, &d->right })
                std::fill (u->line.buffer, u->line.buffer + u->line.bufferLength, 0.0);
        benchmark::ClobberMemory();
        fillUs = std::max (fillUs, microseconds (Clock::now() - t0));
    }

    state.counters["block_us"] = blockSize / sampleRate * 1.0e6;
    state.counters["deadline_us"] = blockSize / sampleRate * 1.0e6 / 4.0;
    state.counters["p50_us"] = percentile (0.50);
    state.counters["p99_us"] = percentile (0.99);
    state.counters["max_us"] = sorted.back();
    state.counters["max_reset_block_us"] = resetTimes.empty() ? 0.0 : *std::max_element (resetTimes.begin(), resetTimes.end());
    state.counters["reset_blocks"] = (double) resetTimes.size();
    state.counters["zero_fill_us"] = fillUs;
    state.counters["line_MB"] = (double) e.lineBytes() / 1.0e6;
}
} // namespace

// Reverb type 0 hall, 1 plate, 2 spring.
BENCHMARK (BM_BeatResetBlocks)
    ->ArgNames ({ "rate", "reverb", "wide" })
    ->ArgsProduct ({ { 48000, 192000 }, { 0, 1, 2 }, { 1, 0 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
