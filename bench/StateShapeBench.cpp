// What a hostile state costs the host: setStateInformation (read, check, apply) for the extreme
// inputs of each shape, the largest accepted beside the smallest refused and the same bytes cut
// short by one (refused only at the very end). Each row prints its size and whether it was taken.
#include "processor/PluginProcessor.h"
#include "support/StateShapes.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace stateshapes;

// Pairs a row's label with a deferred builder, so listing the cases allocates none of the
// documents, some of which are close to 16 MiB; one is built only when its row runs.
struct Case
{
    const char* label;
    // Called on every entry to the benchmark function, which the library may enter several times
    // while it settles on an iteration count.
    std::function<juce::MemoryBlock()> make;
};

// Built on the first call, which comes from the initializer of `registered`. Being a
// function-local static, the vector outlives every run, and the Case pointers handed to the
// benchmarks rely on that.
const std::vector<Case>& cases()
{
    // Neighbouring rows straddle a boundary: 78 x 256 = 19968 and 79 x 256 = 20224 lie either side
    // of 20000, while 1249 x 16 = 19984 nears it with a different split.
    static const std::vector<Case> all {
        { "props/root/99000-distinct", [] { return manyRootProperties (99000); } },
        { "props/root/100000-distinct", [] { return manyRootProperties (100000); } },
        { "props/root/100001-distinct", [] { return manyRootProperties (100001); } },
        { "props/root/256", [] { return manyRootProperties (256); } },
        { "props/root/257", [] { return manyRootProperties (257); } },
        { "props/root/256-cut", [] { return cutLast (manyRootProperties (256)); } },
        { "props/78x256-same-names", [] { return manyProperties (78, 256, false); } },
        { "props/78x256-same-names-cut", [] { return cutLast (manyProperties (78, 256, false)); } },
        { "props/79x256-same-names", [] { return manyProperties (79, 256, false); } },
        { "props/390x256-same-names", [] { return manyProperties (390, 256, false); } },
        { "props/1249x16-same-names", [] { return manyProperties (1249, 16, false); } },
        { "props/3x256-distinct", [] { return manyProperties (3, 256, true); } },
        { "props/4x256-distinct", [] { return manyProperties (4, 256, true); } },
        { "nodes/10000", [] { return manyNodes (10000, false); } },
        { "nodes/10001", [] { return manyNodes (10001, false); } },
        { "nodes/10000-cut", [] { return cutLast (manyNodes (10000, false)); } },
        { "nodes/1024-distinct-types", [] { return manyNodes (1024, true); } },
        { "nodes/10000-distinct-types", [] { return manyNodes (10000, true); } },
        { "depth/33-levels", [] { return deepNesting (33); } },
        { "depth/34-levels", [] { return deepNesting (34); } },
        { "depth/33-levels-cut", [] { return cutLast (deepNesting (33)); } },
        { "string/16MiB-less-64", [] { return longString (StateReader::maxStateBytes - 64, false); } },
        { "string/16MiB-less-64-wide", [] { return longString (StateReader::maxStateBytes - 64, true); } },
        { "string/16MiB-less-64-cut", [] { return cutLast (longString (StateReader::maxStateBytes - 64, false)); } },
        { "string/over-16MiB", [] { return longString (StateReader::maxStateBytes + 1, false); } },
        { "name/1024-bytes", [] { return longName (1024); } },
        { "name/1025-bytes", [] { return longName (1025); } },
        { "name/1MiB", [] { return longName (1u << 20); } },
    };
    return all;
}

void BM_SetHostileState (benchmark::State& state, const Case* c)
{
    const auto bytes = c->make();
    // One instance serves the whole loop, so its construction is not timed and later iterations
    // load over whatever the earlier ones left behind.
    HalvexTovrinAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    state.counters["kB"] = (double) bytes.getSize() / 1024.0;
    // setStateInformation returns nothing, so the verdict comes from a separate read after the
    // timed loop.
    state.counters["accepted"] = StateReader::readState (bytes.getData(), bytes.getSize()).has_value() ? 1.0 : 0.0;
}

// The value only gives the lambda a reason to run: initializing this constant registers the rows
// during static initialization.
const bool registered = [] {
    // Iterates by reference because &c must point into the static vector; a loop copy would dangle
    // once registration ends.
    for (const auto& c : cases())
        benchmark::RegisterBenchmark ((std::string ("BM_SetHostileState/") + c.label).c_str(), BM_SetHostileState, &c)
            ->Unit (benchmark::kMillisecond)
            ->MinTime (0.2);
    return true;
}();
} // namespace
