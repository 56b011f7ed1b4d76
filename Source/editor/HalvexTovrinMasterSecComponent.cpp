/*
 * Binds the master controls to their parameters as the members are initialised, then styles and
 * adds them through the SectionStyle helpers. On a size change, resized copies the rectangles from
 * SectionLayout::master. Painting reads the dry-lock button's bounds back, so the plate follows
 * the last layout.
 */
#include "HalvexTovrinMasterSecComponent.h"

#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "SectionLayout.h"
#include "SectionStyle.h"

using namespace SectionStyle;

// The buttons take the dereferenced apvts, so the manager must hold its state tree before this
// component is built.
HalvexTovrinMasterSecComponent::HalvexTovrinMasterSecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), widthKnob ("Width", p.parameterManager, ParameterIDs::masterWidth),
      mixKnob ("Dry/Wet", p.parameterManager, ParameterIDs::masterMix), dryLockButton (*p.parameterManager.apvts, ParameterIDs::masterDryLock),
      wetSoloButton (*p.parameterManager.apvts, ParameterIDs::masterWetSolo),
      limiterButton (*p.parameterManager.apvts, ParameterIDs::masterLimiterActive)
{
    const auto accent = Palette::masterAccent;
    const juce::Font captionFont (14.0f, juce::Font::plain);
    addTitle (*this, title, "Master");
    addKnobs (*this, { &widthKnob, &mixKnob }, accent);
    addIcon (*this, dryLockButton, BinaryData::drywet_lock_svg, BinaryData::drywet_lock_svgSize, accent);
    addTick (*this, wetSoloButton, accent);
    addCaption (*this, wetSoloCaption, "Solo", captionFont);
    addTick (*this, limiterButton, accent);
    addCaption (*this, limiterCaption, "Limiter", captionFont);
}

HalvexTovrinMasterSecComponent::~HalvexTovrinMasterSecComponent() = default;

// A parent paints before its children, so the plate ends up under the button.
void HalvexTovrinMasterSecComponent::paint (juce::Graphics& g) { paintPlate (g, dryLockButton.getBounds()); }

void HalvexTovrinMasterSecComponent::resized()
{
    // At 407 x 80 the title takes 101 px, the knob block 202 and the buttons the remaining 104.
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
