/*
 * Keeps each visible pair of slope buttons in step with its hidden carrier and places the
 * section's controls from a layout computed for the current size. A slope change coming from the
 * parameter runs through the carrier's state-change handler into showSlope. A click runs the other
 * way, through the radio group into takeSlope and on to the carrier. The two directions call each
 * other, and the loop ends because setting a button to the toggle state it already has notifies
 * nobody.
 */
#include "HalvexTovrinFilterSecComponent.h"

#include "../processor/PluginProcessor.h"
#include "../widgets/Stylesheet.h"
#include "BinaryData.h"
#include "SectionLayout.h"
#include "SectionStyle.h"

using namespace SectionStyle;

// The apvts pointer is dereferenced while the members are being built, so it must be set before
// this constructor runs. The slope buttons are given no parameter here; only the carriers are.
HalvexTovrinFilterSecComponent::HalvexTovrinFilterSecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), activeButton (*p.parameterManager.apvts, ParameterIDs::filterActive),
      highPassFrequency ("Frequency", p.parameterManager, ParameterIDs::filterHPFFreq),
      highPassResonance ("Resonance", p.parameterManager, ParameterIDs::filterHPFRes),
      highPassSlopeCarrier (*p.parameterManager.apvts, ParameterIDs::filterHPFSlope),
      lowPassFrequency ("Frequency", p.parameterManager, ParameterIDs::filterLPFFreq),
      lowPassResonance ("Resonance", p.parameterManager, ParameterIDs::filterLPFRes),
      lowPassSlopeCarrier (*p.parameterManager.apvts, ParameterIDs::filterLPFSlope)
{
    const auto accent = Palette::filterAccent;
    addTitle (*this, title, "Filter");
    addActiveButton (*this, activeButton, BinaryData::filter_power_svg, BinaryData::filter_power_svgSize, accent, [this] { activeChanged(); });
    addKnobs (*this, { &highPassFrequency, &highPassResonance }, accent);
    addSlopePair (highPassSlopeCarrier, highPass12Button, highPass24Button, highPassRadioGroup);
    addSlopePair (lowPassSlopeCarrier, lowPass12Button, lowPass24Button, lowPassRadioGroup);
    addKnobs (*this, { &lowPassFrequency, &lowPassResonance }, accent);
    addAndMakeVisible (highPassSlopeCarrier);
    addAndMakeVisible (lowPassSlopeCarrier);
    const auto filterFont = Stylesheet::InterLight().withPointHeight (16.0f);
    addCaption (*this, lowCutCaption, "Low-Cut", filterFont);
    addCaption (*this, highCutCaption, "High-Cut", filterFont);
    addCaption (*this, highPass12Caption, "12dB");
    addCaption (*this, highPass24Caption, "24dB");
    addCaption (*this, lowPass12Caption, "12dB");
    addCaption (*this, lowPass24Caption, "24dB");

    // Both pairs show the slopes the parameters hold; this writes nothing back.
    showSlope (highPassSlopeCarrier, highPass12Button, highPass24Button);
    showSlope (lowPassSlopeCarrier, lowPass12Button, lowPass24Button);
    // Comes last because it acts on the children present at that moment: with the filter stored as
    // off, a control added later would stay enabled until the active button next changed.
    activeChanged();
}

HalvexTovrinFilterSecComponent::~HalvexTovrinFilterSecComponent() = default;

// The handlers hold references, so the buttons passed in must live as long as the handlers can
// run; the constructor passes members of this one component.
void HalvexTovrinFilterSecComponent::addSlopePair (VendralResetButton& carrier, VendralFilterButton& button12, VendralFilterButton& button24,
                                                   int radioGroup)
{
    for (auto* b : { &button12, &button24 })
    {
        addTick (*this, *b, Palette::filterAccent);
        b->setRadioGroupId (radioGroup);
    }
    // A button's state change also covers hovering and pressing, so showSlope must bear being run
    // with an unchanged toggle.
    carrier.onStateChange = [&carrier, &button12, &button24] { showSlope (carrier, button12, button24); };
    button12.onClick = [&carrier, &button12] { takeSlope (carrier, button12); };
}

void HalvexTovrinFilterSecComponent::showSlope (const juce::Button& carrier, juce::Button& button12, juce::Button& button24)
{
    // On means 24 dB. When the carrier goes on, the 12 dB button goes out and the 24 dB button is
    // lit. When it goes off, lighting the 12 dB button already puts out the other through the
    // radio group, and the last call finds nothing to change.
    const bool steep = carrier.getToggleState();
    // The 12 dB button's click notification sets the carrier to the state it already has.
    button12.setToggleState (! steep, juce::sendNotification);
    button24.setToggleState (steep, juce::sendNotification);
}

// Example: with 12 dB lit, a click on 24 dB puts the 12 dB button out, its toggle state reads
// false here, and the carrier goes on.
void HalvexTovrinFilterSecComponent::takeSlope (juce::Button& carrier, const juce::Button& button12)
{
    // The carrier's click reaches its attachment, which writes the slope as one complete gesture.
    // The 24 dB button needs no handler: lighting it turns the 12 dB button off through the radio
    // group, and that runs this.
    carrier.setToggleState (! button12.getToggleState(), juce::sendNotification);
}

// The active button is left out because a disabled button takes no clicks, and the section could
// then not be switched on again from here.
void HalvexTovrinFilterSecComponent::activeChanged() { enableChildrenExcept (*this, activeButton, activeButton.getToggleState()); }

void HalvexTovrinFilterSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinFilterSecComponent::resized()
{
    const auto l = SectionLayout::filter (getWidth(), getHeight());
    title.setBounds (l.header.title);
    activeButton.setBounds (l.header.activeButton);
    highPassFrequency.setBounds (l.hpFrequency);
    lowPassFrequency.setBounds (l.lpFrequency);
    highPassResonance.setBounds (l.hpResonance);
    lowPassResonance.setBounds (l.lpResonance);
    highPass12Button.setBounds (l.hp12);
    highPass12Caption.setBounds (l.hp12Caption);
    highPass24Button.setBounds (l.hp24);
    highPass24Caption.setBounds (l.hp24Caption);
    lowPass12Button.setBounds (l.lp12);
    lowPass12Caption.setBounds (l.lp12Caption);
    lowPass24Button.setBounds (l.lp24);
    lowPass24Caption.setBounds (l.lp24Caption);
    lowCutCaption.setBounds (l.lowCutCaption);
    highCutCaption.setBounds (l.highCutCaption);
    // The carriers get no bounds: they stay 0 x 0.
}
