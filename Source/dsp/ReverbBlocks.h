#pragma once

// Reverb building blocks: the stereo diffuser that runs ahead of every reverb algorithm.
// (Pass-through placeholder: the allpass family, combs, detuners and one-pole filters arrive
// with the reverbs.)
// Thread: audio thread; init from prepare. Never allocates in process.

namespace Kalvo::ReverbAlgo
{

class DiffuserStereo
{
public:
    void init (double) {}
    void process (double&, double&) noexcept {}
    void clear() noexcept {}

    // All six allpass gains (diffusion 0..100 % maps to 0..0.7).
    void setGain (double g) noexcept { gain = g; }

    double gain = 0.6;
};

} // namespace Kalvo::ReverbAlgo
