#pragma once

// KalvoEffect's chain over a chunk of at most KalvoEffect::maxChunk frames, one stage after the
// other: every stage runs over the whole chunk before the next one starts, with the chunk's
// intermediate signals in arrays.
//
// This is the chain's order for every sample, because no stage feeds an earlier one: each stage's
// per-sample values depend only on its own state, on the stages before it at the same sample and
// on the beat phases, which are known for the chunk in advance. The beat reset that empties the
// delays and the reverbs after a sample splits their runs there. Run stage by stage, the
// transcendental functions of a stage (the key levels' and meters' logarithms, the ducker's and
// the limiter's powers, the pulse, the soft clipper's tanh) are worked out for the whole chunk
// at once, the spring's dispersion takes four samples at a time, and a smoother that rests on its
// target costs nothing. The stages whose frames do not depend on each other (the phases and beat
// envelopes, the mixes of the delays, the reverb, the filters and the clipper, the master stage,
// the limiter's gain and the power crossfade) run a quad of frames at a time, the last few one at
// a time, with each frame's arithmetic as a single frame's; the recurrences between frames (the
// limiter's envelope, the meters, the smoothers) stay frame by frame.
// The numbers that label its stages (// 7, // 13) are the steps listed at the top of
// KalvoEffect.h.
// Path (Kalvo::Simd::Baseline or Avx2) is the instruction set the chain is compiled for; the
// effect's translation unit instantiates the baseline, the wider-vector one Avx2.
// Thread: the audio thread, from KalvoEffect::processBlock and process. Never allocates or locks.

#include "KalvoEffect.h"

#include "../dsp/FastMath.h"

#include <array>
#include <cmath>

namespace Kalvo::Chain
{

template <class Path>
struct Kernel
{
    static constexpr int N = KalvoEffect::maxChunk;
    using Quad = typename Path::Quad;

    // Frames [0, n) of left and right, the chunk starting at index `first` of the host's block.
    static void run (KalvoEffect& e, double* left, double* right, int n, int first) noexcept
    {
        auto& queues = e.chunkQueues;

        // 5: input gain: the dry pair.
        double gIn[N], dryL[N], dryR[N];
        e.inputGainSmoother.stepInto (e.masterInputGain, gIn, n);
        for (int i = 0; i < n; ++i)
        {
            dryL[i] = left[i] * gIn[i];
            dryR[i] = right[i] * gIn[i];
        }

        // 1-3 and 10: phases, the bar phase queue, beat envelopes, pulse levels, and where the
        // beat reset clears (the sample after a jump of the beat phase).
        // Two recurrences whose every step waits for the last run in this loop as well, beside
        // each other and beside its independent work: the six smoothers of the master stage
        // (16-19), in the lanes of two quads (none depends on the signal; host automation moves
        // width and mix every block), and the ducker's key filter on the mono dry input (14).
        double w[N], mix[N], dryGain[N], gOut[N], lA[N], en[N];
        SmootherLanes master ({ &e.masterWidthSmoother, &e.masterMixSmoother, &e.dryGainSmoother, &e.outputGainSmoother },
                              { e.masterWidth, e.masterMix, e.masterWetSolo ? 0.0 : 1.0, e.masterOutputGain });
        SmootherLanes output ({ &e.limiterActiveSmoother, &e.enabledSmoother, &e.limiterActiveSmoother, &e.enabledSmoother },
                              { e.limiter.active ? 1.0 : 0.0, e.enabled ? 1.0 : 0.0, e.limiter.active ? 1.0 : 0.0, e.enabled ? 1.0 : 0.0 });
        double* const masterValues[4] = { w, mix, dryGain, gOut };
        double* const outputValues[4] = { lA, en, lA, en };
        if (master.rests)
            master.fill (masterValues, n);
        if (output.rests)
            output.fill (outputValues, n);

        double delayEnvelope[N], reverbEnvelope[N], pulseDb[N], beats[N], key[N];
        bool clearAfter[N];
        bool anyClear = false;
        frames (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            for (int k = 0; k < V::lanes; ++k)
            {
                if (! master.rests)
                    master.step (masterValues, i + k);
                if (! output.rests)
                    output.step (outputValues, i + k);
                key[i + k] = e.duckerFilter.processFlushBelowNormal ((dryL[i + k] + dryR[i + k]) * 0.5);
            }
            double index[V::lanes];
            for (int k = 0; k < V::lanes; ++k)
                index[k] = (double) (first + i + k);
            const V at = V::loadu (index);
            const V beat = e.beatPhase.phasesAt (at);
            beat.storeu (beats + i);
            e.barPhase.phasesAt (at).storeu (queues.barPhase + i);
            V fade, pulse;
            KalvoEffect::beatShapes (beat * V::splat (e.msPerBeat), e.msPerBeat, fade, pulse);
            (e.delayReset ? fade : V::splat (1.0)).storeu (delayEnvelope + i);
            (e.reverbReset ? fade : V::splat (1.0)).storeu (reverbEnvelope + i);
            pulse.storeu (pulseDb + i);
        });
        for (int i = 0; i < n; ++i)
        {
            clearAfter[i] = e.resetPending;
            anyClear = anyClear || e.resetPending;
            e.resetPending = std::abs (beats[i] - e.lastBeatPhase) > 0.1;
            e.lastBeatPhase = beats[i];
        }
        master.store();
        output.store();

        // 14, first half: the ducker's gain depends only on the dry input or the pulse.
        double gainDb[N], duckerGain[N], mD[N];
        const bool needDuckerGain = duckerGains (e, key, pulseDb, gainDb, duckerGain, mD, n);

        // 7
        double xL[N], xR[N];
        for (int i = 0; i < n; ++i)
        {
            xL[i] = dryL[i];
            xR[i] = dryR[i];
        }
        if (e.distortionRouting == KalvoEffect::DistortionRouting::beforeDelays)
            distortionStage (e, xL, xR, n);

        // 8
        double dA[N], rA[N];
        e.delayActiveSmoother.stepInto (e.delayActive ? 1.0 : 0.0, dA, n);
        e.reverbActiveSmoother.stepInto (e.reverbActive ? 1.0 : 0.0, rA, n);

        // 9: delays and reverb, 10: their clears
        double DL[N], DR[N], dG[N], rG[N], yL[N], yR[N];
        delays (e, xL, xR, DL, DR, clearAfter, anyClear, n);
        e.delayGainSmoother.stepInto (e.delayGain, dG, n);
        if (e.parallelActive)
        {
            double rL[N], rR[N];
            copy (xL, rL, n);
            copy (xR, rR, n);
            reverb (e, rL, rR, clearAfter, anyClear, n);
            e.reverbGainSmoother.stepInto (e.reverbGain, rG, n);
            const bool bothOff = ! e.delayActive && ! e.reverbActive;
            frames (n, [&] (auto lanes, int i) {
                using V = decltype (lanes);
                const V one = V::splat (1.0), ra = V::loadu (rA + i), da = V::loadu (dA + i);
                const V reverbDry = one - ra, reverbWet = ra * V::loadu (reverbEnvelope + i) * V::loadu (rG + i);
                const V delayDry = one - da, delayWet = da * V::loadu (delayEnvelope + i) * V::loadu (dG + i);
                V l = (reverbDry * V::loadu (xL + i) + reverbWet * V::loadu (rL + i)) + (delayDry * V::loadu (xL + i) + delayWet * V::loadu (DL + i));
                V r = (reverbDry * V::loadu (xR + i) + reverbWet * V::loadu (rR + i)) + (delayDry * V::loadu (xR + i) + delayWet * V::loadu (DR + i));
                // Two dry paths would otherwise sum to twice the input.
                if (bothOff)
                {
                    l = V::splat (0.5) * l;
                    r = V::splat (0.5) * r;
                }
                l.storeu (yL + i);
                r.storeu (yR + i);
            });
        }
        else
        {
            double sL[N], sR[N];
            const bool anyDelay = e.delayOneActive || e.delayTwoActive;
            frames (n, [&] (auto lanes, int i) {
                using V = decltype (lanes);
                V l = V::loadu (xL + i), r = V::loadu (xR + i);
                if (anyDelay)
                {
                    const V delayWet = V::loadu (dA + i) * V::loadu (delayEnvelope + i) * V::loadu (dG + i);
                    l = l + delayWet * V::loadu (DL + i);
                    r = r + delayWet * V::loadu (DR + i);
                }
                l.storeu (sL + i);
                r.storeu (sR + i);
            });
            double rL[N], rR[N];
            copy (sL, rL, n);
            copy (sR, rR, n);
            reverb (e, rL, rR, clearAfter, anyClear, n);
            e.reverbGainSmoother.stepInto (e.reverbGain, rG, n);
            frames (n, [&] (auto lanes, int i) {
                using V = decltype (lanes);
                const V ra = V::loadu (rA + i), reverbDry = V::splat (1.0) - ra, reverbWet = ra * V::loadu (reverbEnvelope + i) * V::loadu (rG + i);
                (reverbDry * V::loadu (sL + i) + reverbWet * V::loadu (rL + i)).storeu (yL + i);
                (reverbDry * V::loadu (sR + i) + reverbWet * V::loadu (rR + i)).storeu (yR + i);
            });
        }

        // 11
        if (e.distortionRouting == KalvoEffect::DistortionRouting::beforeFilters)
            distortionStage (e, yL, yR, n);

        // 12: filters (both always run)
        {
            double fA[N], fL[N], fR[N];
            e.filterActiveSmoother.stepInto (e.filterActive ? 1.0 : 0.0, fA, n);
            Kalvo::FilterIIR::FilterCascadedRBJStereo::processSeries<Path> (e.filterHPF, e.filterLPF, yL, yR, fL, fR, n);
            frames (n, [&] (auto lanes, int i) {
                using V = decltype (lanes);
                const V fa = V::loadu (fA + i), dry = V::splat (1.0) - fa;
                (dry * V::loadu (yL + i) + fa * V::loadu (fL + i)).storeu (yL + i);
                (dry * V::loadu (yR + i) + fa * V::loadu (fR + i)).storeu (yR + i);
            });
        }

        // 13
        if (e.distortionRouting == KalvoEffect::DistortionRouting::afterFilters)
            distortionStage (e, yL, yR, n);

        // 15-20 in passes around the limiter's gains: the blend, the master stage and the output
        // gain a quad of frames at a time, the limiter's envelope frame by frame; its gains for
        // the chunk; then the limiter, the crossfade and the meters.
        double oL[N], oR[N], envelope[N];
        auto& lim = e.limiter;
        const bool enabled = e.enabled, duckerActive = e.duckerActive, dryLock = e.masterDryLock;
        frames (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            const V zero = V::splat (0.0), one = V::splat (1.0), half = V::splat (0.5);

            // 14, second half, and 15: the ducked pair and the blend. Mixed out (mD exactly +0)
            // the ducked pair is weighted by a zero of its own sign, so a finite y passes
            // unchanged for any gain in 0..1 (gainDb 0 or below) and the power is not needed.
            const V md = V::loadu (mD + i), db = V::loadu (gainDb + i);
            Simd::storeFloats (enabled && duckerActive ? db * md : zero, queues.duckerGain + i);
            V zl = V::loadu (yL + i), zr = V::loadu (yR + i);
            const V kept = Simd::bitAnd (Simd::bitAnd (Simd::positiveZero (md), Simd::lessEqual (db, zero)),
                                         Simd::bitAnd (Simd::equal (zl - zl, zero), Simd::equal (zr - zr, zero)));
            if (! Simd::allLanes (kept))
            {
                V g = needDuckerGain ? V::loadu (duckerGain + i) : zero;
                if (! needDuckerGain)
                {
                    // Only a frame that is not finite takes the blend here.
                    double level[V::lanes], gains[V::lanes], keep[V::lanes];
                    db.storeu (level);
                    kept.storeu (keep);
                    for (int k = 0; k < V::lanes; ++k)
                        gains[k] = Kalvo::sameBits (keep[k], 0.0) ? FastMath::exp10 (level[k] / 20.0) : 0.0;
                    g = V::loadu (gains);
                }
                zl = Simd::select (kept, zl, (one - md) * zl + md * (g * zl));
                zr = Simd::select (kept, zr, (one - md) * zr + md * (g * zr));
            }

            // 16, 17: master stage and output gain
            const V wv = V::loadu (w + i);
            const V mid = wv * (zl + zr) * half;
            zl = (one - wv) * zl + mid;
            zr = (one - wv) * zr + mid;
            const V mx = V::loadu (mix + i);
            const V dg = dryLock ? V::loadu (dryGain + i) : V::loadu (dryGain + i) * (one - mx);
            const V wetL = mx * zl, wetR = mx * zr;
            const V dryOutL = dg * V::loadu (dryL + i), dryOutR = dg * V::loadu (dryR + i);
            Simd::storeFloats (enabled ? (dryOutL + dryOutR) * half : zero, queues.dryLevel + i);
            Simd::storeFloats (enabled ? (wetL + wetR) * half : zero, queues.wetLevel + i);
            const V g = V::loadu (gOut + i);
            ((wetL + dryOutL) * g).storeu (oL + i);
            ((wetR + dryOutR) * g).storeu (oR + i);
        });

        for (int i = 0; i < n; ++i)
        {
            // 18: the envelope runs every sample, also while the limiter is faded out. A peak
            // up to 1 has a level of 0 dB or below (the floor included), so max(level, 0) is 0
            // and the logarithm is not needed. A NaN peak takes the literal path.
            const double peakL = std::abs (oL[i]), peakR = std::abs (oR[i]);
            const double peak = peakL < peakR ? peakR : peakL; // std::max
            double over = 0.0;
            if (! (peak <= 1.0))
            {
                const double level = peak < lim.threshold ? lim.floorDb : FastMath::decibels (peak);
                over = level < 0.0 ? 0.0 : level; // std::max (level, 0), a NaN kept
            }
            if (over > lim.envelope)
                lim.envelope += (over - lim.envelope) * lim.attackCoef;
            else if (over < lim.envelope)
                lim.envelope += (over - lim.envelope) * lim.releaseCoef;
            envelope[i] = lim.envelope;
        }

        // The limiter's gains 10^(envelope / -20): one power while the envelope rests (at 0
        // without peaks above 1), the chunk's at once while it moves.
        double gL[N];
        bool envelopeMoves = false;
        for (int i = 0; i < n; ++i)
            envelopeMoves = envelopeMoves || ! Kalvo::sameBits (envelope[i], e.limiterGainEnvelope);
        if (envelopeMoves)
        {
            int i = 0;
            for (; i + Quad::lanes <= n; i += Quad::lanes)
                FastMath::exp10 (Quad::loadu (envelope + i) / Quad::splat (-20.0)).storeu (gL + i);
            for (; i < n; ++i)
                gL[i] = FastMath::exp10 (envelope[i] / -20.0);
            e.limiterGainEnvelope = envelope[n - 1];
            e.limiterGain = gL[n - 1];
        }
        else
            for (int i = 0; i < n; ++i)
                gL[i] = e.limiterGain;

        frames (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            const V zero = V::splat (0.0), one = V::splat (1.0);
            // Faded out (lA exactly +0) the limiter leaves a finite frame as it is: with an
            // envelope of 0 or more the gain lies in 0..1, so lA x gL x o is a zero of o's sign
            // and o plus it is o.
            V ol = V::loadu (oL + i), orr = V::loadu (oR + i);
            const V la = V::loadu (lA + i);
            const V kept = Simd::bitAnd (Simd::bitAnd (Simd::positiveZero (la), Simd::lessEqual (zero, V::loadu (envelope + i))),
                                         Simd::bitAnd (Simd::equal (ol - ol, zero), Simd::equal (orr - orr, zero)));
            if (! Simd::allLanes (kept))
            {
                const V dry = one - la, wet = la * V::loadu (gL + i);
                ol = Simd::select (kept, ol, dry * ol + wet * ol);
                orr = Simd::select (kept, orr, dry * orr + wet * orr);
            }

            // 19: power crossfade; the chain keeps running behind it
            const V on = V::loadu (en + i), off = one - on;
            (off * V::loadu (dryL + i) + on * ol).storeu (left + i);
            (off * V::loadu (dryR + i) + on * orr).storeu (right + i);
        });

        // 6 and 20
        meters (e, dryL, dryR, left, right, n);
    }

    // Four smoothers in the lanes of a quad, each lane with step()'s arithmetic (a product and
    // a sum, never fused). A smoother that rests on its target is left as it is by a step, so
    // while any of the four moves all four step, which gives each the values its own steps
    // would; while all rest their values are the targets.
    struct SmootherLanes
    {
        using Smoother = KalvoEffect::Smoother;

        KALVO_INLINE SmootherLanes (const std::array<Smoother*, 4>& s, const std::array<double, 4>& targets) noexcept : smoothers (s)
        {
            rests = true;
            double c[4], p[4], k[4];
            for (int j = 0; j < 4; ++j)
            {
                rests = rests && s[(size_t) j]->restsOn (targets[(size_t) j]);
                c[j] = s[(size_t) j]->current;
                p[j] = s[(size_t) j]->previous;
                k[j] = s[(size_t) j]->coefficient;
                t[j] = targets[(size_t) j];
            }
            current = Quad::loadu (c);
            previous = Quad::loadu (p);
            coefficient = Quad::loadu (k);
            target = Quad::loadu (t);
        }

        KALVO_INLINE void fill (double* const (&out)[4], int n) const noexcept
        {
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < n; ++i)
                    out[j][i] = t[j];
        }

        // Sample i's step, lane j into out[j][i].
        KALVO_INLINE void step (double* const (&out)[4], int i) noexcept
        {
            Quad next = (target - current) * coefficient + current;
            const Quad snap = Simd::equal (next, previous);
            next = Simd::select (snap, target, next);
            previous = Simd::select (snap, target, current);
            current = next;
            double v[4];
            current.storeu (v);
            for (int j = 0; j < 4; ++j)
                out[j][i] = v[j];
        }

        // The lanes' state back into the smoothers (a smoother in two lanes gets the same twice).
        KALVO_INLINE void store() const noexcept
        {
            if (rests)
                return;
            double c[4], p[4];
            current.storeu (c);
            previous.storeu (p);
            for (int j = 0; j < 4; ++j)
            {
                smoothers[(size_t) j]->current = c[j];
                smoothers[(size_t) j]->previous = p[j];
            }
        }

        std::array<Smoother*, 4> smoothers;
        bool rests;
        double t[4];
        Quad current, previous, coefficient, target;
    };

    // body (V, i) for the frames of a chunk: a quad of frames at a time (V = Quad), the last few
    // one at a time (V = Simd::Single). Each frame's arithmetic is the same either way.
    template <class Body>
    static KALVO_INLINE void frames (int n, Body&& body) noexcept
    {
        Simd::inQuads<Quad> (n, body);
    }

    static KALVO_INLINE void copy (const double* from, double* to, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            to[i] = from[i];
    }

    // The key (the filtered mono dry input in, the pulse in its place when it keys the ducker),
    // the detector and the gain changes, the ducker mix; the linear gains unless every sample is
    // mixed out. Returns whether it worked the gains out.
    static KALVO_INLINE bool duckerGains (KalvoEffect& e, double* key, const double* pulseDb, double* gainDb, double* gain, double* mD,
                                          int n) noexcept
    {
        if (e.duckerInput)
            pulses (pulseDb, key, n);
        // The chain's ducker is a DuckerStereo itself: its hooks do nothing.
        e.ducker.template detectBlock<Path, false> (key, gainDb, n);

        e.duckerMixSmoother.stepInto (e.duckerActive ? e.duckerMix : 0.0, mD, n);
        bool needed = false;
        frames (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            const V mixedOut = Simd::bitAnd (Simd::positiveZero (V::loadu (mD + i)), Simd::lessEqual (V::loadu (gainDb + i), V::splat (0.0)));
            needed = needed || ! Simd::allLanes (mixedOut);
        });
        if (needed)
            Compression::DuckerStereo::gainsBlock<Path> (gainDb, gain, n);
        return needed;
    }

    // The pulse: 10^(q / 20) above -100 dB, else 0.
    static KALVO_INLINE void pulses (const double* q, double* pulse, int n) noexcept
    {
        int i = 0;
        for (; i + Quad::lanes <= n; i += Quad::lanes)
        {
            const Quad db = Quad::loadu (q + i);
            Simd::select (Simd::greaterThan (db, Quad::splat (-100.0)), FastMath::exp10 (db * Quad::splat (0.05)), Quad::splat (0.0))
                .storeu (pulse + i);
        }
        for (; i < n; ++i)
            pulse[i] = q[i] > -100.0 ? FastMath::exp10 (q[i] * 0.05) : 0.0;
    }

    // (1 - m) x s + m x gD x c, c the selected clipper's output; no clipper for another type.
    static KALVO_INLINE void distortionStage (KalvoEffect& e, double* l, double* r, int n) noexcept
    {
        double cL[N], cR[N], gD[N], m[N];
        copy (l, cL, n);
        copy (r, cR, n);
        if (e.distortionType == KalvoEffect::DistortionType::soft)
            e.softClipper.template processBlock<Path> (cL, cR, n);
        else if (e.distortionType == KalvoEffect::DistortionType::hard)
            e.hardClipper.template processBlock<Path> (cL, cR, n);
        e.distortionGainSmoother.stepInto (e.distortionGain, gD, n);
        e.distortionMixSmoother.stepInto (e.distortionActive ? e.distortionMix : 0.0, m, n);
        frames (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            const V mix = V::loadu (m + i), dry = V::splat (1.0) - mix, wet = mix * V::loadu (gD + i);
            (dry * V::loadu (l + i) + wet * V::loadu (cL + i)).storeu (l + i);
            (dry * V::loadu (r + i) + wet * V::loadu (cR + i)).storeu (r + i);
        });
    }

    // The runs of a chunk between the beat reset's clears: f (from, count) for each, clear()
    // after every sample that clears.
    template <class Run, class Clear>
    static KALVO_INLINE void inRuns (const bool* clearAfter, bool anyClear, int n, Run&& run, Clear&& clear) noexcept
    {
        if (! anyClear)
        {
            run (0, n);
            return;
        }
        int from = 0;
        for (int i = 0; i < n; ++i)
            if (clearAfter[i])
            {
                run (from, i + 1 - from);
                clear();
                from = i + 1;
            }
        if (from < n)
            run (from, n - from);
    }

    static KALVO_INLINE void delays (KalvoEffect& e, const double* xL, const double* xR, double* DL, double* DR, const bool* clearAfter,
                                     bool anyClear, int n) noexcept
    {
        double d1L[N], d1R[N], d2L[N], d2R[N];
        inRuns (
            clearAfter, anyClear && e.delayReset, n,
            [&] (int from, int count) {
                if (e.delayOneActive)
                    e.delayOne.template processBlock<Path> (xL + from, xR + from, d1L + from, d1R + from, count);
                if (e.delayTwoActive)
                    e.delayTwo.template processBlock<Path> (xL + from, xR + from, d2L + from, d2R + from, count);
            },
            [&] {
                e.delayOne.clearLines();
                e.delayTwo.clearLines();
            });
        const bool one = e.delayOneActive, two = e.delayTwoActive;
        frames (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            const V zero = V::splat (0.0);
            ((one ? V::loadu (d1L + i) : zero) + (two ? V::loadu (d2L + i) : zero)).storeu (DL + i);
            ((one ? V::loadu (d1R + i) : zero) + (two ? V::loadu (d2R + i) : zero)).storeu (DR + i);
        });
    }

    // The diffuser, then the selected algorithm (none for another type), in place.
    static KALVO_INLINE void reverb (KalvoEffect& e, double* l, double* r, const bool* clearAfter, bool anyClear, int n) noexcept
    {
        inRuns (
            clearAfter, anyClear && e.reverbReset, n,
            [&] (int from, int count) {
                e.diffuser.template processBlock<Path> (l + from, r + from, count);
                switch (e.reverbType)
                {
                    case KalvoEffect::ReverbType::hall: e.reverbAPL.template processBlock<Path> (l + from, r + from, count); break;
                    case KalvoEffect::ReverbType::plate: e.reverbFDN8.template processBlock<Path> (l + from, r + from, count); break;
                    case KalvoEffect::ReverbType::spring: e.reverbSpring.template processBlock<Path> (l + from, r + from, count); break;
                    default: break; // no algorithm: the diffuser's output stands
                }
            },
            [&] {
                e.diffuser.clear();
                e.reverbAPL.clear();
                e.reverbFDN8.clear();
                e.reverbSpring.clear();
            });
    }

    // Each channel of the input and of the output feeds its level meter with its dB level (all
    // four levels of a sample in one quad), its clip light with its magnitude (the output's capped
    // at 1 while the limiter switch is on) and its peak hold with its magnitude; then each meter
    // runs through the chunk.
    static KALVO_INLINE void meters (KalvoEffect& e, const double* dryL, const double* dryR, const double* outL, const double* outR, int n) noexcept
    {
        using Kalvo::Metering::LevelMeter;
        auto& m = e.levelMeter;
        LevelMeter* const levelMeters[4] = { &m[0][0], &m[1][0], &m[0][1], &m[1][1] };
        auto lanes = [&] (double LevelMeter::*field) {
            const double v[4] = { levelMeters[0]->*field, levelMeters[1]->*field, levelMeters[2]->*field, levelMeters[3]->*field };
            return Quad::loadu (v);
        };
        const Quad threshold = lanes (&LevelMeter::threshold), floor = lanes (&LevelMeter::floorDb);
        const Quad attack = lanes (&LevelMeter::attackCoef), release = lanes (&LevelMeter::releaseCoef);
        Quad state = lanes (&LevelMeter::state);

        double magnitudes[4][N], clipOut[2][N];
        const bool capped = e.masterLimiterActive;
        for (int i = 0; i < n; ++i)
        {
            const double mag[4] = { std::abs (dryL[i]), std::abs (dryR[i]), std::abs (outL[i]), std::abs (outR[i]) };
            const Quad magnitude = Quad::loadu (mag);
            // Below the threshold the level is the floor; 1 stands in for such a magnitude (and
            // for an infinite or NaN one, which takes the library's logarithm below).
            const Quad usable = Simd::bitAnd (Simd::lessEqual (threshold, magnitude), Simd::lessEqual (magnitude, Quad::splat (1.0e300)));
            const Quad db = FastMath::meterDecibels (Simd::select (usable, magnitude, Quad::splat (1.0)));
            const Quad below = Simd::lessThan (magnitude, threshold);
            Quad v = Simd::select (below, floor, db);
            if (! Simd::allLanes (Simd::bitOr (usable, below)))
            {
                double level[4];
                v.storeu (level);
                for (int k = 0; k < 4; ++k)
                    if (! (mag[k] < levelMeters[k]->threshold) && ! (mag[k] <= 1.0e300))
                        level[k] = 20.0 * std::log10 (mag[k]);
                v = Quad::loadu (level);
            }

            // The four level meters in the lanes of a quad: the steps of LevelMeter::processDb.
            const Quad rising = state + (v - state) * attack, falling = state + (v - state) * release;
            state = Simd::select (Simd::greaterThan (v, state), rising, Simd::select (Simd::lessThan (v, state), falling, state));

            for (int k = 0; k < 4; ++k)
                magnitudes[k][i] = mag[k];
            clipOut[0][i] = capped && mag[2] > 1.0 ? 1.0 : mag[2];
            clipOut[1][i] = capped && mag[3] > 1.0 ? 1.0 : mag[3];
        }
        double s[4];
        state.storeu (s);
        for (int k = 0; k < 4; ++k)
            levelMeters[k]->state = levelMeters[k]->level = s[k];

        e.clipDetector[0][0].template processBlock<Path> (magnitudes[0], n);
        e.clipDetector[1][0].template processBlock<Path> (magnitudes[1], n);
        e.clipDetector[0][1].template processBlock<Path> (clipOut[0], n);
        e.clipDetector[1][1].template processBlock<Path> (clipOut[1], n);
        e.maxDetector[0][0].template processBlock<Path> (magnitudes[0], n);
        e.maxDetector[1][0].template processBlock<Path> (magnitudes[1], n);
        e.maxDetector[0][1].template processBlock<Path> (magnitudes[2], n);
        e.maxDetector[1][1].template processBlock<Path> (magnitudes[3], n);
    }
};

} // namespace Kalvo::Chain
