#pragma once

// Spring reverb ("SPRING").
//
// Computes, per stereo sample and for each channel separately (no signal crosses between them):
// an 80 Hz high-pass and a 3800 Hz low-pass, a chain of thirty-five first-order allpasses whose
// unit delay is four samples (the dispersion that gives a spring its chirp), two damped,
// modulated allpasses, then three parallel damped combs, each followed by a modulated line; the
// output is the combs' sum / 3 x 1.5. The comb lengths follow the smoothed size factor, their
// gains lose 60 dB over decayMs, and both are recomputed only while `dirty` is set (the time and
// size callbacks set it; it clears when the size glide ends).
// The dispersion histories are rings indexed by one shared position instead of being shifted, a
// modulated line with no depth passes its input (a delay of 0) and skips its sine, the four
// diffusers (whose oscillators run in step) share one sine per sample, from the fast sine for a
// block at once, and the two channels' dispersion chains and combs run together in the two lanes
// of a pair. A block runs stage by stage; its dispersion takes four samples at once, as its four
// sample phases never meet, two elements per pass over the block. Without a size glide, with
// every diffuser and comb delay at least the block long, their reads of the block come first and
// their writes at the end, and combs 0 and 1 of both channels run in the lanes of a quad. The
// output stays within about 1e-15 of the formulas evaluated literally.
// Thread: audio thread (process, the callbacks' writes, clear); init from prepare. Only init
// allocates; nothing locks.

#include "AllPassComb.h"
#include "FilterIIR.h"
#include "Lfo.h"
#include "ModulatedLine.h"
#include "Numeric.h"
#include "OnePole.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace Kalvo::ReverbAlgo2
{

// First-order allpass whose unit delay is four samples: y = c x + x[n-4] - c y[n-4].
struct DispersionAllPass
{
    void init (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        const double t = std::tan (frequency * 3.14159265359 / sampleRate);
        coefficient = (t - 1.0) / (t + 1.0);
    }

    // Slot `pos` of each history holds the value of four samples ago; the owner advances pos.
    double process (double x, int pos) noexcept
    {
        const double y = coefficient * x + inputs[pos] - coefficient * outputs[pos];
        inputs[pos] = x;
        outputs[pos] = y;
        return y;
    }

    // A left and a right element together.
    static KALVO_INLINE Simd::Pair processPair (DispersionAllPass& left, DispersionAllPass& right, Simd::Pair x, int pos) noexcept
    {
        const Simd::Pair c = Simd::pair (left.coefficient, right.coefficient);
        const Simd::Pair y =
            Simd::mulAdd (c, x, Simd::load (&left.inputs[pos], &right.inputs[pos])) - c * Simd::load (&left.outputs[pos], &right.outputs[pos]);
        Simd::store (x, &left.inputs[pos], &right.inputs[pos]);
        Simd::store (y, &left.outputs[pos], &right.outputs[pos]);
        return y;
    }

    void reset() noexcept
    {
        for (int i = 0; i < 4; ++i)
            inputs[i] = outputs[i] = 0.0;
    }

    double frequency = 2500.0;
    double sampleRate = 44100.0;
    double coefficient = 0.0;
    double inputs[4] = {};
    double outputs[4] = {};
};

class ReverbSpring
{
public:
    static constexpr int numDispersion = 35;

    // Comb lengths in ms before the size factor: left combs 0..2, right combs 3..5.
    static constexpr double combBaseMs[6] = { 35.7, 42.7, 48.3, 32.9, 41.3, 51.1 };

    // The longest delays of each group of lines, which init sizes them for (each group shares one
    // write position, so one length). A comb reads its base length x s, s the size smoother's
    // value: from where it stands at init (1 after construction) it glides toward the factor of
    // each size the owner sets, the one its size callback writes, so s stays within the largest of
    // those.
    double longestCombDelayMs() const noexcept
    {
        if (! reach.onlySizeMoves)
            return Delay::anyDelay;
        const double largestFactor = std::pow (25.0, reach.largestRoomSize / 100.0) * 0.2;
        return ReverbAlgo::largestOf (combBaseMs, 6) * std::max ({ sizeSmoother.current, sizeTarget, largestFactor });
    }

    // A modulated line (after each comb, and inside each diffuser) reads (sin + 1) x 0.5 x depth
    // ms: never more than its depth. The ten share one write position.
    double longestModulationDelayMs() const noexcept
    {
        if (! reach.onlySizeMoves)
            return Delay::anyDelay;
        double deepest = 0.0;
        for (int m = 0; m < 3; ++m)
            deepest = std::max ({ deepest, std::abs (leftModLines[m].depthMs), std::abs (rightModLines[m].depthMs) });
        for (const auto& d : diffusers)
            deepest = std::max (deepest, std::abs (d.depthMs));
        return deepest;
    }

    // A diffuser reads the delay it had at init until the next init.
    double longestDiffuserDelayMs() const noexcept
    {
        if (! reach.onlySizeMoves)
            return Delay::anyDelay;
        double longest = 0.0;
        for (const auto& d : diffusers)
            longest = std::max (longest, d.delayMs);
        return longest;
    }

    ReverbSpring()
    {
        for (auto& c : combs)
        {
            c.lowPass.setFrequency (7500.0);
            c.highPass.setFrequency (100.0);
        }

        static constexpr double diffuserMs[4] = { 5.0, 1.7, 5.0, 1.7 };
        for (int i = 0; i < 4; ++i)
        {
            diffusers[i].delayMs = diffuserMs[i];
            diffusers[i].gain = 0.2;
            diffusers[i].lowPass.setFrequency (5000.0);
            diffusers[i].depthMs = 5.0;
            diffusers[i].modulation.rateHz = 0.25;
        }

        sizeSmoother.timeMs = 100.0;
        sizeSmoother.current = 1.0;
    }

    void init (double sampleRate)
    {
        const double combReach = longestCombDelayMs(), modulationReach = longestModulationDelayMs(), diffuserReach = longestDiffuserDelayMs();
        for (auto& c : combs)
            c.reachMs = combReach;
        for (int m = 0; m < 3; ++m)
            leftModLines[m].reachMs = rightModLines[m].reachMs = modulationReach;
        for (auto& d : diffusers)
        {
            d.reachMs = diffuserReach;
            d.modulation.reachMs = modulationReach;
        }

        highPass.init (sampleRate);
        lowPass.init (sampleRate);

        for (int m = 0; m < 3; ++m)
        {
            combs[m].init (sampleRate);
            leftModLines[m].init (sampleRate);
            combs[m + 3].init (sampleRate);
            rightModLines[m].init (sampleRate);
        }

        // The histories are not cleared: only the coefficients follow the rate.
        for (int k = 0; k < numDispersion; ++k)
        {
            leftDispersion[k].init (sampleRate);
            rightDispersion[k].init (sampleRate);
        }

        for (auto& d : diffusers)
            d.init (sampleRate);

        sizeSmoother.init (sampleRate);
    }

    void process (double& left, double& right) noexcept { processBlock<Simd::Baseline> (&left, &right, 1); }

    // A block in place, stage by stage: the input filters over the block, the dispersion in
    // groups of four samples (its four sample phases are independent chains), the diffusers with
    // the sines of the block worked out together, then the combs. The combs' lines, the 100 ms
    // modulation lines and the diffusers' lines each share one write position while they advance
    // in lockstep (they do unless a line was reached from outside).
    template <class Path>
    void processBlock (double* left, double* right, int n) noexcept
    {
        Delay::Line* combLines[6];
        Delay::Line* modulationLines[10];
        Delay::Line* diffuserLines[4];
        for (int m = 0; m < 6; ++m)
            combLines[m] = &combs[m].line;
        for (int m = 0; m < 3; ++m)
        {
            modulationLines[m] = &leftModLines[m].line;
            modulationLines[3 + m] = &rightModLines[m].line;
        }
        for (int d = 0; d < 4; ++d)
        {
            modulationLines[6 + d] = &diffusers[d].modulation.line;
            diffuserLines[d] = &diffusers[d].line;
        }

        for (auto* line : combLines)
            line->prefetch (line->writeIndex, n);
        filterInput<Path> (left, right, n);
        disperse<Path> (left, right, n);

        using ReverbAlgo::SharedPosition;
        if (SharedPosition<Path>::holdsFor (combLines) && SharedPosition<Path>::holdsFor (modulationLines)
            && SharedPosition<Path>::holdsFor (diffuserLines))
        {
            Delay::RunPosition<Path> sharedCombs (combLines, n), sharedModulation (modulationLines, n), sharedDiffusers (diffuserLines, n);
            diffuseAndComb<Path> (left, right, n, sharedCombs, sharedModulation, sharedDiffusers);
            sharedCombs.handBack (combLines);
            sharedModulation.handBack (modulationLines);
            sharedDiffusers.handBack (diffuserLines);
        }
        else
        {
            ReverbAlgo::OwnPositions<Path> own;
            diffuseAndComb<Path> (left, right, n, own, own, own);
        }
    }

    // Low-pass frequency of the six combs' feedback damping; their states stay.
    void setDampHi (double hz) noexcept
    {
        for (int m = 0; m < 3; ++m)
        {
            combs[m].lowPass.setFrequency (hz);
            combs[m + 3].lowPass.setFrequency (hz);
        }
    }

    // The beat reset empties every line, filter state and dispersion history; oscillator phases,
    // the size smoother and `dirty` stay.
    void clear() noexcept
    {
        for (auto& c : combs)
            c.clear();
        for (int m = 0; m < 3; ++m)
        {
            leftModLines[m].clear();
            rightModLines[m].clear();
        }
        lowPass.reset();
        highPass.reset();
        for (int k = 0; k < numDispersion; ++k)
        {
            leftDispersion[k].reset();
            rightDispersion[k].reset();
        }
        for (auto& d : diffusers)
            d.clear();
    }

    size_t bytesAllocated() const noexcept
    {
        size_t n = 0;
        for (const auto& c : combs)
            n += c.bytesAllocated();
        for (int m = 0; m < 3; ++m)
            n += leftModLines[m].line.bytesAllocated() + rightModLines[m].line.bytesAllocated();
        for (const auto& d : diffusers)
            n += d.bytesAllocated();
        return n;
    }

    bool dirty = true;
    ReverbAlgo::CombDampLoHi<1000> combs[6];
    ReverbAlgo::ModulatedLine leftModLines[3];
    ReverbAlgo::ModulatedLine rightModLines[3];
    DispersionAllPass leftDispersion[numDispersion];
    DispersionAllPass rightDispersion[numDispersion];
    FilterIIR::BiquadRBJStereo lowPass { FilterIIR::FilterType::lowPass, 3800.0, 0.5, 0.0 };
    FilterIIR::BiquadRBJStereo highPass { FilterIIR::FilterType::highPass, 80.0, 0.5, 0.0 };
    ReverbAlgo::AllPassDampDetuned<10> diffusers[4];
    double sizeTarget = 1.0;
    double decayMs = 1000.0;
    Smoothing::SmootherGeneric<double> sizeSmoother;
    ReverbAlgo::LineReach reach;

private:
    static constexpr int maxBlock = 64;

    // Comb lengths and gains from the smoothed size and the reverb time.
    KALVO_INLINE void update() noexcept
    {
        for (auto& c : combs)
            c.decayMs = decayMs;

        const double s = sizeSmoother.step (sizeTarget);
        // The glide is over once the smoother holds its target and remembers it.
        if (s == sizeTarget && sizeSmoother.previous == sizeTarget)
            dirty = false;

        for (int c = 0; c < 6; ++c)
        {
            combs[c].delayMs = combBaseMs[c] * s;
            combs[c].updateReadPosition();
            // Each pass loses the share of 60 dB that the comb's length is of the reverb time.
            combs[c].gain = FastMath::powOfBase (FastMath::kLog2OfThousandth, combs[c].delayMs / combs[c].decayMs);
        }
    }

    // The 80 Hz high-pass then the 3800 Hz low-pass, in place.
    template <class Path>
    KALVO_INLINE void filterInput (double* left, double* right, int n) noexcept
    {
        FilterIIR::SectionRun hp (highPass), lp (lowPass);
        FilterIIR::tickInSeries<Path> (hp, lp, left, right, nullptr, nullptr, left, right, n);
        hp.store (highPass);
        lp.store (lowPass);
    }

    // The dispersion chains in place. Slot p of an element's histories holds the sample whose
    // index is p modulo 4, so from a sample at slot 0 on, four samples take one quad per channel
    // through each element, with the previous four as their histories.
    template <class Path>
    KALVO_INLINE void disperse (double* left, double* right, int n) noexcept
    {
        using Quad = typename Path::Quad;
        int i = 0;
        for (; i < n && dispersionPos != 0; ++i)
            disperseOne (left[i], right[i]);

        const int groups = (n - i) / 4;
        if (groups > 0)
        {
            // Two elements per pass over the block, the samples between them kept in registers.
            static_assert (numDispersion % 2 == 1, "the last element takes a pass of its own");
            for (int k = 0; k < numDispersion; k += 2)
            {
                const bool two = k + 1 < numDispersion;
                DispersionQuads<Quad> first (leftDispersion[k], rightDispersion[k]);
                DispersionQuads<Quad> second (leftDispersion[two ? k + 1 : k], rightDispersion[two ? k + 1 : k]);
                for (int g = 0; g < groups; ++g)
                {
                    double* const xl = left + i + 4 * g;
                    double* const xr = right + i + 4 * g;
                    Quad a = Quad::loadu (xl), b = Quad::loadu (xr);
                    first.step (a, b);
                    if (two)
                        second.step (a, b);
                    a.storeu (xl);
                    b.storeu (xr);
                }
                first.store (leftDispersion[k], rightDispersion[k]);
                if (two)
                    second.store (leftDispersion[k + 1], rightDispersion[k + 1]);
            }
            i += 4 * groups;
        }

        for (; i < n; ++i)
            disperseOne (left[i], right[i]);
    }

    // A left and a right element's histories in quads over a block of groups of four samples.
    template <class Quad>
    struct DispersionQuads
    {
        KALVO_INLINE DispersionQuads (const DispersionAllPass& l, const DispersionAllPass& r) noexcept
            : cl (Quad::splat (l.coefficient)), cr (Quad::splat (r.coefficient)), inL (Quad::loadu (l.inputs)), outL (Quad::loadu (l.outputs)),
              inR (Quad::loadu (r.inputs)), outR (Quad::loadu (r.outputs))
        {
        }

        // Four samples of each channel in place.
        KALVO_INLINE void step (Quad& a, Quad& b) noexcept
        {
            const Quad ya = Simd::mulAdd (cl, a, inL) - cl * outL;
            const Quad yb = Simd::mulAdd (cr, b, inR) - cr * outR;
            inL = a;
            outL = ya;
            inR = b;
            outR = yb;
            a = ya;
            b = yb;
        }

        KALVO_INLINE void store (DispersionAllPass& l, DispersionAllPass& r) const noexcept
        {
            inL.storeu (l.inputs);
            outL.storeu (l.outputs);
            inR.storeu (r.inputs);
            outR.storeu (r.outputs);
        }

        Quad cl, cr, inL, outL, inR, outR;
    };

    KALVO_INLINE void disperseOne (double& left, double& right) noexcept
    {
        Simd::Pair x = Simd::pair (left, right);
        for (int k = 0; k < numDispersion; ++k)
            x = DispersionAllPass::processPair (leftDispersion[k], rightDispersion[k], x, dispersionPos);
        dispersionPos = (dispersionPos + 1) & 3;
        left = Simd::left (x);
        right = Simd::right (x);
    }

    template <class Path, class CombLines, class ModulationLines, class DiffuserLines>
    KALVO_INLINE void diffuseAndComb (double* left, double* right, int n, CombLines& combLines, ModulationLines& modulationLines,
                                      DiffuserLines& diffuserLines) noexcept
    {
        using Simd::Pair;
        using Quad = typename Path::Quad;

        // The diffusers' oscillators: the angles of the block and their sines, once for all four
        // when they run in step (as they do), each its own otherwise.
        ReverbAlgo::ModulatedLine* const oscillators[4] = { &diffusers[0].modulation, &diffusers[1].modulation, &diffusers[2].modulation,
                                                            &diffusers[3].modulation };
        const bool inStep = ReverbAlgo::inStep (oscillators);
        double angles[4][maxBlock], sines[4][maxBlock];
        for (int d = 0; d < (inStep ? 1 : 4); ++d)
        {
            oscillators[d]->nextAngles (angles[d], n);
            int i = 0;
            for (; i + Quad::lanes <= n; i += Quad::lanes)
                FastMath::sin (Quad::loadu (angles[d] + i)).storeu (sines[d] + i);
            for (; i < n; ++i)
                sines[d][i] = FastMath::sin (angles[d][i]);
        }
        if (inStep)
            for (int d = 1; d < 4; ++d)
                oscillators[d]->phase = oscillators[0]->phase;

        // In step, with one depth and one line length, the four modulation lines delay alike:
        // the delays of the block, worked out together.
        bool oneDelay = inStep;
        for (int d = 1; d < 4; ++d)
            oneDelay = oneDelay && sameBits (diffusers[d].depthMs, diffusers[0].depthMs)
                       && sameBits (oscillators[d]->sampleRate, oscillators[0]->sampleRate)
                       && oscillators[d]->line.bufferLength == oscillators[0]->line.bufferLength;
        double delayMs[maxBlock] = {}, delayFraction[maxBlock], delayNewerWeight[maxBlock];
        int delayWhole[maxBlock];
        if (oneDelay)
        {
            const double depth = diffusers[0].depthMs;
            for (int i = 0; i < n; ++i)
                delayMs[i] = (depth == 0.0 && angles[0][i] - angles[0][i] == 0.0) ? depth : (sines[0][i] + 1.0) * 0.5 * depth;
            Delay::delaysOfMs<Path> (delayMs, (n + Quad::lanes - 1) / Quad::lanes * Quad::lanes, oscillators[0]->sampleRate,
                                     oscillators[0]->line.bufferLength - 1, [&] (int k, int d, double f, double nw) {
                                         delayWhole[k] = d;
                                         delayFraction[k] = f;
                                         delayNewerWeight[k] = nw;
                                     });
        }

        // The combs' modulation lines rest without depth: they pass their input, which goes into
        // their lines in one run each at the end.
        double held[6][maxBlock];
        bool modulationRests = true;
        for (int m = 0; m < 3; ++m)
            modulationRests = modulationRests && leftModLines[m].rests() && rightModLines[m].rests();
        if (modulationRests)
            for (int m = 0; m < 3; ++m)
            {
                leftModLines[m].restingPosition();
                rightModLines[m].restingPosition();
            }

        // Without a size glide every diffuser and comb line keeps its delay; with each at least
        // the block long no read of the block sees a write of it, so their reads of the block
        // come first and their writes at the end (the modulation lines still run sample by sample).
        constexpr bool sharedPositions =
            std::is_base_of_v<Delay::SharedPosition<Path>, CombLines> && std::is_base_of_v<Delay::SharedPosition<Path>, DiffuserLines>;
        Delay::Line* const spanLines[10] = { &diffusers[0].line, &diffusers[1].line, &diffusers[2].line, &diffusers[3].line, &combs[0].line,
                                             &combs[1].line,     &combs[2].line,     &combs[3].line,     &combs[4].line,     &combs[5].line };
        const bool spans = sharedPositions && ! dirty && Delay::readsPrecedeWrites (spanLines, n);
        double diffuserSpan[4][maxBlock], combSpan[6][maxBlock];
        if constexpr (sharedPositions)
            if (spans)
            {
                for (int d = 0; d < 4; ++d)
                {
                    const Delay::Line& l = diffusers[d].line;
                    l.readRun<Path> (diffuserLines.w, diffuserLines.written, l.whole, l.fraction, l.newerWeight, diffuserSpan[d], n);
                }
                for (int c = 0; c < 6; ++c)
                {
                    const Delay::Line& l = combs[c].line;
                    l.readRun<Path> (combLines.w, combLines.written, l.whole, l.fraction, l.newerWeight, combSpan[c], n);
                }
            }

        ReverbAlgo::OnePolePair diffuserDamping[2] = { { diffusers[0].lowPass, diffusers[2].lowPass },
                                                       { diffusers[1].lowPass, diffusers[3].lowPass } };
        ReverbAlgo::OnePolePair combLowPass[3] = { { combs[0].lowPass, combs[3].lowPass },
                                                   { combs[1].lowPass, combs[4].lowPass },
                                                   { combs[2].lowPass, combs[5].lowPass } };
        ReverbAlgo::OnePolePair combHighPass[3] = { { combs[0].highPass, combs[3].highPass },
                                                    { combs[1].highPass, combs[4].highPass },
                                                    { combs[2].highPass, combs[5].highPass } };
        ReverbAlgo::OnePoleQuad<Quad> combLowPass01 (combLowPass[0], combLowPass[1]), combHighPass01 (combHighPass[0], combHighPass[1]);
        const Quad combGains01 = Quad::fromPairs (Simd::pair (combs[0].gain, combs[3].gain), Simd::pair (combs[1].gain, combs[4].gain));

        for (int i = 0; i < n; ++i)
        {
            if (dirty)
                update();

            // Diffusers 0 and 2, then 1 and 3: the left sample in the first lane.
            Pair x = Simd::pair (left[i], right[i]);
            for (int stage = 0; stage < 2; ++stage)
            {
                auto& dl = diffusers[stage];
                auto& dr = diffusers[stage + 2];
                const Pair d =
                    spans ? Simd::load (diffuserSpan[stage] + i, diffuserSpan[stage + 2] + i)
                          : Simd::pair (diffuserLines.readInside (dl.line, Simd::left (x)), diffuserLines.readInside (dr.line, Simd::right (x)));
                const Pair g = Simd::pair (dl.gain, dr.gain);
                const Pair y = Simd::mulAdd (g * Simd::both (-1.0), x, d);
                const Pair damped = diffuserDamping[stage].tick (y);
                double vl, vr;
                if (oneDelay)
                {
                    vl = dl.modulation.processAtDelay (Simd::left (damped), delayWhole[i], delayFraction[i], delayNewerWeight[i], modulationLines);
                    vr = dr.modulation.processAtDelay (Simd::right (damped), delayWhole[i], delayFraction[i], delayNewerWeight[i], modulationLines);
                }
                else
                {
                    vl = dl.modulation.processAt (Simd::left (damped), dl.depthMs, angles[(inStep ? 0 : stage)][i], sines[(inStep ? 0 : stage)][i],
                                                  modulationLines);
                    vr = dr.modulation.processAt (Simd::right (damped), dr.depthMs, angles[(inStep ? 0 : stage + 2)][i],
                                                  sines[(inStep ? 0 : stage + 2)][i], modulationLines);
                }
                const Pair w = Simd::mulAdd (g, Simd::pair (vl, vr), x);
                if (spans)
                    Simd::store (w, diffuserSpan[stage] + i, diffuserSpan[stage + 2] + i);
                else
                {
                    diffuserLines.write (dl.line, Simd::left (w));
                    diffuserLines.write (dr.line, Simd::right (w));
                }
                x = y;
            }
            if (! spans)
                diffuserLines.next();

            // Left comb m and right comb m + 3 together.
            Pair sum = Simd::both (0.0);
            if (spans && modulationRests)
            {
                // CombDampLoHi::processPair on the values read, combs 0 and 1 of both channels in
                // the lanes of a quad, comb 2 of both in a pair.
                const Quad d01 = Quad::fromPairs (Simd::load (combSpan[0] + i, combSpan[3] + i), Simd::load (combSpan[1] + i, combSpan[4] + i));
                const Quad v01 = Simd::flushInside (combHighPass01.tick (combLowPass01.tick (d01)), kDenormalLimit);
                const Quad w01 = Simd::mulAdd (v01, combGains01, Quad::fromPairs (x, x));
                Simd::store (Simd::lowPair (w01), combSpan[0] + i, combSpan[3] + i);
                Simd::store (Simd::highPair (w01), combSpan[1] + i, combSpan[4] + i);
                const Pair d2 = Simd::load (combSpan[2] + i, combSpan[5] + i);
                const Pair v2 = Simd::flushInside (combHighPass[2].tick (combLowPass[2].tick (d2)), kDenormalLimit);
                Simd::store (Simd::mulAdd (v2, Simd::pair (combs[2].gain, combs[5].gain), x), combSpan[2] + i, combSpan[5] + i);
                Simd::store (Simd::lowPair (d01), held[0] + i, held[3] + i);
                Simd::store (Simd::highPair (d01), held[1] + i, held[4] + i);
                Simd::store (d2, held[2] + i, held[5] + i);
                sum = ((sum + Simd::lowPair (d01)) + Simd::highPair (d01)) + d2;
            }
            else
                for (int m = 0; m < 3; ++m)
                {
                    Pair c;
                    if (spans)
                    {
                        // CombDampLoHi::processPair on the values read.
                        c = Simd::load (combSpan[m] + i, combSpan[m + 3] + i);
                        const Pair v = Simd::flushInside (combHighPass[m].tick (combLowPass[m].tick (c)), kDenormalLimit);
                        Simd::store (Simd::mulAdd (v, Simd::pair (combs[m].gain, combs[m + 3].gain), x), combSpan[m] + i, combSpan[m + 3] + i);
                    }
                    else
                        c = ReverbAlgo::CombDampLoHi<1000>::processPair (combs[m], combs[m + 3], x, combLines, combLowPass[m], combHighPass[m]);
                    if (modulationRests)
                    {
                        held[m][i] = Simd::left (c);
                        held[3 + m][i] = Simd::right (c);
                        sum = sum + c;
                    }
                    else
                        sum = sum
                              + Simd::pair (modulate (leftModLines[m], Simd::left (c), modulationLines),
                                            modulate (rightModLines[m], Simd::right (c), modulationLines));
                }
            if (! spans)
                combLines.next();
            modulationLines.next();

            const Pair out = sum / Simd::both (3.0) * Simd::both (1.5);
            left[i] = Simd::left (out);
            right[i] = Simd::right (out);
        }
        if constexpr (sharedPositions)
            if (spans)
            {
                for (int d = 0; d < 4; ++d)
                    diffusers[d].line.storeRun (diffuserLines.w, diffuserSpan[d], n);
                for (int c = 0; c < 6; ++c)
                    combs[c].line.storeRun (combLines.w, combSpan[c], n);
                diffuserLines.nextBy (n);
                combLines.nextBy (n);
            }

        if (modulationRests)
        {
            // Their lines get the block's inputs in one run each.
            for (int m = 0; m < 3; ++m)
            {
                modulationLines.writeRun (leftModLines[m].line, held[m], n);
                modulationLines.writeRun (rightModLines[m].line, held[3 + m], n);
            }
            ReverbAlgo::ModulatedLine* const combOscillators[6] = { &leftModLines[0],  &leftModLines[1],  &leftModLines[2],
                                                                    &rightModLines[0], &rightModLines[1], &rightModLines[2] };
            ReverbAlgo::advanceAllWrapped (combOscillators, n);
        }
        if (oneDelay && n > 0)
            for (auto* o : oscillators)
                o->endAtDelay (delayMs[n - 1], delayWhole[n - 1], delayFraction[n - 1], delayNewerWeight[n - 1]);
        if (spans && modulationRests)
        {
            combLowPass01.store (combLowPass[0], combLowPass[1]);
            combHighPass01.store (combHighPass[0], combHighPass[1]);
        }
        for (int stage = 0; stage < 2; ++stage)
            diffuserDamping[stage].store (diffusers[stage].lowPass, diffusers[stage + 2].lowPass);
        for (int m = 0; m < 3; ++m)
        {
            combLowPass[m].store (combs[m].lowPass, combs[m + 3].lowPass);
            combHighPass[m].store (combs[m].highPass, combs[m + 3].highPass);
        }
    }

    // One sample of a comb's modulation line with depth.
    template <class Lines>
    static KALVO_INLINE double modulate (ReverbAlgo::ModulatedLine& line, double x, Lines& lines) noexcept
    {
        double angle;
        line.nextAngles (&angle, 1);
        return line.processAt (x, line.depthMs, angle, FastMath::sin (angle), lines);
    }

    int dispersionPos = 0;
};

} // namespace Kalvo::ReverbAlgo2
