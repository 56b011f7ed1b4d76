// Memory of one instance after prepare at 48 kHz: the chain's lines (their storage, staggered
// starts included), its display queues and the object itself, and the whole processor
// (parameters and state included), beside the lines and queues the design asks for. Heap bytes are what the allocator reports in use (its rounding
// and the pages of large blocks included); nothing else runs in this process meanwhile.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>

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

// Doubles of a line of `ms` milliseconds: trunc(sampleRate x seconds).
double lineBytes (double sampleRate, double ms, int count) { return count * 8.0 * (double) (int) (sampleRate * ms * 0.001); }

// The lines every block must have, from their lengths: two stereo 5 s delays; the diffuser's six
// 100 ms allpasses; the plate's sixteen 1 s lines, two 1 s pre-delays and sixteen 100 ms
// detuners; the hall's eight stages of two 1 s allpasses and a 1 s line; the spring's six 1 s
// combs, six 100 ms output lines and four 10 ms allpasses with a 100 ms modulation line each.
double requiredLineBytes (double sr)
{
    return lineBytes (sr, 5000.0, 4)                                                                                    // delays
           + lineBytes (sr, 100.0, 6)                                                                                   // diffuser
           + lineBytes (sr, 1000.0, 16) + lineBytes (sr, 1000.0, 2) + lineBytes (sr, 100.0, 16)                         // plate
           + lineBytes (sr, 1000.0, 24)                                                                                 // hall
           + lineBytes (sr, 1000.0, 6) + lineBytes (sr, 100.0, 6) + lineBytes (sr, 10.0, 4) + lineBytes (sr, 100.0, 4); // spring
}

// Four queues of 16384 values: three of floats, one of doubles.
constexpr double requiredQueueBytes = 16384.0 * (3 * 4 + 8);

void BM_InstanceMemory (benchmark::State& state)
{
    const double sampleRate = 48000.0;

    // A first instance creates what the framework keeps once per process (singletons, caches).
    {
        HalvexTovrinAudioProcessor warmUp;
        warmUp.prepareToPlay (sampleRate, 512);
    }

    std::unique_ptr<KalvoEffect> chain;
    std::unique_ptr<HalvexTovrinAudioProcessor> instance;
    long long constructedHeap = 0, preparedHeap = 0, instanceHeap = 0;
    for (auto _ : state)
    {
        chain.reset();
        instance.reset();
        // The constructor allocates the object and the queues, prepare the lines.
        constructedHeap = heapHeldBy ([&] { chain = std::make_unique<KalvoEffect>(); });
        preparedHeap = heapHeldBy ([&] { chain->prepare ({ sampleRate, 512, 2 }); });
        instanceHeap = heapHeldBy ([&] {
            instance = std::make_unique<HalvexTovrinAudioProcessor>();
            instance->prepareToPlay (sampleRate, 512);
        });
    }

    const double lines = (double) chain->lineBytes();
    const double object = (double) sizeof (KalvoEffect);
    state.counters["chain_lines"] = lines;                          // the lines' slots
    state.counters["chain_line_storage"] = (double) preparedHeap;   // their storage, staggered starts included
    state.counters["line_stagger"] = (double) preparedHeap - lines; // the starts 64 bytes to 3.9 kB into each storage
    state.counters["chain_queues"] = (double) constructedHeap - object;
    state.counters["chain_object"] = object;
    state.counters["chain_total"] = (double) (constructedHeap + preparedHeap);
    state.counters["instance_total"] = (double) instanceHeap;
    state.counters["required_lines"] = requiredLineBytes (sampleRate);
    state.counters["required_queues"] = requiredQueueBytes;
}
} // namespace

BENCHMARK (BM_InstanceMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
