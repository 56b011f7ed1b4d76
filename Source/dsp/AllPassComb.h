#pragma once

// The allpass and comb family of the reverbs: Schroeder allpasses with a hook in their feedback
// path, a damped and pitch-modulated allpass, a modulated lattice allpass, and feedback combs with
// a hook and a damped comb. Template arguments are a line's full length in milliseconds; an owner
// that knows its longest delay sets reachMs before init, and the line is sized for that.
// Thread: audio thread (per-sample steps, setters from parameter callbacks, clear); init from
// prepare, never concurrently. Only init allocates; nothing locks.

#include "DelayLine.h"
#include "Lfo.h"
#include "ModulatedLine.h"
#include "Numeric.h"
#include "OnePole.h"
#include "ReverbLines.h"
#include "StereoPair.h"

#include <cmath>
#include <cstddef>

namespace Kalvo::ReverbAlgo
{

// Schroeder allpass: with d the line delayed by delayMs, y = d - g x is the output and
// g * hook(y) + x goes back into the line. The delay is set at init; the gain may change any time.
template <int MaxMs>
class AllPass
{
public:
    virtual void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthToReach (sampleRate, reachMs, MaxMs / 1000.0));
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
    double reachMs = Delay::anyDelay; // the longest delay the owner will ask of the line
};

// An allpass whose feedback is low-passed and then passes a 0..depthMs modulated line, so the
// echoes smear and lose their highs.
template <int MaxMs>
class AllPassDampDetuned final : public AllPass<MaxMs>
{
public:
    void init (double newSampleRate) override
    {
        lowPass.init (newSampleRate);
        modulation.init (newSampleRate);
        AllPass<MaxMs>::init (newSampleRate);
    }

    void processFeedback (double& v) noexcept override { v = modulation.processWithDepth (lowPass.tick (v), depthMs); }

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
class AllPass3Detuned final : public Lfo
{
public:
    virtual void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.allocate (Delay::lineLengthToReach (sampleRate, reachMs, MaxMs / 1000.0));
        position.forget();
        initLfo (newSampleRate);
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

    void clear() noexcept { line.clear(); }

    size_t bytesAllocated() const noexcept { return line.bytesAllocated(); }

    // The oscillator's step and the read position of this sample.
    KALVO_INLINE void advance() noexcept
    {
        double angle = phaseOffset + phase;
        if (angle >= period)
            angle -= period;
        stepWrapped();

        // With no depth and a finite sine the swing is a zero and the delay is the base delay
        // (a zero of either sign reads as 0 samples), so the sine need not be evaluated.
        const double ms = (depthMs == 0.0 && angle - angle == 0.0) ? baseDelayMs : depthMs * 0.5 * std::sin (angle) + baseDelayMs;
        position.set (line, ms, sampleRate);
    }

    Delay::Line line;
    double gain = 0.0;
    double sampleRate = 44100.0;
    double baseDelayMs = 0.0;
    double depthMs = 0.0;
    double phaseOffset = 0.0;
    double reachMs = Delay::anyDelay; // the longest delay the owner will ask of the line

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
        line.allocate (Delay::lineLengthToReach (sampleRate, reachMs, MaxMs / 1000.0));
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
    double reachMs = Delay::anyDelay; // the longest delay the owner will ask of the line
};

// A comb whose feedback loses highs above the low-pass and lows below the high-pass frequency.
template <int MaxMs>
class CombDampLoHi final : public Comb<MaxMs>
{
public:
    void init (double newSampleRate) override
    {
        lowPass.init (newSampleRate);
        highPass.init (newSampleRate);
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

} // namespace Kalvo::ReverbAlgo
