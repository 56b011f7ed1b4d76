/*
 * Sets up the ducker's controls through the shared section helpers and lets the active button
 * decide whether the rest can be used. The constructor adds the children and then calls the
 * handler once, so the section starts in step with its parameter. After that the handler runs on
 * state changes, and resized() places the controls independently of it.
 */
#include "HalvexTovrinDuckerSecComponent.h"

#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "SectionLayout.h"
#include "SectionStyle.h"

using namespace SectionStyle;

HalvexTovrinDuckerSecComponent::HalvexTovrinDuckerSecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), activeButton (*p.parameterManager.apvts, ParameterIDs::duckerActive),
      fixedButton (*p.parameterManager.apvts, ParameterIDs::duckerInput), lowCutKnob ("Low-Cut", p.parameterManager, ParameterIDs::duckerFilterFreq),
      thresholdKnob ("Threshold", p.parameterManager, ParameterIDs::duckerThresh),
      releaseKnob ("Release", p.parameterManager, ParameterIDs::duckerRel), ratioKnob ("Ratio", p.parameterManager, ParameterIDs::duckerRatio),
      mixKnob ("Mix", p.parameterManager, ParameterIDs::duckerMix)
{
    const auto accent = Palette::duckerAccent;
    addTitle (*this, title, "Ducker");
    addActiveButton (*this, activeButton, BinaryData::ducker_power_svg, BinaryData::ducker_power_svgSize, accent, [this] { activeChanged(); });
    addKnobs (*this, { &lowCutKnob, &thresholdKnob, &releaseKnob, &ratioKnob, &mixKnob }, accent);
    addCaption (*this, fixedCaption, "Fixed");
    // No handler is attached here, so switching this button leaves the enabled state of the knobs
    // as it is, the low-cut knob included.
    addTick (*this, fixedButton, accent);
    activeChanged();
}

HalvexTovrinDuckerSecComponent::~HalvexTovrinDuckerSecComponent() = default;

// Skipping the active button keeps a way to turn the section back on.
void HalvexTovrinDuckerSecComponent::activeChanged() { enableChildrenExcept (*this, activeButton, activeButton.getToggleState()); }

void HalvexTovrinDuckerSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinDuckerSecComponent::resized()
{
    const auto l = SectionLayout::ducker (getWidth(), getHeight());
    title.setBounds (l.header.title);
    activeButton.setBounds (l.header.activeButton);
    // The header's spare slot holds the "Fixed" pair here; the Delay section puts its reset pair
    // in the same slot.
    fixedCaption.setBounds (l.header.slotCaption);
    fixedButton.setBounds (l.header.slotButton);
    lowCutKnob.setBounds (l.lowCut);
    thresholdKnob.setBounds (l.threshold);
    releaseKnob.setBounds (l.release);
    ratioKnob.setBounds (l.ratio);
    mixKnob.setBounds (l.mix);
}
