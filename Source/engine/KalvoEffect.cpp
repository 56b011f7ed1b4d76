/*
 * Sets up the stereo chain, derives its tempo phases and feeds it audio in chunks, while the
 * per-frame arithmetic runs in a kernel reached through a function pointer. The constructor gives
 * the smoothers their times and start values and selects the kernel; prepare then hands the sample
 * rate to the blocks and has to run before audio does. From there processBlock cuts the host's
 * block into chunks, and runChunk calls the kernel and forwards the values it left in chunkQueues
 * to the display queues. The meter getters only read detector state.
 */
#include "KalvoEffect.h"

#include "ChainKernel.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

#if defined(_MSC_VER) && ! defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace
{
// Writes the two fields and nothing else; prepare later calls init on every smoother set here.
void setTimeAndValue (Kalvo::Smoothing::SmootherGeneric<double>& s, double timeMs, double current)
{
    s.timeMs = timeMs;
    s.current = current;
}

// Sample rates outside what any host runs would size the lines to nothing or to gigabytes.
double usableSampleRate (double sr)
{
    // The negated comparison also catches NaN, which a plain sr <= 0.0 would let through.
    if (! (sr > 0.0) || ! std::isfinite (sr))
        return 44100.0;
    return std::clamp (sr, 8000.0, 768000.0);
}
} // namespace

//==============================================================================
void KalvoEffect::TempoPhase::updateLength() noexcept
{
    // Lengths are fractions of a whole note, so code 3 gives 0.25. Phase and increment are not
    // touched here: they follow a new length only at the next updatePosition.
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

    // Feel 1 is a triplet and 2 is dotted: a quarter becomes 1/6 or 0.375 of a whole note.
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

    // In 4/4, ppqPosition 6.5 gives p = 1.625; with length 0.25 the remainder is 0.125, hence
    // phase 0.5. fmod keeps the sign of p, so a position before zero gives a negative phase, which
    // phasesAt folds: -0.5 becomes 0.5.
    const double p = ppqPosition * (denominator / numerator) * 0.25;
    const double newPhase = std::fmod (p, length) / length;
    const double samplesPerQuarter = sampleRate * 60.0 / bpm;

    // Finite inputs can still overflow in p, and fmod of infinity is NaN.
    if (! std::isfinite (newPhase))
        return;

    phase = newPhase;
    if (samplesPerQuarter > 0.0)
    {
        // Cycles per sample: at 120 bpm and 48000 Hz a quarter lasts 24000 samples, so length 0.25
        // advances 1/24000 a sample and length 1 advances 1/96000.
        const double inc = (1.0 / samplesPerQuarter) * 0.25 / length;
        if (std::isfinite (inc))
            increment = inc;
    }
}

//==============================================================================
KalvoEffect::KalvoEffect()
{
    // The length is written by hand to match code 5, since updateLength is not called here;
    // beatPhase keeps its defaults, a quarter note.
    barPhase.lengthCode = 5;
    barPhase.length = 1.0;

    delayOne.dampingOn = true;
    delayTwo.dampingOn = true;

    filterHPF.setType (Kalvo::FilterIIR::FilterType::highPass);
    filterLPF.setType (Kalvo::FilterIIR::FilterType::lowPass);

    reverbFDN8.setDampLo (40.0);

    setTimeAndValue (inputGainSmoother, 20.0, 1.0);
    setTimeAndValue (distortionGainSmoother, 20.0, 1.0);
    setTimeAndValue (distortionMixSmoother, 500.0, 0.0);
    setTimeAndValue (delayActiveSmoother, 20.0, 0.0);
    setTimeAndValue (reverbActiveSmoother, 20.0, 0.0);
    setTimeAndValue (delayGainSmoother, 20.0, 1.0);
    setTimeAndValue (reverbGainSmoother, 20.0, 1.0);
    setTimeAndValue (filterActiveSmoother, 20.0, 0.0);
    setTimeAndValue (duckerMixSmoother, 500.0, 0.0);
    setTimeAndValue (masterWidthSmoother, 20.0, 0.0);
    setTimeAndValue (masterMixSmoother, 500.0, 0.0);
    setTimeAndValue (dryGainSmoother, 20.0, 0.0);
    setTimeAndValue (outputGainSmoother, 20.0, 1.0);
    setTimeAndValue (limiterActiveSmoother, 500.0, 0.0);
    setTimeAndValue (enabledSmoother, 20.0, 0.0);

    duckerFilter.coeffs = duckerFilterSettings.compute();

    // kernel is null until this call, and runChunk calls it unchecked.
    usePath (Path::widest);
}

void KalvoEffect::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sr = usableSampleRate (spec.sampleRate);

    sampleRate = sr;

    delayOne.init (sr);
    delayTwo.init (sr);
    delayGainSmoother.init (sr);
    delayActiveSmoother.init (sr);

    const Kalvo::ReverbAlgo::LineReach reach =
        fullLengthLines ? Kalvo::ReverbAlgo::LineReach {} : Kalvo::ReverbAlgo::LineReach { largestRoomSize, true };
    // The reach goes in ahead of the init calls, because prepare sizes the reverb lines by it.
    diffuser.reach = reach;
    reverbFDN8.reach = reach;
    reverbAPL.reach = reach;
    reverbSpring.reach = reach;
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
    // Unlike setDuckerFilterFrequency, prepare also drops the filter's state along with the old
    // rate's coefficients.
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

    // The increment depends on the sample rate, so both phases are worked out again from the last
    // known position and tempo.
    barPhase.sampleRate = sr;
    barPhase.updatePosition();
    beatPhase.sampleRate = sr;
    beatPhase.updatePosition();

    prepared = true;
}

size_t KalvoEffect::lineBytes() const noexcept
{
    return delayOne.bytesAllocated() + delayTwo.bytesAllocated() + diffuser.bytesAllocated() + reverbFDN8.bytesAllocated()
           + reverbAPL.bytesAllocated() + reverbSpring.bytesAllocated();
}

void KalvoEffect::setDuckerFilterFrequency (double hz) noexcept
{
    // Uses the sample rate last stored by prepare, or 44100 before the first one.
    duckerFilterSettings.frequency = hz;
    duckerFilter.coeffs = duckerFilterSettings.compute();
}

//==============================================================================
void KalvoEffect::process (double& left, double& right, int /*channelCount*/) { runChunk (&left, &right, 1, sampleIndexInBlock); }

void KalvoEffect::processBlock (double* left, double* right, int numSamples, int firstIndex) noexcept
{
    // 150 frames from index 0 run as 64, 64 and 22 frames with first indices 0, 64 and 128, so the
    // phases continue across chunks. A count of zero or less does nothing.
    for (int start = 0; start < numSamples; start += maxChunk)
        runChunk (left + start, right + start, std::min (maxChunk, numSamples - start), firstIndex + start);
}

void KalvoEffect::runChunk (double* left, double* right, int n, int firstIndex) noexcept
{
    // n must not exceed maxChunk, the size of the chunkQueues arrays. The kernel has to run first,
    // as it fills the values pushed below.
    kernel (*this, left, right, n, firstIndex);

    // 2, 4, 15, 16: each queue gets one value per frame, the bar phase whatever `enabled` is,
    // the others zeros while disabled.
    barPhaseFifo.push (chunkQueues.barPhase, n);
    duckerGainFifo.push (chunkQueues.duckerGain, n);
    dryLevelFifo.push (chunkQueues.dryLevel, n);
    wetLevelFifo.push (chunkQueues.wetLevel, n);
}

namespace
{
void runBaseline (KalvoEffect& e, double* left, double* right, int n, int first) noexcept
{
    Kalvo::Chain::Kernel<Kalvo::Simd::Baseline>::run (e, left, right, n, first);
}

bool processorHasAvx2AndFma() noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    // Needed before __builtin_cpu_supports when an effect is built during static initialisation;
    // repeating it does no harm.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#elif defined(_MSC_VER)
    int r[4];
    __cpuid (r, 0);
    // Leaf 0 reports the highest leaf available, and the AVX2 bit sits in leaf 7.
    if (r[0] < 7)
        return false;
    __cpuid (r, 1);
    const bool fma = (r[2] & (1 << 12)) != 0, osSavesState = (r[2] & (1 << 27)) != 0, avx = (r[2] & (1 << 28)) != 0;
    // _xgetbv may only execute once osSavesState is known to be true, which the short-circuit
    // ensures. Mask 6 requires the system to preserve both the XMM and YMM registers.
    if (! (fma && osSavesState && avx) || (_xgetbv (0) & 6) != 6)
        return false;
    __cpuidex (r, 7, 0);
    return (r[1] & (1 << 5)) != 0;
#else
    return false;
#endif
}
} // namespace

#if KALVO_WIDE_KERNEL
namespace Kalvo::Chain
{
// ChainKernelWide.cpp, built for AVX2 and FMA.
void runWide (KalvoEffect& e, double* left, double* right, int n, int first) noexcept;
} // namespace Kalvo::Chain
#endif

bool KalvoEffect::widePathAvailable() noexcept
{
#if KALVO_WIDE_KERNEL
    // Probed once, on the first call; later calls reuse the result.
    static const bool available = processorHasAvx2AndFma();
    return available;
#else
    return false;
#endif
}

void KalvoEffect::usePath (Path p) noexcept
{
#if KALVO_WIDE_KERNEL
    // Without the needed processor support, a request for widest falls through to the baseline.
    if (p == Path::widest && widePathAvailable())
    {
        kernel = Kalvo::Chain::runWide;
        return;
    }
#endif
    juce::ignoreUnused (p);
    kernel = runBaseline;
}

bool KalvoEffect::runsWidePath() const noexcept { return kernel != runBaseline; }

//==============================================================================
float KalvoEffect::getNormalizedMeterValue (int meter, int channel)
{
    if (channel < 0 || channel > 1 || meter < 0 || meter > 1)
        return 0.0f;
    const auto& m = levelMeter[channel][meter];
    // 0 dB and above read 1, and the floor reads 0. With a floor of -60 dB, for example, a level
    // of -15 gives 0.75.
    return (float) (1.0 - std::min (m.level.load(), 0.0) / m.floorDb);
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
    // The array is indexed channel first, the reverse of the argument order.
    return (float) maxDetector[channel][meter].maxDb;
}
