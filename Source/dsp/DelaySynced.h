#pragma once

// Tempo-synchronised delays: a mono line whose length is a note value at the host tempo (at most
// MaxMs milliseconds), and the stereo delay of two such lines whose feedback passes a high-pass and
// a low-pass biquad, so the first echo is undamped and every further repeat is filtered once more.
// With both delays at least a block long the stereo delay reads the whole block first, then damps
// it sample by sample (the two biquads in the lanes of one quad) and writes it at once.
//
// Thread: audio thread (process per sample; setBpm and the setters at the start of a block);
// init from prepare, never concurrently with process. Only init allocates; nothing locks.

#include "DelayLine.h"
#include "FilterIIR.h"

#include <cmath>
#include <utility>

namespace Kalvo::Delay
{

// Quarter notes per time code: 4, 2, 1, 1/2, 1/4; any other code gives a delay of 0 ms.
inline double beatsForTimeCode (int timeCode) noexcept
{
    switch (timeCode)
    {
        case 0: return 4.0;
        case 1: return 2.0;
        case 2: return 1.0;
        case 3: return 0.5;
        case 4: return 0.25;
        default: return 0.0;
    }
}

// Straight, triplet (the double nearest 2/3) and dotted; any other feel gives a delay of 0 ms.
inline double factorForFeel (int feel) noexcept
{
    switch (feel)
    {
        case 0: return 1.0;
        case 1: return 0.6666666666666666;
        case 2: return 1.5;
        default: return 0.0;
    }
}

template <int MaxMs>
class DelaySyncedUnit
{
public:
    virtual void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (lineLengthFor (sampleRate, MaxMs * 0.001));
        updateReadPosition();
    }

    // Reads the line delayed by n + fraction samples; `out` holds on entry the value used as the
    // newer point when the read meets the write position.
    virtual void getValue (double& out) { out = line.read (out); }

    virtual void setValue (double input, double feedbackSource) { line.write (feedbackSource * feedback + input); }

    // A change of tempo, time code or feel moves the read position at once, without a crossfade.
    void updateReadPosition() noexcept
    {
        double ms = (60000.0 / bpm) * beatsForTimeCode (timeCode) * factorForFeel (feel);
        // A negative or NaN tempo must not move the read outside the line: such a delay reads as 0 ms.
        if (! (ms >= 0.0))
            ms = 0.0;
        ms = std::fmin (double (MaxMs), ms);
        // At exactly MaxMs the delay is the whole line: read meets write and the echo is silent.
        line.setDelaySamples (ms * 0.001 * sampleRate, line.bufferLength);
    }

    KALVO_INLINE void clear() noexcept { line.clear(); }

    Line line;
    double sampleRate = 44100.0;
    double bpm = 120.0;
    int timeCode = 2;
    int feel = 0;
    double feedback = 0.0;
};

template <int MaxMs>
class DelaySyncedStereoDampened
{
public:
    virtual void init (double sampleRate)
    {
        left.init (sampleRate);
        right.init (sampleRate);
        highPass.init (sampleRate);
        lowPass.init (sampleRate);
    }

    virtual void process (double& l, double& r)
    {
        const Simd::Pair out = processPair (Simd::pair (l, r));
        l = Simd::left (out);
        r = Simd::right (out);
    }

    // One stereo sample, the left in the first lane; returns the undamped reads.
    Simd::Pair processPair (Simd::Pair in) noexcept
    {
        double readL = 0.0;
        left.getValue (readL);
        double readR = 0.0;
        right.getValue (readR);

        const Simd::Pair read = Simd::pair (readL, readR);
        const Simd::Pair damp = dampingOn ? lowPass.processPair (highPass.processPair (read)) : read;
        const double dampL = Simd::left (damp), dampR = Simd::right (damp);

        if (pingPong)
        {
            left.setValue (Simd::left (in), dampR);
            right.setValue (Simd::right (in), dampL);
        }
        else
        {
            left.setValue (Simd::left (in), dampL);
            right.setValue (Simd::right (in), dampR);
        }
        return read;
    }

    // A block: (inL, inR) in, the undamped reads out; both lines on one write position while they
    // advance in lockstep (they do unless one was reached from outside), the damping states held
    // in registers.
    template <class Path>
    void processBlock (const double* inL, const double* inR, double* outL, double* outR, int n) noexcept
    {
        Line* const lines[2] = { &left.line, &right.line };
        for (auto* l : lines)
            l->prefetch (l->writeIndex, n);
        if (SharedPosition<Path>::holdsFor (lines))
        {
            RunPosition<Path> shared (lines, n);
            // With both delays at least n samples (and below the line's length) no read of the
            // block sees a write of it: the reads, the damping and the writes run one after the
            // other over the whole block.
            if (readsPrecedeWrites (lines, n))
                runInSpans<Path> (inL, inR, outL, outR, n, shared);
            else
                run (inL, inR, outL, outR, n, shared);
            shared.handBack (lines);
        }
        else
        {
            OwnPositions<Path> own;
            run (inL, inR, outL, outR, n, own);
        }
    }

    // A negative, NaN or infinite tempo (garbage from a host) keeps the tempo the lines had.
    // Tempo 0 passes: it clamps every note value to the longest delay.
    void setBpm (double newBpm) noexcept
    {
        if (! (newBpm >= 0.0) || std::isinf (newBpm))
            return;
        left.bpm = newBpm;
        left.updateReadPosition();
        right.bpm = newBpm;
        right.updateReadPosition();
    }

    void setTimeCode (int timeCode) noexcept
    {
        left.timeCode = timeCode;
        left.updateReadPosition();
        right.timeCode = timeCode;
        right.updateReadPosition();
    }

    void setFeel (int feel) noexcept
    {
        left.feel = feel;
        left.updateReadPosition();
        right.feel = feel;
        right.updateReadPosition();
    }

    void setFeedback (double fb) noexcept
    {
        left.feedback = fb;
        right.feedback = fb;
    }

    // The beat reset empties both lines; positions, fractions and the damping states stay.
    KALVO_INLINE void clearLines() noexcept
    {
        left.clear();
        right.clear();
    }

    size_t bytesAllocated() const noexcept { return left.line.bytesAllocated() + right.line.bytesAllocated(); }

    bool pingPong = false;
    bool dampingOn = false;
    DelaySyncedUnit<MaxMs> left;
    DelaySyncedUnit<MaxMs> right;
    FilterIIR::BiquadRBJStereo highPass { FilterIIR::FilterType::highPass, 20.0 };
    FilterIIR::BiquadRBJStereo lowPass { FilterIIR::FilterType::lowPass, 20000.0 };

private:
    // run's arithmetic in three passes over the block: the reads, the damping sample by sample,
    // the writes.
    template <class Path, class Lines>
    KALVO_INLINE void runInSpans (const double* inL, const double* inR, double* outL, double* outR, int n, Lines& lines) noexcept
    {
        using Quad = typename Path::Quad;
        constexpr int maxBlock = 64;
        const Line &l = left.line, &r = right.line;
        l.readRun<Path> (lines.w, lines.written, l.whole, l.fraction, l.newerWeight, outL, n);
        r.readRun<Path> (lines.w, lines.written, r.whole, r.fraction, r.newerWeight, outR, n);

        double sourceL[maxBlock], sourceR[maxBlock];
        const double *fromL = outL, *fromR = outR;
        if (dampingOn)
        {
            FilterIIR::SectionRun hp (highPass), lp (lowPass);
            FilterIIR::tickInSeries<Path> (hp, lp, outL, outR, nullptr, nullptr, sourceL, sourceR, n);
            hp.store (highPass);
            lp.store (lowPass);
            fromL = sourceL;
            fromR = sourceR;
        }
        if (pingPong)
            std::swap (fromL, fromR);

        double writtenL[maxBlock], writtenR[maxBlock];
        const double fbL = left.feedback, fbR = right.feedback;
        Simd::inQuads<Quad> (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            Simd::mulAdd (V::loadu (fromL + i), V::splat (fbL), V::loadu (inL + i)).storeu (writtenL + i);
            Simd::mulAdd (V::loadu (fromR + i), V::splat (fbR), V::loadu (inR + i)).storeu (writtenR + i);
        });
        left.line.storeRun (lines.w, writtenL, n);
        right.line.storeRun (lines.w, writtenR, n);
        lines.nextBy (n);
    }

    // processPair's steps over a block: a read whose newer point meets the write position gives 0
    // for it; each line gets its input plus its feedback source times the feedback.
    template <class Lines>
    KALVO_INLINE void run (const double* inL, const double* inR, double* outL, double* outR, int n, Lines& lines) noexcept
    {
        FilterIIR::SectionRun hp (highPass), lp (lowPass);
        const double fbL = left.feedback, fbR = right.feedback;
        for (int i = 0; i < n; ++i)
        {
            const double readL = lines.read (left.line, 0.0), readR = lines.read (right.line, 0.0);
            const Simd::Pair read = Simd::pair (readL, readR);
            const Simd::Pair damp = dampingOn ? lp.tick (hp.tick (read)) : read;
            const Simd::Pair source = pingPong ? Simd::swapped (damp) : damp;
            lines.write (left.line, Simd::mulAdd (Simd::left (source), fbL, inL[i]));
            lines.write (right.line, Simd::mulAdd (Simd::right (source), fbR, inR[i]));
            lines.next();
            outL[i] = readL;
            outR[i] = readR;
        }
        if (dampingOn)
        {
            hp.store (highPass);
            lp.store (lowPass);
        }
    }
};

} // namespace Kalvo::Delay
