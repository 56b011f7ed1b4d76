#pragma once

// Spring reverb ("SPRING").
//
// Computes, per stereo sample and for each channel separately (no signal crosses between them):
// an 80 Hz high-pass and a 3800 Hz low-pass, a chain of thirty-five first-order allpasses whose
// unit delay is four samples (the dispersion that gives a spring its chirp), two damped,
// modulated allpasses, then three parallel damped combs, each followed by a modulated line; the
// output is the combs' sum / 3 x 1.5. The comb lengths follow the smoothed size factor, their
// gains lose 60 dB over decayMs, and both are recomputed only while `dirty` is set (the time and
// size callbacks set it; it clears when the size glide ends).
// The dispersion histories are rings indexed by one shared position instead of being shifted, a
// modulated line with no depth skips its sine, the four diffusers (whose oscillators run in step)
// share one sine per sample, and the two channels' dispersion chains and combs run together in
// the two lanes of a pair; the output equals the formulas evaluated literally, bit for bit.
// Thread: audio thread (process, the callbacks' writes, clear); init from prepare. Only init
// allocates; nothing locks.

#include "FilterIIR.h"
#include "ReverbBlocks.h"
#include "Smoothing.h"

#include <cmath>
#include <cstddef>

namespace Kalvo::ReverbAlgo2
{

// First-order allpass whose unit delay is four samples: y = c x + x[n-4] - c y[n-4].
struct DispersionAllPass
{
    void setUp (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        const double t = std::tan (frequency * 3.14159265359 / sampleRate);
        coefficient = (t - 1.0) / (t + 1.0);
    }

    // Slot `pos` of each history holds the value of four samples ago; the owner advances pos.
    double process (double x, int pos) noexcept
    {
        const double y = coefficient * x + inputs[pos] - coefficient * outputs[pos];
        inputs[pos] = x;
        outputs[pos] = y;
        return y;
    }

    // A left and a right element together.
    static Simd::Pair processPair (DispersionAllPass& left, DispersionAllPass& right, Simd::Pair x, int pos) noexcept
    {
        const Simd::Pair c = Simd::pair (left.coefficient, right.coefficient);
        const Simd::Pair y = c * x + Simd::load (&left.inputs[pos], &right.inputs[pos]) - c * Simd::load (&left.outputs[pos], &right.outputs[pos]);
        Simd::store (x, &left.inputs[pos], &right.inputs[pos]);
        Simd::store (y, &left.outputs[pos], &right.outputs[pos]);
        return y;
    }

    void reset() noexcept
    {
        for (int i = 0; i < 4; ++i)
            inputs[i] = outputs[i] = 0.0;
    }

    double frequency = 2500.0;
    double sampleRate = 44100.0;
    double coefficient = 0.0;
    double inputs[4] = {};
    double outputs[4] = {};
};

class ReverbSpring
{
public:
    static constexpr int numDispersion = 35;

    // Comb lengths in ms before the size factor: left combs 0..2, right combs 3..5.
    static constexpr double combBaseMs[6] = { 35.7, 42.7, 48.3, 32.9, 41.3, 51.1 };

    ReverbSpring()
    {
        for (auto& c : combs)
        {
            c.lowPass.setFrequency (7500.0);
            c.highPass.setFrequency (100.0);
        }

        static constexpr double diffuserMs[4] = { 5.0, 1.7, 5.0, 1.7 };
        for (int i = 0; i < 4; ++i)
        {
            diffusers[i].delayMs = diffuserMs[i];
            diffusers[i].gain = 0.2;
            diffusers[i].lowPass.setFrequency (5000.0);
            diffusers[i].depthMs = 5.0;
            diffusers[i].modulation.rateHz = 0.25;
        }

        sizeSmoother.timeMs = 100.0;
        sizeSmoother.current = 1.0;
    }

    void init (double sampleRate)
    {
        highPass.init (sampleRate);
        lowPass.init (sampleRate);

        for (int m = 0; m < 3; ++m)
        {
            combs[m].init (sampleRate);
            leftModLines[m].setUp (sampleRate);
            combs[m + 3].init (sampleRate);
            rightModLines[m].setUp (sampleRate);
        }

        // The histories are not cleared: only the coefficients follow the rate.
        for (int k = 0; k < numDispersion; ++k)
        {
            leftDispersion[k].setUp (sampleRate);
            rightDispersion[k].setUp (sampleRate);
        }

        for (auto& d : diffusers)
            d.init (sampleRate);

        sizeSmoother.init (sampleRate);
    }

    void process (double& left, double& right) noexcept
    {
        if (dirty)
            update();

        const Simd::Pair filtered = lowPass.processPair (highPass.processPair (Simd::pair (left, right)));
        double l = Simd::left (filtered);
        double r = Simd::right (filtered);

        // Element k of both chains together, the left in the first lane.
        Simd::Pair x = Simd::pair (l, r);
        for (int k = 0; k < numDispersion; ++k)
            x = DispersionAllPass::processPair (leftDispersion[k], rightDispersion[k], x, dispersionPos);
        dispersionPos = (dispersionPos + 1) & 3;

        // The four diffusers' oscillators run in step, so they share one sine per sample.
        const double dl = diffusers[1].step (diffusers[0].step (Simd::left (x), sine), sine);
        const double dr = diffusers[3].step (diffusers[2].step (Simd::right (x), sine), sine);

        // Left comb m and right comb m + 3 together.
        const Simd::Pair in = Simd::pair (dl, dr);
        Simd::Pair sum = Simd::both (0.0);
        for (int m = 0; m < 3; ++m)
        {
            const Simd::Pair c = ReverbAlgo::CombDampLoHi<1000>::processPair (combs[m], combs[m + 3], in);
            sum = sum + Simd::pair (leftModLines[m].process (Simd::left (c)), rightModLines[m].process (Simd::right (c)));
        }

        const Simd::Pair out = sum / Simd::both (3.0) * Simd::both (1.5);
        left = Simd::left (out);
        right = Simd::right (out);
    }

    // Low-pass frequency of the six combs' feedback damping; their states stay.
    void setDampHi (double hz) noexcept
    {
        for (int m = 0; m < 3; ++m)
        {
            combs[m].lowPass.setFrequency (hz);
            combs[m + 3].lowPass.setFrequency (hz);
        }
    }

    // The beat reset empties every line, filter state and dispersion history; oscillator phases,
    // the size smoother and `dirty` stay.
    void clear() noexcept
    {
        for (auto& c : combs)
            c.clear();
        for (int m = 0; m < 3; ++m)
        {
            leftModLines[m].clear();
            rightModLines[m].clear();
        }
        lowPass.reset();
        highPass.reset();
        for (int k = 0; k < numDispersion; ++k)
        {
            leftDispersion[k].reset();
            rightDispersion[k].reset();
        }
        for (auto& d : diffusers)
            d.clear();
    }

    size_t bytesAllocated() const noexcept
    {
        size_t n = 0;
        for (const auto& c : combs)
            n += c.bytesAllocated();
        for (int m = 0; m < 3; ++m)
            n += leftModLines[m].line.bytesAllocated() + rightModLines[m].line.bytesAllocated();
        for (const auto& d : diffusers)
            n += d.bytesAllocated();
        return n;
    }

    bool dirty = true;
    ReverbAlgo::CombDampLoHi<1000> combs[6];
    ReverbAlgo::ModulatedLine leftModLines[3];
    ReverbAlgo::ModulatedLine rightModLines[3];
    DispersionAllPass leftDispersion[numDispersion];
    DispersionAllPass rightDispersion[numDispersion];
    FilterIIR::BiquadRBJStereo lowPass { 3, 3800.0, 0.5, 0.0 };
    FilterIIR::BiquadRBJStereo highPass { 4, 80.0, 0.5, 0.0 };
    ReverbAlgo::AllPassDampDetuned<10> diffusers[4];
    double sizeTarget = 1.0;
    double decayMs = 1000.0;
    Smoothing::SmootherGeneric<double> sizeSmoother;

private:
    ReverbAlgo::SharedSine sine;

    // Comb lengths and gains from the smoothed size and the reverb time.
    void update() noexcept
    {
        for (auto& c : combs)
            c.decayMs = decayMs;

        const double s = sizeSmoother.step (sizeTarget);
        // The glide is over once the smoother holds its target and remembers it.
        if (s == sizeTarget && sizeSmoother.previous == sizeTarget)
            dirty = false;

        for (int c = 0; c < 6; ++c)
        {
            combs[c].delayMs = combBaseMs[c] * s;
            combs[c].updateReadPosition();
            // Each pass loses the share of 60 dB that the comb's length is of the reverb time.
            combs[c].gain = std::pow (0.001, combs[c].delayMs / combs[c].decayMs);
        }
    }

    int dispersionPos = 0;
};

} // namespace Kalvo::ReverbAlgo2
