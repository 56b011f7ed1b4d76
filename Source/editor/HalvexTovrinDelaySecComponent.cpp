/*
 * Builds the delay controls, passes them to the shared section helpers for set-up, and lets three
 * switches decide what can be used. The constructor registers the change handlers, then runs the
 * section handler once itself. That handler makes a broad pass over the children, after which the
 * two unit handlers narrow their own groups through one shared rule. Placement is separate:
 * resized() writes the bounds from a single layout result, and paint() reads the link button's
 * bounds back.
 */
#include "HalvexTovrinDelaySecComponent.h"

#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "SectionLayout.h"
#include "SectionStyle.h"

using namespace SectionStyle;

// The processor is kept by reference, so it must outlive this component. Members are initialised
// in the order the header declares them, whatever order is written here.
HalvexTovrinDelaySecComponent::HalvexTovrinDelaySecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), activeButton (*p.parameterManager.apvts, ParameterIDs::delayActive),
      resetButton (*p.parameterManager.apvts, ParameterIDs::delayReset), unitOneSwitch (*p.parameterManager.apvts, ParameterIDs::delayOneActive),
      unitOneTime (p.parameterManager, ParameterIDs::delayOneTime), unitOneFeedback ("Feedback", p.parameterManager, ParameterIDs::delayOneFb),
      unitTwoSwitch (*p.parameterManager.apvts, ParameterIDs::delayTwoActive), unitTwoTime (p.parameterManager, ParameterIDs::delayTwoTime),
      unitTwoFeedback ("Feedback", p.parameterManager, ParameterIDs::delayTwoFb),
      dampingKnob ("Damp", p.parameterManager, ParameterIDs::delayDampFreq),
      feedbackLinkButton (*p.parameterManager.apvts, ParameterIDs::feedbackLink), gainKnob ("Gain", p.parameterManager, ParameterIDs::delayGain)
{
    const auto accent = Palette::delayAccent;
    addTitle (*this, title, "Delay");
    addActiveButton (*this, activeButton, BinaryData::delay_power_svg, BinaryData::delay_power_svgSize, accent, [this] { activeChanged(); });
    addCaption (*this, resetCaption, "Reset");
    addTick (*this, resetButton, accent);
    addSwitch (*this, unitOneSwitch, accent, [this] { unitOneChanged(); });
    addSelector (*this, unitOneTime, accent);
    addKnobs (*this, { &unitOneFeedback }, accent);
    addCaption (*this, unitOneTimeCaption, "Time");
    addSwitch (*this, unitTwoSwitch, accent, [this] { unitTwoChanged(); });
    addSelector (*this, unitTwoTime, accent);
    addKnobs (*this, { &unitTwoFeedback }, accent);
    addCaption (*this, unitTwoTimeCaption, "Time");
    addKnobs (*this, { &dampingKnob }, accent);
    addTick (*this, feedbackLinkButton, accent);
    addKnobs (*this, { &gainKnob }, accent);
    feedbackLinkButton.icon = icon (BinaryData::link_power_svg, BinaryData::link_power_svgSize);
    // -24 to +24 dB around 0: the arc grows from 12 o'clock.
    gainKnob.fromCentre = true;
    // The handlers run on a state change, so this call applies the rule to the state the switches
    // already have. It comes last because it works on the children added above.
    activeChanged();
}

HalvexTovrinDelaySecComponent::~HalvexTovrinDelaySecComponent() = default;

void HalvexTovrinDelaySecComponent::activeChanged()
{
    // Every child but the active button follows the section, then each unit's group its own rule.
    enableChildrenExcept (*this, activeButton, activeButton.getToggleState());
    // The unit passes must follow the broad one. With the section on and unit one off, the broad
    // pass enables unitOneTime and this call disables it again; in the reverse order it would stay
    // enabled.
    unitOneChanged();
    unitTwoChanged();
}

void HalvexTovrinDelaySecComponent::unitChanged (const VendralToggleButton& unitSwitch, juce::Component& time, juce::Component& feedback,
                                                 juce::Component& caption)
{
    // A unit that is on inside a section that is off gives false, but its toggle state is left
    // alone, so the group comes back with the section. The unit's switch is not in the group, so
    // turning a unit off does not lock its own switch.
    const bool on = unitSwitch.getToggleState() && activeButton.getToggleState();
    for (auto* c : { &time, &feedback, &caption })
        c->setEnabled (on);
}

void HalvexTovrinDelaySecComponent::unitOneChanged() { unitChanged (unitOneSwitch, unitOneTime, unitOneFeedback, unitOneTimeCaption); }
void HalvexTovrinDelaySecComponent::unitTwoChanged() { unitChanged (unitTwoSwitch, unitTwoTime, unitTwoFeedback, unitTwoTimeCaption); }

void HalvexTovrinDelaySecComponent::paint (juce::Graphics& g) { paintPlate (g, feedbackLinkButton.getBounds()); }

void HalvexTovrinDelaySecComponent::resized()
{
    const auto l = SectionLayout::delay (getWidth(), getHeight());
    title.setBounds (l.header.title);
    activeButton.setBounds (l.header.activeButton);
    resetCaption.setBounds (l.header.slotCaption);
    resetButton.setBounds (l.header.slotButton);
    unitOneSwitch.setBounds (l.unitOneSwitch);
    unitTwoSwitch.setBounds (l.unitTwoSwitch);
    unitOneTime.setBounds (l.unitOneTime);
    unitOneTimeCaption.setBounds (l.unitOneTimeCaption);
    unitTwoTime.setBounds (l.unitTwoTime);
    unitTwoTimeCaption.setBounds (l.unitTwoTimeCaption);
    dampingKnob.setBounds (l.damping);
    unitOneFeedback.setBounds (l.unitOneFeedback);
    unitTwoFeedback.setBounds (l.unitTwoFeedback);
    feedbackLinkButton.setBounds (l.feedbackLink);
    gainKnob.setBounds (l.gain);
}
