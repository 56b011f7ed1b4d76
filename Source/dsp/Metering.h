#pragma once

// Level meter, clip indicator and peak hold of the chain's input and output.
//
// Computes, per sample: a ballistic dB level (instant attack, slow release), a clip flag that
// holds for a loop of LoopSeconds after the last sample above 1.0, and the highest dB value seen
// within such a loop. Levels below the floor read as the floor.
// The peak hold decides on magnitudes: a magnitude no larger than the one that gave the held
// value cannot give a larger logarithm, so the logarithm is taken only for a larger one, and the
// decision and the held value are those of the dB comparison. The level meter can take its dB
// value from the caller (processDb), who may work it out for several meters at once. The
// detectors' processBlock runs a block of magnitudes; a block without a clip, without a new
// peak and without the loop's end only counts.
// Thread: the audio thread writes; the editor reads `level`, `clipped` and `maxDb` without locking.
// Those three are relaxed atomics: a value a sample old only changes one drawn frame, and the
// audio side pays nothing for them. Never allocates.

#include "Quad.h"
#include "RelaxedAtomic.h"
#include "Smoothing.h"

#include <cmath>

namespace Kalvo::Metering
{

// 10^(dB / 20) of a floor, computed the way the floors are stored.
inline double floorMagnitude (double floorDb) { return std::pow (10.0, floorDb / 20.0); }

// Whether any of v[0..n) lies above `above` and at or above `atLeast` (NaN never does), a quad
// at a time in the build of the given instruction-set path.
template <class Path>
KALVO_INLINE bool anyAboveBoth (const double* v, int n, double above, double atLeast) noexcept
{
    using Quad = typename Path::Quad;
    const Quad a = Quad::splat (above), b = Quad::splat (atLeast), zero = Quad::splat (0.0);
    Quad hits = zero;
    int i = 0;
    for (; i + Quad::lanes <= n; i += Quad::lanes)
    {
        const Quad x = Quad::loadu (v + i);
        hits = Simd::bitOr (hits, Simd::bitAnd (Simd::greaterThan (x, a), Simd::lessEqual (b, x)));
    }
    // Every lane holds all ones (a hit) or zero.
    bool any = Simd::anyLane (hits);
    for (; i < n; ++i)
        any = any || (v[i] > above && v[i] >= atLeast);
    return any;
}

template <int LoopSeconds>
class Counter
{
public:
    virtual void init (double newSampleRate) { sampleRate = newSampleRate; }
    virtual void newLoopStarted() = 0;

    double sampleRate = 44100.0;
    int counter = 0;

protected:
    // The owners run this once per sample; a restarting sample begins a new loop count.
    KALVO_INLINE void countStep (bool restartsLoop)
    {
        counter = restartsLoop ? 1 : counter + 1;

        if (counter >= LoopSeconds * (int) sampleRate)
        {
            counter = 0;
            newLoopStarted();
        }
    }
};

template <int LoopSeconds>
class ClipDetector : public Counter<LoopSeconds>
{
public:
    void newLoopStarted() override { clipped = false; }

    KALVO_INLINE void process (double magnitude)
    {
        const bool over = magnitude > 1.0;
        if (over)
            clipped = true;
        this->countStep (over);
    }

    // process for n magnitudes, the count kept in a register. Without a magnitude above 1 and
    // without the loop's end the block only counts.
    template <class Path = Simd::Baseline>
    KALVO_INLINE void processBlock (const double* magnitudes, int n)
    {
        const int loop = LoopSeconds * (int) this->sampleRate;
        int count = this->counter;
        const bool anyOver = anyAboveBoth<Path> (magnitudes, n, 1.0, 1.0);
        if (! anyOver && count + n < loop)
        {
            this->counter = count + n;
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            const bool over = magnitudes[i] > 1.0;
            if (over)
                clipped = true;
            count = over ? 1 : count + 1;
            if (count >= loop)
            {
                count = 0;
                this->counter = 0;
                this->newLoopStarted();
            }
        }
        this->counter = count;
    }

    RelaxedAtomic<bool> clipped = false;
};

template <int LoopSeconds, int FloorDb>
class MaxValueDetector : public Counter<LoopSeconds>
{
public:
    void newLoopStarted() override
    {
        maxDb = (double) FloorDb;
        heldMagnitude = 0.0;
    }

    KALVO_INLINE void process (double magnitude) { this->countStep (raise (magnitude)); }

    // process for n magnitudes, the count kept in a register. Without a magnitude that could
    // raise the held value (one above it, at or above the threshold) and without the loop's end
    // the block only counts.
    template <class Path = Simd::Baseline>
    KALVO_INLINE void processBlock (const double* magnitudes, int n)
    {
        const int loop = LoopSeconds * (int) this->sampleRate;
        int count = this->counter;
        const bool anyCandidate = floorDb > maxDb || anyAboveBoth<Path> (magnitudes, n, heldMagnitude, threshold);
        if (! anyCandidate && count + n < loop)
        {
            this->counter = count + n;
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            const bool newMax = raise (magnitudes[i]);
            count = newMax ? 1 : count + 1;
            if (count >= loop)
            {
                count = 0;
                this->counter = 0;
                this->newLoopStarted();
            }
        }
        this->counter = count;
    }

    RelaxedAtomic<double> maxDb = (double) FloorDb;
    double floorDb = (double) FloorDb;
    double threshold = floorMagnitude ((double) FloorDb);
    double heldMagnitude = 0.0; // the magnitude maxDb was taken from; 0 while it is the floor

private:
    // The held value raised to the magnitude's level where that is higher; true when it was.
    KALVO_INLINE bool raise (double magnitude)
    {
        if (magnitude < threshold)
        {
            if (! (floorDb > maxDb))
                return false;
            maxDb = floorDb;
            heldMagnitude = 0.0;
            return true;
        }
        if (! (magnitude > heldMagnitude)) // also a NaN, whose level is never a new maximum
            return false;
        const double v = 20.0 * std::log10 (magnitude);
        if (! (v > maxDb))
            return false;
        maxDb = v;
        heldMagnitude = magnitude;
        return true;
    }
};

class LevelMeter
{
public:
    void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        attackCoef = Smoothing::timeCoefficient (attackMs, sampleRate, timeConstant);
        releaseCoef = Smoothing::timeCoefficient (releaseMs, sampleRate, timeConstant);
    }

    void process (double sample)
    {
        const double magnitude = std::abs (sample);
        processDb (magnitude < threshold ? floorDb : 20.0 * std::log10 (magnitude));
    }

    // v: the sample's level in dB, the floor below the threshold.
    KALVO_INLINE void processDb (double v)
    {
        if (v > state)
            state += (v - state) * attackCoef;
        else if (v < state)
            state += (v - state) * releaseCoef;

        level = state;
    }

    RelaxedAtomic<double> level = -48.0;
    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs = 2500.0;
    double attackCoef = 1.0;
    double releaseCoef = Smoothing::timeCoefficient (2500.0, 44100.0);
    double state = -48.0;
    double timeConstant = Smoothing::kTimeConstant;
    double floorDb = -48.0;
    double threshold = floorMagnitude (-48.0);
};

} // namespace Kalvo::Metering
