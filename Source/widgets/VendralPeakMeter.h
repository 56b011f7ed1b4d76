#pragma once

// VendralPeakMeter: the stereo level meter of the IN and OUT columns. Two thin vertical bars, left
// and right channel, each under a square clip light, drawn from one meter of a DataSource (the
// chain: meter 0 the input, 1 the output). It measures nothing itself.
//
// Every 33 ms its timer asks the source for the two levels and clip flags and repaints the cells
// of a channel whose pixels would change: its clip light, or the top of its bar by a pixel step
// (PixelSteps; both channels when its enabled state changed). So a meter whose levels have fallen
// paints nothing, however long the host streams silence and however little a level still creeps
// towards the floor. setTicking (false) stops the timer while the window is not on screen; the one
// who resumes it repaints the meter whole. Each paint of an enabled meter calls the source four times,
// in this order: level left, level right, clip left, clip right; a disabled meter never calls the
// source and draws the values of its last enabled paint with translucent bars. Levels are drawn
// clamped to 0..1 (a NaN draws as 0). Colours by ID: levelColourId the bars, outlineColourId the
// outer cells, backgroundColourId the inner cells (empty bar, unlit light), clipColourId a lit
// light; an ID that is not set draws black.
// Message thread only; the source must outlive the meter. Paint allocates nothing.

#include "../engine/VendralPeakMeterDataSource.h"
#include "PixelSteps.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VendralPeakMeter : public juce::Component, public juce::Timer
{
public:
    using DataSource = VendralPeakMeterDataSource;

    enum ColourIds
    {
        levelColourId = 0,
        outlineColourId = 1,
        backgroundColourId = 2,
        clipColourId = 3
    };

    static constexpr int timerIntervalMs = 33;

    VendralPeakMeter (DataSource* source, int meterIndex);
    ~VendralPeakMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Starts or stops the timer.
    void setTicking (bool shouldTick);

    // The cells of a meter of the given size, [0] the left channel and [1] the right: the outer
    // cells of the clip lights and bars, and the inner cells inside them. No size is negative.
    struct Geometry
    {
        float strip = 0.0f; // height of the clip strip, 2.5 % of the height
        juce::Rectangle<float> outerLight[2], outerBar[2], innerLight[2], innerBar[2];
    };
    static Geometry geometry (float width, float height) noexcept;

    // The lit part of an inner bar cell for a normalised level: rises from the cell's bottom,
    // empty at 0 and below, the whole cell at 1 and above.
    static juce::Rectangle<float> levelArea (juce::Rectangle<float> innerBar, float level) noexcept;

    // The whole pixels covering the inner light and bar of a channel: all that its values change.
    static juce::Rectangle<int> valueArea (const Geometry&, int channel) noexcept;

    // The top of a channel's lit bar for a level, in pixel steps: levels that give the same step
    // draw the same pixels.
    static int levelStep (const Geometry&, int channel, float level) noexcept;

    DataSource* source;
    int meterIndex;
    float levels[2] = { 0.0f, 0.0f };
    bool clipped[2] = { false, false };

private:
    // What the meter last showed; a channel is not `shown` until a paint covered its value area.
    bool shown[2] = { false, false };
    bool shownEnabled[2] = { true, true };
    int shownLevelSteps[2] = { 0, 0 };
    bool shownClipped[2] = { false, false };

    JUCE_DECLARE_NON_COPYABLE (VendralPeakMeter)
};
