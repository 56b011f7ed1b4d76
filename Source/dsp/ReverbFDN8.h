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
// a pair (as the effect runs it, without saturation or detuning, lines 2q and 2q + 1 of both
// banks in the lanes of quad q, their delays worked out a quad at a time), the mix is a fast
// Walsh-Hadamard transform (24 sums per bank instead of 56) scaled by 1 / sqrt 8, and the sixteen
// gains of a gliding size (every sample for about 0.66 s after each beat reset) come from the
// fast power. The output stays within about 1e-15 of the formulas evaluated every sample (the
// gains within 2e-16 of theirs).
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
        for (int k = 0; k < numLines; ++k)
        {
            baseTimesMs[2 * k] = leftBaseTimesMs[k];
            baseTimesMs[2 * k + 1] = rightBaseTimesMs[k];
        }
        // A line with a shorter base time never has a longer delay (every step of the delay's
        // arithmetic is monotonic), so these two lanes bound all sixteen.
        shortestLane = longestLane = 0;
        for (int j = 1; j < 2 * numLines; ++j)
        {
            shortestLane = baseTimesMs[j] < baseTimesMs[shortestLane] ? j : shortestLane;
            longestLane = baseTimesMs[j] > baseTimesMs[longestLane] ? j : longestLane;
        }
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

        const BlockShape shape = blockShape();
        if (ReverbAlgo::SharedPosition<Path>::holdsFor (network) && ReverbAlgo::SharedPosition<Path>::holdsFor (detuners))
        {
            if (shape.plainLines && shape.preDelayIdle)
            {
                // Its reads find their slots themselves: the plain shared positions will do.
                Delay::SharedPosition<Path> sharedNetwork (*network[0]), sharedDetuners (*detuners[0]);
                runPlain<Path> (left, right, n, sharedNetwork, sharedDetuners);
                sharedNetwork.handBack (network);
                sharedDetuners.handBack (detuners);
            }
            else
            {
                Delay::RunPosition<Path> sharedNetwork (network, n), sharedDetuners (detuners, n);
                run<Path> (left, right, n, shape, sharedNetwork, sharedDetuners);
                sharedNetwork.handBack (network);
                sharedDetuners.handBack (detuners);
            }
        }
        else
        {
            ReverbAlgo::OwnPositions<Path> ownNetwork, ownDetuners;
            run<Path> (left, right, n, shape, ownNetwork, ownDetuners);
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
        updateGains<Path> (s);
    }

    // The sixteen gains (lane 2k + c: line k of channel c) for the smoothed scale s.
    template <class Path>
    KALVO_INLINE void updateGains (double s) noexcept
    {
        if (gainsValid && sameBits (s, gainsFromScale) && sameBits (lengthMs, gainsFromLength))
            return;

        // Each pass loses the share of 60 dB that the line's length is of the reverb time:
        // 0.001^(length / time). Along a glide the gains move on by their ratio to the last
        // sample's, from at most 64 such steps since they were worked out in full.
        if (lengthMs <= 0.0)
            for (double& g : gains)
                g = 0.0;
        else if (! (gainsValid && sameBits (lengthMs, gainsFromLength) && gainSteps < 63 && stepGains<Path> (s - gainsFromScale)))
        {
            using Quad = typename Path::Quad;
            const Quad scale = Quad::splat (s), length = Quad::splat (lengthMs), log2Base = Quad::splat (FastMath::kLog2OfThousandth);
            for (int j = 0; j < 2 * numLines; j += Quad::lanes)
                FastMath::exp2 (Quad::loadu (baseTimesMs + j) * scale / length * log2Base).storeu (gains + j);
            gainSteps = 0;
        }
        else
            ++gainSteps;
        gainsFromScale = s;
        gainsFromLength = lengthMs;
        gainsValid = true;
    }

    // Every gain times 2^(log2 0.001 x base x step / time): true when every exponent lies within
    // 1/128, where the series to degree 5 is exact to the last place; nothing changes otherwise.
    template <class Path>
    KALVO_INLINE bool stepGains (double step) noexcept
    {
        using Quad = typename Path::Quad;
        const double perMs = step * FastMath::kLog2OfThousandth / lengthMs;
        // The largest exponent is the longest line's (every base time is positive).
        if (! (std::abs (perMs) * baseTimesMs[longestLane] <= 1.0 / 128.0))
            return false;

        const Quad factor = Quad::splat (perMs);
        for (int j = 0; j < 2 * numLines; j += Quad::lanes)
        {
            const Quad t = Quad::loadu (baseTimesMs + j) * factor;
            // 2^t = sum of (t ln 2)^n / n!, to degree 5 for |t| <= 1/128
            static constexpr double series[] = { 0.0013333558146428443, 0.009618129107628477, 0.05550410866482158,
                                                 0.24022650695910072,   0.6931471805599453,   1.0 };
            const Quad p = FastMath::Detail::horner (t, series);
            (Quad::loadu (gains + j) * p).storeu (gains + j);
        }
        return true;
    }

    // The gains where the tests and the owner read them, line by line.
    void storeGains() noexcept
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftGains[k] = gains[2 * k];
            rightGains[k] = gains[2 * k + 1];
        }
    }

    // What a block runs: whether the lines are plain (no saturation, resting detuners) and
    // whether the pre-delay rests at 0 ms without feedback (as the effect runs it). Moves the
    // resting detuners and the resting pre-delay to their positions.
    struct BlockShape
    {
        bool detunersRest, anyDrive, plainLines, preDelayIdle;
    };

    KALVO_INLINE BlockShape blockShape() noexcept
    {
        // Without depth the detuners pass their input (a delay of 0 samples); they still write
        // their lines, and their oscillators move once for the whole block.
        BlockShape shape {};
        shape.detunersRest = true;
        for (int k = 0; k < numLines; ++k)
            shape.detunersRest = shape.detunersRest && leftDetune[k].rests() && rightDetune[k].rests();
        if (shape.detunersRest)
            for (int k = 0; k < numLines; ++k)
            {
                leftDetune[k].restingPosition();
                rightDetune[k].restingPosition();
            }
        shape.anyDrive = false;
        for (int k = 0; k < numLines; ++k)
            shape.anyDrive = shape.anyDrive || leftDrive[k] != 0.0 || rightDrive[k] != 0.0;
        shape.plainLines = shape.detunersRest && ! shape.anyDrive;

        // As the effect runs it the pre-delay rests at 0 ms without feedback: it passes its input,
        // and its lines get the block's inputs in one run each at the end.
        const double restingDelay = preDelaySmoother.current;
        preDelayPosition.set (preDelayLeft, preDelayRight, restingDelay);
        shape.preDelayIdle = preDelaySmoother.restsOn (preDelayMs) && sameBits (preDelayLeft.delayMs, restingDelay)
                             && sameBits (preDelayRight.delayMs, restingDelay) && preDelayRests (preDelayLeft) && preDelayRests (preDelayRight);
        return shape;
    }

    template <class Path, class NetworkLines, class DetunerLines>
    void run (double* left, double* right, int n, const BlockShape& shape, NetworkLines& lines, DetunerLines& detunerLines) noexcept
    {
        using namespace ReverbAlgo;
        using Simd::Pair;
        const bool detunersRest = shape.detunersRest, anyDrive = shape.anyDrive, plainLines = shape.plainLines, preDelayIdle = shape.preDelayIdle;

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
                const Pair fed = Simd::mulAdd (x[row[k]] * scale, Pair::loadu (gains + 2 * k), in);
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
            advanceDetuners (n);
        }
        for (int k = 0; k < numLines; ++k)
        {
            lowPass[k].store (leftLowPass[k], rightLowPass[k]);
            highPass[k].store (leftHighPass[k], rightHighPass[k]);
        }
        endBlock();
    }

    // The plain network (no saturation, resting detuners, the idle pre-delay) on one write
    // position, its sixteen lines in the lanes of four quads: lane 2k + c is line k of channel c,
    // so quad q holds the pairs of lines 2q and 2q + 1. Every line's arithmetic is the pair
    // loop's above, in the same order, so the bits are the same; the delays are worked out a quad
    // at a time and handed to the lines once the block is done.
    template <class Path, class NetworkLines, class DetunerLines>
    void runPlain (double* left, double* right, int n, NetworkLines& sharedLines, DetunerLines& detunerLines) noexcept
    {
        // A copy the loop can keep in registers, handed back at the end.
        NetworkLines lines = sharedLines;
        using Quad = typename Path::Quad;
        using Simd::Pair;
        constexpr int lanes = 2 * numLines, quads = 4;
        static_assert (quads * Quad::lanes == lanes, "the transform below takes four quads");

        Delay::Line* line[lanes];
        ReverbAlgo::OnePoleLowPass* lowPassOf[lanes];
        ReverbAlgo::OnePoleHighPass* highPassOf[lanes];
        for (int k = 0; k < numLines; ++k)
        {
            line[2 * k] = &leftLines[k].line;
            line[2 * k + 1] = &rightLines[k].line;
            lowPassOf[2 * k] = &leftLowPass[k];
            lowPassOf[2 * k + 1] = &rightLowPass[k];
            highPassOf[2 * k] = &leftHighPass[k];
            highPassOf[2 * k + 1] = &rightHighPass[k];
        }
        double* buffer[lanes];
        int whole[lanes];
        double f[lanes], nw[lanes];
        double lp[5][lanes], hp[5][lanes]; // b0, b1, -a1, x1, y1
        for (int j = 0; j < lanes; ++j)
        {
            buffer[j] = line[j]->buffer;
            whole[j] = line[j]->whole;
            f[j] = line[j]->fraction;
            nw[j] = line[j]->newerWeight;
            const ReverbAlgo::OnePoleLowPass& l = *lowPassOf[j];
            const ReverbAlgo::OnePoleHighPass& h = *highPassOf[j];
            lp[0][j] = l.b0, lp[1][j] = l.b1, lp[2][j] = l.a1 * -1.0, lp[3][j] = l.x1, lp[4][j] = l.y1;
            hp[0][j] = h.b0, hp[1][j] = h.b1, hp[2][j] = h.a1 * -1.0, hp[3][j] = h.x1, hp[4][j] = h.y1;
        }
        Quad fraction[quads], newer[quads], base[quads], wholeSamples[quads];
        Quad lpB0[quads], lpB1[quads], lpMinusA1[quads], lpX1[quads], lpY1[quads];
        Quad hpB0[quads], hpB1[quads], hpMinusA1[quads], hpX1[quads], hpY1[quads];
        for (int q = 0; q < quads; ++q)
        {
            const int j = q * Quad::lanes;
            fraction[q] = Quad::loadu (f + j);
            newer[q] = Quad::loadu (nw + j);
            double d[Quad::lanes];
            for (int k = 0; k < Quad::lanes; ++k)
                d[k] = (double) whole[j + k];
            wholeSamples[q] = Quad::loadu (d);
            base[q] = Quad::loadu (baseTimesMs + j);
            lpB0[q] = Quad::loadu (lp[0] + j), lpB1[q] = Quad::loadu (lp[1] + j), lpMinusA1[q] = Quad::loadu (lp[2] + j);
            lpX1[q] = Quad::loadu (lp[3] + j), lpY1[q] = Quad::loadu (lp[4] + j);
            hpB0[q] = Quad::loadu (hp[0] + j), hpB1[q] = Quad::loadu (hp[1] + j), hpMinusA1[q] = Quad::loadu (hp[2] + j);
            hpX1[q] = Quad::loadu (hp[3] + j), hpY1[q] = Quad::loadu (hp[4] + j);
        }

        const int length = lines.length, maxWhole = length - 1;
        const double sampleRate = leftLines[0].sampleRate;
        const Quad one = Quad::splat (1.0), scale = Quad::splat (1.0 / 2.8284271247461903);

        constexpr int maxBlock = 64;
        double held[lanes + 2][maxBlock]; // the detuners' inputs by lane, then the pre-delay's

        for (int i = 0; i < n; ++i)
        {
            const double s = roomSmoother.step (roomScale);
            if (! positionsValid || ! sameBits (s, positionsFromScale))
            {
                const Quad sq = Quad::splat (s), perMs = Quad::splat (0.001), rate = Quad::splat (sampleRate);
                for (int q = 0; q < quads; ++q)
                {
                    Delay::wholeAndFraction (base[q] * sq * perMs * rate, maxWhole, wholeSamples[q], fraction[q]);
                    newer[q] = one - fraction[q];
                    Simd::storeInts (wholeSamples[q], whole + q * Quad::lanes);
                }
#if KALVO_CHECK_LINE_READS
                for (int j = 0; j < lanes; ++j)
                    KALVO_LINE_OVERREACH (baseTimesMs[j] * s * 0.001 * sampleRate, (double) maxWhole);
#endif
                positionsFromScale = s;
                positionsValid = true;
            }
            updateGains<Path> (s);

            const double inL = left[i], inR = right[i];
            held[lanes][i] = inL;
            held[lanes + 1][i] = inR;

            // The reads. Both points are real slots (neither before the last clear nor the write
            // position) when the shortest delay is at least 1 sample and the longest below what
            // was written; otherwise each line takes the general read.
            Quad ab[quads];
            if (whole[shortestLane] >= 1 && (std::uint64_t) (whole[longestLane] - 1) < lines.realBelow)
                for (int q = 0; q < quads; ++q)
                {
                    // The newer points' slots: the write position less the delay, wrapped.
                    Quad newest = Quad::splat ((double) lines.w) - wholeSamples[q];
                    newest = newest + Simd::bitAnd (Simd::lessThan (newest, Quad::splat (0.0)), Quad::splat ((double) length));
                    int slot[Quad::lanes];
                    Simd::storeInts (newest, slot);
                    Pair points[Quad::lanes];
                    for (int k = 0; k < Quad::lanes; ++k)
                    {
                        const int j = q * Quad::lanes + k;
                        KALVO_LINE_READ_AT (whole[j], length - 1);
                        points[k] = Pair::loadu (buffer[j] + slot[k] - 1); // (older, newer)
                    }
                    Quad older, newerPoint;
                    Simd::transpose (points[0], points[1], points[2], points[3], older, newerPoint);
                    ab[q] = Simd::mulAdd (fraction[q], older, newer[q] * newerPoint);
                }
            else
            {
                double v[lanes];
                for (int q = 0; q < quads; ++q)
                {
                    fraction[q].storeu (f + q * Quad::lanes);
                    newer[q].storeu (nw + q * Quad::lanes);
                }
                for (int j = 0; j < lanes; ++j)
                    v[j] = lines.readInside (*line[j], whole[j], f[j], nw[j], (j & 1) != 0 ? inR : inL);
                for (int q = 0; q < quads; ++q)
                    ab[q] = Quad::loadu (v + q * Quad::lanes);
            }

            for (int q = 0; q < quads; ++q)
            {
                const int j = q * Quad::lanes;
                Simd::store (Simd::lowPair (ab[q]), held[j] + i, held[j + 1] + i);
                Simd::store (Simd::highPair (ab[q]), held[j + 2] + i, held[j + 3] + i);
                // The low-pass, then the high-pass: b0 x + b1 x1 - a1 y1.
                const Quad low = Simd::mulAdd (lpMinusA1[q], lpY1[q], Simd::mulAdd (lpB0[q], ab[q], lpB1[q] * lpX1[q]));
                lpX1[q] = ab[q];
                lpY1[q] = low;
                const Quad high = Simd::mulAdd (hpMinusA1[q], hpY1[q], Simd::mulAdd (hpB0[q], low, hpB1[q] * hpX1[q]));
                hpX1[q] = low;
                hpY1[q] = high;
                ab[q] = high;
            }

            // The transform of the pair loop: x[q] is quad q's low pair and x[q + 4] its high pair
            // with the lanes exchanged, so the stages one and two apart are quad against quad,
            // and the one four apart lies within each quad.
            const Quad one0 = ab[0] + ab[1], one1 = ab[0] - ab[1], one2 = ab[2] + ab[3], one3 = ab[2] - ab[3];
            const Quad x[quads] = { one0 + one2, one1 + one3, one0 - one2, one1 - one3 };
            // Lines 2q and 2q + 1 are fed from x[q] and x[q + 4] (the sign table's rows 2q and 2q + 1).
            const Quad in = Quad::fromPairs (Simd::pair (inL, inR), Simd::pair (inL, inR));
            for (int q = 0; q < quads; ++q)
            {
                const Quad partner = Simd::swapHalves (Simd::swapWithinPairs (x[q])); // (x[q + 4], x[q] exchanged)
                const Quad sum = x[q] + partner, difference = x[q] - partner;
                const Quad mixed = Quad::fromPairs (Simd::lowPair (sum), Simd::lowPair (difference));
                const Quad fed = Simd::mulAdd (mixed * scale, Quad::loadu (gains + q * Quad::lanes), in);
                const int j = q * Quad::lanes;
                const int w = lines.w;
                Simd::store (Simd::lowPair (fed), buffer[j] + w, buffer[j + 1] + w);
                Simd::store (Simd::highPair (fed), buffer[j + 2] + w, buffer[j + 3] + w);
                if (lines.atLastSlot)
                    for (int k = 0; k < Quad::lanes; ++k)
                        buffer[j + k][-1] = buffer[j + k][w];
            }
            lines.next();

            Pair sum = Simd::lowPair (ab[0]);
            sum = sum + Simd::highPair (ab[0]);
            for (int q = 1; q < quads; ++q)
            {
                sum = sum + Simd::lowPair (ab[q]);
                sum = sum + Simd::highPair (ab[q]);
            }
            const Pair out = Simd::both (0.2) * sum;
            left[i] = Simd::left (out);
            right[i] = Simd::right (out);
        }

        sharedLines = lines;
        // Nothing read the detuners' lines during the block.
        detunerLines.nextBy (n);
        lines.writeRun (preDelayLeft.line, held[lanes], n);
        lines.writeRun (preDelayRight.line, held[lanes + 1], n);
        for (int k = 0; k < numLines; ++k)
        {
            detunerLines.writeRun (leftDetune[k].line, held[2 * k], n);
            detunerLines.writeRun (rightDetune[k].line, held[2 * k + 1], n);
        }
        advanceDetuners (n);

        for (int q = 0; q < quads; ++q)
        {
            const int j = q * Quad::lanes;
            fraction[q].storeu (f + j);
            newer[q].storeu (nw + j);
            lpX1[q].storeu (lp[3] + j), lpY1[q].storeu (lp[4] + j);
            hpX1[q].storeu (hp[3] + j), hpY1[q].storeu (hp[4] + j);
        }
        for (int j = 0; j < lanes; ++j)
        {
            line[j]->setPosition (whole[j], f[j], nw[j]);
            lowPassOf[j]->x1 = lp[3][j], lowPassOf[j]->y1 = lp[4][j];
            highPassOf[j]->x1 = hp[3][j], highPassOf[j]->y1 = hp[4][j];
        }
        endBlock();
    }

    // The resting detuners' oscillators, n steps.
    KALVO_INLINE void advanceDetuners (int n) noexcept
    {
        Detune* const oscillators[2 * numLines] = { &leftDetune[0],  &leftDetune[1],  &leftDetune[2],  &leftDetune[3],
                                                    &leftDetune[4],  &leftDetune[5],  &leftDetune[6],  &leftDetune[7],
                                                    &rightDetune[0], &rightDetune[1], &rightDetune[2], &rightDetune[3],
                                                    &rightDetune[4], &rightDetune[5], &rightDetune[6], &rightDetune[7] };
        ReverbAlgo::advanceAllCentred (oscillators, n);
    }

    // What a block leaves for the readers outside it: the lines' delays and the gains.
    KALVO_INLINE void endBlock() noexcept
    {
        for (int k = 0; k < numLines; ++k)
        {
            leftLines[k].delayMs = leftBaseTimesMs[k] * positionsFromScale;
            rightLines[k].delayMs = rightBaseTimesMs[k] * positionsFromScale;
        }
        storeGains();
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
    int gainSteps = 0; // ratio steps since the gains were last worked out in full
    // Lane 2k + c: line k of channel c (c = 0 left). The base times from init, the gains.
    double baseTimesMs[2 * numLines] = {};
    double gains[2 * numLines] = {};
    int shortestLane = 0, longestLane = 0; // the lanes of the shortest and the longest base time
};

} // namespace Kalvo::ReverbAlgo2
