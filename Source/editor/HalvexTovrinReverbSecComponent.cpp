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
    setUpCaption (typeCaption, "Type");
    addAndMakeVisible (typeCaption);
    addTitle (*this, title, "Reverb");
    addActiveButton (*this, activeButton, BinaryData::reverb_power_svg, BinaryData::reverb_power_svgSize, Palette::reverbAccent,
                     [this] { activeChanged(); });

    setUpCaption (resetCaption, "Reset");
    addAndMakeVisible (resetCaption);
    colourTick (resetButton, Palette::reverbAccent);
    addAndMakeVisible (resetButton);

    addKnobs (*this, { &timeKnob, &dampingKnob, &diffusionKnob, &sizeKnob, &gainKnob }, Palette::reverbAccent);
    colourSelector (typeSelector, Palette::reverbAccent);
    addAndMakeVisible (typeSelector);

    // -24 to +24 dB around 0: the arc grows from 12 o'clock.
    gainKnob.fromCentre = true;
    activeChanged();
}

HalvexTovrinReverbSecComponent::~HalvexTovrinReverbSecComponent() = default;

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
