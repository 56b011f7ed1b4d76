#pragma once

// HalvexTovrinDistortionSecComponent: the Distortion strip along the bottom: its on/off icon
// beside the title, the routing ("DRY", "PRE-F", "POST-F") and type ("SOFT", "HARD") selectors
// with their captions, and the drive, gain and dry/wet knobs.
//
// Built by the content with the processor; owns its controls, each bound to its parameter, and
// lays them out by SectionLayout::distortion. The active button's state-change handler enables or
// disables every other child, setting only their own flags; `distortionActive` starts off, so the
// strip opens greyed. Draws nothing itself. Message thread only.

#include "../widgets/VendralButtons.h"
#include "../widgets/VendralWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinDistortionSecComponent : public juce::Component
{
public:
    explicit HalvexTovrinDistortionSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinDistortionSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;
    VendralSectionLabel title;
    VendralIconButton activeButton;
    VendralComboBox routingSelector;
    juce::Label routingCaption;
    VendralComboBox typeSelector;
    juce::Label typeCaption;
    VendralRotarySlider driveKnob;
    VendralRotarySlider gainKnob;
    VendralRotarySlider mixKnob;

private:
    void activeChanged();

    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinDistortionSecComponent)
};
