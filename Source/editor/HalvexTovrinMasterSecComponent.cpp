#include "HalvexTovrinMasterSecComponent.h"

#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "SectionLayout.h"
#include "SectionStyle.h"

using namespace SectionStyle;

HalvexTovrinMasterSecComponent::HalvexTovrinMasterSecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), widthKnob ("Width", p.parameterManager, ParameterIDs::masterWidth),
      mixKnob ("Dry/Wet", p.parameterManager, ParameterIDs::masterMix), dryLockButton (*p.parameterManager.apvts, ParameterIDs::masterDryLock),
      wetSoloButton (*p.parameterManager.apvts, ParameterIDs::masterWetSolo),
      limiterButton (*p.parameterManager.apvts, ParameterIDs::masterLimiterActive)
{
    addTitle (*this, title, "Master");
    addKnobs (*this, { &widthKnob, &mixKnob }, Palette::masterAccent);

    dryLockButton.icon = icon (BinaryData::drywet_lock_svg, BinaryData::drywet_lock_svgSize);
    colourTick (dryLockButton, Palette::masterAccent);
    addAndMakeVisible (dryLockButton);

    const juce::Font captionFont (14.0f, juce::Font::plain);
    colourTick (wetSoloButton, Palette::masterAccent);
    addAndMakeVisible (wetSoloButton);
    setUpCaption (wetSoloCaption, "Solo", captionFont);
    addAndMakeVisible (wetSoloCaption);
    colourTick (limiterButton, Palette::masterAccent);
    addAndMakeVisible (limiterButton);
    setUpCaption (limiterCaption, "Limiter", captionFont);
    addAndMakeVisible (limiterCaption);
}

HalvexTovrinMasterSecComponent::~HalvexTovrinMasterSecComponent() = default;

void HalvexTovrinMasterSecComponent::paint (juce::Graphics& g) { paintPlate (g, dryLockButton.getBounds()); }

void HalvexTovrinMasterSecComponent::resized()
{
    const auto l = SectionLayout::master (getWidth(), getHeight());
    title.setBounds (l.title);
    widthKnob.setBounds (l.width);
    mixKnob.setBounds (l.mix);
    dryLockButton.setBounds (l.dryLock);
    wetSoloButton.setBounds (l.wetSolo);
    wetSoloCaption.setBounds (l.wetSoloCaption);
    limiterButton.setBounds (l.limiter);
    limiterCaption.setBounds (l.limiterCaption);
}
