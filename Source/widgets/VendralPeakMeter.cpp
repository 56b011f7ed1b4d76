/*
 * Draws the two channels and decides when they need drawing again. The timer callback reads the
 * source and compares it with the record of what is on screen, asking for a repaint where they
 * differ; paint then reads the source afresh, draws and updates that record. Since the callback
 * never writes the record, a change stays pending until a paint has shown it. Both paths take
 * their rectangles from the same static geometry functions, so what is compared matches what is
 * drawn.
 */
#include "VendralPeakMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
// A rectangle shrunk by d on every side; width and height never below 0.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float d) noexcept
{
    return { r.getX() + d, r.getY() + d, std::max (r.getWidth() - 2.0f * d, 0.0f), std::max (r.getHeight() - 2.0f * d, 0.0f) };
}

// NaN is tested first because it fails both comparisons in jlimit and would pass through
// unclamped.
float drawnLevel (float level) noexcept { return std::isnan (level) ? 0.0f : juce::jlimit (0.0f, 1.0f, level); }
} // namespace

VendralPeakMeter::VendralPeakMeter (DataSource* dataSource, int index) : source (dataSource), meterIndex (index) { startTimer (timerIntervalMs); }

VendralPeakMeter::~VendralPeakMeter() { stopTimer(); }

// Everything scales with the height; the width only places the columns, each centred in its half.
// At 60 x 400 the strip is 10, the columns start at x 10 and 40, and the insets are 1.5 (outer)
// and 2.5 (inner), so the left inner bar is 5 x 385 at (12.5, 12.5).
VendralPeakMeter::Geometry VendralPeakMeter::geometry (float W, float H) noexcept
{
    W = std::max (W, 0.0f);
    H = std::max (H, 0.0f);

    Geometry g;
    const float c = std::min (H, 0.025f * H);
    const auto e = (float) ((double) c * 0.15);
    const float f = 0.25f * c;
    g.strip = c;

    const float half = W / 2.0f;
    const float x[2] = { (half - c) / 2.0f, half + (half - c) / 2.0f };
    for (int ch = 0; ch < 2; ++ch)
    {
        const juce::Rectangle<float> light (x[ch], 0.0f, c, c);
        const juce::Rectangle<float> bar (x[ch], c, c, std::max (H - c, 0.0f));
        g.outerLight[ch] = inset (light, e);
        g.outerBar[ch] = inset (bar, e);
        g.innerLight[ch] = inset (light, f);
        g.innerBar[ch] = inset (bar, f);
    }
    return g;
}

// A level of 0.25 in a cell with top 12.5 and height 385 starts at 12.5 + 0.75 * 385 = 301.25 and
// is 96.25 high.
juce::Rectangle<float> VendralPeakMeter::levelArea (juce::Rectangle<float> cell, float level) noexcept
{
    const float t = cell.getY(), hb = cell.getHeight();
    const float y = t + (1.0f - drawnLevel (level)) * hb;
    return { cell.getX(), y, cell.getWidth(), std::max (t + hb - y, 0.0f) };
}

// Rounded outwards, so a repaint of exactly this area passes the containment test in paint and the
// channel counts as shown.
juce::Rectangle<int> VendralPeakMeter::valueArea (const Geometry& geo, int channel) noexcept
{
    return geo.innerLight[channel].getUnion (geo.innerBar[channel]).getSmallestIntegerContainer();
}

// The top edge is enough to compare, as the bar's bottom and sides do not move with the level.
int VendralPeakMeter::levelStep (const Geometry& geo, int channel, float level) noexcept
{
    return PixelSteps::of (levelArea (geo.innerBar[channel], level).getY());
}

void VendralPeakMeter::setTicking (bool shouldTick)
{
    if (shouldTick)
        startTimer (timerIntervalMs);
    else
        stopTimer();
}

void VendralPeakMeter::timerCallback()
{
    const bool enabled = isEnabled();
    const auto geo = geometry ((float) getWidth(), (float) getHeight());
    // Disabled: nothing is read, and only what was never drawn or drawn enabled is repainted (the
    // bars' alpha changes; the lights keep their colour).
    if (! enabled || source == nullptr)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (! shown[ch] || shownEnabled[ch] != enabled)
                repaint (valueArea (geo, ch));
        return;
    }

    // Kept in locals: `levels` and `clipped` hold what the last enabled paint read, which a
    // disabled meter goes on drawing.
    const float now[2] = { source->getNormalizedMeterValue (meterIndex, 0), source->getNormalizedMeterValue (meterIndex, 1) };
    const bool clip[2] = { source->getChannelIsClipped (meterIndex, 0), source->getChannelIsClipped (meterIndex, 1) };
    for (int ch = 0; ch < 2; ++ch)
        if (! shown[ch] || ! shownEnabled[ch] || levelStep (geo, ch, now[ch]) != shownLevelSteps[ch] || clip[ch] != shownClipped[ch])
            repaint (valueArea (geo, ch));
}

void VendralPeakMeter::paint (juce::Graphics& g)
{
    const auto geo = geometry ((float) getWidth(), (float) getHeight());

    // The inner cells go over the outer ones, leaving a rim of 0.1 of the strip height in the
    // outline colour, 1 pixel at a height of 400.
    g.setColour (findColour (outlineColourId));
    for (int ch = 0; ch < 2; ++ch)
    {
        g.fillRect (geo.outerLight[ch]);
        g.fillRect (geo.outerBar[ch]);
    }
    g.setColour (findColour (backgroundColourId));
    for (int ch = 0; ch < 2; ++ch)
    {
        g.fillRect (geo.innerLight[ch]);
        g.fillRect (geo.innerBar[ch]);
    }

    const bool enabled = isEnabled();
    if (enabled && source != nullptr)
    {
        levels[0] = source->getNormalizedMeterValue (meterIndex, 0);
        levels[1] = source->getNormalizedMeterValue (meterIndex, 1);
        clipped[0] = source->getChannelIsClipped (meterIndex, 0);
        clipped[1] = source->getChannelIsClipped (meterIndex, 1);
    }

    g.setColour (findColour (clipColourId));
    for (int ch = 0; ch < 2; ++ch)
        if (clipped[ch])
            g.fillRect (geo.innerLight[ch]);

    g.setColour (findColour (levelColourId).withAlpha ((juce::uint8) (enabled ? 0xff : 0x4c)));
    for (int ch = 0; ch < 2; ++ch)
        g.fillRect (levelArea (geo.innerBar[ch], levels[ch]));

    // A channel's picture is known when a paint covered all the cells its values go into, unknown
    // when one covered only part of them, and as it was when none of them was painted.
    const auto clip = g.getClipBounds();
    // Both channels were read above even if only one is being repainted, so the record of the
    // other must stay as it is for the next tick to notice its change.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto area = valueArea (geo, ch);
        if (clip.contains (area))
        {
            shown[ch] = true;
            shownEnabled[ch] = enabled;
            shownLevelSteps[ch] = levelStep (geo, ch, levels[ch]);
            shownClipped[ch] = clipped[ch];
        }
        else if (clip.intersects (area))
        {
            // Makes the next tick repaint the whole area, whatever the values are then.
            shown[ch] = false;
        }
    }
}
