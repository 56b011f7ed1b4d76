#pragma once

// Spring reverb ("SPRING"). Pass-through placeholder with the settings the parameter callbacks
// write.
// Thread: audio thread; init from prepare. Never allocates in process.

namespace Kalvo::ReverbAlgo2
{

class ReverbSpring
{
public:
    void init (double) {}
    void process (double&, double&) noexcept {}
    void clear() noexcept {}

    // Low-pass frequency of the six combs' feedback damping.
    void setDampHi (double) noexcept {}

    bool dirty = true;
    double sizeTarget = 1.0;
    double decayMs = 1000.0;
};

} // namespace Kalvo::ReverbAlgo2
