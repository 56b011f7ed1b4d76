// Cost of the clippers and the ducker per stereo frame, the cached forms beside the literal ones.
// A steady drive (the usual case) and a drive that never settles bound the clippers' cost; the
// ducker runs keyed by a pulse every 500 ms at 48 kHz and by noise.
#include "dsp/Compression.h"
#include "dsp/Distortion.h"
#include "support/ReferenceForms.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The generator's seed is fixed, so the cached and the literal form of a benchmark hear the same
// samples and their figures can be compared.
std::vector<double> noise (size_t n, double scale)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> uni (-scale, scale);
    std::vector<double> v (n);
    for (auto& x : v)
        x = uni (rng);
    return v;
}

// Literal is settled at compile time by if constexpr, so the timed loop holds no branch between
// the two forms.
template <typename Clipper, bool Literal>
void BM_Clipper (benchmark::State& state)
{
    const bool movingDrive = state.range (0) != 0;
    Clipper c;
    c.init (48000.0);
    c.drive = 0.5;
    const auto in = noise (4096, 0.5);
    size_t i = 0;
    long long frames = 0;

    for (auto _ : state)
    {
        // Even frames get 0.6 and odd ones 0.5, so the drive differs from the previous frame's at
        // every frame and nothing derived from it can be reused.
        if (movingDrive)
            c.drive = (frames & 1) ? 0.5 : 0.6;
        // The mask relies on the 4096 samples being a power of two: i steps 0, 2, ... 4094 and
        // returns to 0.
        double l = in[i], r = in[(i + 1) & 4095];
        if constexpr (Literal)
            ReferenceForms::process (c, l, r);
        else
            c.process (l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        i = (i + 2) & 4095;
        ++frames;
    }
    // The two flags together give seconds per frame: 1,000,000 frames in 0.01 s show as 10 ns.
    state.counters["per_frame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <bool Literal>
void BM_Ducker (benchmark::State& state)
{
    const bool pulseKey = state.range (0) == 0;
    Kalvo::Compression::DuckerStereo d;
    d.threshold = -20.0;
    d.ratio = 3.0;
    d.init (48000.0);
    d.setRelease (250.0);

    std::vector<double> key (24000, 0.0);
    // Each key cycle is 24000 samples. The pulse rises from 0.00001 to 1 over 480 samples (sample
    // 240 is about 0.003), holds for 240, falls for 480, and the rest is silent.
    if (pulseKey)
        for (int k = 0; k < 1200; ++k)
            key[(size_t) k] = k < 480 ? std::pow (10.0, (k / 480.0 - 1.0) * 5.0) : (k < 720 ? 1.0 : std::pow (10.0, -(k - 720) / 480.0 * 5.0));
    else
        key = noise (24000, 0.3);

    size_t i = 0;
    long long frames = 0;
    for (auto _ : state)
    {
        const double g = Literal ? ReferenceForms::process (d, key[i]) : d.process (key[i]);
        // The gain scales a constant pair, so the lookahead's cost is counted in both forms.
        double l = 0.25 * g, r = -0.25 * g;
        d.applyLookahead (l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        i = i + 1 == key.size() ? 0 : i + 1;
        ++frames;
    }
    state.counters["per_frame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

using Kalvo::Distortion::HardClipping;
using Kalvo::Distortion::SoftClipping;

BENCHMARK_TEMPLATE (BM_Clipper, SoftClipping, false)->ArgName ("movingDrive")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Clipper, SoftClipping, true)->ArgName ("movingDrive")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Clipper, HardClipping, false)->ArgName ("movingDrive")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Clipper, HardClipping, true)->ArgName ("movingDrive")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Ducker, false)->ArgName ("noiseKey")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Ducker, true)->ArgName ("noiseKey")->Arg (0)->Arg (1);
