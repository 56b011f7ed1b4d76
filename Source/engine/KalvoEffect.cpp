#include "KalvoEffect.h"

#include <algorithm>
#include <cmath>

namespace Simd = Kalvo::Simd;

namespace
{
void setUp (Kalvo::Smoothing::SmootherGeneric<double>& s, double timeMs, double current)
{
    s.timeMs = timeMs;
    s.current = current;
}

bool sameBits (double a, double b) noexcept { return Kalvo::ReverbAlgo::sameBits (a, b); }
bool isPositiveZero (double x) noexcept { return sameBits (x, 0.0); }
bool isFinite (double x) noexcept { return x - x == 0.0; }

// Sample rates outside what any host runs would size the lines to nothing or to gigabytes.
double usableSampleRate (double sr)
{
    if (! (sr > 0.0) || ! std::isfinite (sr))
        return 44100.0;
    return std::clamp (sr, 8000.0, 768000.0);
}
} // namespace

//==============================================================================
void KalvoEffect::TempoPhase::updateLength() noexcept
{
    double noteValue = 1.0;
    switch (lengthCode)
    {
        case 0: noteValue = 1.0 / 32.0; break;
        case 1: noteValue = 1.0 / 16.0; break;
        case 2: noteValue = 1.0 / 8.0; break;
        case 3: noteValue = 1.0 / 4.0; break;
        case 4: noteValue = 1.0 / 2.0; break;
        case 5: noteValue = 1.0; break;
        case 6: noteValue = 2.0; break;
        case 7: noteValue = 4.0; break;
        case 8: noteValue = 8.0; break;
        case 9: noteValue = 16.0; break;
        case 10: noteValue = 32.0; break;
        default: noteValue = 1.0; break;
    }

    const double factor = feel == 1 ? 2.0 / 3.0 : (feel == 2 ? 1.5 : 1.0);
    length = noteValue * factor;
}

void KalvoEffect::TempoPhase::updatePosition() noexcept
{
    // A tempo, position or rate that is not a finite positive number (a host that reports none,
    // or garbage) leaves phase and increment as they were.
    if (! (numerator > 0.0 && length > 0.0 && sampleRate > 0.0 && bpm > 0.0))
        return;
    if (! std::isfinite (bpm) || ! std::isfinite (ppqPosition) || ! std::isfinite (denominator) || ! std::isfinite (numerator))
        return;

    const double p = ppqPosition * (denominator / numerator) * 0.25;
    const double newPhase = std::fmod (p, length) / length;
    const double samplesPerQuarter = sampleRate * 60.0 / bpm;

    if (! std::isfinite (newPhase))
        return;

    phase = newPhase;
    if (samplesPerQuarter > 0.0)
    {
        const double inc = (1.0 / samplesPerQuarter) * 0.25 / length;
        if (std::isfinite (inc))
            increment = inc;
    }
}

double KalvoEffect::TempoPhase::phaseAt (int sampleIndex) const noexcept
{
    double v = phase + (isPlaying ? sampleIndex : 0) * increment;

    // A sample that lies on a whole cycle up to rounding is taken as that cycle's start. Whether
    // the block-start phase and the steps from it round just below or just above the wrap depends
    // on where the host's block began, and the beat reset must not: a thousandth of a sample's
    // advance is far above any rounding and far below any real distance from the wrap.
    const double next = std::floor (v) + 1.0;
    if (next - v < increment * 1.0e-3)
        v = next;

    // Subtracting or adding 1 is exact here, so v - floor(v) is the value repeated steps of 1
    // would reach, without a loop whose length depends on the tempo.
    if (v >= 1.0 || v < 0.0)
    {
        v -= std::floor (v);
        if (! (v >= 0.0 && v < 1.0)) // a tiny negative v rounds up to 1.0 when folded
            v = 0.0;
    }
    return v;
}

KalvoEffect::BeatShape KalvoEffect::beatShape (double t, double msPerBeat) noexcept
{
    const double L = msPerBeat - 10.0;
    double fade, m;

    if (t > L)
    {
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

    // Past 25 ms 1 - (t - 15) / 10 is 0 or below (t - 15 is exact up to 30 ms, so the quotient
    // is at least 1), and the maximum with 0 is +0: no division needed for most of the beat.
    if (t > 25.0)
        m = 0.0;
    else if (t > 15.0)
        m = std::max (0.0, 1.0 - (t - 15.0) / 10.0);

    return { fade, m * 100.0 - 100.0 };
}

//==============================================================================
KalvoEffect::KalvoEffect()
{
    barPhase.lengthCode = 5;
    barPhase.length = 1.0;

    delayOne.dampingOn = true;
    delayTwo.dampingOn = true;

    filterHPF.setType (4);
    filterLPF.setType (3);

    reverbFDN8.setDampLo (40.0);

    setUp (inputGainSmoother, 20.0, 1.0);
    setUp (distortionGainSmoother, 20.0, 1.0);
    setUp (distortionMixSmoother, 500.0, 0.0);
    setUp (delayActiveSmoother, 20.0, 0.0);
    setUp (reverbActiveSmoother, 20.0, 0.0);
    setUp (delayGainSmoother, 20.0, 1.0);
    setUp (reverbGainSmoother, 20.0, 1.0);
    setUp (filterActiveSmoother, 20.0, 0.0);
    setUp (duckerMixSmoother, 500.0, 0.0);
    setUp (masterWidthSmoother, 20.0, 0.0);
    setUp (masterMixSmoother, 500.0, 0.0);
    setUp (dryGainSmoother, 20.0, 0.0);
    setUp (outputGainSmoother, 20.0, 1.0);
    setUp (limiterActiveSmoother, 500.0, 0.0);
    setUp (enabledSmoother, 20.0, 0.0);

    duckerFilter.coeffs = duckerFilterSettings.compute();
}

void KalvoEffect::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sr = usableSampleRate (spec.sampleRate);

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

    duckerFilterSettings.sampleRate = sr;
    duckerFilter.reset();
    duckerFilter.coeffs = duckerFilterSettings.compute();

    // The width glides from full stereo to its target after every prepare.
    masterWidthSmoother.timeMs = 20.0;
    masterWidthSmoother.current = 0.0;
    masterWidthSmoother.init (sr);

    limiter.sampleRate = sr;
    limiter.updateCoefficients();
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
    barPhase.updatePosition();
    beatPhase.sampleRate = sr;
    beatPhase.updatePosition();

    prepared = true;
}

size_t KalvoEffect::lineBytes() const noexcept
{
    return delayOne.bytesAllocated() + delayTwo.bytesAllocated() + diffuser.bytesAllocated()
           + reverbFDN8.bytesAllocated() + reverbAPL.bytesAllocated() + reverbSpring.bytesAllocated();
}

void KalvoEffect::setDuckerFilterFrequency (double hz) noexcept
{
    duckerFilterSettings.frequency = hz;
    duckerFilter.coeffs = duckerFilterSettings.compute();
}

//==============================================================================
KalvoEffect::Frame KalvoEffect::distortionStage (Frame s) noexcept
{
    double cl = Simd::left (s), cr = Simd::right (s);
    if (distortionType == 0)
        softClipper.process (cl, cr);
    else if (distortionType == 1)
        hardClipper.process (cl, cr);

    const double gD = distortionGainSmoother.step (distortionGain);
    const double m = distortionMixSmoother.step (distortionActive ? distortionMix : 0.0);

    // (1 - m) x s + m x gD x c on both channels
    return Simd::both (1.0 - m) * s + Simd::both (m * gD) * Simd::pair (cl, cr);
}

KalvoEffect::Frame KalvoEffect::reverb (Frame s) noexcept
{
    double l = Simd::left (s), r = Simd::right (s);
    diffuser.process (l, r);
    switch (reverbType)
    {
        case 0: reverbAPL.process (l, r); break;
        case 1: reverbFDN8.process (l, r); break;
        case 2: reverbSpring.process (l, r); break;
        default: break; // no algorithm: the diffuser's output stands
    }
    return Simd::pair (l, r);
}

KalvoEffect::Frame KalvoEffect::delays (Frame x) noexcept
{
    Frame d1 = Simd::both (0.0), d2 = Simd::both (0.0);
    if (delayOneActive)
        d1 = delayOne.processPair (x);
    if (delayTwoActive)
        d2 = delayTwo.processPair (x);
    return d1 + d2;
}

void KalvoEffect::meterInput (double dryL, double dryR) noexcept
{
    Kalvo::Metering::SharedDb dbL (std::abs (dryL)), dbR (std::abs (dryR));
    levelMeter[0][0].process (dbL);
    levelMeter[1][0].process (dbR);
    clipDetector[0][0].process (dbL.magnitude);
    clipDetector[1][0].process (dbR.magnitude);
    maxDetector[0][0].process (dbL);
    maxDetector[1][0].process (dbR);
}

void KalvoEffect::meterOutput (double left, double right) noexcept
{
    Kalvo::Metering::SharedDb dbL (std::abs (left)), dbR (std::abs (right));
    levelMeter[0][1].process (dbL);
    levelMeter[1][1].process (dbR);

    double clipL = dbL.magnitude, clipR = dbR.magnitude;
    if (masterLimiterActive)
    {
        clipL = std::min (clipL, 1.0);
        clipR = std::min (clipR, 1.0);
    }
    clipDetector[0][1].process (clipL);
    clipDetector[1][1].process (clipR);

    maxDetector[0][1].process (dbL);
    maxDetector[1][1].process (dbR);
}

void KalvoEffect::process (double& left, double& right, int /*channelCount*/)
{
    using Simd::both;

    // 1-3: phases, bar phase queue, beat envelopes and pulse
    const double beat = beatPhase.phaseAt (sampleIndexInBlock);
    const double bar = barPhase.phaseAt (sampleIndexInBlock);

    barPhaseFifo.push (bar);

    const BeatShape shape = beatShape (beat * msPerBeat, msPerBeat);
    const double delayEnvelope = delayReset ? shape.fade : 1.0;
    const double reverbEnvelope = reverbReset ? shape.fade : 1.0;

    // 4
    if (! enabled)
    {
        duckerGainFifo.push (0.0f);
        dryLevelFifo.push (0.0f);
        wetLevelFifo.push (0.0f);
    }

    // 5-6: input gain and meters
    const double gIn = inputGainSmoother.step (masterInputGain);
    const Frame dry = Simd::pair (left, right) * both (gIn);
    const double dryL = Simd::left (dry), dryR = Simd::right (dry);

    meterInput (dryL, dryR);

    // The ducker's gain (step 14) depends only on the dry input or the pulse, and its key filter,
    // detector and smoothers belong to no other stage, so it is worked out here: its logarithm and
    // power then overlap the delays, the reverb and the filters instead of waiting for them.
    const double monoDry = (dryL + dryR) * 0.5;
    const double keyFiltered = duckerFilter.processFlushBelowNormal (monoDry);
    const double key = duckerInput ? shape.pulse() : keyFiltered;
    ducker.detect (key);
    const double gainDb = ducker.gainDb;
    // The ducker's mix (step 15) is a smoother of its own as well.
    const double mD = duckerMixSmoother.step (duckerActive ? duckerMix : 0.0);
    // Mixed out (mD exactly +0) the ducked pair is weighted by a zero of its own sign, so a finite
    // y passes unchanged for any gain in 0..1 (gainDb 0 or below) and the power is not needed.
    const bool duckerMixedOut = isPositiveZero (mD) && gainDb <= 0.0;
    const double g = duckerMixedOut ? 1.0 : ducker.gain();

    // 7
    Frame x = dry;
    if (distortionRouting == 0)
        x = distortionStage (x);

    // 8
    const double dA = delayActiveSmoother.step (delayActive ? 1.0 : 0.0);
    const double rA = reverbActiveSmoother.step (reverbActive ? 1.0 : 0.0);

    // 9: delays and reverb
    Frame y;
    if (parallelActive)
    {
        const Frame D = delays (x);
        const double dG = delayGainSmoother.step (delayGain);
        const Frame r = reverb (x);
        const double rG = reverbGainSmoother.step (reverbGain);

        y = (both (1.0 - rA) * x + both (rA * reverbEnvelope * rG) * r) + (both (1.0 - dA) * x + both (dA * delayEnvelope * dG) * D);

        // Two dry paths would otherwise sum to twice the input.
        if (! delayActive && ! reverbActive)
            y = both (0.5) * y;
    }
    else
    {
        const Frame D = delays (x);
        const double dG = delayGainSmoother.step (delayGain);

        Frame s = x;
        if (delayOneActive || delayTwoActive)
            s = x + both (dA * delayEnvelope * dG) * D;

        const Frame r = reverb (s);
        const double rG = reverbGainSmoother.step (reverbGain);

        y = both (1.0 - rA) * s + both (rA * reverbEnvelope * rG) * r;
    }

    // 10: beat reset, one sample after the jump was seen (so it also empties that sample's writes)
    if (resetPending)
    {
        resetPending = false;
        if (delayReset)
        {
            delayOne.clearLines();
            delayTwo.clearLines();
        }
        if (reverbReset)
        {
            diffuser.clear();
            reverbAPL.clear();
            reverbFDN8.clear();
            reverbSpring.clear();
        }
    }
    if (std::abs (beat - lastBeatPhase) > 0.1)
        resetPending = true;
    lastBeatPhase = beat;

    // 11
    if (distortionRouting == 1)
        y = distortionStage (y);

    // 12: filters (both always run)
    const double fA = filterActiveSmoother.step (filterActive ? 1.0 : 0.0);
    {
        const Frame f = filterLPF.process (filterHPF.process (y));
        y = both (1.0 - fA) * y + both (fA) * f;
    }

    // 13
    if (distortionRouting == 2)
        y = distortionStage (y);

    // 14: ducker (its gain was worked out above), run every sample whatever duckerActive says
    double duckedL = Simd::left (y), duckedR = Simd::right (y);
    ducker.applyLookahead (duckedL, duckedR);

    // 15: ducker blend
    if (enabled)
        duckerGainFifo.push ((float) (duckerActive ? gainDb * mD : 0.0));
    Frame z = y;
    if (! (duckerMixedOut && isFinite (Simd::left (y)) && isFinite (Simd::right (y))))
    {
        const Frame ducked = both (duckerMixedOut ? ducker.gain() : g) * Simd::pair (duckedL, duckedR);
        z = both (1.0 - mD) * y + both (mD) * ducked;
    }

    // 16: master stage
    const double w = masterWidthSmoother.step (masterWidth);
    const double mix = masterMixSmoother.step (masterMix);

    const double mid = w * (Simd::left (z) + Simd::right (z)) * 0.5;
    z = both (1.0 - w) * z + both (mid);

    double dryGain = dryGainSmoother.step (masterWetSolo ? 0.0 : 1.0);
    if (! masterDryLock)
        dryGain = dryGain * (1.0 - mix);

    const Frame wet = both (mix) * z;
    const Frame dryOut = both (dryGain) * dry;

    if (enabled)
    {
        dryLevelFifo.push ((float) ((Simd::left (dryOut) + Simd::right (dryOut)) * 0.5));
        wetLevelFifo.push ((float) ((Simd::left (wet) + Simd::right (wet)) * 0.5));
    }

    // 17
    const double gOut = outputGainSmoother.step (masterOutputGain);
    Frame o = (wet + dryOut) * both (gOut);

    // 18: limiter; the envelope runs also while the limiter is faded out
    {
        const double oL = Simd::left (o), oR = Simd::right (o);
        const double peak = std::max (std::abs (oL), std::abs (oR));
        // A peak up to 1 has a level of 0 dB or below (the floor included), so max(level, 0) is
        // 0 and the logarithm is not needed. A NaN peak takes the literal path.
        double over = 0.0;
        if (! (peak <= 1.0))
        {
            const double level = peak < limiter.threshold ? limiter.floorDb : 20.0 * std::log10 (peak);
            over = std::max (level, 0.0);
        }

        if (over > limiter.envelope)
            limiter.envelope += (over - limiter.envelope) * limiter.attackCoef;
        else if (over < limiter.envelope)
            limiter.envelope += (over - limiter.envelope) * limiter.releaseCoef;

        const double lA = limiterActiveSmoother.step (limiter.active ? 1.0 : 0.0);

        // Faded out (lA exactly +0) the limiter leaves a finite frame as it is: with an envelope of
        // 0 or more the gain lies in 0..1, so lA x gL x o is a zero of o's sign and o plus it is o.
        const bool untouched = isPositiveZero (lA) && limiter.envelope >= 0.0 && isFinite (oL) && isFinite (oR);
        if (! untouched)
        {
            // The power is computed again only for a new envelope; it rests at 0 without peaks.
            if (! sameBits (limiter.envelope, limiterGainEnvelope))
            {
                limiterGainEnvelope = limiter.envelope;
                limiterGain = std::pow (10.0, limiter.envelope / -20.0);
            }
            o = both (1.0 - lA) * o + both (lA * limiterGain) * o;
        }
    }

    // 19: power crossfade; the chain keeps running behind it
    const double e = enabledSmoother.step (enabled ? 1.0 : 0.0);
    const Frame out = both (1.0 - e) * dry + both (e) * o;
    left = Simd::left (out);
    right = Simd::right (out);

    // 20
    meterOutput (left, right);
}

//==============================================================================
float KalvoEffect::getNormalizedMeterValue (int meter, int channel)
{
    if (channel < 0 || channel > 1 || meter < 0 || meter > 1)
        return 0.0f;
    const auto& m = levelMeter[channel][meter];
    return (float) (1.0 - std::min (m.level, 0.0) / m.floorDb);
}

bool KalvoEffect::getChannelIsClipped (int meter, int channel)
{
    if (channel < 0 || channel > 1 || meter < 0 || meter > 1)
        return false;
    return clipDetector[channel][meter].clipped;
}

float KalvoEffect::getMaxValue (int meter, int channel)
{
    if (channel < 0 || channel > 1 || meter < 0 || meter > 1)
        return 0.0f;
    return (float) maxDetector[channel][meter].maxDb;
}
