#pragma once

// The every-sample forms of the blocks whose production step caches its powers: every power
// evaluated every sample, through the block's own curve, smoothers and detector, which the cached
// steps must match bit for bit. Unlike the literal blocks (LiteralBlocks.h) these run the
// product's own members; they check the caches, not the formulas.

#include "dsp/Compression.h"
#include "dsp/Distortion.h"

#include <cmath>

namespace ReferenceForms
{

// ClipperStereo::process with the three powers of the drive taken every frame.
inline void process (Kalvo::Distortion::ClipperStereo& c, double& left, double& right) noexcept
{
    const double m = (std::abs (left) + std::abs (right)) * 0.5;
    const double d = c.driveSmoother.step (c.drive);
    const double w = std::pow (d, 0.5);
    const double A = std::pow (10.0, c.getGain (0) * d / 20.0);

    double clipped = m * A;
    c.clip (clipped);
    const double r = m > 0.0 ? -clipped / m : -1.0;

    if (r > c.envelope)
        c.envelope += (r - c.envelope) * c.attackCoef;
    else if (r < c.envelope)
        c.envelope += (r - c.envelope) * c.releaseCoef;

    const double k = c.makeupOn ? std::pow (10.0, c.getGain (1) * d / 20.0) : 1.0;
    const double g = c.makeupSmoother.step (k);

    left = (1.0 - w) * left - w * g * c.envelope * left;
    right = (1.0 - w) * right - w * g * c.envelope * right;
}

// DuckerStereo::process with the linear gain's power taken every sample.
inline double process (Kalvo::Compression::DuckerStereo& d, double key) noexcept
{
    d.detect (key);
    return std::pow (10.0, d.gainDb / 20.0);
}

} // namespace ReferenceForms
