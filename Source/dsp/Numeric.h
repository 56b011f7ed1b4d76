#pragma once

// Numbers every DSP block shares: the circle constant its coefficients and oscillator periods are
// computed with, the limits below which feedback and outputs are flushed to zero, and the bit-for-
// bit comparison that decides when a cached result may be reused.

#include "StereoPair.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Kalvo
{

// Not the double nearest 2 pi: coefficients and oscillator periods are computed with this one,
// eleven decimals on purpose.
inline constexpr double kTwoPi = 6.28318530718;

// Just below the smallest normal double; feedback values and outputs strictly inside
// (-limit, limit) become 0.
inline constexpr double kDenormalLimit = 2.22507e-308;

// The smallest normal double itself.
inline constexpr double kSmallestNormal = 2.2250738585072014e-308;

// Cached results are reused only for bit-identical inputs: +0 and -0 (or two NaNs) may give
// different results, so == is not enough. Compared as integers, not with memcmp: under the
// sanitisers a memcmp call would grow every caller past what the compiler inlines, and the
// chain's wider build must not emit its callers out of line.
template <class T>
KALVO_INLINE bool sameBits (T a, T b) noexcept
{
    static_assert (sizeof (T) == 8 || sizeof (T) == 4);
    using Bits = std::conditional_t<sizeof (T) == 8, std::uint64_t, std::uint32_t>;
    Bits x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

} // namespace Kalvo
