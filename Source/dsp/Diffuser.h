#pragma once

// The stereo diffuser that runs ahead of every reverb algorithm: three plain allpasses per channel
// in series, one gain for all six. With every delay at least a block long, no read of the block
// sees a write of it: each allpass then runs the whole block at once, a quad of samples at a time.
// Thread: audio thread (process, setGain from the diffusion callback, clear); init from prepare.
// Only init allocates; nothing locks.

#include "AllPassComb.h"
#include "DelayLine.h"
#include "ReverbLines.h"
#include "StereoPair.h"

#include <algorithm>
#include <cstddef>

namespace Kalvo::ReverbAlgo
{

// Three allpasses per channel in series (14.7, 5.0 and 1.7 ms), one gain for all six.
class DiffuserStereo
{
public:
    DiffuserStereo()
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].delayMs = delayTimesMs[i];
            right[i].delayMs = delayTimesMs[i];
            left[i].gain = 0.6;
            right[i].gain = 0.6;
        }
    }

    void init (double sampleRate)
    {
        const double reachMs = longestDelayMs();
        for (int i = 0; i < 3; ++i)
        {
            left[i].reachMs = right[i].reachMs = reachMs;
            left[i].init (sampleRate);
            right[i].init (sampleRate);
        }
    }

    void process (double& l, double& r) noexcept { processBlock<Simd::Baseline> (&l, &r, 1); }

    // A block in place. The two channels' allpasses of each stage together (plain allpasses: no
    // feedback hook), all six lines on one write position when they advance in lockstep.
    template <class Path>
    void processBlock (double* l, double* r, int n) noexcept
    {
        Delay::Line* const lines[6] = { &left[0].line, &left[1].line, &left[2].line, &right[0].line, &right[1].line, &right[2].line };
        if (SharedPosition<Path>::holdsFor (lines))
        {
            Delay::RunPosition<Path> shared (lines, n);
            if (Delay::readsPrecedeWrites (lines, n))
                runInSpans<Path> (l, r, n, shared);
            else
                run (l, r, n, shared);
            shared.handBack (lines);
        }
        else
        {
            OwnPositions<Path> own;
            run (l, r, n, own);
        }
    }

    // All six allpass gains (diffusion 0..100 % maps to 0..0.7).
    void setGain (double g) noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].gain = g;
            right[i].gain = g;
        }
    }

    // The beat reset empties the six lines; delays and gains stay.
    void clear() noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].clear();
            right[i].clear();
        }
    }

    size_t bytesAllocated() const noexcept
    {
        size_t n = 0;
        for (int i = 0; i < 3; ++i)
            n += left[i].bytesAllocated() + right[i].bytesAllocated();
        return n;
    }

    AllPass<100> left[3];
    AllPass<100> right[3];
    double delayTimesMs[3] = { 14.7, 5.0, 1.7 };
    LineReach reach;

    // The longest delay of the six lines, which init sizes them for: an allpass reads the delay
    // it had at init until the next init, so with nothing else moving, the longest of those. The
    // six share one write position, so one length.
    double longestDelayMs() const noexcept
    {
        if (! reach.onlySizeMoves)
            return Delay::anyDelay;
        double longest = 0.0;
        for (int i = 0; i < 3; ++i)
            longest = std::max ({ longest, left[i].delayMs, right[i].delayMs });
        return longest;
    }

private:
    // run's arithmetic, allpass by allpass over the whole block (its reads of the block first,
    // then its writes): each allpass reads nothing the block writes, so the order within the
    // block does not matter.
    template <class Path, class Lines>
    KALVO_INLINE void runInSpans (double* l, double* r, int n, Lines& lines) noexcept
    {
        using Quad = typename Path::Quad;
        constexpr int maxBlock = 64;
        double read[maxBlock], written[maxBlock];
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 2; ++c)
            {
                AllPass<100>& ap = c == 0 ? left[i] : right[i];
                double* const x = c == 0 ? l : r;
                const Delay::Line& line = ap.line;
                line.readRun<Path> (lines.w, lines.written, line.whole, line.fraction, line.newerWeight, read, n);
                const double g = ap.gain, minusG = g * -1.0;
                Simd::inQuads<Quad> (n, [&] (auto lanes, int s) {
                    using V = decltype (lanes);
                    const V in = V::loadu (x + s);
                    const V y = Simd::mulAdd (V::splat (minusG), in, V::loadu (read + s));
                    Simd::mulAdd (V::splat (g), y, in).storeu (written + s);
                    y.storeu (x + s);
                });
                ap.line.storeRun (lines.w, written, n);
            }
        lines.nextBy (n);
    }

    template <class Lines>
    KALVO_INLINE void run (double* l, double* r, int n, Lines& lines) noexcept
    {
        const Simd::Pair g[3] = { Simd::pair (left[0].gain, right[0].gain), Simd::pair (left[1].gain, right[1].gain),
                                  Simd::pair (left[2].gain, right[2].gain) };
        const Simd::Pair minusG[3] = { g[0] * Simd::both (-1.0), g[1] * Simd::both (-1.0), g[2] * Simd::both (-1.0) };
        for (int s = 0; s < n; ++s)
        {
            Simd::Pair x = Simd::pair (l[s], r[s]);
            for (int i = 0; i < 3; ++i)
            {
                const Simd::Pair d = Simd::pair (lines.readInside (left[i].line, Simd::left (x)), lines.readInside (right[i].line, Simd::right (x)));
                const Simd::Pair y = Simd::mulAdd (minusG[i], x, d);
                const Simd::Pair w = Simd::mulAdd (g[i], y, x);
                lines.write (left[i].line, Simd::left (w));
                lines.write (right[i].line, Simd::right (w));
                x = y;
            }
            lines.next();
            l[s] = Simd::left (x);
            r[s] = Simd::right (x);
        }
    }
};

} // namespace Kalvo::ReverbAlgo
