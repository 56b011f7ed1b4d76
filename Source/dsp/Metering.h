#pragma once

// Level meter, clip indicator and peak hold of the chain's input and output.
//
// Computes, per sample: a ballistic dB level (instant attack, slow release), a clip flag that
// holds for a loop of LoopSeconds after the last sample above 1.0, and the highest dB value seen
// within such a loop. Levels below the floor read as the floor.
// Thread: the audio thread writes; the editor reads `level`, `clipped` and `maxDb` without locking.
// Those three are relaxed atomics: a value a sample old only changes one drawn frame, and the
// audio side pays nothing for them. Never allocates.

#include "RelaxedAtomic.h"
#include "Smoothing.h"

#include <cmath>

namespace Kalvo::Metering
{

// 10^(dB / 20) of a floor, computed the way the floors are stored.
inline double floorMagnitude (double floorDb) { return std::pow (10.0, floorDb / 20.0); }

// 20 log10 of one magnitude, worked out at most once for all the meters that see it (the level
// meter and the peak hold of a channel read the same magnitude).
class SharedDb
{
public:
    explicit SharedDb (double m) noexcept : magnitude (m) {}

    double get() noexcept
    {
        if (! known)
        {
            db = 20.0 * std::log10 (magnitude);
            known = true;
        }
        return db;
    }

    const double magnitude;

private:
    double db = 0.0;
    bool known = false;
};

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
    void countStep (bool restartsLoop)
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

    void process (double magnitude)
    {
        const bool over = magnitude > 1.0;
        if (over)
            clipped = true;
        this->countStep (over);
    }

    RelaxedAtomic<bool> clipped = false;
};

template <int LoopSeconds, int FloorDb>
class MaxValueDetector : public Counter<LoopSeconds>
{
public:
    void newLoopStarted() override { maxDb = (double) FloorDb; }

    void process (double magnitude)
    {
        SharedDb db (magnitude);
        process (db);
    }

    void process (SharedDb& db)
    {
        const double v = db.magnitude < threshold ? floorDb : db.get();
        const bool newMax = v > maxDb;
        if (newMax)
            maxDb = v;
        this->countStep (newMax);
    }

    RelaxedAtomic<double> maxDb = (double) FloorDb;
    double floorDb = (double) FloorDb;
    double threshold = floorMagnitude ((double) FloorDb);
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
        SharedDb db (std::abs (sample));
        process (db);
    }

    // db holds the magnitude of the sample: the sign does not matter to the meter.
    void process (SharedDb& db)
    {
        const double v = db.magnitude < threshold ? floorDb : db.get();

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
