#pragma once

// A plain feedback delay of at most MaxMs milliseconds (or of reachMs, where its owner says so):
// the feedback-delay-network reverb's pre-delay.
//
// Computes y = the line delayed by delayMs (linear interpolation, the shared read rule), writes
// feedback * y + x and outputs y. A delay of 0 reads the current input.
// Thread: audio thread (process, clear); init from prepare. Only init allocates; nothing locks.

#include "DelayLine.h"

namespace Kalvo::Delay
{

template <int MaxMs>
class Delay final
{
public:
    virtual void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (lineLengthToReach (sampleRate, reachMs, MaxMs / 1000.0));
        updateReadPosition();
    }

    virtual void process (double& x) noexcept
    {
        const double y = line.read (x);
        line.write (feedback * y + x);
        x = y;
    }

    // A new delayMs is heard from here on.
    KALVO_INLINE void updateReadPosition() noexcept { line.setDelayMs (delayMs, sampleRate); }

    void clear() noexcept { line.clear(); }

    size_t bytesAllocated() const noexcept { return line.bytesAllocated(); }

    Line line;
    double sampleRate = 44100.0;
    double delayMs = 0.0;
    double feedback = 0.0;
    double reachMs = anyDelay; // the longest delay the owner will ask of the line
};

} // namespace Kalvo::Delay
