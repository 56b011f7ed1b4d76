#pragma once

// Drawing coordinates as the rasteriser tells them apart, for the live displays: a display asks for
// a repaint only where one of its coordinates moved by a step. The framework's edge tables resolve
// 1/256 of a device pixel, so steps of 1/1024 of a component pixel stay finer than that up to a
// total scale of 4 (the window's 1.5 on a display of twice the density and more).

#include <juce_core/juce_core.h>

namespace PixelSteps
{
constexpr float perPixel = 1024.0f;

// Only for finite coordinates within a few thousand pixels, which is all the displays draw.
inline int of (float coordinate) noexcept { return juce::roundToInt (coordinate * perPixel); }
} // namespace PixelSteps
