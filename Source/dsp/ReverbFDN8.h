#pragma once

// Feedback-delay-network reverb ("PLATE").
//
// Computes, per stereo sample: a smoothed pre-delay, then sixteen lines of up to 1 s (eight fed
// by the left input, eight by the right) whose outputs pass a soft saturation, a modulated delay
// (Detune), a one-pole low-pass and a one-pole high-pass, are mixed by two 8 x 8 Hadamard sign
// matrices that cross between the banks (divided by sqrt 8, so the mix is orthogonal) and are
// written back with a per-line gain that loses 60 dB over lengthMs. The outputs are 0.2 times the
// sum of each bank's processed line outputs. roomScale scales every line length through a 100 ms
// smoother.
// Work whose result cannot change is skipped: the line positions and gains are recomputed only
// when the smoothed scale or lengthMs change (the base tables are constants after construction),
// the pre-delay positions only for a new delay, the saturation's constants only when a drive
// changes, a drive of 0 skips the saturation (which then returns its input exactly), and a
// detuner without depth passes its input (it reads at a delay of 0) while its line is still
// written. It runs whole blocks: line k of both banks is filtered and mixed in the two lanes of
// a pair, the mix is a fast Walsh-Hadamard transform (24 sums per bank instead of 56) scaled by
// 1 / sqrt 8, and the sixteen gains of a gliding size (every sample for about 0.66 s after each
// beat reset) come from the fast power. The output stays within about 1e-15 of the formulas
// evaluated every sample (the gains within 2e-16 of theirs).
// Thread: audio thread (process, setters from parameter callbacks, clear); init from prepare.
// Only init allocates; nothing locks.

#include "DelayFeedback.h"
#include "FastMath.h"
#include "ModulatedLine.h"
#include "Numeric.h"
#include "OnePole.h"
#include "ReverbLines.h"
#include "Smoothing.h"

#include <algorithm>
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
        { 1, 1, 1, 1, 1, 1, 1, 1 },     { 1, 1, 1, 1, -1, -1, -1, -1 }, { 1, -1, 1, -1, 1, -1, 1, -1 }, { 1, -1, 1, -1, -1, 1, -1, 1 },
        { 1, 1, -1, -1, 1, 1, -1, -1 }, { 1, 1, -1, -1, -1, -1, 1, 1 }, { 1, -1, -1, 1, 1, -1, -1, 1 }, { 1, -1, -1, 1, -1, 1, 1, -1 },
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
        const double networkReach = longestNetworkDelayMs(), detuneReach = longestDetuneDelayMs();
        preDelayLeft.reachMs = preDelayRight.reachMs = networkReach;
        for (int k = 0; k < numLines; ++k)
        {
            leftLines[k].reachMs = rightLines[k].reachMs = networkReach;
            leftDetune[k].reachMs = rightDetune[k].reachMs = detuneReach;
        }

        preDelayLeft.init (sampleRate);
        preDelayRight.init (sampleRate);
        preDelayPosition.forget();
        preDelaySmoother.init (sampleRate);
        roomSmoother.init (sampleRate);

        for (int k = 0; k < numLines; ++k)
        {
            leftLines[k].init (sampleRate, 1.0);
            rightLines[k].init (sampleRate, 1.0);
            leftLowPass[k].init (sampleRate);
            rightLowPass[k].init (sampleRate);
            leftHighPass[k].init (sampleRate);
            rightHighPass[k].init (sampleRate);
            leftDetune[k].init (sampleRate);
            rightDetune[k].init (sampleRate);
        }
        longestBaseMs = std::max (ReverbAlgo::largestOf (leftBaseTimesMs, numLines), ReverbAlgo::largestOf (rightBaseTimesMs, numLines));
        positionsValid = false;
    }

    void process (double& left, double& right) noexcept override { processBlock<Simd::Baseline> (&left, &right, 1); }

    // A block in place. The sixteen network lines and the two pre-delay lines (cleared together)
    // share one write position, the sixteen detuner lines another, while each group advances in
    // lockstep (it does unless a line was reached from outside).
    template <class Path>
    void processBlock (double* left, double* right, int n) noexcept
    {
        Delay::Line* network[2 * numLines + 2];
        Delay::Line* detuners[2 * numLines];
        for (int k = 0; k < numLines; ++k)
        {
            network[k] = &leftLines[k].line;
            network[numLines + k] = &rightLines[k].line;
            detuners[k] = &leftDetune[k].line;
            detuners[numLines + k] = &rightDetune[k].line;
        }
        network[2 * numLines] = &preDelayLeft.line;
        network[2 * numLines + 1] = &preDelayRight.line;

        if (ReverbAlgo::SharedPosition<Path>::holdsFor (network) && ReverbAlgo::SharedPosition<Path>::holdsFor (detuners))
        {
            Delay::RunPosition<Path> sharedNetwork (network, n), sharedDetuners (detuners, n);
            run<Path> (left, right, n, sharedNetwork, sharedDetuners);
            sharedNetwork.handBack (network);
            sharedDetuners.handBack (detuners);
        }
        else
        {
            ReverbAlgo::OwnPositions<Path> ownNetwork, ownDetuners;
            run<Path> (left, right, n, ownNetwork, ownDetuners);
        }
    }

    void setLength (double seconds) noexcept override { lengthMs = seconds * 1000.0; }

    void setRoomSize (double size) noexcept override { roomScale = std::pow (25.0, size / 100.0) * 0.2; }

    void setRoomSizeSmoothing (double ms) noexcept override
    {
        roomSmoother.timeMs = ms;
        roomSmoother.coefficient = ms == 0.0 ? 1.0 : 1.0 - std::exp (roomSmoother.timeConstant / (ms * 0.001 * roomSmoother.sampleRate));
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
            n += leftLines[k].line.bytesAllocated() + rightLines[k].line.bytesAllocated() + leftDetune[k].bytesAllocated()
                 + rightDetune[k].bytesAllocated();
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
    ReverbAlgo::LineReach reach;

    // The longest delays the lines are asked for, which init sizes them for.
    // A network line reads its base time x s, s the room smoother's value: from where it stands
    // at init (1 after construction) it glides toward the scale of each size the owner sets, and
    // restarts from 0 after a beat reset, so s stays within the largest of those. The pre-delay
    // lines share the network's write position, and so its length; they read the pre-delay
    // smoother, which glides from where it stands toward preDelayMs.
    double longestNetworkDelayMs() const noexcept
    {
        if (! reach.onlySizeMoves)
            return Delay::anyDelay;
        const double scale = std::max ({ roomSmoother.current, roomScale, std::pow (25.0, reach.largestRoomSize / 100.0) * 0.2 });
        const double network =
            std::max (ReverbAlgo::largestOf (leftBaseTimesMs, numLines), ReverbAlgo::largestOf (rightBaseTimesMs, numLines)) * scale;
        return std::max ({ network, preDelayMs, preDelaySmoother.current });
    }

    // A detuner reads (s + 1) x 0.5 x depth ms, s the parabolic sine (|s| < 1): never more than
    // its depth.
    double longestDetuneDelayMs() const noexcept
    {
        if (! reach.onlySizeMoves)
            return Delay::anyDelay;
        double deepest = 0.0;
        for (int k = 0; k < numLines; ++k)
            deepest = std::max ({ deepest, std::abs (leftDetune[k].depthMs), std::abs (rightDetune[k].depthMs) });
        return deepest;
    }

private:
    // y = tanh(g a) / g with g = 10^(24 d / 20), blended in by m = d^0.5. Its constants follow
    // the drive d; at d = 0 (m = 0, g = 1) the blend is a + 0 x tanh(a), which is a itself for
    // every a but NaN (the zero takes a's sign, and 0 x tanh(+-inf) = +-0), so it is skipped.
    struct Saturation
    {
        KALVO_INLINE double process (double a, double d) noexcept
        {
            if (d == 0.0)
                return a;
            if (! sameBits (d, drive))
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

    // Line positions and gains from the smoothed scale and the reverb time.
    template <class Path>
    KALVO_INLINE void update() noexcept
    {
        const double s = roomSmoother.step (roomScale);

        // Both positions advance together, so a position recomputed from an unchanged delay is
        // the one the line already holds.
        if (! positionsValid || ! sameBits (s, positionsFromScale))
        {
            // Line k's delay is its base time x s (its delayMs, stored once the block is done).
            Delay::Line* const left[numLines] = { &leftLines[0].line, &leftLines[1].line, &leftLines[2].line, &leftLines[3].line,
                                                  &leftLines[4].line, &leftLines[5].line, &leftLines[6].line, &leftLines[7].line };
            Delay::Line* const right[numLines] = { &rightLines[0].line, &rightLines[1].line, &rightLines[2].line, &rightLines[3].line,
                                                   &rightLines[4].line, &rightLines[5].line, &rightLines[6].line, &rightLines[7].line };
            Delay::setDelaysMs<Path> (left, leftBaseTimesMs, s, numLines, leftLines[0].sampleRate);
            Delay::setDelaysMs<Path> (right, rightBaseTimesMs, s, numLines, leftLines[0].sampleRate);
            positionsFromScale = s;
            positionsValid = true;
        }

        if (! gainsValid || ! sameBits (s, gainsFromScale) || ! sameBits (lengthMs, gainsFromLength))
        {
            // Each pass loses the share of 60 dB that the line's length is of the reverb time:
            // 0.001^(length / time). Along a glide the gains move on by their ratio to the last
            // sample's, from at most 64 such steps since they were worked out in full.
            if (lengthMs <= 0.0)
                for (int k = 0; k < numLines; ++k)
                    leftGains[k] = rightGains[k] = 0.0;
            else if (! (gainsValid && sameBits (lengthMs, gainsFromLength) && gainSteps < 63 && stepGains<Path> (s - gainsFromScale)))
            {
                using Quad = typename Path::Quad;
                const Quad scale = Quad::splat (s), length = Quad::splat (lengthMs), log2Base = Quad::splat (FastMath::kLog2OfThousandth);
                for (int k = 0; k < numLines; k += Quad::lanes)
                {
                    FastMath::exp2 (Quad::loadu (leftBaseTimesMs + k) * scale / length * log2Base).storeu (leftGains + k);
                    FastMath::exp2 (Quad::loadu (rightBaseTimesMs + k) * scale / length * log2Base).storeu (rightGains + k);
                }
                gainSteps = 0;
            }
            else
                ++gainSteps;
            gainsFromScale = s;
            gainsFromLength = lengthMs;
            gainsValid = true;
        }
    }

    // Every gain times 2^(log2 0.001 x base x step / time): true when every exponent lies within
    // 1/128, where the series to degree 5 is exact to the last place; nothing changes otherwise.
    template <class Path>
    KALVO_INLINE bool stepGains (double step) noexcept
    {
        using Quad = typename Path::Quad;
        const double perMs = step * FastMath::kLog2OfThousandth / lengthMs;
        // The largest exponent is the longest line's (every base time is positive).
        if (! (std::abs (perMs) * longestBaseMs <= 1.0 / 128.0))
            return false;

        const Quad factor = Quad::splat (perMs);
        for (int q = 0; q < 2 * numLines / Quad::lanes; ++q)
        {
            const bool leftBank = q < numLines / Quad::lanes;
            const int k = (leftBank ? q : q - numLines / Quad::lanes) * Quad::lanes;
            double* const gains = leftBank ? leftGains + k : rightGains + k;
            const Quad t = Quad::loadu (leftBank ? leftBaseTimesMs + k : rightBaseTimesMs + k) * factor;
            // 2^t = sum of (t ln 2)^n / n!, to degree 5 for |t| <= 1/128
            static constexpr double series[] = { 0.0013333558146428443, 0.009618129107628477, 0.05550410866482158,
                                                 0.24022650695910072,   0.6931471805599453,   1.0 };
            const Quad p = FastMath::Detail::horner (t, series);
            (Quad::loadu (gains) * p).storeu (gains);
        }
        return true;
    }

    template <class Path, class NetworkLines, class DetunerLines>
    void run (double* left, double* right, int n, NetworkLines& lines, DetunerLines& detunerLines) noexcept
    {
        using namespace ReverbAlgo;
        using Simd::Pair;

        // Without depth the detuners pass their input (a delay of 0 samples); they still write
        // their lines, and their oscillators move once for the whole block.
        bool detunersRest = true;
        for (int k = 0; k < numLines; ++k)
            detunersRest = detunersRest && leftDetune[k].rests() && rightDetune[k].rests();
        if (detunersRest)
            for (int k = 0; k < numLines; ++k)
            {
                leftDetune[k].restingPosition();
                rightDetune[k].restingPosition();
            }
        bool anyDrive = false;
        for (int k = 0; k < numLines; ++k)
            anyDrive = anyDrive || leftDrive[k] != 0.0 || rightDrive[k] != 0.0;
        const bool plainLines = detunersRest && ! anyDrive;

        // As the effect runs it the pre-delay rests at 0 ms without feedback: it passes its input,
        // and its lines get the block's inputs in one run each at the end.
        const double restingDelay = preDelaySmoother.current;
        preDelayPosition.set (preDelayLeft, preDelayRight, restingDelay);
        const bool preDelayIdle = preDelaySmoother.restsOn (preDelayMs) && sameBits (preDelayLeft.delayMs, restingDelay)
                                  && sameBits (preDelayRight.delayMs, restingDelay) && preDelayRests (preDelayLeft) && preDelayRests (preDelayRight);

        constexpr int maxBlock = 64;
        double held[2 * numLines + 2][maxBlock]; // the resting detuners' inputs, then the pre-delay's
        OnePolePair lowPass[numLines] = { { leftLowPass[0], rightLowPass[0] }, { leftLowPass[1], rightLowPass[1] },
                                          { leftLowPass[2], rightLowPass[2] }, { leftLowPass[3], rightLowPass[3] },
                                          { leftLowPass[4], rightLowPass[4] }, { leftLowPass[5], rightLowPass[5] },
                                          { leftLowPass[6], rightLowPass[6] }, { leftLowPass[7], rightLowPass[7] } };
        OnePolePair highPass[numLines] = { { leftHighPass[0], rightHighPass[0] }, { leftHighPass[1], rightHighPass[1] },
                                           { leftHighPass[2], rightHighPass[2] }, { leftHighPass[3], rightHighPass[3] },
                                           { leftHighPass[4], rightHighPass[4] }, { leftHighPass[5], rightHighPass[5] },
                                           { leftHighPass[6], rightHighPass[6] }, { leftHighPass[7], rightHighPass[7] } };

        for (int i = 0; i < n; ++i)
        {
            update<Path>();

            double inL = left[i], inR = right[i];
            if (preDelayIdle)
            {
                held[2 * numLines][i] = inL;
                held[2 * numLines + 1][i] = inR;
            }
            else
            {
                const double p = preDelaySmoother.step (preDelayMs);
                preDelayLeft.delayMs = p;
                preDelayRight.delayMs = p;
                // Both positions advance together, so an unchanged delay leaves the position as it is.
                preDelayPosition.set (preDelayLeft, preDelayRight, p);
                // At a delay of 0 without feedback the pre-delay passes its input.
                if (! (preDelayRests (preDelayLeft) && preDelayRests (preDelayRight)))
                {
                    inL = lines.readInside (preDelayLeft.line, left[i]);
                    inR = lines.readInside (preDelayRight.line, right[i]);
                }
                lines.write (preDelayLeft.line, Simd::mulAdd (preDelayLeft.feedback, inL, left[i]));
                lines.write (preDelayRight.line, Simd::mulAdd (preDelayRight.feedback, inR, right[i]));
            }

            // Line k of the left bank and line k of the right bank together, the left in the
            // first lane: a pair holds (a_k, b_k).
            Pair ab[numLines];
            if (plainLines)
            {
                // As the effect runs it: no saturation, resting detuners.
                KALVO_UNROLL_8
                for (int k = 0; k < numLines; ++k)
                {
                    const double a = lines.readInside (leftLines[k].line, inL);
                    const double b = lines.readInside (rightLines[k].line, inR);
                    held[k][i] = a;
                    held[numLines + k][i] = b;
                    ab[k] = highPass[k].tick (lowPass[k].tick (Simd::pair (a, b)));
                }
            }
            else
                for (int k = 0; k < numLines; ++k)
                {
                    double a = lines.readInside (leftLines[k].line, inL);
                    double b = lines.readInside (rightLines[k].line, inR);

                    if (anyDrive)
                    {
                        a = leftSaturation[k].process (a, leftDrive[k]);
                        b = rightSaturation[k].process (b, rightDrive[k]);
                    }

                    if (detunersRest)
                    {
                        held[k][i] = a;
                        held[numLines + k][i] = b;
                    }
                    else
                    {
                        a = leftDetune[k].processAt (a, detunerLines);
                        b = rightDetune[k].processAt (b, detunerLines);
                    }

                    ab[k] = highPass[k].tick (lowPass[k].tick (Simd::pair (a, b)));
                }

            // The even left and odd right outputs feed the left bank, the others the right bank:
            // lane pairs (v_j, w_j) are (a, b) of the even lines and (b, a) of the odd ones.
            Pair x[numLines] = {
                ab[0], ab[2], ab[4], ab[6], Simd::swapped (ab[1]), Simd::swapped (ab[3]), Simd::swapped (ab[5]), Simd::swapped (ab[7])
            };
            // Fast Walsh-Hadamard transform: x[m] becomes the sum of x[j] signed by (-1)^(bits of m & j).
            butterflies<1> (x);
            butterflies<2> (x);
            butterflies<4> (x);

            // Row k of the sign table is row (k's bits rotated right by one) of that order.
            static constexpr int row[numLines] = { 0, 4, 1, 5, 2, 6, 3, 7 };
            const Pair in = Simd::pair (inL, inR), scale = Simd::both (1.0 / 2.8284271247461903);
            for (int k = 0; k < numLines; ++k)
            {
                const Pair fed = Simd::mulAdd (x[row[k]] * scale, Simd::pair (leftGains[k], rightGains[k]), in);
                lines.write (leftLines[k].line, Simd::left (fed));
                lines.write (rightLines[k].line, Simd::right (fed));
            }
            lines.next();
            detunerLines.next();

            Pair sum = ab[0];
            for (int k = 1; k < numLines; ++k)
                sum = sum + ab[k];
            const Pair out = Simd::both (0.2) * sum;
            left[i] = Simd::left (out);
            right[i] = Simd::right (out);
        }

        if (preDelayIdle)
        {
            lines.writeRun (preDelayLeft.line, held[2 * numLines], n);
            lines.writeRun (preDelayRight.line, held[2 * numLines + 1], n);
        }
        if (detunersRest)
        {
            // Their lines get the block's inputs in one run each.
            for (int k = 0; k < numLines; ++k)
            {
                detunerLines.writeRun (leftDetune[k].line, held[k], n);
                detunerLines.writeRun (rightDetune[k].line, held[numLines + k], n);
            }
            Detune* const oscillators[2 * numLines] = { &leftDetune[0],  &leftDetune[1],  &leftDetune[2],  &leftDetune[3],
                                                        &leftDetune[4],  &leftDetune[5],  &leftDetune[6],  &leftDetune[7],
                                                        &rightDetune[0], &rightDetune[1], &rightDetune[2], &rightDetune[3],
                                                        &rightDetune[4], &rightDetune[5], &rightDetune[6], &rightDetune[7] };
            advanceAllCentred (oscillators, n);
        }
        for (int k = 0; k < numLines; ++k)
        {
            lowPass[k].store (leftLowPass[k], rightLowPass[k]);
            highPass[k].store (leftHighPass[k], rightHighPass[k]);
            leftLines[k].delayMs = leftBaseTimesMs[k] * positionsFromScale;
            rightLines[k].delayMs = rightBaseTimesMs[k] * positionsFromScale;
        }
    }

    static KALVO_INLINE bool preDelayRests (const Delay::Delay<1000>& d) noexcept
    {
        return d.line.whole == 0 && d.line.fraction == 0.0 && d.feedback == 0.0;
    }

    // One stage of the transform: the pairs H apart.
    template <int H>
    static KALVO_INLINE void butterflies (Simd::Pair (&x)[numLines]) noexcept
    {
        for (int j = 0; j < numLines; j += 2 * H)
            for (int m = j; m < j + H; ++m)
            {
                const Simd::Pair u = x[m], v = x[m + H];
                x[m] = u + v;
                x[m + H] = u - v;
            }
    }

    // The pre-delay lines' read positions, recomputed only for a new delay.
    struct PreDelayPosition
    {
        KALVO_INLINE void set (Delay::Delay<1000>& l, Delay::Delay<1000>& r, double ms) noexcept
        {
            if (known && sameBits (ms, lastMs))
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
    int gainSteps = 0;          // ratio steps since the gains were last worked out in full
    double longestBaseMs = 0.0; // the longest of the base times, from init
};

} // namespace Kalvo::ReverbAlgo2
