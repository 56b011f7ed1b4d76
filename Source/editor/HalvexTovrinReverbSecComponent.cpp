/*
 * Builds the reverb controls bound to their parameters and greys them out with the on/off button.
 * The constructor adds the children, installs activeChanged as the button's callback and ends by
 * calling it once. Positions come from SectionLayout::reverb whenever the size changes.
 */
#include "HalvexTovrinReverbSecComponent.h"

#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "SectionLayout.h"
#include "SectionStyle.h"

using namespace SectionStyle;

HalvexTovrinReverbSecComponent::HalvexTovrinReverbSecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), activeButton (*p.parameterManager.apvts, ParameterIDs::reverbActive),
      resetButton (*p.parameterManager.apvts, ParameterIDs::reverbReset), timeKnob ("Time", p.parameterManager, ParameterIDs::reverbTime),
      dampingKnob ("Damp", p.parameterManager, ParameterIDs::reverbDampFreq),
      diffusionKnob ("Diffusion", p.parameterManager, ParameterIDs::reverbDiffusion), sizeKnob ("Size", p.parameterManager, ParameterIDs::reverbSize),
      gainKnob ("Gain", p.parameterManager, ParameterIDs::reverbGain), typeSelector (p.parameterManager, ParameterIDs::reverbType)
{
    const auto accent = Palette::reverbAccent;
    addCaption (*this, typeCaption, "Type");
    addTitle (*this, title, "Reverb");
    addActiveButton (*this, activeButton, BinaryData::reverb_power_svg, BinaryData::reverb_power_svgSize, accent, [this] { activeChanged(); });
    addCaption (*this, resetCaption, "Reset");
    addTick (*this, resetButton, accent);
    addKnobs (*this, { &timeKnob, &dampingKnob, &diffusionKnob, &sizeKnob, &gainKnob }, accent);
    // Added after the knobs, so it lies in front: at 270 x 389 its 100 x 40 box at (85, 139)
    // overlaps a corner of each of the four upper knobs' boxes.
    addSelector (*this, typeSelector, accent);
    // -24 to +24 dB around 0: the arc grows from 12 o'clock.
    gainKnob.fromCentre = true;
    // Last, because it reaches only children already added; it also greys a section that opens
    // with the reverb off.
    activeChanged();
}

HalvexTovrinReverbSecComponent::~HalvexTovrinReverbSecComponent() = default;

// The button itself is left out, or switching off would disable the one control here that switches
// back on.
void HalvexTovrinReverbSecComponent::activeChanged() { enableChildrenExcept (*this, activeButton, activeButton.getToggleState()); }

void HalvexTovrinReverbSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinReverbSecComponent::resized()
{
    const auto l = SectionLayout::reverb (getWidth(), getHeight());
    title.setBounds (l.header.title);
    activeButton.setBounds (l.header.activeButton);
    resetCaption.setBounds (l.header.slotCaption);
    resetButton.setBounds (l.header.slotButton);
    timeKnob.setBounds (l.time);
    dampingKnob.setBounds (l.damping);
    diffusionKnob.setBounds (l.diffusion);
    sizeKnob.setBounds (l.size);
    gainKnob.setBounds (l.gain);
    typeSelector.setBounds (l.type);
    typeCaption.setBounds (l.typeCaption);
}
