// Entry point of the benchmarks that build processors: a private HOME (no real user's presets are
// read or written), the framework for the whole run, then Google Benchmark.
#include "support/PrivateHome.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    const PrivateHome home;
    if (! home.ok())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
