/*
 * Stacks a peak meter and a gain fader in one column, with the fader added last so that it lies
 * over the meter. The constructor binds both to the processor and sets their colours, and resized
 * places them from the pure function layout.
 */
#include "HalvexTovrinInOutComponent.h"

#include "../processor/PluginProcessor.h"

#include <algorithm>

// The value of "ff373942", as a number so that paint parses nothing.
const juce::Colour HalvexTovrinInOutComponent::background (0xff373942);

HalvexTovrinInOutComponent::HalvexTovrinInOutComponent (HalvexTovrinAudioProcessor& p, const juce::String& id, int meterIndex)
    : processor (p), parameterID (id), index (meterIndex), meter (&p.effect, meterIndex),
      fader (p.parameterManager, id, meterIndex == 0 ? "IN" : "OUT")
{
    fader.setSliderSnapsToMousePosition (false);

    meter.setColour (VendralPeakMeter::levelColourId, juce::Colour (0xffc9b92d));
    meter.setColour (VendralPeakMeter::outlineColourId, juce::Colour (0x26000000));
    meter.setColour (VendralPeakMeter::backgroundColourId, juce::Colour (0xff454855));
    meter.setColour (VendralPeakMeter::clipColourId, juce::Colour (0xffa71b1b));
    addAndMakeVisible (meter);

    fader.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff222429));
    fader.setColour (juce::Slider::thumbColourId, juce::Colour (0xffc9b92d));
    addAndMakeVisible (fader);

    setOpaque (true);
}

HalvexTovrinInOutComponent::~HalvexTovrinInOutComponent() = default;

// At H = 400 the caption share is 20 and t is 380, so the meter is 388 high and the fader 402,
// starting at y = 1. Negative sizes count as 0.
HalvexTovrinInOutComponent::Layout HalvexTovrinInOutComponent::layout (int W, int H) noexcept
{
    W = std::max (W, 0);
    H = std::max (H, 0);
    const int lh = std::min (H, (int) ((double) H * 0.05));
    const int t = H - lh;
    return { { 0, 0, W, t + 8 }, { 0, 1, W, t + 22 } };
}

void HalvexTovrinInOutComponent::paint (juce::Graphics& g) { g.fillAll (background); }

void HalvexTovrinInOutComponent::resized()
{
    const auto l = layout (getWidth(), getHeight());
    meter.setBounds (l.meter);
    fader.setBounds (l.fader);
    // Must follow setBounds, since the sensitivity is taken from the fader's new size.
    fader.setDragSensitivityFromSize();
}
