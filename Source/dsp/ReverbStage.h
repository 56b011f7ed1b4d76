#pragma once

// Stage: one element of the allpass-loop reverb, two modulated lattice allpasses in series, a
// plain delay, then a high-pass and a low-pass.
// Thread: audio thread (process, the reverb's setters, clear); init from prepare. Only init
// allocates; nothing locks.

#include "AllPassComb.h"
#include "OnePole.h"
#include "ReverbLines.h"
#include "StereoPair.h"

#include <cstddef>
#include <initializer_list>

namespace Kalvo::ReverbAlgo2
{

// One element of the allpass-loop reverb: two modulated lattice allpasses in series, a plain
// delay, then a high-pass and a low-pass. Its three times are relativeTimes x timeScale.
class Stage
{
public:
    Stage()
    {
        for (auto* ap : { &allPassA, &allPassB })
        {
            ap->gain = -0.71;
            ap->rateHz = 1.0;
            ap->depthMs = 0.0;
        }
    }

    void init (double sampleRate)
    {
        allPassA.init (sampleRate);
        allPassB.init (sampleRate);
        line.init (sampleRate, 1.0);
        highPass.init (sampleRate);
        lowPass.init (sampleRate);
    }

    KALVO_INLINE void setTimeScale (double scale) noexcept
    {
        timeScale = scale;
        allPassA.baseDelayMs = relativeTimes[0] * timeScale;
        allPassB.baseDelayMs = relativeTimes[1] * timeScale;
        line.delayMs = relativeTimes[2] * timeScale;
        line.updateReadPosition();
    }

    double process (double x) noexcept
    {
        allPassA.process (x);
        allPassB.process (x);
        double d = line.line.read (x);
        line.line.write (x);
        d = highPass.tick (d);
        d = lowPass.tick (d);
        return d;
    }

    // A left and a right stage together within a block (their allpasses' oscillators already
    // moved), the filter states held in registers.
    template <class Lines>
    static KALVO_INLINE Simd::Pair processPair (Stage& left, Stage& right, Simd::Pair x, Lines& lines, ReverbAlgo::OnePolePair& highPass,
                                                ReverbAlgo::OnePolePair& lowPass) noexcept
    {
        x = ReverbAlgo::AllPass3Detuned<1000>::processPair (left.allPassA, right.allPassA, x, lines);
        x = ReverbAlgo::AllPass3Detuned<1000>::processPair (left.allPassB, right.allPassB, x, lines);
        const Simd::Pair d = Simd::pair (lines.readInside (left.line.line, Simd::left (x)), lines.readInside (right.line.line, Simd::right (x)));
        lines.write (left.line.line, Simd::left (x));
        lines.write (right.line.line, Simd::right (x));
        return lowPass.tick (highPass.tick (d));
    }

    // The beat reset empties the three lines and both filter states; times and phases stay.
    void clear() noexcept
    {
        allPassA.clear();
        allPassB.clear();
        line.line.clear();
        lowPass.reset();
        highPass.reset();
    }

    size_t bytesAllocated() const noexcept { return allPassA.bytesAllocated() + allPassB.bytesAllocated() + line.line.bytesAllocated(); }

    ReverbAlgo::AllPass3Detuned<1000> allPassA;
    ReverbAlgo::AllPass3Detuned<1000> allPassB;
    ReverbAlgo::PlainLine line;
    ReverbAlgo::OnePoleLowPass lowPass { 20000.0 };
    ReverbAlgo::OnePoleHighPass highPass { 20.0 };
    double relativeTimes[3] = { 10.0, 15.0, 7.0 };
    double timeScale = 1.0;
};

} // namespace Kalvo::ReverbAlgo2
