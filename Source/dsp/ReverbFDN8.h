#pragma once

// Feedback-delay-network reverb ("PLATE").
//
// Computes, per stereo sample: a smoothed pre-delay, then sixteen 1 s lines (eight fed by the
// left input, eight by the right) whose outputs pass a soft saturation, a modulated delay
// (Detune), a one-pole low-pass and a one-pole high-pass, are mixed by two 8 x 8 Hadamard sign
// matrices that cross between the banks (divided by sqrt 8, so the mix is orthogonal) and are
// written back with a per-line gain that loses 60 dB over lengthMs. The outputs are 0.2 times the
// sum of each bank's processed line outputs. roomScale scales every line length through a 100 ms
// smoother.
// Work whose result cannot change is skipped: the line positions and gains are recomputed only
// when the smoothed scale or lengthMs change (the base tables are constants after construction),
// the pre-delay positions only for a new delay, the saturation's constants only when a drive
// changes, a drive of 0 skips the saturation (which then returns its input exactly), and a
// detuner without depth skips its sine. Line k of both banks is filtered and mixed in the two
// lanes of a pair. The output equals the formulas evaluated every sample, bit for bit.
// Thread: audio thread (process, setters from parameter callbacks, clear); init from prepare.
// Only init allocates; nothing locks.

#include "DelayFeedback.h"
#include "ReverbBlocks.h"
#include "Smoothing.h"

#include <cmath>
#include <cstddef>

namespace Kalvo::ReverbAlgo2
{

class ReverbApi
{
public:
    virtual void init (double sampleRate) = 0;
    virtual void process (double& left, double& right) = 0;
    virtual void setLength (double seconds) = 0;
    virtual void setRoomSize (double size) = 0;
    virtual void setRoomSizeSmoothing (double ms) = 0;
    virtual void setDampHi (double hz) = 0;
    virtual void setDampLo (double hz) = 0;
    virtual void setDetuneDepth (double ms) = 0;
    virtual void setDetuneSpeed (double hz) = 0;
    virtual void setDrive (double percent) = 0;

protected:
    ~ReverbApi() = default;
};

class ReverbFDN8 final : public ReverbApi
{
public:
    static constexpr int numLines = 8;

    // Rows of the 8 x 8 Sylvester-Hadamard matrix.
    static constexpr double signs[numLines][numLines] = {
        { 1, 1, 1, 1, 1, 1, 1, 1 },     { 1, 1, 1, 1, -1, -1, -1, -1 }, { 1, -1, 1, -1, 1, -1, 1, -1 },
        { 1, -1, 1, -1, -1, 1, -1, 1 }, { 1, 1, -1, -1, 1, 1, -1, -1 }, { 1, 1, -1, -1, -1, -1, 1, 1 },
        { 1, -1, -1, 1, 1, -1, -1, 1 }, { 1, -1, -1, 1, -1, 1, 1, -1 },
    };

    ReverbFDN8()
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftDetune[k].phaseOffset = k * leftDetune[k].period / 8.0;
            rightDetune[k].phaseOffset = k * rightDetune[k].period / 8.0;
        }
        preDelaySmoother.timeMs = 20.0;
        preDelaySmoother.current = 0.0;
        roomSmoother.timeMs = 100.0;
        roomSmoother.current = 1.0;
    }

    void init (double sampleRate) override
    {
        preDelayLeft.init (sampleRate);
        preDelayRight.init (sampleRate);
        preDelayPosition.forget();
        preDelaySmoother.init (sampleRate);
        roomSmoother.init (sampleRate);

        for (int k = 0; k < numLines; ++k)
        {
            leftLines[k].setUp (sampleRate, 1.0);
            rightLines[k].setUp (sampleRate, 1.0);
            leftLowPass[k].setUp (sampleRate);
            rightLowPass[k].setUp (sampleRate);
            leftHighPass[k].setUp (sampleRate);
            rightHighPass[k].setUp (sampleRate);
            leftDetune[k].setUp (sampleRate);
            rightDetune[k].setUp (sampleRate);
        }
        positionsValid = false;
    }

    void process (double& left, double& right) noexcept override
    {
        update();

        const double p = preDelaySmoother.step (preDelayMs);
        preDelayLeft.delayMs = p;
        preDelayRight.delayMs = p;
        // Both positions advance together, so an unchanged delay leaves the position as it is.
        preDelayPosition.set (preDelayLeft, preDelayRight, p);
        double inL = left, inR = right;
        preDelayLeft.process (inL);
        preDelayRight.process (inR);

        // Line k of the left bank and line k of the right bank together, the left in the first
        // lane: a pair holds (a_k, b_k).
        Simd::Pair ab[numLines];
        for (int k = 0; k < numLines; ++k)
        {
            double a = leftLines[k].line.read (inL);
            double b = rightLines[k].line.read (inR);

            a = leftSaturation[k].process (a, leftDrive[k]);
            b = rightSaturation[k].process (b, rightDrive[k]);

            leftDetune[k].process (a);
            rightDetune[k].process (b);

            ab[k] = ReverbAlgo::tickPair (leftHighPass[k], rightHighPass[k],
                                          ReverbAlgo::tickPair (leftLowPass[k], rightLowPass[k], Simd::pair (a, b)));
        }

        // The even left and odd right outputs feed the left bank, the others the right bank:
        // lane pairs (v_j, w_j) are (a, b) of the even lines and (b, a) of the odd ones.
        const Simd::Pair vw[numLines] = { ab[0], ab[2], ab[4], ab[6], Simd::swapped (ab[1]), Simd::swapped (ab[3]),
                                          Simd::swapped (ab[5]), Simd::swapped (ab[7]) };
        const Simd::Pair in = Simd::pair (inL, inR), root8 = Simd::both (2.8284271247461903);

        for (int k = 0; k < numLines; ++k)
        {
            Simd::Pair sum = vw[0];
            for (int j = 1; j < numLines; ++j)
                sum = signs[k][j] > 0 ? sum + vw[j] : sum - vw[j];
            const Simd::Pair fed = sum / root8 * Simd::pair (leftGains[k], rightGains[k]) + in;
            leftLines[k].line.write (Simd::left (fed));
            rightLines[k].line.write (Simd::right (fed));
        }

        Simd::Pair sum = ab[0];
        for (int k = 1; k < numLines; ++k)
            sum = sum + ab[k];
        const Simd::Pair out = Simd::both (0.2) * sum;
        left = Simd::left (out);
        right = Simd::right (out);
    }

    void setLength (double seconds) noexcept override { lengthMs = seconds * 1000.0; }

    void setRoomSize (double size) noexcept override { roomScale = std::pow (25.0, size / 100.0) * 0.2; }

    void setRoomSizeSmoothing (double ms) noexcept override
    {
        roomSmoother.timeMs = ms;
        roomSmoother.coefficient = ms == 0.0 ? 1.0
                                             : 1.0 - std::exp (roomSmoother.timeConstant / (ms * 0.001 * roomSmoother.sampleRate));
    }

    void setDampHi (double hz) noexcept override
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftLowPass[k].setFrequency (hz);
            rightLowPass[k].setFrequency (hz);
        }
    }

    void setDampLo (double hz) noexcept override
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftHighPass[k].setFrequency (hz);
            rightHighPass[k].setFrequency (hz);
        }
    }

    void setDetuneDepth (double ms) noexcept override
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftDetune[k].depthMs = ms;
            rightDetune[k].depthMs = ms;
        }
    }

    void setDetuneSpeed (double hz) noexcept override
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftDetune[k].setRate (hz);
            rightDetune[k].setRate (hz);
        }
    }

    void setDrive (double percent) noexcept override
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftDrive[k] = percent / 100.0;
            rightDrive[k] = percent / 100.0;
        }
    }

    // The beat reset empties the network and pre-delay lines and every one-pole state, and
    // restarts both smoothers from 0, so the lengths grow back to the set size. The detuners'
    // lines and all positions stay.
    void clear() noexcept
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftLines[k].line.clear();
            rightLines[k].line.clear();
            leftLowPass[k].reset();
            rightLowPass[k].reset();
            leftHighPass[k].reset();
            rightHighPass[k].reset();
        }
        preDelayLeft.clear();
        preDelayRight.clear();
        for (auto* s : { &preDelaySmoother, &roomSmoother })
        {
            s->current = 0.0;
            s->previous = 1.0;
        }
    }

    size_t bytesAllocated() const noexcept
    {
        size_t n = preDelayLeft.bytesAllocated() + preDelayRight.bytesAllocated();
        for (int k = 0; k < numLines; ++k)
            n += leftLines[k].line.bytesAllocated() + rightLines[k].line.bytesAllocated()
                 + leftDetune[k].bytesAllocated() + rightDetune[k].bytesAllocated();
        return n;
    }

    double roomScale = 1.0;
    ReverbAlgo::PlainLine leftLines[numLines];
    ReverbAlgo::PlainLine rightLines[numLines];
    ReverbAlgo::OnePoleLowPass leftLowPass[numLines];
    ReverbAlgo::OnePoleLowPass rightLowPass[numLines];
    ReverbAlgo::OnePoleHighPass leftHighPass[numLines];
    ReverbAlgo::OnePoleHighPass rightHighPass[numLines];
    double preDelayMs = 0.0;
    Delay::Delay<1000> preDelayLeft;
    Delay::Delay<1000> preDelayRight;
    Smoothing::SmootherGeneric<double> preDelaySmoother;
    Smoothing::SmootherGeneric<double> roomSmoother;
    Detune leftDetune[numLines];
    Detune rightDetune[numLines];
    double leftDrive[numLines] = {};
    double rightDrive[numLines] = {};
    double leftGains[numLines] = {};
    double rightGains[numLines] = {};
    double lengthMs = 1000.0;
    double leftBaseTimesMs[numLines] = { 29.7, 37.1, 41.1, 43.7, 49.1, 53.3, 61.1, 67.7 };
    double rightBaseTimesMs[numLines] = { 31.7, 33.9, 39.1, 47.7, 51.9, 51.1, 57.1, 69.3 };

private:
    // y = tanh(g a) / g with g = 10^(24 d / 20), blended in by m = d^0.5. Its constants follow
    // the drive d; at d = 0 (m = 0, g = 1) the blend is a + 0 x tanh(a), which is a itself for
    // every a but NaN (the zero takes a's sign, and 0 x tanh(+-inf) = +-0), so it is skipped.
    struct Saturation
    {
        double process (double a, double d) noexcept
        {
            if (d == 0.0)
                return a;
            if (! ReverbAlgo::sameBits (d, drive))
            {
                drive = d;
                g = std::pow (10.0, d * 24.0 / 20.0);
                m = std::pow (d, 0.5);
            }
            const double y = std::tanh (g * a) / g;
            return (1.0 - m) * a + m * y;
        }

        double drive = 0.0, g = 1.0, m = 0.0;
    };

    void update() noexcept
    {
        const double s = roomSmoother.step (roomScale);

        // Both positions advance together, so a position recomputed from an unchanged delay is
        // the one the line already holds.
        if (! positionsValid || ! ReverbAlgo::sameBits (s, positionsFromScale))
        {
            for (int k = 0; k < numLines; ++k)
            {
                leftLines[k].delayMs = leftBaseTimesMs[k] * s;
                leftLines[k].updateReadPosition();
                rightLines[k].delayMs = rightBaseTimesMs[k] * s;
                rightLines[k].updateReadPosition();
            }
            positionsFromScale = s;
            positionsValid = true;
        }

        if (! gainsValid || ! ReverbAlgo::sameBits (s, gainsFromScale) || ! ReverbAlgo::sameBits (lengthMs, gainsFromLength))
        {
            // Each pass loses the share of 60 dB that the line's length is of the reverb time.
            for (int k = 0; k < numLines; ++k)
            {
                if (lengthMs <= 0.0)
                {
                    leftGains[k] = 0.0;
                    rightGains[k] = 0.0;
                }
                else
                {
                    leftGains[k] = std::pow (0.001, leftBaseTimesMs[k] * s / lengthMs);
                    rightGains[k] = std::pow (0.001, rightBaseTimesMs[k] * s / lengthMs);
                }
            }
            gainsFromScale = s;
            gainsFromLength = lengthMs;
            gainsValid = true;
        }
    }

    // The pre-delay lines' read positions, recomputed only for a new delay.
    struct PreDelayPosition
    {
        void set (Delay::Delay<1000>& l, Delay::Delay<1000>& r, double ms) noexcept
        {
            if (known && ReverbAlgo::sameBits (ms, lastMs))
                return;
            l.updateReadPosition();
            r.updateReadPosition();
            lastMs = ms;
            known = true;
        }
        void forget() noexcept { known = false; }

        double lastMs = 0.0;
        bool known = false;
    };

    PreDelayPosition preDelayPosition;
    Saturation leftSaturation[numLines];
    Saturation rightSaturation[numLines];
    bool positionsValid = false;
    double positionsFromScale = 0.0;
    bool gainsValid = false;
    double gainsFromScale = 0.0;
    double gainsFromLength = 0.0;
};

} // namespace Kalvo::ReverbAlgo2
