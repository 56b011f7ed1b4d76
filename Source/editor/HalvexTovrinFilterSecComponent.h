#pragma once

// HalvexTovrinFilterSecComponent: the Filter section: the high-pass ("Low-Cut") and low-pass
// ("High-Cut") frequency and resonance knobs, and each filter's pair of 12 dB / 24 dB slope
// buttons.
//
// A slope parameter is held by a carrier: a round button bound to it that is a child of the
// section but never gets bounds, so nobody sees or clicks it. The visible pair are unbound
// buttons in one radio group per filter that follow the carrier through its state-change
// handler (a click, automation, a preset, a state restore). Clicking the unlit button of a pair
// sets the carrier through the 12 dB button's click handler, which writes the slope (0 for 12 dB,
// 1 for 24 dB) as one complete gesture; a lit button changes nothing; a carrier's change moves its
// own pair only. The active button enables or disables every other child, carriers and captions
// included; a disabled carrier still follows its parameter. Draws nothing itself. Message thread
// only.

#include "../widgets/VendralButtons.h"
#include "../widgets/VendralWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinFilterSecComponent : public juce::Component
{
public:
    static constexpr int highPassRadioGroup = 1001;
    static constexpr int lowPassRadioGroup = 1002;

    explicit HalvexTovrinFilterSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinFilterSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;
    VendralSectionLabel title;
    juce::Label lowCutCaption;
    juce::Label highCutCaption;
    juce::Label highPass12Caption;
    juce::Label highPass24Caption;
    juce::Label lowPass12Caption;
    juce::Label lowPass24Caption;
    VendralIconButton activeButton;
    VendralRotarySlider highPassFrequency;
    VendralRotarySlider highPassResonance;
    VendralResetButton highPassSlopeCarrier;
    VendralFilterButton highPass12Button;
    VendralFilterButton highPass24Button;
    VendralRotarySlider lowPassFrequency;
    VendralRotarySlider lowPassResonance;
    VendralResetButton lowPassSlopeCarrier;
    VendralFilterButton lowPass12Button;
    VendralFilterButton lowPass24Button;

private:
    void activeChanged();
    // Colours and adds a pair of slope buttons in their radio group and installs the pair's two
    // handlers.
    void addSlopePair (VendralResetButton& carrier, VendralFilterButton& button12, VendralFilterButton& button24, int radioGroup);
    // The carrier's state-change handler: the lit button of the pair follows the carrier.
    static void showSlope (const juce::Button& carrier, juce::Button& button12, juce::Button& button24);
    // The 12 dB button's click handler: the carrier takes the slope the pair now shows.
    static void takeSlope (juce::Button& carrier, const juce::Button& button12);

    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinFilterSecComponent)
};
