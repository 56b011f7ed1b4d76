#pragma once

// Allpass-loop reverb ("HALL"). Pass-through placeholder with the settings the parameter
// callbacks write.
// Thread: audio thread; init from prepare. Never allocates in process.

namespace Kalvo::ReverbAlgo2
{

class ReverbAPL
{
public:
    void init (double) {}
    void process (double&, double&) noexcept {}
    void clear() noexcept {}

    void setRoomSize (double x) noexcept { roomSize = x; }
    void setDampHi (double) noexcept {}

    double decaySeconds = 0.0;
    double roomSize = 50.0;
};

} // namespace Kalvo::ReverbAlgo2
