#pragma once

// The arithmetic every layout of the editor is written in: products with a decimal constant taken
// in single (or, where a formula says so, double) precision and truncated toward zero, and sizes
// that never go below zero. Plain functions, safe anywhere.

#include <algorithm>

namespace LayoutMath
{
// int(x * f) with the product in single precision, truncated toward zero.
inline int mulF (int x, float f) noexcept { return (int) ((float) x * f); }
// The same with the product in double precision.
inline int mulD (int x, double f) noexcept { return (int) ((double) x * f); }
// int(x / d) with the quotient in single precision.
inline int divF (int x, float d) noexcept { return (int) ((float) x / d); }
inline int nonNegative (int v) noexcept { return std::max (0, v); }
} // namespace LayoutMath
