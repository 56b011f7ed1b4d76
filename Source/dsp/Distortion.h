#pragma once

// Stereo-linked clippers: the mean level of both channels is driven into a clipping curve and the
// ratio of the clipped to the unclipped level, followed by an envelope (instant attack, a release
// per curve), becomes one gain for both channels, blended with the input by sqrt(drive).
//
//   out = (1 - sqrt(d)) * in - sqrt(d) * makeup * envelope * in,  envelope -> -clip(m * A) / m
//
// with d the smoothed drive, m = (|L| + |R|) / 2 and A = 10^(getGain(0) * d / 20). The envelope
// holds the negated ratio, so its attack branch serves a falling gain.
// SoftClipping: tanh, 25 ms release. HardClipping: ceiling at 1 (a NaN passes), 1 ms release.
// processBlock runs a block with the curve applied to the whole block at once (the level and the
// drive of every sample are known before the envelope needs the curve) and the powers of the
// drive in their fast forms; process is the per-sample form with the library's functions.
// Thread: audio thread; init from prepare. Never allocates, never locks.

#include "FastMath.h"
#include "Smoothing.h"

#include <cmath>
#include <limits>

namespace Kalvo::Distortion
{

class ClipperStereo
{
public:
    ClipperStereo()
    {
        driveSmoother.timeMs = 20.0;
        driveSmoother.current = 0.0;
        makeupSmoother.timeMs = 20.0;
        makeupSmoother.current = 0.0;
    }

    // The curve, in place.
    virtual void clip (double& x) noexcept = 0;
    // dB per unit of drive: 0 the drive gain, 1 the makeup gain.
    virtual double getGain (int index) noexcept = 0;
    // ms: 0 the envelope's attack, 1 its release.
    virtual double getSmoothing (int index) noexcept = 0;

    virtual void init (double newSampleRate) noexcept
    {
        driveSmoother.init (newSampleRate);
        makeupSmoother.init (newSampleRate);

        sampleRate = newSampleRate;
        attackCoef = Smoothing::timeCoefficient (attackMs, sampleRate, timeConstant);
        releaseCoef = Smoothing::timeCoefficient (releaseMs, sampleRate, timeConstant);

        attackMs = getSmoothing (0);
        attackCoef = Smoothing::timeCoefficient (attackMs, sampleRate, timeConstant);
        releaseMs = getSmoothing (1);
        releaseCoef = Smoothing::timeCoefficient (releaseMs, sampleRate, timeConstant);
    }

    // One stereo frame in place. The three powers of the drive are computed again only when the
    // smoothed drive moved, which it stops doing 20 ms after a change; the results are those of
    // the powers taken every frame, bit for bit.
    void process (double& left, double& right) noexcept
    {
        const double m = (std::abs (left) + std::abs (right)) * 0.5;
        const double d = driveSmoother.step (drive);

        if (d != cachedDrive)
        {
            cachedDrive = d;
            cachedWet = std::pow (d, 0.5);
            cachedDriveGain = std::pow (10.0, getGain (0) * d / 20.0);
            cachedMakeup = std::pow (10.0, getGain (1) * d / 20.0);
        }

        const double w = cachedWet;
        double c = m * cachedDriveGain;
        clip (c);
        followEnvelope (m > 0.0 ? -c / m : -1.0);

        const double g = makeupSmoother.step (makeupOn ? cachedMakeup : 1.0);

        left = (1.0 - w) * left - w * g * envelope * left;
        right = (1.0 - w) * right - w * g * envelope * right;
    }

    // A block in place: curve (double* x, int n) clips a whole array; gainDb0 and gainDb1 are
    // getGain(0) and getGain(1) of the clipper.
    template <class Path, class Curve>
    void processBlock (double* left, double* right, int n, double gainDb0, double gainDb1, Curve curve) noexcept
    {
        using Quad = typename Path::Quad;
        constexpr int maxBlock = 64;
        double m[maxBlock], c[maxBlock], d[maxBlock], wet[maxBlock], makeup[maxBlock], g[maxBlock], r[maxBlock];
        // A drive at rest (as it is 20 ms after a change) has one set of powers for the block.
        const bool resting = driveSmoother.stepInto (drive, d, n);
        if (resting && n > 0)
        {
            // The powers of the first frame's drive stand for the block; the levels a quad of
            // frames at a time.
            updatePowers (d[0], gainDb0, gainDb1);
            const double driveGain = blockDriveGain, wetAmount = blockWet;
            Simd::inQuads<Quad> (n, [&] (auto lanes, int i) {
                using V = decltype (lanes);
                const V sign = V::splat (-0.0);
                const V level = (Simd::bitAndNot (sign, V::loadu (left + i)) + Simd::bitAndNot (sign, V::loadu (right + i))) * V::splat (0.5);
                level.storeu (m + i);
                (level * V::splat (driveGain)).storeu (c + i);
                V::splat (wetAmount).storeu (wet + i);
            });
        }
        else
            for (int i = 0; i < n; ++i)
            {
                m[i] = (std::abs (left[i]) + std::abs (right[i])) * 0.5;
                updatePowers (d[i], gainDb0, gainDb1);
                wet[i] = blockWet;
                makeup[i] = blockMakeup;
                c[i] = m[i] * blockDriveGain;
            }
        curve (c, n);
        if (resting || ! makeupOn)
            makeupSmoother.stepInto (makeupOn ? blockMakeup : 1.0, g, n);
        else
            for (int i = 0; i < n; ++i)
                g[i] = makeupSmoother.step (makeup[i]);

        // The ratios a quad of frames at a time, the envelope frame by frame, then the blend.
        Simd::inQuads<Quad> (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            const V level = V::loadu (m + i);
            Simd::select (Simd::greaterThan (level, V::splat (0.0)), (V::loadu (c + i) * V::splat (-1.0)) / level, V::splat (-1.0)).storeu (r + i);
        });
        for (int i = 0; i < n; ++i)
        {
            followEnvelope (r[i]);
            r[i] = envelope;
        }
        Simd::inQuads<Quad> (n, [&] (auto lanes, int i) {
            using V = decltype (lanes);
            const V w = V::loadu (wet + i), dry = V::splat (1.0) - w, wetGain = w * V::loadu (g + i) * V::loadu (r + i);
            const V l = V::loadu (left + i), rr = V::loadu (right + i);
            (dry * l - wetGain * l).storeu (left + i);
            (dry * rr - wetGain * rr).storeu (right + i);
        });
    }

    double drive = 0.0; // 0..1
    bool makeupOn = true;
    Smoothing::SmootherGeneric<double> driveSmoother;
    Smoothing::SmootherGeneric<double> makeupSmoother;
    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs = 0.0;
    double attackCoef = 1.0;
    double releaseCoef = 1.0;
    double envelope = 0.0; // minus the clipped-over-unclipped level ratio
    double timeConstant = Smoothing::kTimeConstant;

protected:
    ~ClipperStereo() = default;

private:
    // The powers of a drive, worked out again only for a new one.
    KALVO_INLINE void updatePowers (double d, double gainDb0, double gainDb1) noexcept
    {
        if (d != blockDrive)
        {
            blockDrive = d;
            blockWet = std::sqrt (d);
            blockDriveGain = FastMath::exp10 (gainDb0 * d / 20.0);
            blockMakeup = FastMath::exp10 (gainDb1 * d / 20.0);
        }
    }

    KALVO_INLINE void followEnvelope (double r) noexcept
    {
        if (r > envelope)
            envelope += (r - envelope) * attackCoef;
        else if (r < envelope)
            envelope += (r - envelope) * releaseCoef;
    }

    // NaN never equals a drive, so the first frame fills the cache.
    double cachedDrive = std::numeric_limits<double>::quiet_NaN();
    double cachedWet = 0.0;
    double cachedDriveGain = 1.0;
    double cachedMakeup = 1.0;
    // The same for processBlock, whose powers are the fast forms.
    double blockDrive = std::numeric_limits<double>::quiet_NaN();
    double blockWet = 0.0;
    double blockDriveGain = 1.0;
    double blockMakeup = 1.0;
};

class SoftClipping final : public ClipperStereo
{
public:
    void clip (double& x) noexcept override { x = std::tanh (x); }
    double getGain (int index) noexcept override { return index == 0 ? driveGainDb : 0.0; }
    double getSmoothing (int index) noexcept override { return index == 1 ? 25.0 : 0.0; }

    static constexpr double driveGainDb = 36.0;

    template <class Path>
    void processBlock (double* left, double* right, int n) noexcept
    {
        ClipperStereo::processBlock<Path> (left, right, n, driveGainDb, 0.0, [] (double* x, int count) {
            using Quad = typename Path::Quad;
            int i = 0;
            for (; i + Quad::lanes <= count; i += Quad::lanes)
                FastMath::tanh (Quad::loadu (x + i)).storeu (x + i);
            for (; i < count; ++i)
                x[i] = FastMath::tanh (x[i]);
        });
    }
};

class HardClipping final : public ClipperStereo
{
public:
    // min(1, x) that lets a NaN through (std::min (1.0, x) would turn it into 1).
    void clip (double& x) noexcept override
    {
        if (x > 1.0)
            x = 1.0;
    }
    double getGain (int index) noexcept override { return index == 0 ? driveGainDb : 0.0; }
    double getSmoothing (int index) noexcept override { return index == 1 ? 1.0 : 0.0; }

    static constexpr double driveGainDb = 36.0;

    template <class Path>
    void processBlock (double* left, double* right, int n) noexcept
    {
        ClipperStereo::processBlock<Path> (left, right, n, driveGainDb, 0.0, [] (double* x, int count) {
            for (int i = 0; i < count; ++i)
                if (x[i] > 1.0)
                    x[i] = 1.0;
        });
    }
};

} // namespace Kalvo::Distortion
