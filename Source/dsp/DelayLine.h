#pragma once

// The delay line that every delay, allpass, comb and reverb line of the chain is built on.
//
// Computes the chain's one read rule: a delay of n + fraction samples is read as
// fraction * (slot n + 1 samples old) + (1 - fraction) * (slot n samples old), where a read that
// meets the write position takes the caller's current input as its newer point.
// clear() costs the same whatever the line's length: the line counts the slots written since the
// last clear and reads every older slot as 0.0, which is exactly what a zero-filled line holds,
// so the output is that of a full clear (the beat reset clears tens of megabytes of lines on
// every quarter note and must fit inside one sample). A read whose two points were both written
// since the last clear (the usual case soon after one) is a plain array read.
// The slot before slot 0 repeats the last slot, so the older point never needs a wrap. Every
// line's storage starts at a different offset within a 4 KB page: lines of equal length written
// in lockstep would otherwise all hit the same first-level cache sets.
// Owners whose lines all advance together (the same length, written every sample, cleared
// together) may read and write them with one shared write position (readAt, storeAt) and hand
// the position back with advanceBy.
// A line is as long as the longest delay its owner can ask of it (lineLengthToReach), never
// longer than its block's full length.
// Built with KALVO_CHECK_LINE_READS (the sanitizer build of the tests), every delay asked of a
// line beyond what it holds, and every read whose points would lie outside it, is counted in
// ReadCheck; the product is built without it and pays nothing.
// Thread: allocate() runs from prepare on the host's preparing thread, everything else on the
// audio thread. Only allocate() allocates; nothing locks.

#include "Quad.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace Kalvo::Delay
{

#if KALVO_CHECK_LINE_READS
// Test builds only: delays held back at a line's end because they asked for more than it holds,
// and reads of points outside a line. Either means a line too short for what was asked of it.
namespace ReadCheck
{
inline std::atomic<long long> overreaches { 0 };
inline std::atomic<long long> outsideReads { 0 };

inline void reset() noexcept
{
    overreaches = 0;
    outsideReads = 0;
}
} // namespace ReadCheck
#define KALVO_LINE_OVERREACH(asked, most) \
    ((asked) > (most) ? (void) Kalvo::Delay::ReadCheck::overreaches.fetch_add (1, std::memory_order_relaxed) : (void) 0)
#define KALVO_LINE_READ_AT(whole, length) \
    ((whole) < 0 || (whole) > (length) ? (void) Kalvo::Delay::ReadCheck::outsideReads.fetch_add (1, std::memory_order_relaxed) : (void) 0)
#else
#define KALVO_LINE_OVERREACH(asked, most) ((void) 0)
#define KALVO_LINE_READ_AT(whole, length) ((void) 0)
#endif

namespace Detail
{
// Successive lines start 64 bytes further into a page, over 61 steps.
inline std::atomic<unsigned> nextStagger { 0 };
} // namespace Detail

class Line
{
public:
    static constexpr int staggerSteps = 61;
    static constexpr int slotsPerStep = 8; // 64 bytes
    // A block hands a line up to 64 samples in one run (storeRun) and prefetches a little beyond
    // its reads: no line is shorter than twice that.
    static constexpr int minimumLength = 128;

    // Fresh zeroed storage of `length` samples, the write position at 0.
    void allocate (int length)
    {
        bufferLength = length > 0 ? length : 0;
        // The old line goes first, so a re-prepare never holds two sets of lines at once.
        storage.reset();
        buffer = nullptr;
        if (bufferLength > 0)
        {
            const int offset = slotsPerStep * (1 + (int) (Detail::nextStagger.fetch_add (1, std::memory_order_relaxed) % staggerSteps));
            const size_t slots = (size_t) offset + (size_t) bufferLength;
            storage.reset (new double[slots]);
            std::memset (storage.get(), 0, sizeof (double) * slots);
            buffer = storage.get() + offset;
        }
        writeIndex = 0;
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
    KALVO_INLINE void setDelaySamples (double samples, int maxWhole) noexcept
    {
        if (! (samples > 0.0))
            samples = 0.0;
        KALVO_LINE_OVERREACH (samples, (double) maxWhole);
        if (samples > (double) maxWhole)
            samples = maxWhole > 0 ? (double) maxWhole : 0.0;

        const int n = (int) samples;
        fraction = samples - (double) n;
        newerWeight = 1.0 - fraction;
        whole = n;
    }

    KALVO_INLINE void setDelaySamples (double samples) noexcept { setDelaySamples (samples, bufferLength - 1); }

    // samples = ms * 0.001 * sampleRate, in that order (the result must match the literal formula).
    KALVO_INLINE void setDelayMs (double ms, double sampleRate) noexcept { setDelaySamples (ms * 0.001 * sampleRate); }

    // Interpolated read; `current` stands in for the slot about to be written when read meets write.
    KALVO_INLINE double read (double current) const noexcept { return readAt<Simd::Baseline> (writeIndex, written, current); }

    // The same read for an owner that keeps the write position and the count of writes since the
    // last clear itself, in the build of the given instruction-set path.
    template <class Path>
    KALVO_INLINE double readAt (int w, std::int64_t writtenSinceClear, double current) const noexcept
    {
        return readAt<Path> (w, writtenSinceClear, whole, fraction, newerWeight, current);
    }

    // The same for a delay the owner holds itself (d whole samples, f its fraction, nw = 1 - f).
    template <class Path>
    KALVO_INLINE double readAt (int w, std::int64_t writtenSinceClear, int d, double f, double nw, double current) const noexcept
    {
        KALVO_LINE_READ_AT (d, bufferLength);
        int r = w - d;
        if (r < 0)
            r += bufferLength;
        // The older point is d samples old and the newer one a sample younger (or the current
        // input), so once more slots than that were written both are real values.
        if (writtenSinceClear > d)
        {
            const double newer = r == w ? current : buffer[r];
            return Simd::mulAdd (f, buffer[r - 1], nw * newer);
        }
        return readAfterClear<Path> (w, writtenSinceClear, r, d, f, nw, current);
    }

    // The delay an owner worked out itself, for the reads from here on.
    KALVO_INLINE void setPosition (int d, double f, double nw) noexcept
    {
        whole = d;
        fraction = f;
        newerWeight = nw;
    }

    // Stores v at the write position, then moves it on by one.
    KALVO_INLINE void write (double v) noexcept
    {
        storeAt (writeIndex, v);
        ++written;
        if (++writeIndex >= bufferLength)
            writeIndex = 0;
    }

    // Stores v at slot w (and in the slot before slot 0 when w is the last one).
    KALVO_INLINE void storeAt (int w, double v) noexcept
    {
        buffer[w] = v;
        if (w == bufferLength - 1)
            buffer[-1] = v;
    }

    // The reads of n samples from write position w on, the write position and the count of
    // writes since the last clear moving on by one after each, at a delay of d whole samples (f
    // its fraction, nw = 1 - f) that none of those samples' own writes can reach (n <= d < the
    // length): what readAt gives sample by sample, a quad of samples at a time. A point older
    // than the last clear reads 0.
    template <class Path>
    KALVO_INLINE void readRun (int w, std::int64_t writtenSinceClear, int d, double f, double nw, double* out, int n) const noexcept
    {
        KALVO_LINE_READ_AT (d, bufferLength - 1);
        int newest = w - d;
        if (newest < 0)
            newest += bufferLength;
        // Read t's newer point is slot newest + t (wrapping), its older one the slot before.
        for (int t = 0; t < n;)
        {
            const int slot = newest + t < bufferLength ? newest + t : newest + t - bufferLength;
            const int count = n - t < bufferLength - slot ? n - t : bufferLength - slot;
            // Read t + k's newer point is real from written + t + k >= d on, its older one a sample later.
            const std::int64_t realFrom = d - (writtenSinceClear + t);
            if (realFrom < 0)
                readSpan<Path> (buffer + slot, f, nw, out + t, count);
            else
                readSpanAfterClear<Path> (buffer + slot, f, nw, out + t, count, realFrom);
            t += count;
        }
    }

    // n values into the slots from w on, wrapping, as n writes from there would leave them (the
    // position and count do not move).
    KALVO_INLINE void storeRun (int w, const double* v, int n) noexcept
    {
        const int first = n < bufferLength - w ? n : bufferLength - w;
        std::memcpy (buffer + w, v, sizeof (double) * (size_t) first);
        if (first < n)
            std::memcpy (buffer, v + first, sizeof (double) * (size_t) (n - first));
        if (w + n >= bufferLength)
            buffer[-1] = buffer[bufferLength - 1];
    }

    // For an owner that wrote n samples through storeAt: the write position and count move on.
    KALVO_INLINE void advanceBy (int n) noexcept
    {
        written += n;
        writeIndex += n;
        while (writeIndex >= bufferLength)
            writeIndex -= bufferLength;
    }

    // Asks the cache for the slots the next n reads and writes from position w will touch (reads
    // whose delay may grow by up to `drift` samples meanwhile): a block's few hundred slots of
    // each of many lines, far apart, come in together instead of one miss after the other.
    KALVO_INLINE void prefetch (int w, int n, int drift = 0) const noexcept
    {
        int r = w - whole - 1 - drift;
        while (r < 0)
            r += bufferLength;
        prefetchSlots (r, n + drift + 2);
        prefetchSlots (w, n);
    }

    // The slot the newer point of a read comes from (the write position when they meet).
    int readIndex() const noexcept
    {
        const int r = writeIndex - whole;
        return r < 0 ? r + bufferLength : r;
    }

    // Value of slot i as a zero-filled-at-clear line would hold it.
    double slot (int i) const noexcept { return slotAt (writeIndex, written, i); }

    // The line's slots (its storage holds up to 3.9 kB more for the staggered start).
    size_t bytesAllocated() const noexcept { return sizeof (double) * (size_t) bufferLength; }

    std::unique_ptr<double[]> storage;
    double* buffer = nullptr; // slot 0; buffer[-1] repeats the last slot
    int bufferLength = 0;
    int writeIndex = 0;
    double fraction = 0.0;
    double newerWeight = 1.0; // 1 - fraction
    std::int64_t written = 0; // writes since the last clear; from bufferLength on every slot is real
    int whole = 0;            // whole samples of the delay: the age of the newer read point

    // Where RunPosition reads this line within a block: the older point of its first sample, for
    // a delay of runWhole (-1: the line takes the general read in this block).
    const double* runStart = nullptr;
    int runWhole = -1;

private:
    // Slots from..from + count - 1, wrapping (count below the length), a cache line at a time.
    KALVO_INLINE void prefetchSlots (int from, int count) const noexcept
    {
#if KALVO_PAIR_SSE2
        const int first = count < bufferLength - from ? count : bufferLength - from;
        for (int i = 0; i < first + 7; i += 8)
            _mm_prefetch (reinterpret_cast<const char*> (buffer + from + i), _MM_HINT_T0);
        for (int i = 0; i < count - first; i += 8)
            _mm_prefetch (reinterpret_cast<const char*> (buffer + i), _MM_HINT_T0);
#else
        (void) from;
        (void) count;
#endif
    }

    // Reads k = 0 .. n - 1 of points newer[k - 1] and newer[k], both real.
    template <class Path>
    static KALVO_INLINE void readSpan (const double* newer, double f, double nw, double* out, int n) noexcept
    {
        using Quad = typename Path::Quad;
        const Quad fq = Quad::splat (f), nwq = Quad::splat (nw);
        int k = 0;
        for (; k + Quad::lanes <= n; k += Quad::lanes)
            Simd::mulAdd (fq, Quad::loadu (newer + k - 1), nwq * Quad::loadu (newer + k)).storeu (out + k);
        for (; k < n; ++k)
            out[k] = Simd::mulAdd (f, newer[k - 1], nw * newer[k]);
    }

    // The same where the newer point of read k is real from k = realFrom on, its older point from
    // realFrom + 1 on; a point not yet real reads 0.
    template <class Path>
    static KALVO_INLINE void readSpanAfterClear (const double* newer, double f, double nw, double* out, int n, std::int64_t realFrom) noexcept
    {
        using Quad = typename Path::Quad;
        const Quad fq = Quad::splat (f), nwq = Quad::splat (nw), zero = Quad::splat (0.0);
        const Quad from = Quad::splat (realFrom < n ? (double) realFrom : (double) n), step = Quad::splat ((double) Quad::lanes);
        double lanes[Quad::lanes];
        for (int j = 0; j < Quad::lanes; ++j)
            lanes[j] = (double) j;
        Quad kq = Quad::loadu (lanes);
        int k = 0;
        for (; k + Quad::lanes <= n; k += Quad::lanes, kq = kq + step)
        {
            const Quad newerPoint = Simd::select (Simd::lessEqual (from, kq), Quad::loadu (newer + k), zero);
            const Quad olderPoint = Simd::select (Simd::lessThan (from, kq), Quad::loadu (newer + k - 1), zero);
            Simd::mulAdd (fq, olderPoint, nwq * newerPoint).storeu (out + k);
        }
        for (; k < n; ++k)
            out[k] = Simd::mulAdd (f, k > realFrom ? newer[k - 1] : 0.0, nw * (k >= realFrom ? newer[k] : 0.0));
    }

    double slotAt (int w, std::int64_t writtenSinceClear, int i) const noexcept
    {
        if (writtenSinceClear >= bufferLength)
            return buffer[i];
        int age = w - 1 - i;
        if (age < 0)
            age += bufferLength;
        return (std::int64_t) age < writtenSinceClear ? buffer[i] : 0.0;
    }

    // Soon after a clear the older point (and maybe the newer one) lies before it and reads 0.
    template <class Path>
    double readAfterClear (int w, std::int64_t writtenSinceClear, int r, int d, double f, double nw, double current) const noexcept
    {
        // The newer point is real only when exactly d slots were written. A delay of the whole
        // line puts the older point on the newest slot instead and takes the general rule.
        if (d < bufferLength)
        {
            const double newer = r == w ? current : (writtenSinceClear == d ? buffer[r] : 0.0);
            return Simd::mulAdd (f, 0.0, nw * newer);
        }
        const int older = r == 0 ? bufferLength - 1 : r - 1;
        const double newer = r == w ? current : slotAt (w, writtenSinceClear, r);
        return Simd::mulAdd (f, slotAt (w, writtenSinceClear, older), nw * newer);
    }
};

// How a block loop reaches its lines: each line with its own write position and count, or
// (SharedPosition) one position and count for lines of one length that are written every sample
// and cleared together, kept in registers and handed back to every line after the block.
template <class Path>
struct OwnPositions
{
    static KALVO_INLINE double read (const Line& line, double current) noexcept { return line.readAt<Path> (line.writeIndex, line.written, current); }
    static KALVO_INLINE double readInside (const Line& line, double current) noexcept { return read (line, current); }
    static KALVO_INLINE double readInside (const Line& line, int d, double f, double nw, double current) noexcept
    {
        return line.readAt<Path> (line.writeIndex, line.written, d, f, nw, current);
    }
    static KALVO_INLINE void write (Line& line, double v) noexcept { line.write (v); }
    KALVO_INLINE void next() noexcept {}
    // The writes of the block's n samples to a line nothing read meanwhile, all at once at its end.
    static KALVO_INLINE void writeRun (Line& line, const double* v, int n) noexcept
    {
        line.storeRun (line.writeIndex, v, n);
        line.advanceBy (n);
    }
};

// True when every line's delay is at least n samples and below its length: no read of a block
// of n samples then sees a write of it, so the block's reads can come first and its writes last.
template <size_t N>
KALVO_INLINE bool readsPrecedeWrites (Line* const (&lines)[N], int n) noexcept
{
    for (auto* l : lines)
        if (! (l->whole >= n && l->whole < l->bufferLength))
            return false;
    return true;
}

template <class Path>
struct SharedPosition
{
    // True when every line has the first one's length, position and count.
    template <size_t N>
    static KALVO_INLINE bool holdsFor (Line* const (&lines)[N]) noexcept
    {
        for (auto* l : lines)
            if (l->bufferLength != lines[0]->bufferLength || l->writeIndex != lines[0]->writeIndex || l->written != lines[0]->written)
                return false;
        return lines[0]->bufferLength > 0;
    }

    KALVO_INLINE explicit SharedPosition (const Line& first) noexcept
        : w (first.writeIndex), written (first.written), length (first.bufferLength), steps (0), atLastSlot (w == length - 1),
          realBelow (written > 0 ? (std::uint64_t) (written - 1) : 0)
    {
    }

    KALVO_INLINE double read (const Line& line, double current) const noexcept { return line.readAt<Path> (w, written, current); }

    // read for a line whose delay stays below its length (every line but a synced delay's, which
    // may reach the whole line): with 1 <= whole < written both points are real slots and the
    // newer one is not the write position, one unsigned comparison of whole - 1 with written - 1.
    KALVO_INLINE double readInside (const Line& line, double current) const noexcept
    {
        return readInside (line, line.whole, line.fraction, line.newerWeight, current);
    }

    // The same for a delay the owner holds itself (d whole samples, f its fraction, nw = 1 - f).
    KALVO_INLINE double readInside (const Line& line, int d, double f, double nw, double current) const noexcept
    {
        if ((std::uint64_t) (d - 1) < realBelow)
        {
            KALVO_LINE_READ_AT (d, length - 1);
            int r = w - d;
            if (r < 0)
                r += length;
            return Simd::mulAdd (f, line.buffer[r - 1], nw * line.buffer[r]);
        }
        return line.readAt<Path> (w, written, d, f, nw, current);
    }
    KALVO_INLINE void write (Line& line, double v) const noexcept
    {
        line.buffer[w] = v;
        if (atLastSlot)
            line.buffer[-1] = v;
    }
    KALVO_INLINE void next() noexcept
    {
        realBelow = (std::uint64_t) written; // the count before this increment: written - 1 after it
        ++written;
        ++steps;
        if (++w == length)
            w = 0;
        atLastSlot = w == length - 1;
    }

    // n steps of next() at once (0 < n < length), for lines nothing reads until they are done.
    KALVO_INLINE void nextBy (int n) noexcept
    {
        written += n;
        realBelow = (std::uint64_t) (written - 1);
        steps += n;
        w += n;
        if (w >= length)
            w -= length;
        atLastSlot = w == length - 1;
    }

    // The writes of the block's n samples (next() has run for each) to a line nothing read
    // meanwhile, all at once at its end.
    KALVO_INLINE void writeRun (Line& line, const double* v, int n) const noexcept
    {
        int start = w - n;
        while (start < 0)
            start += length;
        line.storeRun (start, v, n);
    }

    template <size_t N>
    KALVO_INLINE void handBack (Line* const (&lines)[N]) const noexcept
    {
        for (auto* l : lines)
            l->advanceBy (steps);
    }

    int w;
    std::int64_t written;
    int length;
    int steps;
    bool atLastSlot;         // a write also goes to the slot before slot 0
    std::uint64_t realBelow; // written - 1 (0 while nothing was written): whole - 1 below it reads real slots
};

// SharedPosition for a block of n samples whose lines' reads mostly stay inside their lines: a
// line whose reads over the whole block neither wrap nor meet unreal slots (its delay at the
// start is at least 1 sample and below what was written since the last clear, and its newer
// point does not pass the line's end within the block) is read with two loads at a fixed
// distance from where the block found it, which the constructor works out once. A line whose
// delay moves during the block, or that does not meet those terms, takes SharedPosition's read.
// Every read's arithmetic is SharedPosition's, so the bits are the same.
template <class Path>
struct RunPosition : SharedPosition<Path>
{
    using Base = SharedPosition<Path>;
    using Base::readInside;

    template <size_t N>
    KALVO_INLINE RunPosition (Line* const (&lines)[N], int n) noexcept : Base (*lines[0]), i (0)
    {
        for (auto* l : lines)
        {
            const int d = l->whole;
            int r = this->w - d;
            if (r < 0)
                r += this->length;
            if ((std::uint64_t) (d - 1) < this->realBelow && d < this->length && r + n <= this->length)
            {
                l->runStart = l->buffer + r - 1;
                l->runWhole = d;
            }
            else
                l->runWhole = -1;
        }
    }

    KALVO_INLINE double read (const Line& line, double current) const noexcept
    {
        if (KALVO_LIKELY (line.whole == line.runWhole))
            return Simd::mulAdd (line.fraction, line.runStart[i], line.newerWeight * line.runStart[i + 1]);
        return Base::read (line, current);
    }

    KALVO_INLINE double readInside (const Line& line, double current) const noexcept
    {
        if (KALVO_LIKELY (line.whole == line.runWhole))
            return Simd::mulAdd (line.fraction, line.runStart[i], line.newerWeight * line.runStart[i + 1]);
        return Base::readInside (line, current);
    }

    KALVO_INLINE void next() noexcept
    {
        Base::next();
        ++i;
    }

    KALVO_INLINE void nextBy (int n) noexcept
    {
        Base::nextBy (n);
        i += n;
    }

    int i; // samples into the block
};

// A quad of delays in samples as setDelaySamples with maxWhole works them out: kept within
// 0 .. maxWhole (NaN and negative delays read as 0), whole samples and fraction.
template <class Quad>
KALVO_INLINE void wholeAndFraction (Quad samples, int maxWhole, Quad& whole, Quad& fraction) noexcept
{
    // NaN and negative delays 0, longer ones maxWhole (0 for a line without slots).
    samples = Simd::minOf (Simd::maxOf (samples, Quad::splat (0.0)), Quad::splat (maxWhole > 0 ? (double) maxWhole : 0.0));
    whole = Simd::wholePart (samples);
    fraction = samples - whole;
}

// The delays of ms x 0.001 x sampleRate samples, as setDelaySamples (with maxWhole) works them
// out, for count values a quad at a time with the same arithmetic (count a multiple of the quad's
// lanes): to (k, d, f, nw) for value k, d whole samples, f the fraction, nw = 1 - f.
template <class Path, class To>
KALVO_INLINE void delaysOfMs (const double* ms, int count, double sampleRate, int maxWhole, To&& to) noexcept
{
    using Quad = typename Path::Quad;
    const Quad one = Quad::splat (1.0);
    for (int k = 0; k < count; k += Quad::lanes)
    {
        Quad whole, fraction;
        wholeAndFraction (Quad::loadu (ms + k) * Quad::splat (0.001) * Quad::splat (sampleRate), maxWhole, whole, fraction);
        double w[Quad::lanes], f[Quad::lanes], nw[Quad::lanes];
        whole.storeu (w);
        fraction.storeu (f);
        (one - fraction).storeu (nw);
        for (int i = 0; i < Quad::lanes; ++i)
        {
            KALVO_LINE_OVERREACH (ms[k + i] * 0.001 * sampleRate, (double) maxWhole);
            to (k + i, (int) w[i], f[i], nw[i]);
        }
    }
}

// setDelaySamples (ms x 0.001 x sampleRate) for many lines of one length at once (count a
// multiple of the quad's lanes).
template <class Path>
KALVO_INLINE void setDelaysMs (Line* const* lines, const double* ms, int count, double sampleRate) noexcept
{
    delaysOfMs<Path> (ms, count, sampleRate, lines[0]->bufferLength - 1,
                      [lines] (int k, int d, double f, double nw) { lines[k]->setPosition (d, f, nw); });
}

// The same for delays of base x scale ms (that product first, as the owner would store it).
template <class Path>
KALVO_INLINE void setDelaysMs (Line* const* lines, const double* base, double scale, int count, double sampleRate) noexcept
{
    double ms[32];
    for (int k = 0; k < count; ++k)
        ms[k] = base[k] * scale;
    setDelaysMs<Path> (lines, ms, count, sampleRate);
}

// Samples in a line of `seconds`: sampleRate x seconds, truncated (a block's full length).
inline int lineLengthFor (double sampleRate, double seconds) { return (int) (sampleRate * seconds); }

// What an owner that says nothing may ask of a line: any delay (the block's full length).
inline constexpr double anyDelay = std::numeric_limits<double>::infinity();

// Samples a line needs to read every delay of up to reachMs as it is asked: the delay's whole
// samples, one more for its fraction, one for the older interpolation point, and one for the
// rounding of the factors a delay is made of (a smoothed size, a power), which may land a few
// units in the last place past the bound worked out from their limits. Never below the
// minimum, never above the block's full length of fullSeconds (a delay beyond that is held at
// the line's end, as it always was).
inline int lineLengthToReach (double sampleRate, double reachMs, double fullSeconds)
{
    const int full = lineLengthFor (sampleRate, fullSeconds);
    const double samples = reachMs > 0.0 ? reachMs * 0.001 * sampleRate : 0.0;
    if (! (samples < (double) (full - 3)))
        return full;
    const int needed = (int) samples + 3;
    const int length = needed > Line::minimumLength ? needed : Line::minimumLength;
    return length < full ? length : full;
}

} // namespace Kalvo::Delay
