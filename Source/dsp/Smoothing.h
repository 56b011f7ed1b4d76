#pragma once

// One-pole parameter smoother used by every block of the chain.
//
// Computes: current += (target - current) * coefficient per step, where the coefficient makes
// a step reach 99 % of its distance within timeMs. Once two steps apart give the same value the
// smoother snaps exactly onto its target and stays there.
// Thread: audio thread only (init from prepare). Never allocates, never locks.

#include "Numeric.h"
#include "StereoPair.h"

#include <cmath>
#include <cstring>

namespace Kalvo::Smoothing
{

// ln(0.01): every time-based coefficient of the chain covers 99 % of a step in its time.
inline constexpr double kTimeConstant = -4.605;

// 1 - exp(tc / (ms * 0.001 * sampleRate)), or 1 (no smoothing) for a time or rate of 0.
inline double timeCoefficient (double ms, double sampleRate, double timeConstant = kTimeConstant)
{
    if (ms == 0.0 || sampleRate == 0.0)
        return 1.0;
    return 1.0 - std::exp (timeConstant / (ms * 0.001 * sampleRate));
}

template <typename T>
class SmootherGeneric
{
public:
    virtual void init (T newSampleRate)
    {
        sampleRate = newSampleRate;
        coefficient = timeMs == 0 ? T (1) : T (1) - std::exp (timeConstant / (timeMs * T (0.001) * sampleRate));
        // Never equal to current, so the first step after init cannot snap.
        previous = current == T (0) ? T (1) : -current;
    }

    KALVO_INLINE T step (T target)
    {
        T next = (target - current) * coefficient + current;
        T remembered = current;

        if (next == previous)
        {
            next = target;
            remembered = target;
        }

        previous = remembered;
        current = next;
        return next;
    }

    // n steps toward one target, the values into out. A smoother that rests on its target (it
    // and the value it remembers are the target, and a step gives the target again) stays as it
    // is, so its n values are the target without stepping. Returns true in that case.
    KALVO_INLINE bool stepInto (T target, T* out, int n)
    {
        if (restsOn (target))
        {
            for (int i = 0; i < n; ++i)
                out[i] = target;
            return true;
        }
        for (int i = 0; i < n; ++i)
            out[i] = step (target);
        return false;
    }

    KALVO_INLINE bool restsOn (T target) const
    {
        const T next = (target - current) * coefficient + current;
        return sameBits (current, target) && sameBits (previous, target) && sameBits (next, target);
    }

    T sampleRate = T (44100);
    T timeMs = T (500);
    T coefficient = T (1);
    T current = T (0);
    T previous = T (-1);
    T timeConstant = T (kTimeConstant);
};

} // namespace Kalvo::Smoothing
