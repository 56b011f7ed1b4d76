#pragma once

// The low-frequency oscillator of the modulated reverb blocks: a phase that moves by rateHz /
// sampleRate x period each sample, either wrapped into [0, period) or kept centred in
// (-period/2, period/2]. The blocks derive from it, so its fields are theirs. Also the helpers
// that move oscillators whose phase nothing reads over a block (no modulation depth), n steps at
// once with the per-sample step's arithmetic.
// Thread: audio thread (steps, setRate from parameter callbacks); init from prepare.

#include "Numeric.h"

#include <cstddef>

namespace Kalvo::ReverbAlgo
{

struct Lfo
{
    // The owner's init: the new rate's increment; the phase stays.
    void initLfo (double newSampleRate) noexcept
    {
        lfoSampleRate = newSampleRate;
        phaseIncrement = rateHz / newSampleRate * period;
    }

    void setRate (double hz) noexcept
    {
        rateHz = hz;
        phaseIncrement = hz / lfoSampleRate * period;
    }

    // One step of the wrapped form; returns the phase before it.
    KALVO_INLINE double stepWrapped() noexcept
    {
        const double before = phase;
        phase += phaseIncrement;
        if (phase >= period)
            phase -= period;
        return before;
    }

    // One step of the centred form.
    KALVO_INLINE void stepCentred() noexcept
    {
        phase += phaseIncrement;
        while (phase > 0.5 * period)
            phase -= period;
    }

    double lfoSampleRate = 44100.0;
    double rateHz = 1.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double period = kTwoPi;
};

// n steps of the wrapped form at once.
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

// The centred or the wrapped form. (A function, not a lambda: a lambda's call would be a function
// of its own that the chain's wider build could emit.)
template <bool Centred>
KALVO_INLINE void advanceBy (double& phase, double increment, double period, int n) noexcept
{
    if constexpr (Centred)
        advanceCentred (phase, increment, period, n);
    else
        advanceWrapped (phase, increment, period, n);
}

// n steps of every oscillator; oscillators in step share one phase worked out for all.
template <bool Centred, class Osc, size_t N>
KALVO_INLINE void advanceAll (Osc* const (&oscillators)[N], int n) noexcept
{
    if (inStep (oscillators))
    {
        double phase = oscillators[0]->phase;
        advanceBy<Centred> (phase, oscillators[0]->phaseIncrement, oscillators[0]->period, n);
        for (auto* o : oscillators)
            o->phase = phase;
    }
    else
        for (auto* o : oscillators)
            advanceBy<Centred> (o->phase, o->phaseIncrement, o->period, n);
}

template <class Osc, size_t N>
KALVO_INLINE void advanceAllWrapped (Osc* const (&oscillators)[N], int n) noexcept
{
    advanceAll<false> (oscillators, n);
}

template <class Osc, size_t N>
KALVO_INLINE void advanceAllCentred (Osc* const (&oscillators)[N], int n) noexcept
{
    advanceAll<true> (oscillators, n);
}

} // namespace Kalvo::ReverbAlgo
