/*
 * Stacks a gain fader on a peak meter in one column, both tied to the processor at construction.
 * The static layout function computes their bounds and resized applies them. Painting only fills
 * the backdrop behind the two children.
 */
#include "HalvexTovrinInOutComponent.h"

#include "../processor/PluginProcessor.h"
#include "../style/Palette.h"
#include "LayoutMath.h"

// The colour "ff373942", kept as a value so that paint parses nothing.
const juce::Colour HalvexTovrinInOutComponent::background = Palette::slate;

HalvexTovrinInOutComponent::HalvexTovrinInOutComponent (HalvexTovrinAudioProcessor& p, const juce::String& id, int meterIndex)
    : processor (p), parameterID (id), index (meterIndex), meter (&p.effect, meterIndex),
      fader (p.parameterManager, id, meterIndex == 0 ? "IN" : "OUT")
{
    fader.setSliderSnapsToMousePosition (false);

    colourMeter (meter);
    addAndMakeVisible (meter);
    colourFader (fader);
    // Added after the meter, so it lies in front and gets the mouse first.
    addAndMakeVisible (fader);

    // JUCE skips what lies behind an opaque component, so paint must cover the whole bounds.
    setOpaque (true);
}

HalvexTovrinInOutComponent::~HalvexTovrinInOutComponent() = default;

void HalvexTovrinInOutComponent::colourMeter (VendralPeakMeter& meter)
{
    meter.setColour (VendralPeakMeter::levelColourId, Palette::masterAccent);
    meter.setColour (VendralPeakMeter::outlineColourId, Palette::meterOutline);
    meter.setColour (VendralPeakMeter::backgroundColourId, Palette::meterCell);
    meter.setColour (VendralPeakMeter::clipColourId, Palette::meterClip);
}

void HalvexTovrinInOutComponent::colourFader (juce::Slider& fader)
{
    fader.setColour (juce::Slider::backgroundColourId, Palette::faderTrack);
    fader.setColour (juce::Slider::thumbColourId, Palette::masterAccent);
}

HalvexTovrinInOutComponent::Layout HalvexTovrinInOutComponent::layout (int W, int H) noexcept
{
    using namespace LayoutMath;
    W = nonNegative (W);
    H = nonNegative (H);
    const int lh = std::min (H, mulD (H, 0.05));
    const int t = H - lh;
    // At H = 500, lh is 25 and t is 475: the meter spans 0 to 483, the fader 1 to 498.
    return { { 0, 0, W, t + 8 }, { 0, 1, W, t + 22 } };
}

void HalvexTovrinInOutComponent::paint (juce::Graphics& g) { g.fillAll (background); }

void HalvexTovrinInOutComponent::resized()
{
    const auto l = layout (getWidth(), getHeight());
    meter.setBounds (l.meter);
    fader.setBounds (l.fader);
    // After setBounds, since the sensitivity comes from the fader's new size.
    fader.setDragSensitivityFromSize();
}
