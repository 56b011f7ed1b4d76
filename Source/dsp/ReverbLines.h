#pragma once

// What the reverb blocks' lines share beyond Kalvo::Delay::Line: the read position of a line
// whose delay is worked out every sample (converted only when the delay changes), a plain line
// with its own rate and delay, and the two position policies a block's loop takes (each line its
// own position, or one write position for lines that advance in lockstep).
// Thread: audio thread (per-sample steps, setters from parameter callbacks, clear); init from
// prepare, never concurrently. Only init allocates; nothing locks.

#include "DelayLine.h"
#include "Numeric.h"

namespace Kalvo::ReverbAlgo
{

// The read position of a line whose delay is worked out every sample. Read and write positions
// advance together, so a delay bit-identical to the last one leaves the position the line
// already holds: only a changed delay is converted. forget() whenever the line is reallocated.
class PerSamplePosition
{
public:
    KALVO_INLINE void set (Delay::Line& line, double ms, double sampleRate) noexcept
    {
        if (known && sameBits (ms, lastMs))
            return;
        line.setDelayMs (ms, sampleRate);
        lastMs = ms;
        known = true;
    }

    void forget() noexcept { known = false; }

    // The line was given the position of ms by other means.
    KALVO_INLINE void assume (double ms) noexcept
    {
        lastMs = ms;
        known = true;
    }

private:
    double lastMs = 0.0;
    bool known = false;
};

using Delay::OwnPositions;
using Delay::SharedPosition;

// A line with its own rate and delay in ms, read where its owner recomputes the position.
struct PlainLine
{
    void init (double newSampleRate, double lengthSeconds)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthFor (sampleRate, lengthSeconds));
        updateReadPosition();
    }

    KALVO_INLINE void updateReadPosition() noexcept { line.setDelayMs (delayMs, sampleRate); }

    Delay::Line line;
    double sampleRate = 44100.0;
    double delayMs = 0.0;
};

} // namespace Kalvo::ReverbAlgo
