#pragma once

// Ducker (downward gain computer keyed by a side signal) and the output peak limiter record.
// Thread: audio thread; init from prepare. Never allocates.

#include "FastMath.h"
#include "Numeric.h"
#include "Smoothing.h"

#include <cmath>

namespace Kalvo::Compression
{

// The ducker's envelopeState: what its last change was.
namespace EnvelopeState
{
inline constexpr int none = 0; // no change yet
inline constexpr int attack = 1;
inline constexpr int release = 2;
} // namespace EnvelopeState

// Downward gain computer keyed by one side signal: instant attack, a release, a hold stage, and
// 20 ms smoothers on threshold and ratio.
//
//   d = level of the key in dB (floorDb below floorMagnitude)
//   g = min((T - d) * (1 - 1/R), 0); the envelope follows -g; gainDb = -(envelope or held value)
//
// process(key) returns the linear gain 10^(gainDb / 20); the chain applies it to the wet pair
// after applyLookahead. The three hooks are empty here and exist for derived duckers.
// A NaN key satisfies neither envelope comparison, so the reduction holds its value while the key
// is NaN and goes on from there with the next number.
// detectBlock and gainsBlock run a block: the key levels' logarithms and the gains' powers are
// worked out for the whole block at once, in their fast forms (the envelope between them stays
// sample by sample); detect and gain are the per-sample forms with the library's functions.
class DuckerStereo
{
public:
    DuckerStereo()
    {
        ratioSmoother.timeMs = 20.0;
        ratioSmoother.current = 1.0;
        thresholdSmoother.timeMs = 20.0;
        thresholdSmoother.current = 0.0;
    }

    // May change the detector's input pair before its level is measured.
    virtual void processDetectionSignal (double&, double&) noexcept {}
    // May change the pair to be ducked before the gain is applied.
    virtual void applyLookahead (double&, double&) noexcept {}
    // May change the computed gain change before the envelope sees it.
    virtual void limitGainRange (double&) noexcept {}

    // Resets the hold stage only; the envelope and the smoothed settings carry on.
    virtual void init (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        attackCoef = Smoothing::timeCoefficient (attackMs, sampleRate, timeConstant);
        releaseCoef = Smoothing::timeCoefficient (releaseMs, sampleRate, timeConstant);
        holdSamples = (int) (holdMs * 0.001 * sampleRate);
        holdCounter = 0;
        holdValue = 0.0;
        envelopeState = EnvelopeState::none;
        holdActive = false;
        ratioSmoother.init (sampleRate);
        thresholdSmoother.init (sampleRate);
    }

    // Turns one key sample into gainDb (0 or negative) and returns the linear gain. The power is
    // computed again only when gainDb moved (it rests at 0 between duckings); bit-identical to
    // the power taken every sample.
    double process (double key) noexcept
    {
        detect (key);
        return gain();
    }

    // process() in two halves: the detection, gain computer, envelope and hold give gainDb; the
    // linear gain of that gainDb is a separate step, for a caller that may not need it.
    void detect (double key) noexcept
    {
        const double level = levelOf (key);
        gainDb = -reductionFor (level < floorMagnitude ? floorDb : 20.0 * std::log10 (level));
    }

    // detect for a block of keys; the gain changes in dB into gainsDb (gainDb ends as the last).
    // WithHooks false leaves out the two hooks of detection and gain, for a caller that holds a
    // DuckerStereo itself, whose hooks do nothing.
    template <class Path, bool WithHooks = true>
    void detectBlock (const double* keys, double* gainsDb, int n) noexcept
    {
        constexpr int maxBlock = 64;
        using Quad = typename Path::Quad;
        for (int i = 0; i < n; ++i)
            gainsDb[i] = WithHooks ? levelOf (keys[i]) : std::abs (keys[i]);
        int i = 0;
        for (; i + Quad::lanes <= n; i += Quad::lanes)
        {
            // A level below the floor is no logarithm's business: 1 stands in for it.
            const Quad level = Quad::loadu (gainsDb + i);
            const Quad below = Simd::lessThan (level, Quad::splat (floorMagnitude));
            const Quad db = FastMath::decibels (Simd::select (below, Quad::splat (1.0), level));
            Simd::select (below, Quad::splat (floorDb), db).storeu (gainsDb + i);
        }
        for (; i < n; ++i)
            gainsDb[i] = gainsDb[i] < floorMagnitude ? floorDb : FastMath::decibels (gainsDb[i]);
        // The threshold and the ratio as the smoothers give them, at rest (as they are 20 ms
        // after a change) one value for the block.
        double T[maxBlock], R[maxBlock];
        const bool steady = thresholdSmoother.stepInto (threshold, T, n) & ratioSmoother.stepInto (ratio, R, n);
        const double steadySlope = 1.0 - 1.0 / R[0];
        for (int k = 0; k < n; ++k)
            gainsDb[k] = gainDb = -reductionFor<WithHooks> (gainsDb[k], T[k], steady ? steadySlope : 1.0 - 1.0 / R[k]);
    }

    // 10^(gainDb / 20) for a block of gain changes.
    template <class Path>
    static void gainsBlock (const double* gainsDb, double* gains, int n) noexcept
    {
        using Quad = typename Path::Quad;
        int i = 0;
        for (; i + Quad::lanes <= n; i += Quad::lanes)
            FastMath::exp10 (Quad::loadu (gainsDb + i) / Quad::splat (20.0)).storeu (gains + i);
        for (; i < n; ++i)
            gains[i] = FastMath::exp10 (gainsDb[i] / 20.0);
    }

    double gain() noexcept
    {
        if (gainDb != cachedGainDb)
        {
            cachedGainDb = gainDb;
            cachedGain = std::pow (10.0, gainDb / 20.0);
        }
        return cachedGain;
    }

    void setRelease (double ms) noexcept
    {
        releaseMs = ms;
        releaseCoef = Smoothing::timeCoefficient (releaseMs, sampleRate, timeConstant);
    }

    double ratio = 1.0;
    double threshold = 0.0; // dB
    double gainDb = 0.0;    // of the current sample, 0 or negative
    double floorDb = -96.0;
    double floorMagnitude = 1.584893192461114e-05; // 10^(-96 / 20)
    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs = 0.0;
    double holdMs = 0.0;
    double attackCoef = 1.0;
    double releaseCoef = 1.0;
    int holdSamples = 0;
    double envelope = 0.0; // smoothed reduction in dB, 0 or positive
    double timeConstant = Smoothing::kTimeConstant;
    int holdCounter = 0;
    double holdValue = 0.0;
    int envelopeState = EnvelopeState::none;
    bool holdActive = false;
    Smoothing::SmootherGeneric<double> ratioSmoother;
    Smoothing::SmootherGeneric<double> thresholdSmoother;

private:
    // The detector's level of a key sample.
    KALVO_INLINE double levelOf (double key) noexcept
    {
        double left = key, right = key;
        processDetectionSignal (left, right);
        return (std::abs (left) + std::abs (right)) * 0.5;
    }

    // Gain computer, envelope and hold for a detector level of d dB: the reduction of this sample.
    template <bool WithHooks = true>
    KALVO_INLINE double reductionFor (double d) noexcept
    {
        const double T = thresholdSmoother.step (threshold);
        const double R = ratioSmoother.step (ratio);
        return reductionFor<WithHooks> (d, T, (1.0 - 1.0 / R));
    }

    // The same with this sample's smoothed threshold and 1 - 1/R given.
    template <bool WithHooks = true>
    KALVO_INLINE double reductionFor (double d, double T, double slope) noexcept
    {
        double g = (T - d) * slope;
        if (g > 0.0) // only ever reduces
            g = 0.0;
        if (WithHooks)
            limitGainRange (g);
        const double r = -g;

        const int s0 = envelopeState;
        const double e0 = envelope;
        if (r > e0)
        {
            envelopeState = EnvelopeState::attack;
            envelope = e0 + (r - e0) * attackCoef;
        }
        else if (r < e0)
        {
            envelopeState = EnvelopeState::release;
            envelope = e0 + (r - e0) * releaseCoef;
        }
        if (std::abs (envelope) < kSmallestNormal)
            envelope = 0.0;

        int count = 0;
        if (! holdActive && s0 == EnvelopeState::attack && envelopeState == EnvelopeState::release)
        {
            // The first release after an attack: hold what the attack reached.
            holdActive = true;
            holdValue = e0;
            count = 1;
        }
        else if (holdActive && s0 == EnvelopeState::release && envelopeState == EnvelopeState::attack)
        {
            holdCounter = 0;
            count = holdCounter + 1;
        }
        else if (holdActive)
        {
            count = holdCounter + 1;
        }

        if (! holdActive)
            return envelope;

        const double h = envelope > holdValue ? envelope : holdValue;
        holdValue = h;
        holdCounter = count;
        if (count >= holdSamples)
        {
            holdCounter = 0;
            envelope = h;
            holdValue = 0.0;
            holdActive = false;
        }
        return h;
    }

    double cachedGainDb = 0.0;
    double cachedGain = 1.0; // 10^(0 / 20)
};

// The output limiter's record; the chain runs its envelope (instant attack, 250 ms release).
struct PeakLimiter
{
    void updateCoefficients() noexcept
    {
        attackCoef = Smoothing::timeCoefficient (attackMs, sampleRate, timeConstant);
        releaseCoef = Smoothing::timeCoefficient (releaseMs, sampleRate, timeConstant);
    }

    bool active = true;
    double floorDb = -96.0;
    double threshold = 1.584893192461114e-05; // 10^(-96 / 20)
    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs = 250.0;
    double attackCoef = 1.0;
    double releaseCoef = Smoothing::timeCoefficient (250.0, 44100.0);
    double envelope = 0.0; // dB above 0 dBFS
    double timeConstant = Smoothing::kTimeConstant;
};

} // namespace Kalvo::Compression
