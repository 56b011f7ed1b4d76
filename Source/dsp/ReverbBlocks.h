#pragma once

// Reverb building blocks: first-order damping filters, the allpass family (Schroeder allpasses
// with a feedback hook, a damped and pitch-modulated one, a modulated lattice allpass), combs with
// a feedback hook and a damped comb, free-running modulated lines, the allpass-loop reverb's
// Stage and the stereo diffuser that runs ahead of every reverb algorithm.
//
// Every line is a Kalvo::Delay::Line: one read rule (delay n + fraction samples, linear
// interpolation, the current input standing in for the slot about to be written), every read kept
// inside its line, and an O(1) clear() that reads exactly like a zero-filled line. Template
// arguments are a line's length in milliseconds.
// The reverbs run whole blocks: their loops take the lines' positions as a policy (each line its
// own, or one write position for lines that advance in lockstep), keep filter states in registers
// (OnePolePair) and move oscillators whose output nothing reads (no modulation depth) once per
// block, step by step with the same arithmetic, instead of once per sample.
// Thread: audio thread (per-sample steps, setters from parameter callbacks, clear); init from
// prepare, never concurrently. Only init allocates; nothing locks.

#include "DelayLine.h"
#include "FastMath.h"
#include "StereoPair.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace Kalvo::ReverbAlgo
{

// Not the double nearest 2 pi: coefficients and oscillator periods are computed with this one.
inline constexpr double kTwoPi = 6.28318530718;

// Just below the smallest normal double; feedback values strictly inside (-limit, limit) become 0.
inline constexpr double kDenormalLimit = 2.22507e-308;

// Cached results are reused only for bit-identical inputs: +0 and -0 (or two NaNs) may give
// different results, so == is not enough.
KALVO_INLINE bool sameBits (double a, double b) noexcept
{
    std::uint64_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

// A frequency at or above half the sample rate would give b = cos w / (1 + sin w) a magnitude
// above 1 (a pole outside the unit circle, infinite at 3/4 of the rate) and the filter would run
// away for good. Such a frequency, and one within a millionth of it, is pulled just below Nyquist;
// every other frequency keeps its exact coefficients. The bound lies below pi, as the biquads'
// does: half of kTwoPi lies above it, and fs / 2 itself computes to a w between the two at 24,
// 48, 96 and 192 kHz.
inline constexpr double kMaxOnePoleOmega = 3.141592653589793 * (1.0 - 1.0e-6);

KALVO_INLINE double onePoleOmega (double frequency, double sampleRate) noexcept
{
    const double w = kTwoPi * frequency / sampleRate;
    return w < kMaxOnePoleOmega ? w : kTwoPi * 0.5 * 0.999; // also catches a NaN frequency
}

// The read position of a line whose delay is worked out every sample. Read and write positions
// advance together, so a delay bit-identical to the last one leaves the position the line
// already holds: only a changed delay is converted. forget() whenever the line is reallocated.
class PerSamplePosition
{
public:
    KALVO_INLINE void set (Delay::Line& line, double ms, double sampleRate) noexcept
    {
        if (known && sameBits (ms, lastMs))
            return;
        line.setDelayMs (ms, sampleRate);
        lastMs = ms;
        known = true;
    }

    void forget() noexcept { known = false; }

    // The line was given the position of ms by other means.
    KALVO_INLINE void assume (double ms) noexcept
    {
        lastMs = ms;
        known = true;
    }

private:
    double lastMs = 0.0;
    bool known = false;
};

using Delay::OwnPositions;
using Delay::SharedPosition;

// Oscillators whose phase nothing reads over a block (no modulation depth) still advance: these
// take n steps at once with the arithmetic of the per-sample step.
KALVO_INLINE void advanceWrapped (double& phase, double increment, double period, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        phase += increment;
        if (phase >= period)
            phase -= period;
    }
}

// The form that keeps the phase within (-period/2, period/2].
KALVO_INLINE void advanceCentred (double& phase, double increment, double period, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        phase += increment;
        while (phase > 0.5 * period)
            phase -= period;
    }
}

// True when every oscillator has the first one's phase, increment and period, bit for bit: they
// then stay in step, and one of them can be advanced for all.
template <class Osc, size_t N>
KALVO_INLINE bool inStep (Osc* const (&oscillators)[N]) noexcept
{
    for (auto* o : oscillators)
        if (! sameBits (o->phase, oscillators[0]->phase) || ! sameBits (o->phaseIncrement, oscillators[0]->phaseIncrement)
            || ! sameBits (o->period, oscillators[0]->period))
            return false;
    return true;
}

template <class Osc, size_t N>
KALVO_INLINE void advanceAllWrapped (Osc* const (&oscillators)[N], int n) noexcept
{
    if (inStep (oscillators))
    {
        double phase = oscillators[0]->phase;
        advanceWrapped (phase, oscillators[0]->phaseIncrement, oscillators[0]->period, n);
        for (auto* o : oscillators)
            o->phase = phase;
    }
    else
        for (auto* o : oscillators)
            advanceWrapped (o->phase, o->phaseIncrement, o->period, n);
}

template <class Osc, size_t N>
KALVO_INLINE void advanceAllCentred (Osc* const (&oscillators)[N], int n) noexcept
{
    if (inStep (oscillators))
    {
        double phase = oscillators[0]->phase;
        advanceCentred (phase, oscillators[0]->phaseIncrement, oscillators[0]->period, n);
        for (auto* o : oscillators)
            o->phase = phase;
    }
    else
        for (auto* o : oscillators)
            advanceCentred (o->phase, o->phaseIncrement, o->period, n);
}

// First-order sections from the bilinear transform, b = cos w / (1 + sin w). No denormal flush.
// The low-pass and the high-pass differ only in their numerator.
template <bool IsHighPass>
class OnePole
{
public:
    explicit OnePole (double hz = 1000.0) : frequency (hz) { computeCoefficients(); }

    // Owner's init: new rate, state zeroed, coefficients computed.
    void setUp (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        computeCoefficients();
    }

    // Keeps the state, so a damping change does not click.
    void setFrequency (double hz) noexcept
    {
        frequency = hz;
        computeCoefficients();
    }

    void computeCoefficients() noexcept
    {
        const double w = onePoleOmega (frequency, sampleRate);
        const double b = std::cos (w) / (1.0 + std::sin (w));
        if constexpr (IsHighPass)
        {
            b0 = (1.0 + b) * 0.5;
            b1 = -b0;
        }
        else
        {
            b0 = (1.0 - b) * 0.5;
            b1 = b0;
        }
        a1 = -b;
    }

    KALVO_INLINE double tick (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void reset() noexcept { x1 = y1 = 0.0; }

    double sampleRate = 44100.0;
    double frequency;
    double b0 = 0.0, b1 = 0.0, a1 = 0.0;
    double x1 = 0.0, y1 = 0.0;
};

using OnePoleLowPass = OnePole<false>;
using OnePoleHighPass = OnePole<true>;

// One tick of a left and a right one-pole section together, each with its own coefficients and
// state: the operations of tick() in its order, so the same bits.
template <class OnePole>
KALVO_INLINE Simd::Pair tickPair (OnePole& left, OnePole& right, Simd::Pair x) noexcept
{
    using Simd::load;
    const Simd::Pair y = load (&left.b0, &right.b0) * x + load (&left.b1, &right.b1) * load (&left.x1, &right.x1)
                         - load (&left.a1, &right.a1) * load (&left.y1, &right.y1);
    Simd::store (x, &left.x1, &right.x1);
    Simd::store (y, &left.y1, &right.y1);
    return y;
}

// A left and a right one-pole section held in registers over a block: b0 x + b1 x1 - a1 y1, with
// the sum fused where the build has FMA. store() hands the state back.
struct OnePolePair
{
    template <class OnePole>
    KALVO_INLINE OnePolePair (const OnePole& left, const OnePole& right) noexcept
        : b0 (Simd::load (&left.b0, &right.b0)), b1 (Simd::load (&left.b1, &right.b1)),
          minusA1 (Simd::load (&left.a1, &right.a1) * Simd::both (-1.0)), x1 (Simd::load (&left.x1, &right.x1)),
          y1 (Simd::load (&left.y1, &right.y1))
    {
    }

    KALVO_INLINE Simd::Pair tick (Simd::Pair x) noexcept
    {
        const Simd::Pair y = Simd::mulAdd (minusA1, y1, Simd::mulAdd (b0, x, b1 * x1));
        x1 = x;
        y1 = y;
        return y;
    }

    template <class OnePole>
    KALVO_INLINE void store (OnePole& left, OnePole& right) const noexcept
    {
        Simd::store (x1, &left.x1, &right.x1);
        Simd::store (y1, &left.y1, &right.y1);
    }

    Simd::Pair b0, b1, minusA1, x1, y1;
};

// A line with its own rate and delay in ms, read where its owner recomputes the position.
struct PlainLine
{
    void setUp (double newSampleRate, double lengthSeconds)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthFor (sampleRate, lengthSeconds));
        updateReadPosition();
    }

    KALVO_INLINE void updateReadPosition() noexcept { line.setDelayMs (delayMs, sampleRate); }

    Delay::Line line;
    double sampleRate = 44100.0;
    double delayMs = 0.0;
};

// A 100 ms line read at a delay that a sine oscillator swings between 0 and depthMs; no feedback.
// It is the modulation inside AllPassDampDetuned and, on its own, the spring reverb's output
// modulation.
class ModulatedLine
{
public:
    static constexpr double lengthSeconds = 0.1;

    void setUp (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthFor (sampleRate, lengthSeconds));
        line.setDelayMs (currentDelayMs, sampleRate);
        position.forget();
        lfoSampleRate = newSampleRate;
        phaseIncrement = rateHz / newSampleRate * period;
    }

    double process (double x) noexcept { return processWithDepth (x, depthMs); }

    double processWithDepth (double x, double depth) noexcept
    {
        const double angle = phase;
        phase += phaseIncrement;
        if (phase >= period)
            phase -= period;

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

    void setRate (double hz) noexcept
    {
        rateHz = hz;
        phaseIncrement = hz / lfoSampleRate * period;
    }

    void clear() noexcept { line.clear(); }

    // The angles of the next n samples (the phase before each step), the phase moved on.
    KALVO_INLINE void nextAngles (double* angles, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            angles[i] = phase;
            phase += phaseIncrement;
            if (phase >= period)
                phase -= period;
        }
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
    double lfoSampleRate = 44100.0;
    double rateHz = 1.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double period = kTwoPi;

private:
    PerSamplePosition position;
};

// Schroeder allpass: with d the line delayed by delayMs, y = d - g x is the output and
// g * hook(y) + x goes back into the line. The delay is set at init; the gain may change any time.
template <int MaxMs>
class AllPass
{
public:
    virtual void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthFor (sampleRate, MaxMs / 1000.0));
        line.setDelayMs (delayMs, sampleRate);
    }

    // Filters what goes back into the line; the plain allpass leaves it alone.
    virtual void processFeedback (double&) noexcept {}

    // The step every member of the family shares; the owner runs it once per sample.
    double step (double x) noexcept
    {
        const double d = line.read (x);
        const double y = d - gain * x;
        double v = y;
        processFeedback (v);
        line.write (gain * v + x);
        return y;
    }

    void clear() noexcept { line.clear(); }

    size_t bytesAllocated() const noexcept { return line.bytesAllocated(); }

    Delay::Line line;
    double gain = 0.0;
    double sampleRate = 44100.0;
    double delayMs = 0.0;
};

// An allpass whose feedback is low-passed and then passes a 0..depthMs modulated line, so the
// echoes smear and lose their highs.
template <int MaxMs>
class AllPassDampDetuned final : public AllPass<MaxMs>
{
public:
    void init (double newSampleRate) override
    {
        lowPass.setUp (newSampleRate);
        modulation.setUp (newSampleRate);
        AllPass<MaxMs>::init (newSampleRate);
    }

    void processFeedback (double& v) noexcept override
    {
        v = modulation.processWithDepth (lowPass.tick (v), depthMs);
    }

    using AllPass<MaxMs>::step;

    // The step within a block: the modulation's angle and sine worked out ahead, the allpass line
    // and the modulation line reached through their own position policies.
    template <class Lines, class ModLines>
    KALVO_INLINE double stepAt (double x, double angle, double sine, Lines& lines, ModLines& modLines) noexcept
    {
        const double d = lines.readInside (this->line, x);
        const double y = d - this->gain * x;
        const double v = modulation.processAt (lowPass.tick (y), depthMs, angle, sine, modLines);
        lines.write (this->line, this->gain * v + x);
        return y;
    }

    void clear() noexcept
    {
        AllPass<MaxMs>::clear();
        lowPass.reset();
        modulation.clear();
    }

    size_t bytesAllocated() const noexcept { return AllPass<MaxMs>::bytesAllocated() + modulation.line.bytesAllocated(); }

    OnePoleLowPass lowPass { 20000.0 };
    double depthMs = 0.0;
    ModulatedLine modulation;
};

// Lattice allpass whose delay swings +-depthMs/2 around baseDelayMs at rateHz, read position
// recomputed every sample.
template <int MaxMs>
class AllPass3Detuned final
{
public:
    virtual void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthFor (sampleRate, MaxMs / 1000.0));
        position.forget();
        lfoSampleRate = newSampleRate;
        phaseIncrement = rateHz / newSampleRate * period;
    }

    void process (double& x) noexcept
    {
        advance();
        const double d = line.read (x);
        const double v = x - gain * d;
        line.write (v);
        x = gain * v + d;
    }

    // A left and a right allpass together, their oscillators already moved: each reads its own
    // line, the lattice arithmetic of process() runs on both lanes at once (fused where the build
    // has FMA).
    template <class Lines>
    static KALVO_INLINE Simd::Pair processPair (AllPass3Detuned& left, AllPass3Detuned& right, Simd::Pair x, Lines& lines) noexcept
    {
        const Simd::Pair d = Simd::pair (lines.readInside (left.line, Simd::left (x)), lines.readInside (right.line, Simd::right (x)));
        const Simd::Pair g = Simd::pair (left.gain, right.gain);
        const Simd::Pair v = Simd::mulAdd (g * Simd::both (-1.0), d, x);
        lines.write (left.line, Simd::left (v));
        lines.write (right.line, Simd::right (v));
        return Simd::mulAdd (g, v, d);
    }

    // Without depth (and with a finite phase) the delay is the base delay whatever the angle, so a
    // block needs the oscillator only moved on and the position only when the base changes.
    bool still() const noexcept { return depthMs == 0.0 && (phaseOffset + phase) - (phaseOffset + phase) == 0.0; }

    KALVO_INLINE void stillPosition() noexcept { position.set (line, baseDelayMs, sampleRate); }

    // The line was given the position of the base delay by other means.
    KALVO_INLINE void assumeStillPosition() noexcept { position.assume (baseDelayMs); }

    void setRate (double hz) noexcept
    {
        rateHz = hz;
        phaseIncrement = hz / lfoSampleRate * period;
    }

    void clear() noexcept { line.clear(); }

    size_t bytesAllocated() const noexcept { return line.bytesAllocated(); }

    // The oscillator's step and the read position of this sample.
    KALVO_INLINE void advance() noexcept
    {
        double angle = phaseOffset + phase;
        if (angle >= period)
            angle -= period;
        phase += phaseIncrement;
        if (phase >= period)
            phase -= period;

        // With no depth and a finite sine the swing is a zero and the delay is the base delay
        // (a zero of either sign reads as 0 samples), so the sine need not be evaluated.
        const double ms = (depthMs == 0.0 && angle - angle == 0.0) ? baseDelayMs
                                                                   : depthMs * 0.5 * std::sin (angle) + baseDelayMs;
        position.set (line, ms, sampleRate);
    }

    Delay::Line line;
    double gain = 0.0;
    double sampleRate = 44100.0;
    double baseDelayMs = 0.0;
    double depthMs = 0.0;
    double lfoSampleRate = 44100.0;
    double rateHz = 1.0;
    double phaseOffset = 0.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double period = kTwoPi;

private:
    PerSamplePosition position;
};

// Feedback comb: outputs the undamped read d and writes hook(d) * gain + x. decayMs is the reverb
// time the owner derived gain from; the comb does not read it.
template <int MaxMs>
class Comb
{
public:
    virtual ~Comb() = default;

    // The positions restart with the new line: a write position kept from a longer line (a
    // higher sample rate) would lie outside the new one.
    virtual void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthFor (sampleRate, MaxMs / 1000.0));
        updateReadPosition();
    }

    virtual void process (double& x) noexcept
    {
        const double d = line.read (x);
        double v = d;
        processFeedback (v);
        if ((v > -kDenormalLimit && v < 0.0) || (v > 0.0 && v < kDenormalLimit))
            v = 0.0;
        line.write (v * gain + x);
        x = d;
    }

    virtual void processFeedback (double&) noexcept {}

    KALVO_INLINE void updateReadPosition() noexcept { line.setDelayMs (delayMs, sampleRate); }

    void clear() noexcept { line.clear(); }

    size_t bytesAllocated() const noexcept { return line.bytesAllocated(); }

    Delay::Line line;
    double gain = 0.0;
    double sampleRate = 44100.0;
    double delayMs = 0.0;
    double decayMs = 0.0;
};

// A comb whose feedback loses highs above the low-pass and lows below the high-pass frequency.
template <int MaxMs>
class CombDampLoHi final : public Comb<MaxMs>
{
public:
    void init (double newSampleRate) override
    {
        lowPass.setUp (newSampleRate);
        highPass.setUp (newSampleRate);
        Comb<MaxMs>::init (newSampleRate);
    }

    void processFeedback (double& v) noexcept override { v = highPass.tick (lowPass.tick (v)); }

    // A left and a right comb together within a block, their damping held in registers: the
    // steps of Comb::process with this class's feedback.
    template <class Lines>
    static KALVO_INLINE Simd::Pair processPair (CombDampLoHi& left, CombDampLoHi& right, Simd::Pair x, Lines& lines, OnePolePair& lowPass,
                                                OnePolePair& highPass) noexcept
    {
        const Simd::Pair d = Simd::pair (lines.readInside (left.line, Simd::left (x)), lines.readInside (right.line, Simd::right (x)));
        Simd::Pair v = highPass.tick (lowPass.tick (d));
        v = Simd::flushInside (v, kDenormalLimit);
        const Simd::Pair w = Simd::mulAdd (v, Simd::pair (left.gain, right.gain), x);
        lines.write (left.line, Simd::left (w));
        lines.write (right.line, Simd::right (w));
        return d;
    }

    void clear() noexcept
    {
        Comb<MaxMs>::clear();
        lowPass.reset();
        highPass.reset();
    }

    OnePoleLowPass lowPass { 20000.0 };
    OnePoleHighPass highPass { 20.0 };
};

// Three allpasses per channel in series (14.7, 5.0 and 1.7 ms), one gain for all six.
class DiffuserStereo
{
public:
    DiffuserStereo()
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].delayMs = delayTimesMs[i];
            right[i].delayMs = delayTimesMs[i];
            left[i].gain = 0.6;
            right[i].gain = 0.6;
        }
    }

    void init (double sampleRate)
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].init (sampleRate);
            right[i].init (sampleRate);
        }
    }

    void process (double& l, double& r) noexcept { processBlock<Simd::Baseline> (&l, &r, 1); }

    // A block in place. The two channels' allpasses of each stage together (plain allpasses: no
    // feedback hook), all six lines on one write position when they advance in lockstep.
    template <class Path>
    void processBlock (double* l, double* r, int n) noexcept
    {
        Delay::Line* const lines[6] = { &left[0].line, &left[1].line, &left[2].line, &right[0].line, &right[1].line, &right[2].line };
        if (SharedPosition<Path>::holdsFor (lines))
        {
            SharedPosition<Path> shared (*lines[0]);
            run (l, r, n, shared);
            shared.handBack (lines);
        }
        else
        {
            OwnPositions<Path> own;
            run (l, r, n, own);
        }
    }

    // All six allpass gains (diffusion 0..100 % maps to 0..0.7).
    void setGain (double g) noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].gain = g;
            right[i].gain = g;
        }
    }

    // The beat reset empties the six lines; delays and gains stay.
    void clear() noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].clear();
            right[i].clear();
        }
    }

    size_t bytesAllocated() const noexcept
    {
        size_t n = 0;
        for (int i = 0; i < 3; ++i)
            n += left[i].bytesAllocated() + right[i].bytesAllocated();
        return n;
    }

    AllPass<100> left[3];
    AllPass<100> right[3];
    double delayTimesMs[3] = { 14.7, 5.0, 1.7 };

private:
    template <class Lines>
    KALVO_INLINE void run (double* l, double* r, int n, Lines& lines) noexcept
    {
        const Simd::Pair g[3] = { Simd::pair (left[0].gain, right[0].gain), Simd::pair (left[1].gain, right[1].gain),
                                  Simd::pair (left[2].gain, right[2].gain) };
        const Simd::Pair minusG[3] = { g[0] * Simd::both (-1.0), g[1] * Simd::both (-1.0), g[2] * Simd::both (-1.0) };
        for (int s = 0; s < n; ++s)
        {
            Simd::Pair x = Simd::pair (l[s], r[s]);
            for (int i = 0; i < 3; ++i)
            {
                const Simd::Pair d = Simd::pair (lines.readInside (left[i].line, Simd::left (x)), lines.readInside (right[i].line, Simd::right (x)));
                const Simd::Pair y = Simd::mulAdd (minusG[i], x, d);
                const Simd::Pair w = Simd::mulAdd (g[i], y, x);
                lines.write (left[i].line, Simd::left (w));
                lines.write (right[i].line, Simd::right (w));
                x = y;
            }
            lines.next();
            l[s] = Simd::left (x);
            r[s] = Simd::right (x);
        }
    }
};

} // namespace Kalvo::ReverbAlgo

namespace Kalvo::ReverbAlgo2
{

using ReverbAlgo::kTwoPi;

// A 100 ms line read at a delay that a cheap single-precision parabolic sine swings between about
// 0.26 % and 99.74 % of depthMs; no feedback. Its owner sets it up at init.
class Detune
{
public:
    void setUp (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthFor (sampleRate, 0.1));
        line.setDelayMs (currentDelayMs, sampleRate);
        position.forget();
        lfoSampleRate = newSampleRate;
        phaseIncrement = rateHz / newSampleRate * period;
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
        phase += phaseIncrement;
        while (phase > 0.5 * period)
            phase -= period;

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

    void setRate (double hz) noexcept
    {
        rateHz = hz;
        phaseIncrement = hz / lfoSampleRate * period;
    }

    size_t bytesAllocated() const noexcept { return line.bytesAllocated(); }

    double depthMs = 0.0;
    Delay::Line line;
    double sampleRate = 44100.0;
    double currentDelayMs = 0.0;
    double lfoSampleRate = 44100.0;
    double rateHz = 1.0;
    double phaseOffset = 0.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double period = kTwoPi;

private:
    ReverbAlgo::PerSamplePosition position;
};

// One element of the allpass-loop reverb: two modulated lattice allpasses in series, a plain
// delay, then a high-pass and a low-pass. Its three times are relativeTimes x timeScale.
class Stage
{
public:
    Stage()
    {
        for (auto* ap : { &allPassA, &allPassB })
        {
            ap->gain = -0.71;
            ap->rateHz = 1.0;
            ap->depthMs = 0.0;
        }
    }

    void init (double sampleRate)
    {
        allPassA.init (sampleRate);
        allPassB.init (sampleRate);
        line.setUp (sampleRate, 1.0);
        highPass.setUp (sampleRate);
        lowPass.setUp (sampleRate);
    }

    KALVO_INLINE void setTimeScale (double scale) noexcept
    {
        timeScale = scale;
        allPassA.baseDelayMs = relativeTimes[0] * timeScale;
        allPassB.baseDelayMs = relativeTimes[1] * timeScale;
        line.delayMs = relativeTimes[2] * timeScale;
        line.updateReadPosition();
    }

    double process (double x) noexcept
    {
        allPassA.process (x);
        allPassB.process (x);
        double d = line.line.read (x);
        line.line.write (x);
        d = highPass.tick (d);
        d = lowPass.tick (d);
        return d;
    }

    // A left and a right stage together within a block (their allpasses' oscillators already
    // moved), the filter states held in registers.
    template <class Lines>
    static KALVO_INLINE Simd::Pair processPair (Stage& left, Stage& right, Simd::Pair x, Lines& lines, ReverbAlgo::OnePolePair& highPass,
                                                ReverbAlgo::OnePolePair& lowPass) noexcept
    {
        x = ReverbAlgo::AllPass3Detuned<1000>::processPair (left.allPassA, right.allPassA, x, lines);
        x = ReverbAlgo::AllPass3Detuned<1000>::processPair (left.allPassB, right.allPassB, x, lines);
        const Simd::Pair d = Simd::pair (lines.readInside (left.line.line, Simd::left (x)), lines.readInside (right.line.line, Simd::right (x)));
        lines.write (left.line.line, Simd::left (x));
        lines.write (right.line.line, Simd::right (x));
        return lowPass.tick (highPass.tick (d));
    }

    // The beat reset empties the three lines and both filter states; times and phases stay.
    void clear() noexcept
    {
        allPassA.clear();
        allPassB.clear();
        line.line.clear();
        lowPass.reset();
        highPass.reset();
    }

    size_t bytesAllocated() const noexcept
    {
        return allPassA.bytesAllocated() + allPassB.bytesAllocated() + line.line.bytesAllocated();
    }

    ReverbAlgo::AllPass3Detuned<1000> allPassA;
    ReverbAlgo::AllPass3Detuned<1000> allPassB;
    ReverbAlgo::PlainLine line;
    ReverbAlgo::OnePoleLowPass lowPass { 20000.0 };
    ReverbAlgo::OnePoleHighPass highPass { 20.0 };
    double relativeTimes[3] = { 10.0, 15.0, 7.0 };
    double timeScale = 1.0;
};

} // namespace Kalvo::ReverbAlgo2
