#pragma once

// Free-running modulated lines without feedback: ModulatedLine, read at a delay that a sine swings
// between 0 and depthMs (the modulation inside AllPassDampDetuned and the spring reverb's output
// modulation), and Detune, whose swing comes from a cheap single-precision parabolic sine (the
// plate's sixteen detuners). Both are 100 ms lines with their own oscillator, or as long as
// reachMs asks where the owner says so.
// Thread: audio thread (per-sample steps, setRate from parameter callbacks, clear); init from
// prepare, never concurrently. Only init allocates; nothing locks.

#include "DelayLine.h"
#include "Lfo.h"
#include "ReverbLines.h"
#include "StereoPair.h"

#include <cmath>
#include <cstddef>

namespace Kalvo::ReverbAlgo
{

// A 100 ms line read at a delay that a sine oscillator swings between 0 and depthMs; no feedback.
// It is the modulation inside AllPassDampDetuned and, on its own, the spring reverb's output
// modulation.
class ModulatedLine : public Lfo
{
public:
    static constexpr double lengthSeconds = 0.1;

    void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthToReach (sampleRate, reachMs, lengthSeconds));
        line.setDelayMs (currentDelayMs, sampleRate);
        position.forget();
        initLfo (newSampleRate);
    }

    double process (double x) noexcept { return processWithDepth (x, depthMs); }

    double processWithDepth (double x, double depth) noexcept
    {
        const double angle = stepWrapped();

        // With no depth the swing is (sin + 1) * 0.5 * 0: a zero of the depth's own sign whenever
        // the sine is finite, so the sine need not be evaluated.
        if (depth == 0.0 && angle - angle == 0.0)
            currentDelayMs = depth;
        else
            currentDelayMs = (std::sin (angle) + 1.0) * 0.5 * depth;

        position.set (line, currentDelayMs, sampleRate);
        const double m = line.read (x);
        line.write (x);
        return m;
    }

    void clear() noexcept { line.clear(); }

    // The angles of the next n samples (the phase before each step), the phase moved on.
    KALVO_INLINE void nextAngles (double* angles, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            angles[i] = stepWrapped();
    }

    // One sample of a block whose angle (and its sine) the block worked out ahead.
    template <class Lines>
    KALVO_INLINE double processAt (double x, double depth, double angle, double sine, Lines& lines) noexcept
    {
        currentDelayMs = (depth == 0.0 && angle - angle == 0.0) ? depth : (sine + 1.0) * 0.5 * depth;
        position.set (line, currentDelayMs, sampleRate);
        const double m = lines.readInside (line, x);
        lines.write (line, x);
        return m;
    }

    // One sample of a block that worked its delay out ahead: d whole samples, f the fraction,
    // nw = 1 - f (as setDelayMs would), and after the block the delay of its last sample, ms.
    template <class Lines>
    KALVO_INLINE double processAtDelay (double x, int d, double f, double nw, Lines& lines) noexcept
    {
        const double m = lines.readInside (line, d, f, nw, x);
        lines.write (line, x);
        return m;
    }

    KALVO_INLINE void endAtDelay (double ms, int d, double f, double nw) noexcept
    {
        currentDelayMs = ms;
        line.setPosition (d, f, nw);
        position.assume (ms);
    }

    // Without depth the line delays by 0 samples: a block of it only writes its input and moves
    // its oscillator (whose phase is finite).
    bool rests() const noexcept { return depthMs == 0.0 && phase - phase == 0.0; }

    KALVO_INLINE void restingPosition() noexcept
    {
        currentDelayMs = depthMs;
        position.set (line, currentDelayMs, sampleRate);
    }

    double depthMs = 0.0;
    Delay::Line line;
    double sampleRate = 44100.0;
    double currentDelayMs = 0.0;
    double reachMs = Delay::anyDelay; // the longest delay the owner will ask of the line

private:
    PerSamplePosition position;
};

} // namespace Kalvo::ReverbAlgo

namespace Kalvo::ReverbAlgo2
{

// A 100 ms line read at a delay that a cheap single-precision parabolic sine swings between about
// 0.26 % and 99.74 % of depthMs; no feedback. Its owner runs its init.
class Detune : public ReverbAlgo::Lfo
{
public:
    static constexpr double lengthSeconds = 0.1;

    void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthToReach (sampleRate, reachMs, lengthSeconds));
        line.setDelayMs (currentDelayMs, sampleRate);
        position.forget();
        initLfo (newSampleRate);
    }

    void process (double& x) noexcept
    {
        Delay::OwnPositions<Simd::Baseline> own;
        x = processAt (x, own);
    }

    // process() with the line reached through a block's position policy.
    template <class Lines>
    KALVO_INLINE double processAt (double x, Lines& lines) noexcept
    {
        double c = phaseOffset + phase;
        while (c > 0.5 * period)
            c -= period;
        stepCentred();

        // With no depth the delay (s + 1) x 0.5 x depth is a zero of the depth's sign, the depth
        // itself, for every angle above -pi (there |s| < 1), so the sine is not needed.
        if (depthMs == 0.0 && c > -0.5 * period)
            currentDelayMs = depthMs;
        else
        {
            const float a = (float) std::abs (c);
            float s = (a * 1.312236f + a * a * (-0.417698f)) * 0.96525097f;
            if (c < 0.0)
                s = -s;
            currentDelayMs = ((double) s + 1.0) * 0.5 * depthMs;
        }
        position.set (line, currentDelayMs, sampleRate);
        const double out = lines.readInside (line, x);
        lines.write (line, x);
        return out;
    }

    // Without depth (and with finite phases) the delay is 0 samples whatever the angle: a block
    // of it passes its input, writes it into the line and moves the oscillator.
    bool rests() const noexcept { return depthMs == 0.0 && (phaseOffset + phase) - (phaseOffset + phase) == 0.0; }

    KALVO_INLINE void restingPosition() noexcept
    {
        currentDelayMs = depthMs;
        position.set (line, currentDelayMs, sampleRate);
    }

    size_t bytesAllocated() const noexcept { return line.bytesAllocated(); }

    double depthMs = 0.0;
    Delay::Line line;
    double sampleRate = 44100.0;
    double currentDelayMs = 0.0;
    double phaseOffset = 0.0;
    double reachMs = Delay::anyDelay; // the longest delay the owner will ask of the line

private:
    ReverbAlgo::PerSamplePosition position;
};

} // namespace Kalvo::ReverbAlgo2
