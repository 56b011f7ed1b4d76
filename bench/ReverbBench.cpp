// Reverb cost: ns per stereo frame of the diffuser plus one algorithm, at the settings the
// parameters start with, for the production blocks ("fast") and for the formulas evaluated
// literally every sample ("literal", the reference the tests compare against bit for bit).
// The "/reset" runs clear the blocks every 0.5 s, as the beat reset does at 120 bpm; the plate's
// size glide then restarts on every beat and its gains are recomputed throughout.
#include "dsp/Diffuser.h"
#include "dsp/ReverbAPL.h"
#include "dsp/ReverbFDN8.h"
#include "dsp/ReverbSpring.h"
#include "support/ReverbLiteral.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
template <class Diffuser, class Reverb>
struct Pipeline
{
    Diffuser diffuser;
    Reverb reverb;
};

// Time 2.5 s, size 50 %, damping 5000 Hz, diffusion 50 %, as the callbacks hand them over.
template <class R>
void configureHall (R& r)
{
    r.decaySeconds = 2.5;
    r.roomSize = 25.0;
    r.setDampHi (5000.0);
}

template <class R>
void configurePlate (R& r)
{
    r.setDampLo (40.0);
    r.setLength (2.5);
    r.setRoomSize (25.0);
    r.setDampHi (5000.0);
}

template <class R>
void configureSpring (R& r)
{
    r.decayMs = 2500.0;
    r.sizeTarget = std::pow (25.0, 0.25) * 0.2;
    r.dirty = true;
    r.setDampHi (5000.0);
}

template <class Diffuser, class Reverb, void (*Configure) (Reverb&)>
void runReverb (benchmark::State& state, double sampleRate, bool beatReset)
{
    auto p = std::make_unique<Pipeline<Diffuser, Reverb>>();
    Configure (p->reverb);
    p->diffuser.init (sampleRate);
    p->reverb.init (sampleRate);
    p->diffuser.setGain (50.0 * 0.7 / 100.0);

    constexpr int frames = 4096;
    std::vector<double> input (2 * frames);
    std::mt19937 rng (42);
    std::uniform_real_distribution<double> noise (-0.25, 0.25);
    for (auto& v : input)
        v = noise (rng);

    // Past the smoothers' glides, as in a running session.
    for (int i = 0; i < (int) sampleRate; ++i)
    {
        double l = input[(size_t) (2 * (i % frames))], r = input[(size_t) (2 * (i % frames) + 1)];
        p->diffuser.process (l, r);
        p->reverb.process (l, r);
    }

    double sink = 0.0;
    const long clearEvery = (long) (0.5 * sampleRate);
    long frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (beatReset && ++frame % clearEvery == 0)
            {
                p->diffuser.clear();
                p->reverb.clear();
            }
            double l = input[(size_t) (2 * i)], r = input[(size_t) (2 * i + 1)];
            p->diffuser.process (l, r);
            p->reverb.process (l, r);
            sink += l + r;
        }
        benchmark::DoNotOptimize (sink);
    }

    const double processed = (double) state.iterations() * frames;
    state.counters["per_frame"] = benchmark::Counter (processed, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using FastDiffuser = Kalvo::ReverbAlgo::DiffuserStereo;
using LiteralDiffuser = ReverbLiteral::Diffuser;
} // namespace

int main (int argc, char** argv)
{
    using namespace Kalvo::ReverbAlgo2;

    struct Entry
    {
        const char* name;
        void (*run) (benchmark::State&, double, bool);
    };
    const Entry entries[] = {
        { "HALL/fast", runReverb<FastDiffuser, ReverbAPL, configureHall<ReverbAPL>> },
        { "HALL/literal", runReverb<LiteralDiffuser, ReverbLiteral::ReverbAPL, configureHall<ReverbLiteral::ReverbAPL>> },
        { "PLATE/fast", runReverb<FastDiffuser, ReverbFDN8, configurePlate<ReverbFDN8>> },
        { "PLATE/literal", runReverb<LiteralDiffuser, ReverbLiteral::ReverbFDN8, configurePlate<ReverbLiteral::ReverbFDN8>> },
        { "SPRING/fast", runReverb<FastDiffuser, ReverbSpring, configureSpring<ReverbSpring>> },
        { "SPRING/literal", runReverb<LiteralDiffuser, ReverbLiteral::ReverbSpring, configureSpring<ReverbLiteral::ReverbSpring>> },
    };

    for (bool beatReset : { false, true })
        for (double rate : { 48000.0, 96000.0 })
            for (const auto& e : entries)
                benchmark::RegisterBenchmark ((std::string (e.name) + "/" + std::to_string ((int) rate) + (beatReset ? "/reset" : "")).c_str(),
                                              [e, rate, beatReset] (benchmark::State& s) { e.run (s, rate, beatReset); })
                    ->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
