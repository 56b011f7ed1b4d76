#pragma once

// Feedback-delay-network reverb ("PLATE"). Pass-through placeholder with the settings the
// parameter callbacks write.
// Thread: audio thread; init from prepare. Never allocates in process.

namespace Kalvo::ReverbAlgo2
{

class ReverbFDN8
{
public:
    void init (double) {}
    void process (double&, double&) noexcept {}
    void clear() noexcept {}

    void setLength (double seconds) noexcept { lengthMs = seconds * 1000.0; }
    void setRoomSize (double) noexcept {}
    void setDampHi (double) noexcept {}

    double lengthMs = 1000.0;
};

} // namespace Kalvo::ReverbAlgo2
