// Memory of one instance after prepare at 44.1, 48, 96 and 192 kHz: the chain's lines (their
// storage, staggered starts included), its display queues and the object itself, and the whole
// processor (parameters and state included), beside the lines and queues the design asks for.
// The lines family by family, as prepared (each reverb line as long as its longest delay) and
// with every line at its block's full length (KalvoEffect::fullLengthLines, the lengths before
// they were derived). Heap bytes are what the allocator reports in use (its rounding and the
// pages of large blocks included); nothing else runs in this process meanwhile.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>

#include <algorithm>
#include <memory>

namespace
{
// Bytes the allocator hands out at this moment (small blocks and mapped ones), whatever asked for
// them: operator new, the framework's malloc-based blocks.
long long heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return (long long) (m.uordblks + m.hblkhd);
}

// Heap bytes still held at the end of f, of what f allocated.
template <typename F>
long long heapHeldBy (F&& f)
{
    const long long before = heapInUse();
    f();
    return heapInUse() - before;
}

// Bytes of `count` lines that must hold delays of up to `ms` milliseconds: the delay's whole
// samples, one for its fraction, one for the older interpolation point and one for rounding,
// at least 128 samples.
double lineBytes (double sampleRate, double ms, int count) { return count * 8.0 * (double) std::max ((int) (ms * 0.001 * sampleRate) + 3, 128); }

// The lines every block must have, from the longest delay each can be asked for: two stereo 5 s
// delays (their full length, which a dotted quarter at 18 bpm reaches); the diffuser's six
// allpasses, 14.7 ms; the plate's sixteen lines and two pre-delays at the full size, 69.3 ms,
// and sixteen detuners without depth; the hall's eight stages of three lines at the full size,
// 73.7 ms; the spring's six combs at the full size, 51.1 ms, its six output lines and four
// diffusers with their modulation lines, 5 ms.
struct Required
{
    double delays, diffuser, plate, hall, spring;
    double total() const { return delays + diffuser + plate + hall + spring; }
};
Required requiredLineBytes (double sr)
{
    return { (double) (int) (sr * 5.0) * 8.0 * 4, lineBytes (sr, 14.7, 6), lineBytes (sr, 69.3, 18) + lineBytes (sr, 0.0, 16),
             lineBytes (sr, 73.7, 24), lineBytes (sr, 51.1, 6) + lineBytes (sr, 5.0, 10) + lineBytes (sr, 5.0, 4) };
}

// Four queues of 16384 values: three of floats, one of doubles.
constexpr double requiredQueueBytes = 16384.0 * (3 * 4 + 8);

void familyCounters (benchmark::State& state, const KalvoEffect& e, const char* prefix)
{
    const std::string p (prefix);
    state.counters[p + "delays"] = (double) (e.delayOne.bytesAllocated() + e.delayTwo.bytesAllocated());
    state.counters[p + "diffuser"] = (double) e.diffuser.bytesAllocated();
    state.counters[p + "plate"] = (double) e.reverbFDN8.bytesAllocated();
    state.counters[p + "hall"] = (double) e.reverbAPL.bytesAllocated();
    state.counters[p + "spring"] = (double) e.reverbSpring.bytesAllocated();
}

void BM_InstanceMemory (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);

    // A first instance creates what the framework keeps once per process (singletons, caches).
    {
        HalvexTovrinAudioProcessor warmUp;
        warmUp.prepareToPlay (sampleRate, 512);
    }

    std::unique_ptr<KalvoEffect> chain, fullChain;
    std::unique_ptr<HalvexTovrinAudioProcessor> instance, fullInstance;
    long long constructedHeap = 0, preparedHeap = 0, instanceHeap = 0, fullPreparedHeap = 0, fullInstanceHeap = 0;
    for (auto _ : state)
    {
        chain.reset();
        instance.reset();
        fullChain.reset();
        fullInstance.reset();
        // The constructor allocates the object and the queues, prepare the lines.
        constructedHeap = heapHeldBy ([&] { chain = std::make_unique<KalvoEffect>(); });
        preparedHeap = heapHeldBy ([&] { chain->prepare ({ sampleRate, 512, 2 }); });
        instanceHeap = heapHeldBy ([&] {
            instance = std::make_unique<HalvexTovrinAudioProcessor>();
            instance->prepareToPlay (sampleRate, 512);
        });

        fullChain = std::make_unique<KalvoEffect>();
        fullChain->fullLengthLines = true;
        fullPreparedHeap = heapHeldBy ([&] { fullChain->prepare ({ sampleRate, 512, 2 }); });
        fullInstanceHeap = heapHeldBy ([&] {
            fullInstance = std::make_unique<HalvexTovrinAudioProcessor>();
            fullInstance->effect.fullLengthLines = true;
            fullInstance->prepareToPlay (sampleRate, 512);
        });
    }

    const double lines = (double) chain->lineBytes();
    const double object = (double) sizeof (KalvoEffect);
    const Required required = requiredLineBytes (sampleRate);
    state.counters["chain_lines"] = lines;                          // the lines' slots
    state.counters["chain_line_storage"] = (double) preparedHeap;   // their storage, staggered starts included
    state.counters["line_stagger"] = (double) preparedHeap - lines; // the starts 64 bytes to 3.9 kB into each storage
    state.counters["chain_queues"] = (double) constructedHeap - object;
    state.counters["chain_object"] = object;
    state.counters["chain_total"] = (double) (constructedHeap + preparedHeap);
    state.counters["instance_total"] = (double) instanceHeap;
    state.counters["required_lines"] = required.total();
    state.counters["required_queues"] = requiredQueueBytes;
    familyCounters (state, *chain, "lines_");
    state.counters["required_delays"] = required.delays;
    state.counters["required_diffuser"] = required.diffuser;
    state.counters["required_plate"] = required.plate;
    state.counters["required_hall"] = required.hall;
    state.counters["required_spring"] = required.spring;
    // Every line at its block's full length.
    familyCounters (state, *fullChain, "full_lines_");
    state.counters["full_chain_lines"] = (double) fullChain->lineBytes();
    state.counters["full_chain_total"] = (double) (constructedHeap + fullPreparedHeap);
    state.counters["full_instance_total"] = (double) fullInstanceHeap;
}
} // namespace

BENCHMARK (BM_InstanceMemory)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Iterations (1)->Unit (benchmark::kMillisecond);
