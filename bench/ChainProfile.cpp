// A fixed amount of work for profilers (callgrind counts, perf cycles), which a timed benchmark
// cannot give: `chain_profile <reverb type or -1 for the defaults> <seconds> [rate] [block]
// [baseline] [held]` plays that many seconds of noise through processBlock with every section on
// (as the benchmarks set it), width and mix moved every block or, with "held", left at their
// setting, on the widest instruction-set path or, with "baseline", on the baseline one, and
// prints the number of frames processed and the path.
#include "ChainSetup.h"

#include "support/PrivateHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    const PrivateHome home;
    if (! home.ok())
        return 1;
    const juce::ScopedJuceInitialiser_GUI juce;
    const int reverbType = argc > 1 ? std::atoi (argv[1]) : 0;
    const double seconds = argc > 2 ? std::atof (argv[2]) : 10.0;
    const double sampleRate = argc > 3 ? std::atof (argv[3]) : 48000.0;
    const int blockSize = argc > 4 ? std::atoi (argv[4]) : 64;
    bool baseline = false, held = false;
    for (int i = 5; i < argc; ++i)
    {
        baseline = baseline || std::strcmp (argv[i], "baseline") == 0;
        held = held || std::strcmp (argv[i], "held") == 0;
    }

    HalvexTovrinAudioProcessor processor;
    processor.effect.usePath (baseline ? KalvoEffect::Path::baseline : KalvoEffect::Path::widest);
    ChainSetup::NoisePlayer player (processor, sampleRate, blockSize);
    if (reverbType >= 0)
        ChainSetup::everySectionOn (processor, reverbType);

    const long blocks = (long) (seconds * sampleRate / blockSize);
    for (long b = 0; b < blocks; ++b)
        player.play (reverbType >= 0 && ! held);
    std::printf ("%ld frames, %s path, width and mix %s\n", blocks * blockSize, processor.effect.runsWidePath() ? "wide" : "baseline",
                 held ? "held" : "moved every block");
    return 0;
}
