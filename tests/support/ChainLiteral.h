/*
 * Turns one stereo frame into the expected output per process() call, overwriting the caller's two
 * samples. Call prepare() first, since it gives the blocks their rate. Then, for each block, write
 * the transport fields of both TempoPhase members, call their updatePosition() and write
 * msPerBeat; for each sample, write sampleIndexInBlock before process(). Controls are plain public
 * fields read during the call, and many pass through a smoother, so a change glides in. The beat
 * phase links tempo to audio: it shapes the reset fades, the ducker's pulse and the moment when
 * delay and reverb lines are cleared.
 */
#pragma once

// The whole chain written out literally: every step of the per-sample chain in its order, every
// block in its literal form (LiteralBlocks.h, ReverbLiteral.h), every formula evaluated every
// sample as it reads (every smoother stepped, every power and logarithm computed, every line a
// zero-filled array). Its members carry the names the parameter callbacks and the processor
// write in the production chain, so one template can drive both. It shares no per-sample code
// with the plug-in, so an optimisation of the plug-in cannot leak into it; the display queues
// record every value pushed. Slow on purpose; never used by the plug-in.
// The numbers that label its steps (// 7, // 13) are those of the list at the top of
// Source/engine/KalvoEffect.h.

#include "LiteralBlocks.h"
#include "ReverbLiteral.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ChainLiteral
{

// Position within a repeating cycle. updatePosition() stores the phase at sample 0 of a block, and
// phaseAt() extrapolates from it without changing any state, so indexes may be asked for in any
// order or twice.
struct TempoPhase
{
    void updatePosition()
    {
        // The same guards as the plug-in's tracker: a value that is not a finite positive number
        // leaves phase and increment as they were.
        if (! (numerator > 0.0 && length > 0.0 && sampleRate > 0.0 && bpm > 0.0))
            return;
        // The comparisons above stop NaN, zero and negative values but let infinity through, so it
        // is rejected here. ppqPosition may be negative and is therefore tested only for being
        // finite.
        if (! std::isfinite (bpm) || ! std::isfinite (ppqPosition) || ! std::isfinite (denominator) || ! std::isfinite (numerator))
            return;
        // Converts quarter notes to bars. With numerator and denominator both 4, ppqPosition 4.5
        // gives p = 1.125; a length of 1 then yields phase 0.125 and a length of 0.25 yields 0.5.
        const double p = ppqPosition * (denominator / numerator) * 0.25;
        // fmod keeps the sign of p, so a position before zero stores a negative phase: ppqPosition
        // -0.5 with length 0.25 gives -0.5, which phaseAt() folds to 0.5.
        const double newPhase = std::fmod (p, length) / length;
        const double samplesPerQuarter = sampleRate * 60.0 / bpm;
        if (! std::isfinite (newPhase))
            return;
        phase = newPhase;
        if (samplesPerQuarter > 0.0)
        {
            // At 120 bpm and 48 kHz a quarter lasts 24000 samples, so the increment is 1/24000 for
            // length 0.25 and 1/96000 for length 1. If a minute bpm makes samplesPerQuarter
            // overflow to infinity, the increment becomes 0 and the phase stands still.
            const double inc = (1.0 / samplesPerQuarter) * 0.25 / length;
            if (std::isfinite (inc))
                increment = inc;
        }
    }

    double phaseAt (int sampleIndex) const
    {
        // A stopped transport counts as index 0 throughout, which freezes the phase at the block's
        // start value.
        double v = phase + (isPlaying ? sampleIndex : 0) * increment;
        while (v >= 1.0)
            v = v - 1.0;
        while (v < 0.0)
            v = v + 1.0;
        // Less than a thousandth of one sample's advance before the end of the cycle: its start.
        if (1.0 - v < 0.001 * increment)
            return 0.0;
        // With a positive increment the test above has already returned 0 for v == 1.0; this
        // covers an increment of 0, where that test cannot succeed.
        return v == 1.0 ? 0.0 : v; // a tiny negative v rounds up to 1.0
    }

    double sampleRate = 44100.0, ppqPosition = 0.0, numerator = 4.0, denominator = 4.0, bpm = 120.0;
    bool isPlaying = true;
    double phase = 0.0, increment = 0.0, length = 0.25;
};

class Effect
{
public:
    using Smoother = Literal::Smoother;

    Effect()
    {
        // beatPhase keeps the default length of 0.25, one quarter of a bar, so the two trackers
        // differ only in length.
        barPhase.length = 1.0;
        delayOne.dampingOn = true;
        delayTwo.dampingOn = true;
        filterHPF.setType (4);
        filterLPF.setType (3);
        reverbFDN8.setDampLo (40.0);
        duckerFilter.c = Kalvo::FilterIIR::BiquadRBJ::calcCoeffs (4, duckerFrequency, 0.5, 0.0, duckerSampleRate);
    }

    // Passes the rate to the blocks and recomputes what depends on it. It does not touch the
    // display queues, lastBeatPhase, resetPending or the limiter's envelope, so these carry over
    // from earlier use.
    void prepare (double requestedRate)
    {
        double sr = requestedRate;
        // Written as a negated comparison so that NaN is caught too. This has to precede the
        // clamp: zero, negative and non-finite rates become 44100, while a usable but low rate
        // such as 4000 is raised to 8000.
        if (! (sr > 0.0) || ! std::isfinite (sr))
            sr = 44100.0;
        sr = std::clamp (sr, 8000.0, 768000.0);

        sampleRate = sr;
        delayOne.init (sr);
        delayTwo.init (sr);
        delayGainSmoother.init (sr);
        delayActiveSmoother.init (sr);
        diffuser.init (sr);
        reverbFDN8.init (sr);
        reverbAPL.init (sr);
        reverbSpring.init (sr);
        reverbGainSmoother.init (sr);
        reverbActiveSmoother.init (sr);
        softClipper.init (sr);
        hardClipper.init (sr);
        distortionGainSmoother.init (sr);
        distortionMixSmoother.init (sr);
        filterHPF.init (sr);
        filterLPF.init (sr);
        filterActiveSmoother.init (sr);
        ducker.init (sr);
        duckerMixSmoother.init (sr);
        // Stored before the coefficients are computed, and kept for setDuckerFilterFrequency(),
        // which uses it when the frequency changes later.
        duckerSampleRate = sr;
        duckerFilter.reset();
        duckerFilter.c = Kalvo::FilterIIR::BiquadRBJ::calcCoeffs (4, duckerFrequency, 0.5, 0.0, duckerSampleRate);
        masterWidthSmoother.timeMs = 20.0;
        masterWidthSmoother.current = 0.0;
        masterWidthSmoother.init (sr);
        limiter.sampleRate = sr;
        limiter.attackCoef = Literal::coefficientFor (limiter.attackMs, sr);
        limiter.releaseCoef = Literal::coefficientFor (limiter.releaseMs, sr);
        limiterActiveSmoother.init (sr);
        inputGainSmoother.init (sr);
        outputGainSmoother.init (sr);
        masterMixSmoother.init (sr);
        enabledSmoother.init (sr);
        dryGainSmoother.init (sr);
        for (int ch = 0; ch < 2; ++ch)
            for (int m = 0; m < 2; ++m)
            {
                levelMeter[ch][m].init (sr);
                clipDetector[ch][m].init (sr);
                maxDetector[ch][m].init (sr);
            }
        barPhase.sampleRate = sr;
        // Needs the new sampleRate already in place, because the increment is derived from it.
        barPhase.updatePosition();
        beatPhase.sampleRate = sr;
        beatPhase.updatePosition();
    }

    void setDelayOneTime (int code) { delayOne.setTimeCode (code); }
    void setDelayOneFeel (int feel) { delayOne.setFeel (feel); }
    void setDelayTwoTime (int code) { delayTwo.setTimeCode (code); }
    void setDelayTwoFeel (int feel) { delayTwo.setFeel (feel); }
    // Remembers the frequency so that prepare() can rebuild the coefficients at another rate. Only
    // the coefficients are replaced; hz is not range-checked here.
    void setDuckerFilterFrequency (double hz)
    {
        duckerFrequency = hz;
        duckerFilter.c = Kalvo::FilterIIR::BiquadRBJ::calcCoeffs (4, duckerFrequency, 0.5, 0.0, duckerSampleRate);
    }

    void process (double& left, double& right)
    {
        // 1-3
        const double beat = beatPhase.phaseAt (sampleIndexInBlock);
        const double bar = barPhase.phaseAt (sampleIndexInBlock);
        barPhaseQueue.push_back (bar);

        // Time since the beat began, in milliseconds. msPerBeat starts at 0, which makes L
        // negative and the fade 0, so the caller has to set it before a reset envelope can open.
        const double t = beat * msPerBeat;
        const double L = msPerBeat - 10.0;
        double fade, m;
        if (t > L)
        {
            // Falls to 0 over 9 ms, starting 10 ms before the beat ends, so the last millisecond
            // is silent. At 120 bpm (500 ms) the fall starts at 490, is 0.5 at 494.5 and reaches 0
            // at 499.
            fade = std::max (0.0, 1.0 - (t - L) / 9.0);
            m = 1.0;
        }
        else if (t < 10.0)
        {
            fade = t / 10.0;
            m = t / 10.0;
        }
        else
        {
            fade = 1.0;
            m = 1.0;
        }
        const double delayEnvelope = delayReset ? fade : 1.0;
        const double reverbEnvelope = reverbReset ? fade : 1.0;
        if (t > 15.0)
            m = std::max (0.0, 1.0 - (t - 15.0) / 10.0);
        // Maps m linearly to decibels: 1 gives 0 dB and a pulse of 1, 0.5 gives -50 dB or about
        // 0.0032, and 0 gives -100 dB, which is replaced by exactly 0. Over a beat m rises for 10
        // ms, holds until 15 ms and is back at 0 by 25 ms.
        const double q = m * 100.0 - 100.0;
        const double pulse = q > -100.0 ? std::pow (10.0, q * 0.05) : 0.0;

        // 4
        if (! enabled)
        {
            // The later pushes to these three queues happen only when enabled, so they gain
            // exactly one entry per call either way. The audio path still runs while disabled,
            // which keeps smoothers and lines moving.
            duckerGainQueue.push_back (0.0f);
            dryLevelQueue.push_back (0.0f);
            wetLevelQueue.push_back (0.0f);
        }

        // 5, 6
        const double gIn = inputGainSmoother.step (masterInputGain);
        left = left * gIn;
        right = right * gIn;
        // The dry signal is taken after the input gain, so a disabled effect still passes audio
        // with that gain applied.
        const double dryL = left, dryR = right;
        levelMeter[0][0].process (dryL);
        levelMeter[1][0].process (dryR);
        clipDetector[0][0].process (std::abs (dryL));
        clipDetector[1][0].process (std::abs (dryR));
        maxDetector[0][0].process (std::abs (dryL));
        maxDetector[1][0].process (std::abs (dryR));

        // 7
        double xL = dryL, xR = dryR;
        if (distortionRouting == 0)
            distortionStage (xL, xR);

        // 8
        const double dA = delayActiveSmoother.step (delayActive ? 1.0 : 0.0);
        const double rA = reverbActiveSmoother.step (reverbActive ? 1.0 : 0.0);

        // 9
        double yL, yR;
        // These stay 0 for a delay that is off. Such a delay is not processed at all, so its lines
        // stand still rather than run on with silence.
        double d1L = 0.0, d1R = 0.0, d2L = 0.0, d2R = 0.0;
        if (delayOneActive)
        {
            d1L = xL;
            d1R = xR;
            delayOne.process (d1L, d1R);
        }
        if (delayTwoActive)
        {
            d2L = xL;
            d2R = xR;
            delayTwo.process (d2L, d2R);
        }
        const double DL = d1L + d2L, DR = d1R + d2R;
        const double dG = delayGainSmoother.step (delayGain);
        if (parallelActive)
        {
            // The reverb hears the delay input here, not the delay output. Both branches run the
            // reverb and step its gain smoother once per sample, so switching parallelActive does
            // not leave them behind.
            double rL = xL, rR = xR;
            reverb (rL, rR);
            const double rG = reverbGainSmoother.step (reverbGain);
            yL = ((1.0 - rA) * xL + rA * reverbEnvelope * rG * rL) + ((1.0 - dA) * xL + dA * delayEnvelope * dG * DL);
            yR = ((1.0 - rA) * xR + rA * reverbEnvelope * rG * rR) + ((1.0 - dA) * xR + dA * delayEnvelope * dG * DR);
            if (! delayActive && ! reverbActive)
            {
                // Each half of the sum carries its own dry part. With both sections off and their
                // smoothers settled at 0 the sum is 2 * xL, and halving restores xL.
                yL = 0.5 * yL;
                yR = 0.5 * yR;
            }
        }
        else
        {
            double sL = xL, sR = xR;
            if (delayOneActive || delayTwoActive)
            {
                sL = xL + dA * delayEnvelope * dG * DL;
                sR = xR + dA * delayEnvelope * dG * DR;
            }
            double rL = sL, rR = sR;
            reverb (rL, rR);
            const double rG = reverbGainSmoother.step (reverbGain);
            // In series the delay's sum feeds the reverb, and at rA = 1 only the reverb output
            // remains; sL, including the delays, is faded out with the dry part.
            yL = (1.0 - rA) * sL + rA * reverbEnvelope * rG * rL;
            yR = (1.0 - rA) * sR + rA * reverbEnvelope * rG * rR;
        }

        // 10
        if (resetPending)
        {
            // Acts on a flag armed by the previous call, after this sample's sections have run.
            // The order matters: testing before arming puts the clear one sample after the beat
            // wraps, when the fade is still close to 0 (about 0.002 at 120 bpm and 48 kHz).
            resetPending = false;
            if (delayReset)
            {
                delayOne.clearLines();
                delayTwo.clearLines();
            }
            if (reverbReset)
            {
                // Clears the reverbs of every type, not just the selected one, so a later change
                // of reverbType does not bring back an old tail.
                diffuser.clear();
                reverbAPL.clear();
                reverbFDN8.clear();
                reverbSpring.clear();
            }
        }
        // A wrap moves the phase by almost 1, for example from 0.9999 to 0, while ordinary steps
        // are tiny. A jump of the host position by more than a tenth of a beat also arms the
        // reset, as does a first call that starts above 0.1.
        if (std::abs (beat - lastBeatPhase) > 0.1)
            resetPending = true;
        lastBeatPhase = beat;

        // 11
        if (distortionRouting == 1)
            distortionStage (yL, yR);

        // 12
        const double fA = filterActiveSmoother.step (filterActive ? 1.0 : 0.0);
        const double monoDry = (dryL + dryR) * 0.5;
        double fL = yL, fR = yR;
        // The filters run in series even when fA is 0, so their state follows the signal and is
        // current when the section fades in.
        filterHPF.process (fL, fR);
        filterLPF.process (fL, fR);
        yL = (1.0 - fA) * yL + fA * fL;
        yR = (1.0 - fA) * yR + fA * fR;

        // 13
        if (distortionRouting == 2)
            distortionStage (yL, yR);

        // 14
        const double keyFiltered = duckerFilter.tickKey (monoDry);
        const double key = duckerInput ? pulse : keyFiltered;
        const double g = ducker.process (key);
        const double gainDb = ducker.gainDb;
        const double duckedL = g * yL, duckedR = g * yR;

        // 15
        const double mD = duckerMixSmoother.step (duckerActive ? duckerMix : 0.0);
        // The displayed gain drops to 0 at once when the ducker is turned off, while the audio
        // glides out through mD. With gainDb at -6 and mD at 0.5 the entry is -3.
        if (enabled)
            duckerGainQueue.push_back ((float) (duckerActive ? gainDb * mD : 0.0));
        double zL = (1.0 - mD) * yL + mD * duckedL;
        double zR = (1.0 - mD) * yR + mD * duckedR;

        // 16
        const double w = masterWidthSmoother.step (masterWidth);
        const double mix = masterMixSmoother.step (masterMix);
        // Computed before either channel is overwritten, since both need it. A larger w narrows
        // the image: w = 0.5 with zL = 1 and zR = 0 gives mid 0.25 and the pair 0.75 and 0.25; w =
        // 1 is mono.
        const double mid = w * (zL + zR) * 0.5;
        zL = (1.0 - w) * zL + mid;
        zR = (1.0 - w) * zR + mid;
        // Solo fades the dry path to 0. Otherwise a mix of 0.3 leaves a dry gain of 0.7, or 1.0
        // when masterDryLock keeps the mix out of it.
        double dryGain = dryGainSmoother.step (masterWetSolo ? 0.0 : 1.0);
        if (! masterDryLock)
            dryGain = dryGain * (1.0 - mix);
        const double wetL = mix * zL, wetR = mix * zR;
        const double dryOutL = dryGain * dryL, dryOutR = dryGain * dryR;
        if (enabled)
        {
            dryLevelQueue.push_back ((float) ((dryOutL + dryOutR) * 0.5));
            wetLevelQueue.push_back ((float) ((wetL + wetR) * 0.5));
        }

        // 17
        const double gOut = outputGainSmoother.step (masterOutputGain);
        double oL = (wetL + dryOutL) * gOut, oR = (wetR + dryOutR) * gOut;

        // 18
        const double peak = std::max (std::abs (oL), std::abs (oR));
        // One peak serves both channels, so they get the same reduction and the stereo balance
        // holds. Small peaks take the floor value, which avoids the logarithm of 0.
        const double level = peak < limiter.threshold ? limiter.floorDb : 20.0 * std::log10 (peak);
        const double over = std::max (level, 0.0);
        // The envelope is the excess over 0 dB. A peak of 2 is about 6.02 dB; with attackCoef at 1
        // the envelope jumps there and gL becomes 0.5. It is tracked even while the limiter is
        // inactive.
        if (over > limiter.envelope)
            limiter.envelope += (over - limiter.envelope) * limiter.attackCoef;
        else if (over < limiter.envelope)
            limiter.envelope += (over - limiter.envelope) * limiter.releaseCoef;
        const double gL = std::pow (10.0, limiter.envelope / -20.0);
        const double lA = limiterActiveSmoother.step (limiter.active ? 1.0 : 0.0);
        oL = (1.0 - lA) * oL + lA * gL * oL;
        oR = (1.0 - lA) * oR + lA * gL * oR;

        // 19
        const double e = enabledSmoother.step (enabled ? 1.0 : 0.0);
        // Blends back to the dry signal from before the wet path and output gain, so neither
        // affects a fully disabled effect.
        left = (1.0 - e) * dryL + e * oL;
        right = (1.0 - e) * dryR + e * oR;

        // 20
        levelMeter[0][1].process (left);
        levelMeter[1][1].process (right);
        // masterLimiterActive only caps what the clip detectors see at 1.0; the limiting itself
        // follows limiter.active, a separate flag. The level and maximum meters get the uncapped
        // signal.
        clipDetector[0][1].process (masterLimiterActive ? std::min (std::abs (left), 1.0) : std::abs (left));
        clipDetector[1][1].process (masterLimiterActive ? std::min (std::abs (right), 1.0) : std::abs (right));
        maxDetector[0][1].process (std::abs (left));
        maxDetector[1][1].process (std::abs (right));
    }

    int sampleIndexInBlock = 0;
    double sampleRate = 44100.0, msPerBeat = 0.0;
    TempoPhase beatPhase, barPhase;
    double lastBeatPhase = 0.0;
    bool resetPending = false;

    bool enabled = true, parallelActive = true, delayActive = true, delayOneActive = true, delayTwoActive = true, delayReset = false;
    double delayGain = 1.0;
    bool reverbActive = true;
    int reverbType = 1;
    bool reverbReset = false;
    double reverbGain = 1.0;
    bool distortionActive = true;
    double distortionMix = 1.0;
    // Routing 0 places the distortion before the delays, 1 after the delay and reverb mix, 2 after
    // the filters; with another value the stage is not run.
    int distortionRouting = 0, distortionType = 0;
    double distortionGain = 1.0;
    bool filterActive = true, duckerActive = true;
    double duckerMix = 1.0;
    bool duckerInput = false;
    double masterMix = 1.0;
    bool masterDryLock = false, masterWetSolo = false;
    double masterWidth = 0.0;
    bool masterLimiterActive = false;
    double masterInputGain = 1.0, masterOutputGain = 1.0;

    Literal::DelayStereo delayOne, delayTwo;
    ReverbLiteral::Diffuser diffuser;
    ReverbLiteral::ReverbFDN8 reverbFDN8;
    ReverbLiteral::ReverbAPL reverbAPL;
    ReverbLiteral::ReverbSpring reverbSpring;
    Literal::Clipper softClipper { false }, hardClipper { true };
    Literal::Cascade filterHPF, filterLPF;
    Literal::Ducker ducker;
    Literal::Biquad duckerFilter;
    double duckerFrequency = 20.0, duckerSampleRate = 44100.0;

    struct Limiter
    {
        // The threshold equals 10^(-96/20), the level at which the logarithm would itself reach
        // floorDb.
        bool active = true;
        double floorDb = -96.0, threshold = 1.584893192461114e-05, sampleRate = 44100.0, attackMs = 0.0, releaseMs = 250.0, attackCoef = 1.0,
               releaseCoef = Literal::coefficientFor (250.0, 44100.0), envelope = 0.0;
    } limiter;

    Literal::LevelMeter levelMeter[2][2];
    Literal::ClipDetector clipDetector[2][2];
    Literal::MaxValueDetector maxDetector[2][2];

    // process() only appends to these, so the caller has to empty them during long runs.
    std::vector<float> dryLevelQueue, wetLevelQueue, duckerGainQueue;
    std::vector<double> barPhaseQueue;

    Smoother inputGainSmoother = Literal::smoother (20.0, 1.0), distortionGainSmoother = Literal::smoother (20.0, 1.0),
             distortionMixSmoother = Literal::smoother (500.0, 0.0), delayActiveSmoother = Literal::smoother (20.0, 0.0),
             reverbActiveSmoother = Literal::smoother (20.0, 0.0), delayGainSmoother = Literal::smoother (20.0, 1.0),
             reverbGainSmoother = Literal::smoother (20.0, 1.0), filterActiveSmoother = Literal::smoother (20.0, 0.0),
             duckerMixSmoother = Literal::smoother (500.0, 0.0), masterWidthSmoother = Literal::smoother (20.0, 0.0),
             masterMixSmoother = Literal::smoother (500.0, 0.0), dryGainSmoother = Literal::smoother (20.0, 0.0),
             outputGainSmoother = Literal::smoother (20.0, 1.0), limiterActiveSmoother = Literal::smoother (500.0, 0.0),
             enabledSmoother = Literal::smoother (20.0, 0.0);

private:
    // Called from at most one place per sample, which keeps its smoothers to one step. A type
    // other than 0 or 1 skips the clipping but still applies gain and mix; the gain acts on the
    // wet part alone.
    void distortionStage (double& l, double& r)
    {
        double cL = l, cR = r;
        if (distortionType == 0)
            softClipper.process (cL, cR);
        else if (distortionType == 1)
            hardClipper.process (cL, cR);
        const double gD = distortionGainSmoother.step (distortionGain);
        const double m = distortionMixSmoother.step (distortionActive ? distortionMix : 0.0);
        l = (1.0 - m) * l + m * gD * cL;
        r = (1.0 - m) * r + m * gD * cR;
    }

    // The diffuser feeds whichever reverb is selected, and an unknown type returns its output
    // alone. Reverbs that are not selected keep their contents unchanged.
    void reverb (double& l, double& r)
    {
        diffuser.process (l, r);
        if (reverbType == 0)
            reverbAPL.process (l, r);
        else if (reverbType == 1)
            reverbFDN8.process (l, r);
        else if (reverbType == 2)
            reverbSpring.process (l, r);
    }
};

} // namespace ChainLiteral
