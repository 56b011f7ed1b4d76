#include "HalvexTovrinDelaySecComponent.h"

#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "SectionLayout.h"
#include "SectionStyle.h"

using namespace SectionStyle;

HalvexTovrinDelaySecComponent::HalvexTovrinDelaySecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), activeButton (*p.parameterManager.apvts, ParameterIDs::delayActive),
      resetButton (*p.parameterManager.apvts, ParameterIDs::delayReset), unitOneSwitch (*p.parameterManager.apvts, ParameterIDs::delayOneActive),
      unitOneTime (p.parameterManager, ParameterIDs::delayOneTime), unitOneFeedback ("Feedback", p.parameterManager, ParameterIDs::delayOneFb),
      unitTwoSwitch (*p.parameterManager.apvts, ParameterIDs::delayTwoActive), unitTwoTime (p.parameterManager, ParameterIDs::delayTwoTime),
      unitTwoFeedback ("Feedback", p.parameterManager, ParameterIDs::delayTwoFb),
      dampingKnob ("Damp", p.parameterManager, ParameterIDs::delayDampFreq),
      feedbackLinkButton (*p.parameterManager.apvts, ParameterIDs::feedbackLink), gainKnob ("Gain", p.parameterManager, ParameterIDs::delayGain)
{
    addTitle (*this, title, "Delay");
    addActiveButton (*this, activeButton, BinaryData::delay_power_svg, BinaryData::delay_power_svgSize, Palette::delayAccent,
                     [this] { activeChanged(); });
    setUpCaption (resetCaption, "Reset");
    addAndMakeVisible (resetCaption);
    colourTick (resetButton, Palette::delayAccent);
    addAndMakeVisible (resetButton);

    // Each unit's handler runs at once, before the later children exist as children.
    colourSwitch (unitOneSwitch, Palette::delayAccent);
    addAndMakeVisible (unitOneSwitch);
    unitOneSwitch.onStateChange = [this] { unitOneChanged(); };
    unitOneChanged();
    colourSelector (unitOneTime, Palette::delayAccent);
    addAndMakeVisible (unitOneTime);
    colourKnob (unitOneFeedback, Palette::delayAccent);
    addAndMakeVisible (unitOneFeedback);
    setUpCaption (unitOneTimeCaption, "Time");
    addAndMakeVisible (unitOneTimeCaption);

    colourSwitch (unitTwoSwitch, Palette::delayAccent);
    addAndMakeVisible (unitTwoSwitch);
    unitTwoSwitch.onStateChange = [this] { unitTwoChanged(); };
    unitTwoChanged();
    colourSelector (unitTwoTime, Palette::delayAccent);
    addAndMakeVisible (unitTwoTime);
    colourKnob (unitTwoFeedback, Palette::delayAccent);
    addAndMakeVisible (unitTwoFeedback);
    setUpCaption (unitTwoTimeCaption, "Time");
    addAndMakeVisible (unitTwoTimeCaption);

    colourKnob (dampingKnob, Palette::delayAccent);
    addAndMakeVisible (dampingKnob);
    colourTick (feedbackLinkButton, Palette::delayAccent);
    addAndMakeVisible (feedbackLinkButton);
    colourKnob (gainKnob, Palette::delayAccent);
    addAndMakeVisible (gainKnob);

    feedbackLinkButton.icon = icon (BinaryData::link_power_svg, BinaryData::link_power_svgSize);
    // -24 to +24 dB around 0: the arc grows from 12 o'clock.
    gainKnob.fromCentre = true;
    activeChanged();
}

HalvexTovrinDelaySecComponent::~HalvexTovrinDelaySecComponent() = default;

void HalvexTovrinDelaySecComponent::activeChanged()
{
    const bool active = activeButton.getToggleState();
    const bool one = unitOneSwitch.getToggleState() && active;
    const bool two = unitTwoSwitch.getToggleState() && active;
    for (auto* child : juce::Array<juce::Component*> (getChildren()))
    {
        if (child == &activeButton)
            continue;
        if (child == &unitOneTime || child == &unitOneFeedback || child == &unitOneTimeCaption)
            child->setEnabled (one);
        else if (child == &unitTwoTime || child == &unitTwoFeedback || child == &unitTwoTimeCaption)
            child->setEnabled (two);
        else
            child->setEnabled (active);
    }
}

void HalvexTovrinDelaySecComponent::unitChanged (const VendralToggleButton& unitSwitch, juce::Component& time, juce::Component& feedback,
                                                 juce::Component& caption)
{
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
