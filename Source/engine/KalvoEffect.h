#pragma once

// KalvoEffect: the whole per-sample stereo chain of the plug-in.
//
// Computes, per frame and in double precision, these steps in this order. The chunked chain
// (ChainKernel.h) and the literal chain of the tests label their code with these numbers.
// step(s, t) is one step of smoother s toward target t; a pair is processed per channel with the
// same scalar factors.
//  1. Phases: beat and bar, the phases of beatPhase and barPhase at the frame's index in the block.
//  2. Push bar into barPhaseFifo, every frame, whatever enabled is.
//  3. Beat shapes from t = beat x msPerBeat ms (beatShape): delayEnvelope, reverbEnvelope, pulse.
//  4. If not enabled: push 0 into duckerGainFifo, dryLevelFifo and wetLevelFifo, in that order
//     (when enabled, steps 15 and 16 push the real values: one value a frame in each queue).
//  5. Input gain: gIn = step(inputGainSmoother, masterInputGain); the pair times gIn is the dry
//     pair (dryL, dryR), kept for steps 12, 16 and 19.
//  6. Input meters: levelMeter[c][0] with dry, clipDetector[c][0] and maxDetector[c][0] with |dry|.
//  7. Clipper before the delays: x = distortionStage(dry) if distortionRouting is beforeDelays,
//     else x = dry.
//  8. Section switches: dA = step(delayActiveSmoother, delayActive), rA = step(reverbActiveSmoother,
//     reverbActive), each switch as 1 or 0.
//  9. Delays and reverb, by parallelActive (below): y.
// 10. Beat reset: if resetPending, clear it, then clear both delays' lines if delayReset and the
//     diffuser and all three reverbs if reverbReset; then set resetPending if
//     |beat - lastBeatPhase| > 0.1; then lastBeatPhase = beat.
// 11. Clipper before the filters: y = distortionStage(y) if distortionRouting is beforeFilters.
// 12. Filters: fA = step(filterActiveSmoother, filterActive); monoDry = (dryL + dryR) x 0.5;
//     f = filterLPF(filterHPF(y)); y = (1 - fA) x y + fA x f. Both filters always run.
// 13. Clipper after the filters: y = distortionStage(y) if distortionRouting is afterFilters.
// 14. Ducker: duckerFilter takes monoDry every frame; the key is the pulse if duckerInput, else
//     the filter's output; ducker turns it into gainDb (0 or below), g = 10^(gainDb / 20),
//     ducked = g x y. It runs every frame, whatever duckerActive says.
// 15. Ducker blend: mD = step(duckerMixSmoother, duckerActive ? duckerMix : 0); if enabled, push
//     (duckerActive ? gainDb x mD : 0) into duckerGainFifo; z = (1 - mD) x y + mD x ducked.
// 16. Master stage: w = step(masterWidthSmoother, masterWidth), mix = step(masterMixSmoother,
//     masterMix); mid = w x (zL + zR) x 0.5, z = (1 - w) x z + mid; dryGain =
//     step(dryGainSmoother, masterWetSolo ? 0 : 1), times (1 - mix) unless masterDryLock;
//     wet = mix x z, dryOut = dryGain x dry; if enabled, push the means of dryOut and of wet
//     into dryLevelFifo and wetLevelFifo.
// 17. Output gain: o = (wet + dryOut) x step(outputGainSmoother, masterOutputGain).
// 18. Limiter: its envelope follows the peak's level over 0 dB every frame, also while it is
//     off; o = (1 - lA) x o + lA x 10^(envelope / -20) x o, lA = step(limiterActiveSmoother,
//     the limiter's active).
// 19. Power crossfade: e = step(enabledSmoother, enabled); out = (1 - e) x dry + e x o. The chain
//     keeps running behind it (tails, meters, queues).
// 20. Output meters: levelMeter[c][1] with out, clipDetector[c][1] with |out| (capped at 1 when
//     masterLimiterActive), maxDetector[c][1] with |out| (never capped).
//
// distortionStage(s) (steps 7, 11, 13; one of them runs a frame, and only it steps the two
// smoothers; a routing outside the three runs none): c = softClipper(s) or hardClipper(s) by
// distortionType (any other type: c = s); gD = step(distortionGainSmoother, distortionGain),
// m = step(distortionMixSmoother, distortionActive ? distortionMix : 0); (1 - m) x s + m x gD x c.
//
// reverb(s): diffuser, then in place the algorithm reverbType chooses (hall reverbAPL, plate
// reverbFDN8, spring reverbSpring, none); the others keep their state until chosen or cleared.
// Step 9 with D = delayOne + delayTwo (each only if its switch is on), dG = step(delayGainSmoother,
// delayGain), rG = step(reverbGainSmoother, reverbGain):
//  parallel: y = [(1 - rA) x x + rA x reverbEnvelope x rG x reverb(x)]
//              + [(1 - dA) x x + dA x delayEnvelope x dG x D(x)], halved when delayActive and
//              reverbActive are both off, so that the two dry paths sum to x;
//  serial:   s = x + dA x delayEnvelope x dG x D(x) if either delay's switch is on, else s = x;
//            y = (1 - rA) x s + rA x reverbEnvelope x rG x reverb(s).
//
// Threads: process, the parameter callbacks' writes and the processor's position writes all run
// on the audio thread; prepare runs on the host's preparing thread, never during process. The
// editor reads the meter getters and sampleRate without locks (the values behind them are relaxed
// atomics) and drains the display queues as their only consumer; the bar phase's values are
// pushed before the three others', which the consumer relies on to keep the queues aligned.
// processBlock and process never allocate, lock or block; lines and queues are allocated in
// prepare or at construction. The chain runs in chunks of up to maxChunk frames, stage by stage
// (ChainKernel.h): the same per-frame chain, with both channels in the two lanes of a pair or
// four frames of one channel in the lanes of a quad, the transcendental functions of a stage
// worked out for the chunk at once in their fast forms (FastMath.h, a relative error near
// 1e-16), and work skipped where its result cannot change the output, the meters or the queues.
// The display queues receive a chunk's values in one write. Its output stays within 1e-7 of the
// literal chain's (the meters within 0.01 dB, the queues the same values in the same order), on
// the baseline build and on the AVX2/FMA build, which it takes where the processor has both
// (usePath).

#include "../dsp/Compression.h"
#include "../dsp/DelaySynced.h"
#include "../dsp/Diffuser.h"
#include "../dsp/Distortion.h"
#include "../dsp/FilterIIR.h"
#include "../dsp/Metering.h"
#include "../dsp/ReverbAPL.h"
#include "../dsp/ReverbFDN8.h"
#include "../dsp/ReverbSpring.h"
#include "../dsp/Smoothing.h"
#include "VendralPeakMeterDataSource.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

// The wider-vector build of the chain includes this header without the DSP module, whose SIMD
// types differ with the instruction set; it needs no more than the name ProcessSpec.
#if KALVO_CHAIN_KERNEL_ONLY
namespace juce::dsp
{
struct ProcessSpec;
}
#else
#include <juce_dsp/juce_dsp.h>
#endif

class KalvoEffect;

namespace Kalvo::Chain
{
template <class Path>
struct Kernel;
}

class Effect
{
public:
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void process (double& left, double& right, int channelCount) = 0;

    // Written by the processor before each process call.
    int sampleIndexInBlock = 0;

protected:
    ~Effect() = default;
};

class KalvoEffect final : public Effect, public VendralPeakMeterDataSource
{
public:
    // Per-sample phase of the host position, cycling once per note value (a quarter note for the
    // beat, a 4/4 bar for the bar). Re-synchronised to the host once per block.
    struct TempoPhase
    {
        void updateLength() noexcept;
        void updatePosition() noexcept;

        KALVO_INLINE double phaseAt (int sampleIndex) const noexcept { return phasesAt (Kalvo::Simd::Single { (double) sampleIndex }).v; }

        // The phases of the sample indices in the lanes of V (whole numbers), each as phaseAt.
        template <class V>
        KALVO_INLINE V phasesAt (V sampleIndex) const noexcept
        {
            using namespace Kalvo::Simd;
            V v = V::splat (phase) + (isPlaying ? sampleIndex : V::splat (0.0)) * V::splat (increment);

            // A sample that lies on a whole cycle up to rounding is taken as that cycle's start.
            // Whether the block-start phase and the steps from it round just below or just above
            // the wrap depends on where the host's block began, and the beat reset must not: a
            // thousandth of a sample's advance is far above any rounding and far below any real
            // distance from the wrap.
            const V next = floorOf (v) + V::splat (1.0);
            v = select (lessThan (next - v, V::splat (increment * 1.0e-3)), next, v);

            // Subtracting or adding 1 is exact here, so v - floor(v) is the value repeated steps
            // of 1 would reach, without a loop whose length depends on the tempo.
            const V outside = bitOr (lessEqual (V::splat (1.0), v), lessThan (v, V::splat (0.0)));
            if (anyLane (outside))
            {
                V folded = v - floorOf (v);
                // a tiny negative v rounds up to 1.0 when folded
                folded = select (bitAnd (lessEqual (V::splat (0.0), folded), lessThan (folded, V::splat (1.0))), folded, V::splat (0.0));
                v = select (outside, folded, v);
            }
            return v;
        }

        double sampleRate = 44100.0;
        double ppqPosition = 0.0;
        double numerator = 4.0;
        double denominator = 4.0;
        double bpm = 120.0;
        bool isPlaying = true;
        int lengthCode = 3;
        int feel = 0;
        double phase = 0.0;
        double increment = 0.0;
        double length = 0.25;
    };

    // Fade of the delay and reverb returns and level of the internal pulse, t ms after the last
    // quarter note. The returns fade out over the last 10 ms before a quarter note (silent for the
    // final one) and back in over the first 10 ms after it; the pulse rises from -100 dB to 0 dB
    // over the first 10 ms, holds until 15 ms and is gone at 25 ms.
    struct BeatShape
    {
        double fade;
        double pulseDb; // -100 .. 0

        // Only the ducker keyed by the pulse needs the power.
        double pulse() const noexcept { return pulseDb > -100.0 ? std::pow (10.0, pulseDb * 0.05) : 0.0; }
    };
    static KALVO_INLINE BeatShape beatShape (double t, double msPerBeat) noexcept
    {
        Kalvo::Simd::Single fade, pulseDb;
        beatShapes (Kalvo::Simd::Single { t }, msPerBeat, fade, pulseDb);
        return { fade.v, pulseDb.v };
    }

    // beatShape for the times in the lanes of V.
    template <class V>
    static KALVO_INLINE void beatShapes (V t, double msPerBeat, V& fade, V& pulseDb) noexcept
    {
        using namespace Kalvo::Simd;
        const V zero = V::splat (0.0), one = V::splat (1.0), L = V::splat (msPerBeat - 10.0);
        const V pastL = greaterThan (t, L), early = lessThan (t, V::splat (10.0));

        const V f = one - (t - L) / V::splat (9.0);
        const V ramp = t / V::splat (10.0);
        fade = select (pastL, select (lessThan (zero, f), f, zero), select (early, ramp, one)); // std::max (0.0, f)
        V m = select (pastL, one, select (early, ramp, one));

        // Past 25 ms 1 - (t - 15) / 10 is 0 or below (t - 15 is exact up to 30 ms, so the
        // quotient is at least 1), and the maximum with 0 is +0.
        const V g = one - (t - V::splat (15.0)) / V::splat (10.0);
        m = select (greaterThan (t, V::splat (25.0)), zero, select (greaterThan (t, V::splat (15.0)), select (lessThan (zero, g), g, zero), m));

        pulseDb = m * V::splat (100.0) - V::splat (100.0);
    }

    // Single-producer (audio thread), single-consumer (editor timer) ring of per-sample values.
    // A full queue drops the new value, so the audio thread never waits for the editor.
    template <typename T>
    class DisplayFifo
    {
    public:
        static constexpr int capacity = 16384;

        // The array's growth policy would reserve half as much again; the queue never grows.
        DisplayFifo() : fifo (capacity)
        {
            values.insertMultiple (0, T (0), capacity);
            values.minimiseStorageOverheads();
        }

        void push (T value) noexcept { push (&value, 1); }

        // n values in order; as many as fit, the newest dropped when the queue is full.
        void push (const T* source, int n) noexcept
        {
            const auto scope = fifo.write (n);
            for (int i = 0; i < scope.blockSize1; ++i)
                values.getReference (scope.startIndex1 + i) = source[i];
            for (int i = 0; i < scope.blockSize2; ++i)
                values.getReference (scope.startIndex2 + i) = source[scope.blockSize1 + i];
        }

        // Consumer side: moves up to maxCount queued values into dest and returns how many.
        int pop (T* dest, int maxCount) noexcept
        {
            const auto scope = fifo.read (juce::jmin (maxCount, fifo.getNumReady()));
            for (int i = 0; i < scope.blockSize1; ++i)
                dest[i] = values.getReference (scope.startIndex1 + i);
            for (int i = 0; i < scope.blockSize2; ++i)
                dest[scope.blockSize1 + i] = values.getReference (scope.startIndex2 + i);
            return scope.blockSize1 + scope.blockSize2;
        }

        int getNumReady() const noexcept { return fifo.getNumReady(); }

        juce::AbstractFifo fifo;
        juce::Array<T> values;
    };

    // What the choice parameters write into reverbType, distortionRouting and distortionType.
    // Any other value selects no algorithm, no clipper or no routing point: that stage does not
    // run.
    struct ReverbType
    {
        static constexpr int hall = 0;
        static constexpr int plate = 1;
        static constexpr int spring = 2;
    };
    struct DistortionRouting
    {
        static constexpr int beforeDelays = 0; // on the dry input, ahead of the delays and reverb
        static constexpr int beforeFilters = 1;
        static constexpr int afterFilters = 2;
    };
    struct DistortionType
    {
        static constexpr int soft = 0;
        static constexpr int hard = 1;
    };

    KalvoEffect();
    ~KalvoEffect() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    // One frame, at index sampleIndexInBlock of the host's block.
    void process (double& left, double& right, int channelCount) override;

    // Frames in place: frame i is sample firstIndex + i of the host's block (its beat and bar
    // phases are those of that index). Any length: it runs in chunks of maxChunk.
    void processBlock (double* left, double* right, int numSamples, int firstIndex = 0) noexcept;

    static constexpr int maxChunk = 64;

    // The instruction-set path: `widest` is the AVX2/FMA build of the chain where the processor
    // has both and the library holds it, the baseline otherwise; `baseline` forces the baseline.
    // Every new effect takes the widest.
    enum class Path
    {
        baseline,
        widest
    };
    void usePath (Path p) noexcept;
    bool runsWidePath() const noexcept;
    static bool widePathAvailable() noexcept;

    float getNormalizedMeterValue (int meter, int channel) override;
    bool getChannelIsClipped (int meter, int channel) override;
    float getMaxValue (int meter, int channel) override;

    void setDelayOneTime (int timeCode) noexcept { delayOne.setTimeCode (timeCode); }
    void setDelayOneFeel (int feel) noexcept { delayOne.setFeel (feel); }
    void setDelayTwoTime (int timeCode) noexcept { delayTwo.setTimeCode (timeCode); }
    void setDelayTwoFeel (int feel) noexcept { delayTwo.setFeel (feel); }

    // New key-filter frequency; recomputes its coefficients and keeps its state.
    void setDuckerFilterFrequency (double hz) noexcept;

    bool isPrepared() const noexcept { return prepared; }

    // Heap bytes held by the delay lines (the display queues excluded).
    size_t lineBytes() const noexcept;

    // The largest room size the size parameter's callback writes into the reverbs: its 100 %,
    // halved. With it, and with nothing else in the chain moving a reverb's delay after prepare
    // (no callback sets a modulation depth, the pre-delay or a fixed delay), prepare sizes every
    // reverb line for the longest delay it can then be asked for.
    static constexpr double largestRoomSize = 50.0;

    // When set before prepare, every line is given its block's full length instead (1000, 100 or
    // 10 ms): the output is the same, bit for bit. For the tests and the memory benchmark, which
    // compare the two.
    bool fullLengthLines = false;

    // Timing and position
    Kalvo::RelaxedAtomic<double> sampleRate = 44100.0;
    double msPerBeat = 0.0;
    TempoPhase beatPhase;
    TempoPhase barPhase;
    double lastBeatPhase = 0.0;
    bool resetPending = false;

    // Switches, choices and targets written by the parameter callbacks
    bool enabled = true;
    bool parallelActive = true;
    bool delayActive = true;
    bool delayOneActive = true;
    bool delayTwoActive = true;
    bool delayReset = false;
    double delayGain = 1.0;
    bool reverbActive = true;
    int reverbType = ReverbType::plate;
    bool reverbReset = false;
    double reverbGain = 1.0;
    bool distortionActive = true;
    double distortionMix = 1.0;
    int distortionRouting = DistortionRouting::beforeDelays;
    int distortionType = DistortionType::soft;
    double distortionGain = 1.0;
    bool filterActive = true;
    bool duckerActive = true;
    double duckerMix = 1.0;
    bool duckerInput = false;
    double masterMix = 1.0;
    bool masterDryLock = false;
    bool masterWetSolo = false;
    double masterWidth = 0.0;
    bool masterLimiterActive = false;
    double masterInputGain = 1.0;
    double masterOutputGain = 1.0;

    // Blocks
    Kalvo::Delay::DelaySyncedStereoDampened<5000> delayOne;
    Kalvo::Delay::DelaySyncedStereoDampened<5000> delayTwo;
    Kalvo::ReverbAlgo::DiffuserStereo diffuser;
    Kalvo::ReverbAlgo2::ReverbFDN8 reverbFDN8;
    Kalvo::ReverbAlgo2::ReverbAPL reverbAPL;
    Kalvo::ReverbAlgo2::ReverbSpring reverbSpring;
    Kalvo::Distortion::SoftClipping softClipper;
    Kalvo::Distortion::HardClipping hardClipper;
    Kalvo::FilterIIR::FilterCascadedRBJStereo filterHPF;
    Kalvo::FilterIIR::FilterCascadedRBJStereo filterLPF;
    Kalvo::Compression::DuckerStereo ducker;
    Kalvo::FilterIIR::BiquadRBJ duckerFilter;
    Kalvo::FilterIIR::BiquadRBJSettings duckerFilterSettings { 44100.0, 20.0, 0.5, 0.0, Kalvo::FilterIIR::FilterType::highPass };
    Kalvo::Compression::PeakLimiter limiter;

    // [channel][meter]: meter 0 the input after the input gain, 1 the output after the crossfade.
    Kalvo::Metering::LevelMeter levelMeter[2][2];
    Kalvo::Metering::ClipDetector<2> clipDetector[2][2];
    Kalvo::Metering::MaxValueDetector<2, -96> maxDetector[2][2];

    DisplayFifo<float> dryLevelFifo;
    DisplayFifo<float> wetLevelFifo;
    DisplayFifo<float> duckerGainFifo;
    DisplayFifo<double> barPhaseFifo;

    // Smoothers
    using Smoother = Kalvo::Smoothing::SmootherGeneric<double>;
    Smoother inputGainSmoother;
    Smoother distortionGainSmoother;
    Smoother distortionMixSmoother;
    Smoother delayActiveSmoother;
    Smoother reverbActiveSmoother;
    Smoother delayGainSmoother;
    Smoother reverbGainSmoother;
    Smoother filterActiveSmoother;
    Smoother duckerMixSmoother;
    Smoother masterWidthSmoother;
    Smoother masterMixSmoother;
    Smoother dryGainSmoother;
    Smoother outputGainSmoother;
    Smoother limiterActiveSmoother;
    Smoother enabledSmoother;

private:
    template <class Path>
    friend struct Kalvo::Chain::Kernel;

    void runChunk (double* left, double* right, int n, int firstIndex) noexcept;

    using ChunkKernel = void (*) (KalvoEffect&, double*, double*, int, int) noexcept;
    ChunkKernel kernel = nullptr;

    // The queue values of the chunk the kernel ran, pushed after it.
    struct ChunkQueues
    {
        double barPhase[maxChunk];
        float duckerGain[maxChunk];
        float dryLevel[maxChunk];
        float wetLevel[maxChunk];
    } chunkQueues;

    bool prepared = false;

    // The limiter's gain 10^(envelope / -20), kept for the envelope it was computed from (NaN: none).
    double limiterGainEnvelope = std::numeric_limits<double>::quiet_NaN();
    double limiterGain = 1.0;
};
