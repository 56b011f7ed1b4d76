#pragma once

// Stereo-linked clippers. Pass-through placeholder with the drive the parameter callback writes.
// Thread: audio thread; init from prepare. Never allocates.

namespace Kalvo::Distortion
{

class ClipperStereo
{
public:
    void init (double) {}
    void process (double&, double&) noexcept {}

    double drive = 0.0;
};

class SoftClipping : public ClipperStereo
{
};

class HardClipping : public ClipperStereo
{
};

} // namespace Kalvo::Distortion
