#pragma once

// The delay line that every delay, allpass, comb and reverb line of the chain is built on.
//
// Computes the chain's one read rule: a delay of n + fraction samples is read as
// fraction * (slot n + 1 samples old) + (1 - fraction) * (slot n samples old), where a read that
// meets the write position takes the caller's current input as its newer point.
// clear() costs the same whatever the line's length: the line counts the slots written since the
// last clear and reads every older slot as 0.0, which is exactly what a zero-filled line holds,
// so the output is bit-identical to a full clear (the beat reset clears tens of megabytes of lines
// on every quarter note and must fit inside one sample). A read whose two points were both written
// since the last clear (the usual case soon after one) is a plain array read.
// Thread: allocate() runs from prepare on the host's preparing thread, everything else on the
// audio thread. Only allocate() allocates; nothing locks.

#include <cstdint>
#include <cstring>
#include <memory>

namespace Kalvo::Delay
{

class Line
{
public:
    // Fresh zeroed storage of `length` samples, both positions at 0.
    void allocate (int length)
    {
        bufferLength = length > 0 ? length : 0;
        // The old line goes first, so a re-prepare never holds two sets of lines at once.
        buffer.reset();
        buffer.reset (bufferLength > 0 ? new double[(size_t) bufferLength] : nullptr);
        if (bufferLength > 0)
            std::memset (buffer.get(), 0, sizeof (double) * (size_t) bufferLength);
        writeIndex = 0;
        readIndex = 0;
        olderIndex = bufferLength > 0 ? bufferLength - 1 : 0;
        fraction = 0.0;
        newerWeight = 1.0;
        written = 0;
        whole = 0;
    }

    // Reads as a zero-filled line from here on; positions and fraction stay.
    void clear() noexcept { written = 0; }

    // Read position for a delay of `samples` (n whole samples plus a fraction). A delay is kept
    // within 0 .. maxWhole samples (NaN and negative delays read as 0), so no read ever leaves
    // the line. maxWhole defaults to the longest delay a line can hold.
    void setDelaySamples (double samples, int maxWhole) noexcept
    {
        if (! (samples > 0.0))
            samples = 0.0;
        if (samples > (double) maxWhole)
            samples = maxWhole > 0 ? (double) maxWhole : 0.0;

        const int n = (int) samples;
        readIndex = writeIndex - n;
        if (readIndex < 0)
            readIndex += bufferLength;
        olderIndex = readIndex == 0 ? bufferLength - 1 : readIndex - 1;
        fraction = samples - (double) n;
        newerWeight = 1.0 - fraction;
        whole = n;
    }

    void setDelaySamples (double samples) noexcept { setDelaySamples (samples, bufferLength - 1); }

    // samples = ms * 0.001 * sampleRate, in that order (the result must match the literal formula).
    void setDelayMs (double ms, double sampleRate) noexcept { setDelaySamples (ms * 0.001 * sampleRate); }

    // Interpolated read; `current` stands in for the slot about to be written when read meets write.
    double read (double current) const noexcept
    {
        // The older point is `whole` samples old and the newer one a sample younger (or the
        // current input), so once more slots than that were written both are real values.
        if (written > whole)
        {
            const double older = buffer[(size_t) olderIndex];
            const double newer = readIndex == writeIndex ? current : buffer[(size_t) readIndex];
            return fraction * older + newerWeight * newer;
        }
        // Otherwise the older point lies before the clear and reads 0, and the newer one (a sample
        // younger) is real only when exactly `whole` slots were written. A delay of the whole line
        // puts the older point on the newest slot instead and takes the general rule.
        if (whole < bufferLength)
        {
            const double newer = readIndex == writeIndex ? current : (written == whole ? buffer[(size_t) readIndex] : 0.0);
            return fraction * 0.0 + newerWeight * newer;
        }
        const double older = slot (olderIndex);
        const double newer = readIndex == writeIndex ? current : slot (readIndex);
        return fraction * older + newerWeight * newer;
    }

    // Stores v at the write position, then moves both positions on by one.
    void write (double v) noexcept
    {
        buffer[(size_t) writeIndex] = v;
        ++written;
        olderIndex = readIndex;
        if (++readIndex >= bufferLength)
            readIndex = 0;
        if (++writeIndex >= bufferLength)
            writeIndex = 0;
    }

    // Value of slot i as a zero-filled-at-clear line would hold it.
    double slot (int i) const noexcept
    {
        if (written >= bufferLength)
            return buffer[(size_t) i];
        int age = writeIndex - 1 - i;
        if (age < 0)
            age += bufferLength;
        return (std::int64_t) age < written ? buffer[(size_t) i] : 0.0;
    }

    size_t bytesAllocated() const noexcept { return sizeof (double) * (size_t) bufferLength; }

    std::unique_ptr<double[]> buffer;
    int bufferLength = 0;
    int writeIndex = 0;
    int readIndex = 0;
    int olderIndex = 0; // the slot before readIndex, where the older read point lies
    double fraction = 0.0;
    double newerWeight = 1.0; // 1 - fraction
    std::int64_t written = 0; // writes since the last clear; from bufferLength on every slot is real
    int whole = 0;            // whole samples of the delay: the age of the older read point
};

// Samples in a line of `ms` milliseconds: sampleRate x seconds, truncated.
inline int lineLengthFor (double sampleRate, double seconds) { return (int) (sampleRate * seconds); }

} // namespace Kalvo::Delay
