#pragma once

// What the reverb blocks' lines share beyond Kalvo::Delay::Line: the read position of a line
// whose delay is worked out every sample (converted only when the delay changes), a plain line
// with its own rate and delay, the two position policies a block's loop takes (each line its own
// position, or one write position for lines that advance in lockstep), and what an owner tells a
// reverb it will ask of its lines, from which the reverb sizes them.
// Thread: audio thread (per-sample steps, setters from parameter callbacks, clear); init from
// prepare, never concurrently. Only init allocates; nothing locks.

#include "DelayLine.h"
#include "Numeric.h"

#include <limits>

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

// What an owner will ask of a reverb's lines once it is prepared, for their lengths: the largest
// room size it will set (setRoomSize's 0..50, which the size callback writes), and whether the
// size is all that moves a delay (the modulation depths, the pre-delay and the fixed delays then
// stay as init finds them). The default asks for anything: every line keeps its block's full
// length. Each reverb works its lines' longest delays out from it beside its tables of times.
struct LineReach
{
    double largestRoomSize = std::numeric_limits<double>::infinity();
    bool onlySizeMoves = false;
};

// The largest of n values (n > 0).
inline double largestOf (const double* values, int n) noexcept
{
    double m = values[0];
    for (int i = 1; i < n; ++i)
        m = values[i] > m ? values[i] : m;
    return m;
}

// A line with its own rate and delay in ms, read where its owner recomputes the position; at
// most fullSeconds long, or as long as reachMs asks.
struct PlainLine
{
    void init (double newSampleRate, double fullSeconds)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthToReach (sampleRate, reachMs, fullSeconds));
        updateReadPosition();
    }

    KALVO_INLINE void updateReadPosition() noexcept { line.setDelayMs (delayMs, sampleRate); }

    Delay::Line line;
    double sampleRate = 44100.0;
    double delayMs = 0.0;
    double reachMs = Delay::anyDelay; // the longest delay the owner will ask of the line
};

} // namespace Kalvo::ReverbAlgo
