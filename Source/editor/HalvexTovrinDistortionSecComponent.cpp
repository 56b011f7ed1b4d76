/*
 * Sets up the distortion strip's controls through the shared section helpers and ties their
 * enabled state to one switch. The constructor adds the children, registers the handler on the
 * active button and calls it once by hand. Later changes of that button reach the same handler,
 * while resized() places the controls from the current size alone.
 */
#include "HalvexTovrinDistortionSecComponent.h"

#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "SectionLayout.h"
#include "SectionStyle.h"

using namespace SectionStyle;

HalvexTovrinDistortionSecComponent::HalvexTovrinDistortionSecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), activeButton (*p.parameterManager.apvts, ParameterIDs::distortionActive),
      routingSelector (p.parameterManager, ParameterIDs::distortionRouting), typeSelector (p.parameterManager, ParameterIDs::distortionType),
      driveKnob ("Drive", p.parameterManager, ParameterIDs::distortionDrive), gainKnob ("Gain", p.parameterManager, ParameterIDs::distortionGain),
      mixKnob ("Dry/Wet", p.parameterManager, ParameterIDs::distortionMix)
{
    const auto accent = Palette::distortionAccent;
    addTitle (*this, title, "Distortion");
    addActiveButton (*this, activeButton, BinaryData::distortion_power_svg, BinaryData::distortion_power_svgSize, accent,
                     [this] { activeChanged(); });
    addSelector (*this, routingSelector, accent);
    addCaption (*this, routingCaption, "Route");
    addSelector (*this, typeSelector, accent);
    addCaption (*this, typeCaption, "Type");
    // The gain runs from -48 to 0 dB: its arc starts at the usual start angle.
    addKnobs (*this, { &driveKnob, &gainKnob, &mixKnob }, accent);
    // Brings the controls into line with the button's present state without waiting for a change.
    // It has to follow the add calls, since it acts on the children.
    activeChanged();
}

HalvexTovrinDistortionSecComponent::~HalvexTovrinDistortionSecComponent() = default;

// The active button is left out, or a strip that was switched off could not be clicked on again.
// No control here has a switch of its own, so one pass is enough.
void HalvexTovrinDistortionSecComponent::activeChanged() { enableChildrenExcept (*this, activeButton, activeButton.getToggleState()); }

void HalvexTovrinDistortionSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinDistortionSecComponent::resized()
{
    const auto l = SectionLayout::distortion (getWidth(), getHeight());
    title.setBounds (l.title);
    activeButton.setBounds (l.activeButton);
    routingSelector.setBounds (l.routing);
    routingCaption.setBounds (l.routingCaption);
    typeSelector.setBounds (l.type);
    typeCaption.setBounds (l.typeCaption);
    driveKnob.setBounds (l.drive);
    gainKnob.setBounds (l.gain);
    mixKnob.setBounds (l.mix);
}
