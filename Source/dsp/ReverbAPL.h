#pragma once

// Allpass-loop reverb ("HALL").
//
// Computes, per stereo sample: eight Stages (two modulated lattice allpasses, a plain delay, a
// high-pass and a low-pass each), four per channel, chained into two interleaved four-stage loops
// that cross between the channels (left 0 > left 1 > right 2 > right 3 > left 0 and its mirror).
// Every stage also receives the dry input, every loop link is scaled by one feedback gain g that
// loses 60 dB over decaySeconds, and each output is half the sum of its channel's stage outputs.
// roomSize (0..50) scales every stage time, through a 100 ms smoother, by 0.2 .. 1.0.
// The gain and the time scale are recomputed only when the smoothed values or decaySeconds change
// (the relative stage times are constants after construction); an allpass with no modulation
// depth skips its sine, and its oscillator moves once per block; left stage j and right stage j
// run in the two lanes of a pair, all lines on one write position. While the size glides the gain
// and the time scale come from the fast power and the 24 read positions are set together; a block
// whose smoothers rest skips them, and with every delay at least the block long it takes all
// its reads of the block first and makes its writes at the end (no read of it sees a write of
// it). The output stays within about 1e-15 of the formulas evaluated every sample (the gain
// within 1e-15 of its value); the wider build also fuses the allpasses' and the links'
// multiply-adds.
// Thread: audio thread (process, setters from parameter callbacks, clear); init from prepare.
// Only init allocates; nothing locks.

#include "FastMath.h"
#include "Lfo.h"
#include "ReverbStage.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Kalvo::ReverbAlgo2
{

class ReverbApiXXX
{
public:
    virtual void init (double sampleRate) = 0;
    virtual void process (double& left, double& right) = 0;
    virtual void setLength (double) = 0;
    virtual void setRoomSize (double) = 0;
    virtual void setDampHi (double hz) = 0;
    virtual void setDampLo (double hz) = 0;
    virtual void setDetuneDepth (double ms) = 0;
    virtual void setDetuneSpeed (double hz) = 0;

protected:
    ~ReverbApiXXX() = default;
};

class ReverbAPL final : public ReverbApiXXX
{
public:
    ReverbAPL()
    {
        // allPassA, allPassB, line in ms before scaling; rows are stages 0..3
        static constexpr double leftTimes[4][3] = { { 13.3, 23.1, 49.7 }, { 17.7, 31.3, 53.3 }, { 21.9, 33.1, 63.3 }, { 27.1, 37.3, 71.3 } };
        static constexpr double rightTimes[4][3] = { { 15.1, 21.9, 51.3 }, { 19.9, 29.1, 57.3 }, { 23.7, 31.7, 67.3 }, { 29.9, 33.7, 73.7 } };

        for (int j = 0; j < 4; ++j)
        {
            for (int i = 0; i < 3; ++i)
            {
                leftStages[j].relativeTimes[i] = leftTimes[j][i];
                rightStages[j].relativeTimes[i] = rightTimes[j][i];
            }
            for (Stage* s : { &leftStages[j], &rightStages[j] })
            {
                s->allPassA.phaseOffset = j * 0.25 * s->allPassA.period;
                s->allPassB.phaseOffset = j * 0.25 * s->allPassB.period;
            }
        }

        timeScaleSmoother.timeMs = 100.0;
        timeScaleSmoother.current = 1.0;
        gainScaleSmoother.timeMs = 100.0;
        gainScaleSmoother.current = 1.0;
    }

    // The longest delay of the 24 lines, which init sizes them for; they share one write
    // position, so one length. A stage line reads its relative time x scale, an allpass its
    // relative time x scale swung by up to half its depth either way, where scale = 25^(l / 100)
    // x 0.2 grows with l, the time smoother's value: from where it stands at init (1 after
    // construction) it glides toward each size the owner sets, so l stays within the largest of
    // those.
    double longestStageDelayMs() noexcept
    {
        if (! reach.onlySizeMoves)
            return Delay::anyDelay;
        const double scale = std::pow (25.0, std::max ({ timeScaleSmoother.current, roomSize, reach.largestRoomSize }) / 100.0) * 0.2;
        double longest = 0.0;
        for (Stage* s : allStages())
        {
            const double swing = 0.5 * std::max (std::abs (s->allPassA.depthMs), std::abs (s->allPassB.depthMs));
            longest = std::max ({ longest, s->relativeTimes[0] * scale + swing, s->relativeTimes[1] * scale + swing, s->relativeTimes[2] * scale });
        }
        return longest;
    }

    void init (double sampleRate) override
    {
        const double reachMs = longestStageDelayMs();
        for (Stage* s : allStages())
            s->allPassA.reachMs = s->allPassB.reachMs = s->line.reachMs = reachMs;
        for (int j = 0; j < 4; ++j)
        {
            leftStages[j].init (sampleRate);
            rightStages[j].init (sampleRate);
        }
        timeScaleSmoother.init (sampleRate);
        gainScaleSmoother.init (sampleRate);
        timesValid = false;
    }

    void process (double& left, double& right) noexcept override { processBlock<Simd::Baseline> (&left, &right, 1); }

    // A block in place, all 24 lines on one write position while they advance in lockstep (they
    // do unless a line was reached from outside).
    template <class Path>
    void processBlock (double* left, double* right, int n) noexcept
    {
        Delay::Line* lines[24];
        for (int j = 0; j < 4; ++j)
            for (int c = 0; c < 2; ++c)
            {
                Stage& s = c == 0 ? leftStages[j] : rightStages[j];
                lines[j * 6 + c * 3] = &s.allPassA.line;
                lines[j * 6 + c * 3 + 1] = &s.allPassB.line;
                lines[j * 6 + c * 3 + 2] = &s.line.line;
            }
        for (auto* l : lines)
            l->prefetch (l->writeIndex, n);
        if (ReverbAlgo::SharedPosition<Path>::holdsFor (lines))
        {
            Delay::RunPosition<Path> shared (lines, n);
            if (runsInSpans (lines, n))
                runInSpans<Path> (left, right, n, lines, shared);
            else
                run<Path> (left, right, n, shared);
            shared.handBack (lines);
        }
        else
        {
            ReverbAlgo::OwnPositions<Path> own;
            run<Path> (left, right, n, own);
        }
    }

    // The reverb time is decaySeconds, written directly by the time callback.
    void setLength (double) noexcept override {}

    void setRoomSize (double x) noexcept override { roomSize = x; }

    void setDampHi (double hz) noexcept override
    {
        for (int j = 0; j < 4; ++j)
        {
            leftStages[j].lowPass.setFrequency (hz);
            rightStages[j].lowPass.setFrequency (hz);
        }
    }

    void setDampLo (double hz) noexcept override
    {
        for (int j = 0; j < 4; ++j)
        {
            leftStages[j].highPass.setFrequency (hz);
            rightStages[j].highPass.setFrequency (hz);
        }
    }

    void setDetuneDepth (double ms) noexcept override
    {
        for (Stage* s : allStages())
        {
            s->allPassA.depthMs = ms;
            s->allPassB.depthMs = ms;
        }
    }

    void setDetuneSpeed (double hz) noexcept override
    {
        for (Stage* s : allStages())
        {
            s->allPassA.setRate (hz);
            s->allPassB.setRate (hz);
        }
    }

    // Feedback gain and stage times from the smoothed size and the reverb time.
    void updateDelayTimes() noexcept { updateTimes<Simd::Baseline> (false); }

    // The beat reset empties every stage's lines and filter states and the loop's memory;
    // smoothers, oscillator phases and positions stay.
    void clear() noexcept
    {
        for (int j = 0; j < 4; ++j)
        {
            leftStages[j].clear();
            rightStages[j].clear();
        }
        lastOutputs[0] = lastOutputs[1] = 0.0;
    }

    size_t bytesAllocated() const noexcept
    {
        size_t n = 0;
        for (int j = 0; j < 4; ++j)
            n += leftStages[j].bytesAllocated() + rightStages[j].bytesAllocated();
        return n;
    }

    Stage leftStages[4];
    Stage rightStages[4];
    double lastOutputs[2] = { 0.0, 0.0 };
    double decaySeconds = 0.0;
    double feedbackGain = 0.0;
    double roomSize = 50.0;
    Smoothing::SmootherGeneric<double> timeScaleSmoother;
    Smoothing::SmootherGeneric<double> gainScaleSmoother;
    bool inputEnabled[4] = { true, true, true, true };
    bool outputEnabled[4] = { true, true, true, true };
    ReverbAlgo::LineReach reach;

private:
    struct StageList
    {
        KALVO_INLINE Stage* const* begin() const noexcept { return items; }
        KALVO_INLINE Stage* const* end() const noexcept { return items + 8; }
        Stage* items[8];
    };

    // Left stage j followed by right stage j, for j = 0..3.
    KALVO_INLINE StageList allStages() noexcept
    {
        return { { &leftStages[0], &rightStages[0], &leftStages[1], &rightStages[1], &leftStages[2], &rightStages[2], &leftStages[3],
                   &rightStages[3] } };
    }

    struct AllPassList
    {
        ReverbAlgo::AllPass3Detuned<1000>* items[16];
    };

    // Left stage j's allpasses A and B, then right stage j's, for j = 0..3.
    KALVO_INLINE AllPassList allPassList() noexcept
    {
        return { { &leftStages[0].allPassA, &leftStages[0].allPassB, &rightStages[0].allPassA, &rightStages[0].allPassB, &leftStages[1].allPassA,
                   &leftStages[1].allPassB, &rightStages[1].allPassA, &rightStages[1].allPassB, &leftStages[2].allPassA, &leftStages[2].allPassB,
                   &rightStages[2].allPassA, &rightStages[2].allPassB, &leftStages[3].allPassA, &leftStages[3].allPassB, &rightStages[3].allPassA,
                   &rightStages[3].allPassB } };
    }

    // As updateDelayTimes; true when the stage times changed. still: no allpass is modulated, so
    // their positions follow their base delays, set here with the stage lines' all at once.
    template <class Path>
    KALVO_INLINE bool updateTimes (bool still) noexcept
    {
        const double p = gainScaleSmoother.step (roomSize / 100.0);
        if (! gainValid || ! sameBits (p, gainFromP) || ! sameBits (decaySeconds, gainFromDecay))
        {
            // Each link loses the share of 60 dB that a nominal 200 ms, scaled like the times, is
            // of the reverb time: 0.001^((25^p x 0.2 x 200) / (decay x 1000)).
            feedbackGain = FastMath::powOfBase (FastMath::kLog2OfThousandth,
                                                (FastMath::powOfBase (FastMath::kLog2Of25, p) * 0.2 * 200.0) / (decaySeconds * 1000.0));
            gainFromP = p;
            gainFromDecay = decaySeconds;
            gainValid = true;
        }

        const double l = timeScaleSmoother.step (roomSize);
        if (timesValid && sameBits (l, timesFromL))
            return false;

        const double scale = FastMath::powOfBase (FastMath::kLog2Of25, l / 100.0) * 0.2; // 25^(l / 100) x 0.2
        if (! still)
            for (int j = 0; j < 4; ++j)
            {
                leftStages[j].setTimeScale (scale);
                rightStages[j].setTimeScale (scale);
            }
        else
        {
            Delay::Line* lines[24];
            double ms[24];
            for (int j = 0; j < 8; ++j)
            {
                Stage& stage = j < 4 ? leftStages[j] : rightStages[j - 4];
                stage.timeScale = scale;
                ms[3 * j] = stage.allPassA.baseDelayMs = stage.relativeTimes[0] * scale;
                ms[3 * j + 1] = stage.allPassB.baseDelayMs = stage.relativeTimes[1] * scale;
                ms[3 * j + 2] = stage.line.delayMs = stage.relativeTimes[2] * scale;
                lines[3 * j] = &stage.allPassA.line;
                lines[3 * j + 1] = &stage.allPassB.line;
                lines[3 * j + 2] = &stage.line.line;
                stage.allPassA.assumeStillPosition();
                stage.allPassB.assumeStillPosition();
            }
            Delay::setDelaysMs<Path> (lines, ms, 24, leftStages[0].line.sampleRate);
        }
        timesFromL = l;
        timesValid = true;
        return true;
    }

    // The gain and the times stay as they are while both smoothers rest on the values they were
    // worked out from.
    KALVO_INLINE bool timesRest() const noexcept
    {
        return gainValid && timesValid && gainScaleSmoother.restsOn (roomSize / 100.0) && timeScaleSmoother.restsOn (roomSize)
               && sameBits (gainScaleSmoother.current, gainFromP) && sameBits (decaySeconds, gainFromDecay)
               && sameBits (timeScaleSmoother.current, timesFromL);
    }

    template <class Path, class Lines>
    void run (double* left, double* right, int n, Lines& lines) noexcept
    {
        const AllPassList allPasses = allPassList();
        // Without modulation the allpass delays are their base delays: their positions follow the
        // stage times, and their oscillators are moved once for the whole block.
        bool still = true;
        for (auto* ap : allPasses.items)
            still = still && ap->still();
        if (still)
            for (auto* ap : allPasses.items)
                ap->stillPosition();

        StageDamping damping (leftStages, rightStages);
        ReverbAlgo::OnePolePair (&highPass)[4] = damping.highPass;
        ReverbAlgo::OnePolePair (&lowPass)[4] = damping.lowPass;

        const bool resting = timesRest();
        for (int i = 0; i < n; ++i)
        {
            if (! resting)
                updateTimes<Path> (still);
            if (! still)
                for (auto* ap : allPasses.items)
                    ap->advance();

            const Simd::Pair g = Simd::both (feedbackGain);

            // Left stage j and right stage j run together, the left in the first lane.
            const Simd::Pair in = Simd::pair (left[i], right[i]), none = Simd::both (0.0);
            Simd::Pair out[4];
            Simd::Pair sum = none;

            for (int j = 0; j < 4; ++j)
            {
                const Simd::Pair x = inputEnabled[j] ? in : none;

                // Loop links: left 0 > left 1 > right 2 > right 3 > left 0, mirrored for the right.
                const Simd::Pair fb = j == 0   ? Simd::pair (lastOutputs[1], lastOutputs[0])
                                      : j == 1 ? out[0]
                                      : j == 2 ? Simd::swapped (out[1])
                                               : out[2];
                out[j] = Stage::processPair (leftStages[j], rightStages[j], Simd::mulAdd (g, fb, x), lines, highPass[j], lowPass[j]);

                if (outputEnabled[j])
                    sum = sum + out[j];
            }
            lines.next();

            lastOutputs[0] = Simd::left (out[3]);
            lastOutputs[1] = Simd::right (out[3]);
            const Simd::Pair result = Simd::both (0.5) * sum;
            left[i] = Simd::left (result);
            right[i] = Simd::right (result);
        }

        if (still)
            ReverbAlgo::advanceAllWrapped (allPasses.items, n);
        damping.store (leftStages, rightStages);
    }

    // Left stage j's and right stage j's high-pass and low-pass in the lanes of pairs over a
    // block; store() hands their state back.
    struct StageDamping
    {
        KALVO_INLINE StageDamping (const Stage (&l)[4], const Stage (&r)[4]) noexcept
            : highPass { { l[0].highPass, r[0].highPass },
                         { l[1].highPass, r[1].highPass },
                         { l[2].highPass, r[2].highPass },
                         { l[3].highPass, r[3].highPass } },
              lowPass {
                  { l[0].lowPass, r[0].lowPass }, { l[1].lowPass, r[1].lowPass }, { l[2].lowPass, r[2].lowPass }, { l[3].lowPass, r[3].lowPass }
              }
        {
        }

        KALVO_INLINE void store (Stage (&l)[4], Stage (&r)[4]) const noexcept
        {
            for (int j = 0; j < 4; ++j)
            {
                highPass[j].store (l[j].highPass, r[j].highPass);
                lowPass[j].store (l[j].lowPass, r[j].lowPass);
            }
        }

        ReverbAlgo::OnePolePair highPass[4];
        ReverbAlgo::OnePolePair lowPass[4];
    };

    // Whether the block can take its reads first and its writes last: no allpass is modulated,
    // the gain and the times rest (so every delay stays as it is), and every delay is at least
    // the block long (and below the line's length), so no read sees a write of the block.
    KALVO_INLINE bool runsInSpans (Delay::Line* const (&lines)[24], int n) noexcept
    {
        for (Stage* st : allStages())
            if (! (st->allPassA.still() && st->allPassB.still()))
                return false;
        if (! timesRest())
            return false;
        return Delay::readsPrecedeWrites (lines, n);
    }

    // run's arithmetic with every line's reads of the block taken first and its writes made at
    // the end: the loop links and the stages still run sample by sample, from the values read.
    // stageLines are processBlock's: stage j's, channel c's allpass A, B and line at j x 6 + c x 3.
    template <class Path, class Lines>
    void runInSpans (double* left, double* right, int n, Delay::Line* const (&stageLines)[24], Lines& lines) noexcept
    {
        constexpr int maxBlock = 64;
        const AllPassList allPasses = allPassList();
        for (auto* ap : allPasses.items)
            ap->stillPosition();

        // Per stage j and channel c: the allpasses' and the line's reads (then what they write).
        double span[4][2][3][maxBlock];
        for (int j = 0; j < 4; ++j)
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 3; ++k)
                {
                    const Delay::Line& l = *stageLines[j * 6 + c * 3 + k];
                    l.readRun<Path> (lines.w, lines.written, l.whole, l.fraction, l.newerWeight, span[j][c][k], n);
                }

        StageDamping damping (leftStages, rightStages);
        ReverbAlgo::OnePolePair (&highPass)[4] = damping.highPass;
        ReverbAlgo::OnePolePair (&lowPass)[4] = damping.lowPass;
        Simd::Pair gainA[4], gainB[4];
        for (int j = 0; j < 4; ++j)
        {
            gainA[j] = Simd::pair (leftStages[j].allPassA.gain, rightStages[j].allPassA.gain);
            gainB[j] = Simd::pair (leftStages[j].allPassB.gain, rightStages[j].allPassB.gain);
        }

        const Simd::Pair g = Simd::both (feedbackGain), none = Simd::both (0.0);
        for (int i = 0; i < n; ++i)
        {
            const Simd::Pair in = Simd::pair (left[i], right[i]);
            Simd::Pair out[4];
            Simd::Pair sum = none;
            for (int j = 0; j < 4; ++j)
            {
                const Simd::Pair fb = j == 0   ? Simd::pair (lastOutputs[1], lastOutputs[0])
                                      : j == 1 ? out[0]
                                      : j == 2 ? Simd::swapped (out[1])
                                               : out[2];
                Simd::Pair x = Simd::mulAdd (g, fb, inputEnabled[j] ? in : none);
                // AllPass3Detuned::processPair on the values read: the allpasses, then the line.
                for (int k = 0; k < 2; ++k)
                {
                    const Simd::Pair gk = k == 0 ? gainA[j] : gainB[j];
                    double* const l = span[j][0][k] + i;
                    double* const r = span[j][1][k] + i;
                    const Simd::Pair d = Simd::load (l, r);
                    const Simd::Pair v = Simd::mulAdd (gk * Simd::both (-1.0), d, x);
                    Simd::store (v, l, r);
                    x = Simd::mulAdd (gk, v, d);
                }
                double* const l = span[j][0][2] + i;
                double* const r = span[j][1][2] + i;
                const Simd::Pair d = Simd::load (l, r);
                Simd::store (x, l, r);
                out[j] = lowPass[j].tick (highPass[j].tick (d));
                if (outputEnabled[j])
                    sum = sum + out[j];
            }
            lastOutputs[0] = Simd::left (out[3]);
            lastOutputs[1] = Simd::right (out[3]);
            const Simd::Pair result = Simd::both (0.5) * sum;
            left[i] = Simd::left (result);
            right[i] = Simd::right (result);
        }

        for (int j = 0; j < 4; ++j)
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 3; ++k)
                    stageLines[j * 6 + c * 3 + k]->storeRun (lines.w, span[j][c][k], n);
        lines.nextBy (n);
        ReverbAlgo::advanceAllWrapped (allPasses.items, n);
        damping.store (leftStages, rightStages);
    }

    bool gainValid = false;
    double gainFromP = 0.0;
    double gainFromDecay = 0.0;
    bool timesValid = false;
    double timesFromL = 0.0;
};

} // namespace Kalvo::ReverbAlgo2
