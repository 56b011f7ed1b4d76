#pragma once

// Ducker (downward gain computer keyed by a side signal) and the output peak limiter record.
// Thread: audio thread; init from prepare. Never allocates.

#include "Smoothing.h"

#include <cmath>

namespace Kalvo::Compression
{

// Placeholder ducker: no gain change yet; keeps the settings the parameter callbacks write.
class DuckerStereo
{
public:
    void init (double newSampleRate) { sampleRate = newSampleRate; }

    // Turns one key sample into gainDb (0 or negative) and returns the linear gain.
    double process (double) noexcept
    {
        gainDb = 0.0;
        return 1.0;
    }

    void applyLookahead (double&, double&) noexcept {}

    void setRelease (double ms) noexcept
    {
        releaseMs = ms;
        releaseCoef = Smoothing::timeCoefficient (releaseMs, sampleRate);
    }

    double ratio = 1.0;
    double threshold = 0.0;
    double gainDb = 0.0;
    double sampleRate = 44100.0;
    double releaseMs = 0.0;
    double releaseCoef = 1.0;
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
